// What the page commands share: the refresh after a change, the source dialog, the clipboard
// picture and the error-location messages.
#include "viewer/edit/PageEdit.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/ImgThumbnail.h"
#include "platform/picbuf/Picbuf.h"
#include "platform/prompt/Prompt.h"
#include "viewer/DocumentState.h"
#include "viewer/Navigation.h"
#include "viewer/ToolPanel.h"
#include "viewer/edit/PrivateBitmap.h"
#include "viewer/frmSample.h"

#include <QToolButton>

namespace viewer {

PageEdit::PageEdit(frmSample& window) : w_(window) {}

void PageEdit::refresh()
{
    img::ImgEdit* edit = w_.viewer();
    w_.state().rememberPageTotal(edit->pageTotal());
    w_.bindStrip(edit->fileName());
    // The status line counts the pages as they are now.
    w_.navigation().applyDisplayRule();
    // The navigation entries follow the page count, so a book that grew from one page to two
    // can be paged by menu as well as by button.
    w_.Bild_vorhanden();
    w_.panel().vor()->setEnabled(true);
}

bool PageEdit::chooseSource(QString& source, int32_t& count)
{
    img::ImgAdmin* admin = w_.admin();
    try {
        admin->fileDialog(0, &w_);
    } catch (const img::ImageError& e) {
        if (e.number() != img::kCancelNumber)
            w_.showFailure(e.description(), e.status());
        return false;
    }
    if (admin->adminStatus() != img::status::Ok) {
        w_.showFailure(img::errorFor(admin->adminStatus()).description(), admin->adminStatus());
        return false;
    }
    source = admin->adminFile();
    try {
        count = admin->adminPageCount();
    } catch (const img::ImageError& e) {
        w_.showFailure(e.description(), e.status());
        return false;
    }
    return true;
}

void PageEdit::takeClipboard()
{
    picbuf::Picbuf& pic = w_.Picbuf1();
    pic.picFromClipboard();
    if (pic.picColorKind() > 2)
        pic.picConvert(2, false, false, true);
}

void PageEdit::saveBuffer(PrivateBitmap& temp)
{
    picbuf::Picbuf& pic = w_.Picbuf1();
    pic.setPicFileFormat(0);
    pic.setPicFile(temp.path());
    temp.write(pic.picBitmap());
}

void PageEdit::positionError(int position, const img::ImageError& e)
{
    prompt::current().message(&w_, QStringLiteral("Pos.%1 %2").arg(position).arg(e.number()), prompt::Buttons::Ok,
                              prompt::Icon::None);
}

} // namespace viewer

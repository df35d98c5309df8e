// What the page commands share (the refresh after a change, the source dialog, the clipboard
// picture, the error-location messages), "&Seite neu einlesen" ("&aus &Datei", "aus
// &Zwischenablage") and "Seite l&öschen". "&Einfügen..." and "&Anfügen..." are in InsertAppend.cpp.
#include "viewer/BookRecognition.h"
#include "viewer/edit/PageEdit.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageTypes.h"
#include "platform/picbuf/Picbuf.h"
#include "platform/prompt/Prompt.h"
#include "viewer/DocumentState.h"
#include "viewer/Navigation.h"
#include "viewer/Saving.h"
#include "viewer/ToolPanel.h"
#include "viewer/Zoom.h"
#include "viewer/edit/PrivateBitmap.h"
#include "viewer/frmSample.h"

#include <QToolButton>
#include <cmath>

namespace viewer {

PageEdit::PageEdit(frmSample& window) : w_(window) {}

void PageEdit::refresh()
{
    imaging::ImgEdit* edit = w_.viewer();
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
    imaging::ImgAdmin* admin = w_.admin();
    try {
        admin->fileDialog(0, &w_);
    } catch (const imaging::ImageError& e) {
        if (e.number() != imaging::kCancelNumber)
            w_.showFailure(e.description(), e.status());
        return false;
    }
    if (admin->adminStatus() != imaging::status::Ok) {
        w_.showFailure(imaging::errorFor(admin->adminStatus()).description(), admin->adminStatus());
        return false;
    }
    source = admin->adminFile();
    try {
        count = admin->adminPageCount();
    } catch (const imaging::ImageError& e) {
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

void PageEdit::positionError(int position, const imaging::ImageError& e)
{
    prompt::current().message(&w_, QStringLiteral("Pos.%1 %2").arg(position).arg(e.number()), prompt::Buttons::Ok,
                              prompt::Icon::None);
}

// "&Seite neu einlesen": the displayed page replaced "&aus &Datei" or "aus &Zwischenablage".

bool PageEdit::replaceFile(const QString& path)
{
    if (w_.bookRecognition().refuseWhileRunning() || !w_.saving().saveQuestion())
        return false;
    imaging::ImgEdit* edit = w_.viewer();
    const QString book = edit->fileName();
    QString source = path;
    int32_t count = 1;
    if (path.isEmpty() && !chooseSource(source, count))
        return false;
    imaging::ImgAdmin* admin = w_.admin();
    admin->setAdminFile(book);
    try {
        edit->blankView();
        admin->replacePages(source, 1, edit->shownPage(), count, imaging::compression::Group4, imaging::kGroup4Options);
        edit->showPage();
    } catch (const imaging::ImageError& e) {
        positionError(8, e);
        // The book is as it was: so is the view.
        w_.showCurrentPage();
        return false;
    }
    refresh();
    return true;
}

void PageEdit::replaceClip()
{
    if (w_.bookRecognition().refuseWhileRunning() || !w_.saving().saveQuestion())
        return;
    imaging::ImgEdit* edit = w_.viewer();
    picbuf::Picbuf& pic = w_.Picbuf1();
    w_.showWaitLabel(true);
    try {
        pic.picFromClipboard();
        if (pic.picColorKind() > 2)
            pic.picConvert(2, false, false, true);
        const int32_t width = pic.picWidth(), height = pic.picHeight();
        // The new page keeps the resolution of the page it replaces, so the book stays of one size.
        const int32_t dpi = std::max(1, int32_t(std::lround(edit->xResolution())));
        edit->blankView();
        edit->blankImage(width, height, dpi, dpi);
        edit->pasteClipboard();
        edit->finishPaste();
        if (edit->pageType() == imaging::pagetype::BlackWhite)
            edit->saveImage(edit->fileName(), edit->fileType(), edit->pageType(), imaging::compression::Group4,
                            imaging::kGroup4Options, false, edit->shownPage());
        else
            edit->saveImage(edit->fileName(), edit->fileType(), edit->pageType(), std::nullopt, std::nullopt, false,
                            edit->shownPage());
    } catch (const imaging::ImageError& e) {
        w_.showFailure(e.description(), e.status());
    }
    w_.showWaitLabel(false);
    w_.showCurrentPage();
}

// "Seite l&öschen": the displayed page leaves the book at once, without a question.

void PageEdit::deletePage()
{
    imaging::ImgEdit* edit = w_.viewer();
    if (edit->fileName().isEmpty() || w_.bookRecognition().refuseWhileRunning())
        return;
    const int32_t p = edit->shownPage();
    const int32_t total = edit->pageTotal();
    if (total == 1) {
        // A book keeps its last page: only the view is emptied.
        edit->blankView();
        w_.panel().vor()->setEnabled(false);
        w_.panel().rueck()->setEnabled(false);
        return;
    }
    // The page beside it comes into view first; when the user keeps the page on view (Cancel in
    // the save question) nothing is deleted.
    if (p == total)
        w_.navigation().previousPage();
    else
        w_.navigation().nextPage();
    if (edit->shownPage() == p)
        return;
    try {
        w_.admin()->setAdminFile(edit->fileName());
        w_.admin()->deletePages(p, 1);
    } catch (const imaging::ImageError& e) {
        w_.showFailure(e.description(), e.status());
        return;
    }
    const int32_t q = p == total ? edit->pageTotal() : p;
    // The page on view has a new number: shown again under it, so that saving it later writes
    // the right page.
    edit->setShownPage(q);
    w_.showCurrentPage();
    w_.navigation().applyDisplayRule();
    w_.zoom().refreshMagnification();
    w_.state().rememberPageTotal(edit->pageTotal());
    w_.bindStrip(edit->fileName());
    w_.navigation().markInStrip(q);
    if (q == edit->pageTotal())
        w_.panel().vor()->setEnabled(false);
}

} // namespace viewer

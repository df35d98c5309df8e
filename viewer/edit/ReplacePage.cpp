// "&Seite neu einlesen": the displayed page replaced "&aus &Datei" or "aus &Zwischenablage".
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageTypes.h"
#include "platform/picbuf/Picbuf.h"
#include "viewer/edit/PageEdit.h"
#include "viewer/frmSample.h"

#include <cmath>

namespace viewer {

// Asks to save first and stops with false if the user declines. With an empty path, chooseSource
// supplies both the source file and the page count; with a given path, one page is taken. The
// admin control is pointed at the viewer's book, and replacePages runs with Group 4 compression
// over the shown page. On success it returns true after refresh(); on an ImageError it reports
// through positionError and shows the current page again.
bool PageEdit::replaceFile(const QString& path)
{
    if (!w_.saveQuestion())
        return false;
    img::ImgEdit* edit = w_.viewer();
    const QString book = edit->fileName();
    QString source = path;
    int32_t count = 1;
    // A cancelled choice ends the command here, before the admin control or the view is touched.
    if (path.isEmpty() && !chooseSource(source, count))
        return false;
    img::ImgAdmin* admin = w_.admin();
    admin->setAdminFile(book);
    try {
        edit->blankView();
        admin->replacePages(source, 1, edit->shownPage(), count, img::compression::Group4, img::kGroup4Options);
        edit->showPage();
    } catch (const img::ImageError& e) {
        // The view was blanked at 89, so it has to be shown again on failure as well.
        positionError(8, e);
        // The book is as it was: so is the view.
        w_.showCurrentPage();
        return false;
    }
    refresh();
    return true;
}

// Replaces the shown page with the clipboard picture. The picture is loaded into Picbuf1 and
// reduced to colour kind 2 when its kind is higher. A blank image of the picture's width and
// height is made, the clipboard is pasted into it, and it is saved over the shown page of the same
// file. Black-and-white pages are saved with Group 4; other page types take the default
// compression. Failures are only reported.
void PageEdit::replaceClip()
{
    if (!w_.saveQuestion())
        return;
    img::ImgEdit* edit = w_.viewer();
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
        if (edit->pageType() == img::pagetype::BlackWhite)
            edit->saveImage(edit->fileName(), edit->fileType(), edit->pageType(), img::compression::Group4,
                            img::kGroup4Options, false, edit->shownPage());
        else
            edit->saveImage(edit->fileName(), edit->fileType(), edit->pageType(), std::nullopt, std::nullopt, false,
                            edit->shownPage());
    } catch (const img::ImageError& e) {
        w_.showFailure(e.description(), e.status());
    }
    // Reached after success and failure alike, so the wait label never stays up and the view
    // always shows the page again.
    w_.showWaitLabel(false);
    w_.showCurrentPage();
}

} // namespace viewer

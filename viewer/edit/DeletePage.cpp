// "Seite l&öschen": the displayed page leaves the book at once, without a question.
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/ImgThumbnail.h"
#include "viewer/DocumentState.h"
#include "viewer/Navigation.h"
#include "viewer/ToolPanel.h"
#include "viewer/Zoom.h"
#include "viewer/edit/PageEdit.h"
#include "viewer/frmSample.h"

#include <QToolButton>

namespace viewer {

void PageEdit::deletePage()
{
    img::ImgEdit* edit = w_.viewer();
    if (edit->fileName().isEmpty())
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
    } catch (const img::ImageError& e) {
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
    w_.strip()->unmarkThumbs();
    w_.strip()->setThumbMarked(q, true);
    if (q == edit->pageTotal())
        w_.panel().vor()->setEnabled(false);
}

} // namespace viewer

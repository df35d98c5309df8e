// "&Versetzen": moves the displayed page to the start, to the end or to a typed position.
// The page moves inside the file as it is stored (no detour through a bitmap that would reduce a
// colour page to two colours), in one atomic write of the file-administration control: a failure
// leaves the old order, never the page twice.
#include "viewer/BookRecognition.h"
#include "viewer/MovePage.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/prompt/Prompt.h"
#include "viewer/DocumentState.h"
#include "viewer/Navigation.h"
#include "viewer/Pagination.h"
#include "viewer/Saving.h"
#include "viewer/ToolPanel.h"
#include "viewer/Zoom.h"
#include "viewer/frmSample.h"

#include <QToolButton>

namespace viewer {

MovePage::MovePage(frmSample& window) : w_(window), edit_(window.viewer()) {}

void MovePage::moveDisplayedPage(int destination, bool append)
{
    if (!w_.bookBound() || w_.bookRecognition().refuseWhileRunning() || !w_.saving().saveQuestion())
        return;
    const QString book = edit_->fileName();
    const int32_t page = edit_->shownPage();
    const int32_t total = edit_->pageTotal();
    // Position of the page after the move, counted in the book without the page.
    int32_t target = append ? total : std::clamp<int32_t>(destination, 1, total);
    if (target == page)
        return;
    try {
        w_.admin()->setAdminFile(book);
        w_.admin()->movePage(page, target);
    } catch (const imaging::ImageError& e) {
        w_.showFailure(e.description(), e.status());
        return;
    }
    w_.state().rememberPageTotal(edit_->pageTotal());
    w_.bindStrip(book);
    edit_->setShownPage(target);
    w_.showCurrentPage();
    w_.navigation().applyDisplayRule();
    w_.zoom().refreshMagnification();
    w_.navigation().markInStrip(target);
    w_.panel().vor()->setEnabled(target < edit_->pageTotal());
    w_.panel().rueck()->setEnabled(target > 1);
}

void MovePage::toStart()
{
    moveDisplayedPage(1, false);
}

void MovePage::toEnd()
{
    moveDisplayedPage(0, true);
}

void MovePage::toPage()
{
    if (!w_.bookBound())
        return;
    auto answer = prompt::current().input(&w_, QStringLiteral("neue Position eingeben (0 = Abbruch )"),
                                          QStringLiteral("Zielseite eingeben"), QString());
    double n = leadingNumber(answer.value_or(QString()));
    if (n <= 0)
        return;
    moveDisplayedPage(int(std::min(n, double(INT32_MAX))), false);
}

} // namespace viewer

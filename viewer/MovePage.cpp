// "&Versetzen": moves the displayed page to the start, to the end or to a typed position.
// The page moves inside the file as it is stored (no detour through a bitmap that would reduce a
// colour page to two colours), in one atomic write of the file-administration control: a failure
// leaves the old order, never the page twice.
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/ImgThumbnail.h"
#include "platform/prompt/Prompt.h"
#include "viewer/Pagination.h"
#include "viewer/frmSample.h"

#include <QToolButton>

namespace viewer {

void frmSample::moveDisplayedPage(int destination, bool append)
{
    if (!bookBound() || !saveQuestion())
        return;
    const QString book = edit_->fileName();
    const int32_t page = edit_->shownPage();
    const int32_t total = edit_->pageTotal();
    // Position of the page after the move, counted in the book without the page.
    int32_t target = append ? total : std::clamp<int32_t>(destination, 1, total);
    if (target == page)
        return;
    try {
        admin_->setAdminFile(book);
        admin_->movePage(page, target);
    } catch (const img::ImageError& e) {
        showFailure(e.description(), e.status());
        return;
    }
    openedPageTotal = int16_t(std::min(edit_->pageTotal(), int32_t(INT16_MAX)));
    bindStrip(book);
    edit_->setShownPage(target);
    showCurrentPage();
    applyDisplayRule();
    refreshMagnification();
    thumbs_->unmarkThumbs();
    thumbs_->setThumbMarked(target, true);
    vor->setEnabled(target < edit_->pageTotal());
    rueck->setEnabled(target > 1);
}

void frmSample::movePageToStart()
{
    moveDisplayedPage(1, false);
}

void frmSample::movePageToEnd()
{
    moveDisplayedPage(0, true);
}

void frmSample::movePageTo()
{
    if (!bookBound())
        return;
    auto answer = prompt::current().input(this, QStringLiteral("neue Position eingeben (0 = Abbruch )"),
                                          QStringLiteral("Zielseite eingeben"), QString());
    double n = leadingNumber(answer.value_or(QString()));
    if (n <= 0)
        return;
    moveDisplayedPage(int(std::min(n, double(INT32_MAX))), false);
}

} // namespace viewer

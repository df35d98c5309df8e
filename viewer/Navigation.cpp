// Paging through a book: "&Erste", "&Letzte", "&Nächste", "&Vorige", "&Zurück", "&Gehe zu ...",
// the page fields, "Beginn Paginierung ..." and the page strip.
#include "viewer/Navigation.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/ImgThumbnail.h"
#include "platform/prompt/Prompt.h"
#include "viewer/DocumentState.h"
#include "viewer/Layouts.h"
#include "viewer/PageField.h"
#include "viewer/Pagination.h"
#include "viewer/Saving.h"
#include "viewer/ToolPanel.h"
#include "viewer/Zoom.h"
#include "viewer/frmGotoDlg.h"
#include "viewer/frmSample.h"

#include <QStatusBar>
#include <QToolButton>

namespace viewer {

Navigation::Navigation(frmSample& window)
    : w_(window), state_(window.state()), panel_(window.panel()), edit_(window.viewer()), thumbs_(window.strip())
{
    // A book's pages are counted anew after every change of its page structure, not only when it
    // opens: the position line that waited for the count is completed then, unless something else
    // has been said in the status bar meanwhile.
    counted_ = QObject::connect(edit_, &imaging::ImgEdit::pagesCounted, &w_, [this] {
        // The count signal is connected for the window's whole life, so this test keeps every
        // later recount from rewriting the status bar. It acts only while a line is pending and
        // the status bar still shows exactly that line.
        if (!positionAwaitingCount_.isEmpty() && w_.statusBar()->currentMessage() == positionAwaitingCount_)
            showPosition();
    });
}

Navigation::~Navigation()
{
    // The handler captures this, but its context object is the window, which can outlive this
    // object; without the disconnect a later count would reach a destroyed object.
    QObject::disconnect(counted_);
}

void Navigation::applyDisplayRule()
{
    // Example: shown page 3 with shift 0 and offset 0 gives seite 3 and buchseite 4; with shift 5
    // and offset 1 it gives seite 8 and buchseite 2·3−2+5+1 = 10.
    PageFields f = displayRule(edit_->shownPage(), state_.pageShift, state_.bookOffset);
    panel_.seite()->setText(QString::number(f.seite));
    panel_.buchseite()->setText(QString::number(f.buchseite));
    showPosition();
}

void Navigation::showPosition()
{
    if (!w_.bookBound())
        return;
    // The pages of a big book are still being counted right after it opened.
    const bool known = edit_->pageTotalKnown();
    const QString total = known ? QString::number(edit_->pageTotal()) : QStringLiteral("...");
    const QString position = QStringLiteral("Seite %1 von %2").arg(edit_->shownPage()).arg(total);
    // The line is kept only while the total is unknown. Clearing it once the total is known stops
    // the count handler from acting again.
    positionAwaitingCount_ = known ? QString() : position;
    w_.statusBar()->showMessage(position);
}

void Navigation::markInStrip(int32_t page)
{
    // Everything is unmarked first, so the strip never marks two pages at once.
    thumbs_->unmarkThumbs();
    thumbs_->setThumbMarked(page, true);
}

void Navigation::commonPageChange(int32_t newPage, bool rememberPrevious)
{
    // This is recorded before the page changes, so "&Zurück" returns to the page being left.
    if (rememberPrevious)
        state_.previousPage = shortPage(edit_->shownPage());
    edit_->setShownPage(newPage);
    // The fields and the status bar read shownPage, so they must follow setShownPage.
    applyDisplayRule();
    w_.showCurrentPage();
    w_.zoom().refreshMagnification();
    markInStrip(edit_->shownPage());
}

void Navigation::nextPage()
{
    if (!w_.bookBound() || !w_.saving().saveQuestion())
        return;
    panel_.rueck()->setEnabled(true);
    int32_t current = edit_->shownPage();
    // On the last page the page stays the same: 5 of 5 gives 5.
    int32_t next = current < edit_->pageTotal() ? current + 1 : current;
    // This compares with the page total remembered at open, not the live total. While that value
    // is 0, as it is while a big book is still being counted, "vor" stays enabled.
    if (next == state_.openedPageTotal)
        panel_.vor()->setEnabled(false);
    commonPageChange(next, true);
}

void Navigation::previousPage()
{
    if (!w_.bookBound() || !w_.saving().saveQuestion())
        return;
    panel_.vor()->setEnabled(true);
    int32_t current = edit_->shownPage();
    // On page 1 the page stays 1, and "rueck" is disabled again.
    int32_t page = current >= 2 ? current - 1 : current;
    if (page == 1)
        panel_.rueck()->setEnabled(false);
    commonPageChange(page, true);
}

void Navigation::firstPage()
{
    if (!w_.bookBound() || !w_.saving().saveQuestion())
        return;
    // "vor" is enabled only when there is a page after page 1.
    if (edit_->pageTotal() >= 2)
        panel_.vor()->setEnabled(true);
    commonPageChange(1, true);
}

void Navigation::lastPage()
{
    if (!w_.bookBound() || !w_.saving().saveQuestion())
        return;
    panel_.vor()->setEnabled(false);
    commonPageChange(edit_->pageTotal(), true);
}

void Navigation::backPage()
{
    if (!w_.bookBound() || !w_.saving().saveQuestion())
        return;
    // The remembered page may lie outside the current total. For example, 0 with 7 pages gives 1,
    // and 9 with 7 pages gives 7. max keeps the upper bound at least 1 when the total is 0,
    // because std::clamp needs the low bound to be no greater than the high one.
    int32_t page = std::clamp<int32_t>(state_.previousPage, 1, std::max<int32_t>(1, edit_->pageTotal()));
    // false keeps the remembered page, so pressing "&Zurück" again stays where it is instead of
    // swapping back.
    commonPageChange(page, false);
}

void Navigation::thumbnailClicked(int32_t page)
{
    // Leaving the page through the strip asks the save question too: without it the changes
    // on the displayed page would be dropped silently.
    if (page <= 0 || !w_.bookBound() || !w_.saving().saveQuestion())
        return;
    // Unlike commonPageChange, this neither records a page for "&Zurück" nor refreshes the
    // magnification or the buttons.
    edit_->setShownPage(page);
    w_.showCurrentPage();
    markInStrip(page);
    applyDisplayRule();
}

void Navigation::GehZuSeite(const QString& sSeite)
{
    // The number is clamped as a double before conversion, because converting an out-of-range
    // double to int32_t is undefined. Text without a leading number gives 0, which ends in the
    // message below.
    int32_t n = int32_t(std::clamp(leadingNumber(sSeite), double(INT32_MIN), double(INT32_MAX)));
    if (!w_.saving().saveQuestion())
        return;
    int32_t total = edit_->pageTotal();
    if (n > 0 && n <= total) {
        edit_->setShownPage(n);
        w_.showCurrentPage();
        markInStrip(edit_->shownPage());
        applyDisplayRule();
        return;
    }
    prompt::current().message(&w_,
                              QStringLiteral("Diese Datei enthält ") + QString::number(total) +
                                  QStringLiteral(" Seiten"),
                              prompt::Buttons::Ok, prompt::Icon::None);
    // The rejected number still goes into the fields, shifted like a real page: with shift 2, an
    // entry of 0 shows seite 2.
    PageFields f = displayRule(n, state_.pageShift, state_.bookOffset);
    panel_.seite()->setText(QString::number(f.seite));
    panel_.buchseite()->setText(QString::number(f.buchseite));
}

void Navigation::pageFieldEntered()
{
    PageField* seite = panel_.seite();
    PageField* buchseite = panel_.buchseite();
    const int pageShift = state_.pageShift;
    QString text = seite->text();
    // A leading "+" makes the rest a pagination number, applied without asking.
    if (text.startsWith('+')) {
        paginationOffset(text.mid(1), false);
        seite->setFocus();
        return;
    }
    int32_t total = edit_->pageTotal();
    int offset = state_.bookOffset;
    auto bookFieldFromPageField = [&] {
        int filePage = int(leadingNumber(seite->text())) - pageShift;
        buchseite->setText(QString::number(displayRule(filePage, pageShift, offset).buchseite));
    };
    // Entries that sort at or before "00" as text, such as "", "0" or "00", and file pages past
    // the end go to the last page. Example: shift 4, total 10, "20" gives file page 16 > 10, so
    // seite becomes 14.
    if (atMostDoubleZero(text) || leadingNumber(text) - pageShift > total) {
        seite->setText(QString::number(total + pageShift));
        bookFieldFromPageField();
    }
    // File pages of 1 or less go to page 1. The lambda then recomputes buchseite from the new
    // seite.
    if (leadingNumber(seite->text()) - pageShift <= 1) {
        seite->setText(QString::number(pageShift + 1));
        buchseite->setText(QString::number(pageShift + 1));
        bookFieldFromPageField();
    }
    // GehZuSeite takes a file page, so the shift is taken off again.
    GehZuSeite(QString::number(int(leadingNumber(seite->text())) - pageShift));
    seite->selectAll();
}

void Navigation::bookPageFieldEntered()
{
    PageField* seite = panel_.seite();
    PageField* buchseite = panel_.buchseite();
    const int pageShift = state_.pageShift;
    QString text = buchseite->text();
    if (text.startsWith('+')) {
        paginationOffset(text.mid(1), false);
        buchseite->setFocus();
        return;
    }
    int32_t total = edit_->pageTotal();
    int offset = state_.bookOffset;
    double number = leadingNumber(text);
    // Each file page holds two book pages, so book numbers past twice the total go to the last
    // page.
    if (atMostDoubleZero(text) || number - pageShift > 2.0 * total) {
        seite->setText(QString::number(total + pageShift));
        buchseite->setText(QString::number(displayRule(total, pageShift, offset).buchseite));
    } else {
        // Example: book page 7 with shift 0 and offset 0 gives Blatt(7) = 3+1 = 4, and file page 4
        // holds book pages 6 and 7.
        int filePage = Blatt(number - pageShift - offset);
        if (filePage < 1) {
            seite->setText(QString::number(pageShift + 1));
            buchseite->setText(QString::number(pageShift + 1));
        } else {
            seite->setText(QString::number(filePage + pageShift));
        }
    }
    GehZuSeite(QString::number(int(leadingNumber(seite->text())) - pageShift));
    buchseite->selectAll();
}

void Navigation::paginationOffset(const QString& presetAnswer, bool ask)
{
    QString answer = presetAnswer;
    // A cancelled input gives an empty answer, which reads as 0 and resets the numbering.
    if (ask) {
        answer = prompt::current()
                     .input(&w_, QStringLiteral("Geben Sie die Nummer der ersten bzw. linken Seite ein"),
                            QStringLiteral("Offset für Paginierung einstellen"), QStringLiteral("0"))
                     .value_or(QString());
    }
    double n = leadingNumber(answer);
    if (n <= 0) {
        state_.pageShift = 0;
        state_.bookOffset = 0;
    } else {
        // The number is capped at INT16_MAX before it becomes the shift.
        int number = int(std::min(n, double(INT16_MAX)));
        // Double layout example: number 5 on page 3 gives Blatt(5) = 3 and shift 2·(3−3)−1 = −1.
        // With bookOffset 1, buchseite shows 4−1+1 = 4 and seite shows 2.
        state_.pageShift = shortPage(shiftForNumber(number, edit_->shownPage(), w_.layouts().singlePage()));
        state_.bookOffset = 1;
    }
    applyDisplayRule();
}

void Navigation::goToDialog()
{
    if (!w_.bookBound() || !w_.saving().saveQuestion())
        return;
    // Recorded here because the field handlers that finish the jump do not record it.
    state_.previousPage = shortPage(edit_->shownPage());
    // The dialog is made once and reused; as a child of the window it is deleted with it.
    if (!gotoDlg_)
        gotoDlg_ = new frmGotoDlg(&w_);
    bool single = w_.layouts().singlePage();
    gotoDlg_->prepare(single, single ? panel_.seite()->text() : panel_.buchseite()->text());
    gotoDlg_->exec();
    // Comparison as text: "" and "0" do not count as greater, so the fields keep their values and
    // nothing moves.
    auto greaterThanZero = [](const QString& t) { return QString::compare(t, QStringLiteral("0")) > 0; };
    if (greaterThanZero(gotoDlg_->txtPageNo->text()) || greaterThanZero(gotoDlg_->Text1->text())) {
        if (single) {
            panel_.seite()->setText(gotoDlg_->txtPageNo->text());
            pageFieldEntered();
        } else {
            panel_.buchseite()->setText(gotoDlg_->Text1->text());
            bookPageFieldEntered();
        }
    }
}

} // namespace viewer

// Paging through a book: "&Erste", "&Letzte", "&Nächste", "&Vorige", "&Zurück", the page fields,
// "Beginn Paginierung ..." and the page strip.
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/ImgThumbnail.h"
#include "platform/prompt/Prompt.h"
#include "viewer/Pagination.h"
#include "viewer/frmSample.h"

#include <QRadioButton>
#include <QStatusBar>
#include <QToolButton>

namespace viewer {
namespace {
int16_t clampToShort(int32_t v)
{
    return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}
} // namespace

void frmSample::applyDisplayRule()
{
    PageFields f = displayRule(edit_->shownPage(), pageShift, buchseite->tag.toInt());
    seite->setText(QString::number(f.seite));
    buchseite->setText(QString::number(f.buchseite));
    showPosition();
}

void frmSample::showPosition()
{
    if (!bookBound())
        return;
    // The pages of a big book are still being counted right after it opened.
    const QString total = edit_->pageTotalKnown() ? QString::number(edit_->pageTotal()) : QStringLiteral("...");
    Status->showMessage(QStringLiteral("Seite %1 von %2").arg(edit_->shownPage()).arg(total));
}

void frmSample::refreshMagnification()
{
    mag->setText(QString::number(std::lround(edit_->zoomPercent())) + QStringLiteral("%"));
}

void frmSample::commonPageChange(int32_t newPage, bool rememberPrevious)
{
    if (rememberPrevious)
        previousPage = clampToShort(edit_->shownPage());
    edit_->setShownPage(newPage);
    applyDisplayRule();
    showCurrentPage();
    refreshMagnification();
    thumbs_->unmarkThumbs();
    thumbs_->setThumbMarked(edit_->shownPage(), true);
}

void frmSample::nextPage()
{
    if (!bookBound() || !saveQuestion())
        return;
    rueck->setEnabled(true);
    int32_t current = edit_->shownPage();
    int32_t next = current < edit_->pageTotal() ? current + 1 : current;
    if (next == openedPageTotal)
        vor->setEnabled(false);
    commonPageChange(next, true);
}

void frmSample::previousPageCommand()
{
    if (!bookBound() || !saveQuestion())
        return;
    vor->setEnabled(true);
    int32_t current = edit_->shownPage();
    int32_t page = current >= 2 ? current - 1 : current;
    if (page == 1)
        rueck->setEnabled(false);
    commonPageChange(page, true);
}

void frmSample::firstPage()
{
    if (!bookBound() || !saveQuestion())
        return;
    if (edit_->pageTotal() >= 2)
        vor->setEnabled(true);
    commonPageChange(1, true);
}

void frmSample::lastPage()
{
    if (!bookBound() || !saveQuestion())
        return;
    vor->setEnabled(false);
    commonPageChange(edit_->pageTotal(), true);
}

void frmSample::backPage()
{
    if (!bookBound() || !saveQuestion())
        return;
    int32_t page = std::clamp<int32_t>(previousPage, 1, std::max<int32_t>(1, edit_->pageTotal()));
    commonPageChange(page, false);
}

void frmSample::thumbnailClicked(int32_t page)
{
    // Leaving the page through the strip asks the save question too: without it the changes
    // on the displayed page would be dropped silently.
    if (page <= 0 || !bookBound() || !saveQuestion())
        return;
    edit_->setShownPage(page);
    showCurrentPage();
    thumbs_->unmarkThumbs();
    thumbs_->setThumbMarked(page, true);
    applyDisplayRule();
}

void frmSample::GehZuSeite(const QString& sSeite)
{
    int32_t n = int32_t(std::clamp(leadingNumber(sSeite), double(INT32_MIN), double(INT32_MAX)));
    if (!saveQuestion())
        return;
    int32_t total = edit_->pageTotal();
    if (n > 0 && n <= total) {
        edit_->setShownPage(n);
        showCurrentPage();
        thumbs_->unmarkThumbs();
        thumbs_->setThumbMarked(edit_->shownPage(), true);
        applyDisplayRule();
        return;
    }
    prompt::current().message(this,
                              QStringLiteral("Diese Datei enthält ") + QString::number(total) +
                                  QStringLiteral(" Seiten"),
                              prompt::Buttons::Ok, prompt::Icon::None);
    PageFields f = displayRule(n, pageShift, buchseite->tag.toInt());
    seite->setText(QString::number(f.seite));
    buchseite->setText(QString::number(f.buchseite));
}

void frmSample::pageFieldEntered()
{
    QString text = seite->text();
    if (text.startsWith('+')) {
        paginationOffset(text.mid(1), false);
        seite->setFocus();
        return;
    }
    int32_t total = edit_->pageTotal();
    int offset = buchseite->tag.toInt();
    auto bookFieldFromPageField = [&] {
        int filePage = int(leadingNumber(seite->text())) - pageShift;
        buchseite->setText(QString::number(displayRule(filePage, pageShift, offset).buchseite));
    };
    if (atMostDoubleZero(text) || leadingNumber(text) - pageShift > total) {
        seite->setText(QString::number(total + pageShift));
        bookFieldFromPageField();
    }
    if (leadingNumber(seite->text()) - pageShift <= 1) {
        seite->setText(QString::number(pageShift + 1));
        buchseite->setText(QString::number(pageShift + 1));
        bookFieldFromPageField();
    }
    GehZuSeite(QString::number(int(leadingNumber(seite->text())) - pageShift));
    seite->selectAll();
}

void frmSample::bookPageFieldEntered()
{
    QString text = buchseite->text();
    if (text.startsWith('+')) {
        paginationOffset(text.mid(1), false);
        buchseite->setFocus();
        return;
    }
    int32_t total = edit_->pageTotal();
    int offset = buchseite->tag.toInt();
    double number = leadingNumber(text);
    if (atMostDoubleZero(text) || number - pageShift > 2.0 * total) {
        seite->setText(QString::number(total + pageShift));
        buchseite->setText(QString::number(displayRule(total, pageShift, offset).buchseite));
    } else {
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

void frmSample::paginationOffset(const QString& presetAnswer, bool ask)
{
    QString answer = presetAnswer;
    if (ask) {
        answer = prompt::current()
                     .input(this, QStringLiteral("Geben Sie die Nummer der ersten bzw. linken Seite ein"),
                            QStringLiteral("Offset für Paginierung einstellen"), QStringLiteral("0"))
                     .value_or(QString());
    }
    double n = leadingNumber(answer);
    if (n <= 0) {
        pageShift = 0;
        buchseite->tag = QStringLiteral("0");
    } else {
        int number = int(std::min(n, double(INT16_MAX)));
        pageShift = clampToShort(shiftForNumber(number, edit_->shownPage(), !Doppel->isChecked()));
        buchseite->tag = QStringLiteral("1");
    }
    applyDisplayRule();
}

} // namespace viewer

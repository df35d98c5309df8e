// "&Links drehen 90°", "&Rechts drehen 90°", "&Um 180° drehen", "&alle rechts drehen",
// "alle links &drehen", "&Invertieren", "alle In&vertieren", "&Beschneiden",
// "Beschneiden &+ 180° drehen" and "&Graubild".
#include "viewer/BookRecognition.h"
#include "viewer/edit/PageTransforms.h"
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageTextGeometry.h"
#include "platform/imaging/PageTextRecord.h"
#include "platform/imaging/PageTransform.h"
#include "platform/imaging/PageTypes.h"
#include "platform/imaging/PageWriter.h"
#include "platform/prompt/Prompt.h"
#include "viewer/DocumentMenus.h"
#include "viewer/DocumentState.h"
#include "viewer/Marking.h"
#include "viewer/Navigation.h"
#include "viewer/ToolPanel.h"
#include "platform/prompt/RunGuard.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <cmath>

namespace viewer {

namespace {

// Every panel button starts disabled and is enabled later by whatever makes its command usable;
// the panel, as parent, owns it.
QToolButton* panelButton(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setEnabled(false);
    return b;
}

// How a page is stored when a command writes it: black and white in group 4, the rest as it was.
imaging::PageContent stored(QImage image, int16_t pageType)
{
    // Compression and options stay empty for pages that are not black and white, so the writer
    // keeps their stored form.
    imaging::PageContent c{std::move(image), pageType, std::nullopt, std::nullopt};
    if (pageType == imaging::pagetype::BlackWhite) {
        c.compression = imaging::compression::Group4;
        c.options = imaging::kGroup4Options;
    }
    return c;
}

} // namespace

// For example, with 15 twips per pixel, x1 = 1500 is screen pixel 100; with the page beginning at
// 20 it becomes 80, and at 50 % zoom page pixel 160. If both corners give the same pixel in x or
// y, the rectangle is empty, which trim turns away.
QRect trimArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double twipsPerPixelX, double twipsPerPixelY,
               double zoomPercent, QPointF pageOrigin, QSize page)
{
    auto pixel = [&](int32_t twips, double perPixel, double origin, int limit) {
        const double v = (twips / perPixel - origin) * 100.0 / zoomPercent;
        // The upper limit is the page's width or height itself, so a corner past the right or
        // bottom edge reaches the edge exactly.
        return int(std::clamp<long>(std::lround(v), 0, limit));
    };
    const int ax = pixel(x1, twipsPerPixelX, pageOrigin.x(), page.width());
    const int bx = pixel(x2, twipsPerPixelX, pageOrigin.x(), page.width());
    const int ay = pixel(y1, twipsPerPixelY, pageOrigin.y(), page.height());
    const int by = pixel(y2, twipsPerPixelY, pageOrigin.y(), page.height());
    const int left = std::min(ax, bx), top = std::min(ay, by);
    return QRect(left, top, std::abs(bx - ax), std::abs(by - ay));
}

// The page and view menus are found by object name. Each action gets an object name that
// enableTrim and grayDisplay later look up through w_->action, so those names must stay as they
// are.
PageTransforms::PageTransforms(frmSample* window) : QObject(window), w_(window)
{
    QMenu* page = nullptr;
    QMenu* view = nullptr;
    for (QMenu* m : w_->menus()) {
        if (m->objectName() == QLatin1String("mnuPage"))
            page = m;
        else if (m->objectName() == QLatin1String("mnuView"))
            view = m;
    }
    page->addSeparator();
    connect(menuEntry(page, "mnuLeft", QStringLiteral("&Links drehen 90°")), &QAction::triggered, this, [this] { turnLeft(); });
    connect(menuEntry(page, "mnuright", QStringLiteral("&Rechts drehen 90°")), &QAction::triggered, this,
            [this] { turnRight(); });
    connect(menuEntry(page, "mnuFlip", QStringLiteral("&Um 180° drehen")), &QAction::triggered, this, [this] { turnOver(); });
    connect(menuEntry(page, "mnuRightAll", QStringLiteral("&alle rechts drehen")), &QAction::triggered, this,
            [this] { turnAll(true); });
    connect(menuEntry(page, "mnuLeftAll", QStringLiteral("alle links &drehen")), &QAction::triggered, this,
            [this] { turnAll(false); });
    page->addSeparator();
    connect(menuEntry(page, "mnuInvert", QStringLiteral("&Invertieren")), &QAction::triggered, this, [this] { invert(); });
    connect(menuEntry(page, "mnuInvertAll", QStringLiteral("alle In&vertieren")), &QAction::triggered, this,
            [this] { invertAll(); });
    connect(menuEntry(page, "mnuTrimPage", QStringLiteral("&Beschneiden")), &QAction::triggered, this,
            [this] { trim(false); });
    connect(menuEntry(page, "mnuTrimPage180", QStringLiteral("Beschneiden &+ 180° drehen")), &QAction::triggered, this,
            [this] { trim(true); });
    QAction* gray = menuEntry(view, "mnuScaleToGray", QStringLiteral("&Graubild"));
    gray->setCheckable(true);
    // Qt flips a checkable action before it emits triggered. The lambda flips it back, so
    // grayDisplay sees the state from before the click and sets the check itself.
    connect(gray, &QAction::triggered, this, [this, gray] {
        gray->setChecked(!gray->isChecked()); // the command itself sets the check
        grayDisplay();
    });

    QWidget* panel = &w_->panel();
    auto* links = panelButton(panel, "links", QStringLiteral("⟲"), QStringLiteral("Bild 90° nach links drehen"));
    auto* rechts = panelButton(panel, "rechts", QStringLiteral("⟳"), QStringLiteral("Bild 90° nach rechts drehen"));
    auto* zuschnitt = panelButton(panel, "Zuschnitt", QStringLiteral("Beschneiden"), QStringLiteral("Beschneiden"));
    // The three buttons join the tool panel in the order links, rechts, Zuschnitt.
    for (QToolButton* b : {links, rechts, zuschnitt})
        w_->panel().addControl(0, b);
    connect(links, &QToolButton::clicked, this, [this] { turnLeft(); });
    connect(rechts, &QToolButton::clicked, this, [this] { turnRight(); });
    connect(zuschnitt, &QToolButton::clicked, this, [this] { trim(false); });
    // Trimming needs a marked rectangle, so its entries and button start disabled; the selection
    // later switches them through enableTrim.
    enableTrim(false);
}

void PageTransforms::enableTrim(bool on)
{
    for (const char* name : {"mnuTrimPage", "mnuTrimPage180"})
        w_->action(QString::fromLatin1(name))->setEnabled(on);
    // The trim button is found by its object name, "Zuschnitt", as set in the constructor.
    w_->findChild<QToolButton*>(QStringLiteral("Zuschnitt"))->setEnabled(on);
}

// Qt stacks override cursors, so every wait(true) must be matched by exactly one wait(false), or
// the wait cursor stays.
void PageTransforms::wait(bool on)
{
    w_->showWaitLabel(on);
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void PageTransforms::turnLeft()
{
    try {
        w_->viewer()->turnLeft();
    } catch (const imaging::ImageError&) {
        // Nothing on view: nothing to turn.
    }
}

// As in turnLeft, an ImageError leaves nothing turned and shows no message.
void PageTransforms::turnRight()
{
    try {
        w_->viewer()->turnRight();
    } catch (const imaging::ImageError&) {
    }
}

void PageTransforms::turnOver()
{
    try {
        w_->viewer()->turnOver();
    } catch (const imaging::ImageError&) {
    }
}

// Nothing is done for a window without a book or while book recognition runs. Going to the first
// page may bring up the save question, which is why the dirty flag is checked after the move and
// not before it.
void PageTransforms::everyPage(const imaging::PageChanger& change, const QString& work)
{
    imaging::ImgEdit* viewer = w_->viewer();
    if (viewer->fileName().isEmpty() || w_->bookRecognition().refuseWhileRunning())
        return;
    w_->navigation().firstPage();
    if (viewer->dirty())
        return; // the user kept changes on the first page unsaved: they are not written over
    const QString path = viewer->fileName();
    // Long work on a big book: how far it is and "Abbrechen", the window drawn meanwhile.
    auto progress = prompt::current().progress(w_, work, viewer->pageTotal());
    wait(true);
    QString problem; // said once the progress is gone; a cancelled run says nothing
    bool changed = false;
    try {
        // One atomic write for the whole book: each page ends as if it had been changed and saved
        // on its own, and a failure or "Abbrechen" leaves the book as it was.
        imaging::changePages(path, change, [&progress](int32_t done, int32_t) { return progress->advance(done); });
        changed = true;
    } catch (const imaging::ImageError& e) {
        if (e.number() != imaging::kCancelNumber)
            problem = imaging::failureMessage(e.description(), e.status());
    }
    // The wait cursor and the progress are removed before any message, so the message is not shown
    // under them.
    wait(false);
    progress.reset();
    if (!problem.isEmpty())
        prompt::current().message(w_, problem, prompt::Buttons::Ok, prompt::Icon::Critical);
    if (!changed)
        return;
    // Only after a successful write are the strip rebound and the first page shown again from the
    // changed file.
    w_->bindStrip(path);
    w_->showCurrentPage();
    w_->navigation().firstPage();
}

// The changer gives no pixels, only the page type, the compression and a quarter-turn count, and
// lets the writer turn the stored page. A record that does not decode leaves annotations or
// pageText unset. The size given to the turn functions is the page's size before the turn.
imaging::PageChanger turnEveryPage(int quarters)
{
    return [quarters](int32_t page, const imaging::BookFile& book) -> std::optional<imaging::PageContent> {
        const imaging::PageInfo info = book.info(page);
        // Turned beside the writer, on every core.
        imaging::PageContent c = stored(QImage(), info.pageType);
        c.quarterTurns = quarters;
        // Annotations and text turn with their page; a record this program cannot read is left
        // as it is.
        if (auto record = imaging::annotationRecord(book, page)) {
            if (auto list = imaging::decodeAnnotations(*record)) {
                imaging::turnAnnotations(*list, QSize(info.width, info.height), quarters);
                c.annotations = imaging::encodeAnnotations(*list);
            }
        }
        if (auto record = imaging::pageTextRecord(book, page)) {
            if (auto text = imaging::decodePageText(*record)) {
                imaging::turnPageText(*text, QSize(info.width, info.height), quarters);
                c.pageText = imaging::encodePageText(*text);
            }
        }
        return c;
    };
}

// Pixels, annotations and text are not touched; the writer inverts the stored page as its page
// type requires.
imaging::PageChanger invertEveryPage()
{
    return [](int32_t page, const imaging::BookFile& book) -> std::optional<imaging::PageContent> {
        imaging::PageContent c = stored(QImage(), book.info(page).pageType);
        c.inverted = true;
        return c;
    };
}

void PageTransforms::turnAll(bool right)
{
    // A right turn is one clockwise quarter; a left turn is -1.
    everyPage(turnEveryPage(right ? 1 : -1), right ? QStringLiteral("Alle Seiten werden nach rechts gedreht ...")
                                                   : QStringLiteral("Alle Seiten werden nach links gedreht ..."));
}

void PageTransforms::invertAll()
{
    everyPage(invertEveryPage(), QStringLiteral("Alle Seiten werden invertiert ..."));
}

// Stored as stored() says for the viewer's page type, over the shown page of the same file and
// type. A failure is told with the viewer's own imageStatus, not the error's status.
bool PageTransforms::storeDisplayedPage()
{
    if (w_->bookRecognition().refuseWhileRunning())
        return false;
    imaging::ImgEdit* viewer = w_->viewer();
    const int16_t type = viewer->pageType();
    const imaging::PageContent how = stored(QImage(), type);
    try {
        viewer->saveImage(viewer->fileName(), viewer->fileType(), type, how.compression, how.options, false,
                          viewer->shownPage());
    } catch (const imaging::ImageError& e) {
        w_->showFailure(e.description(), viewer->imageStatus());
        return false;
    }
    return true;
}

void PageTransforms::invert()
{
    imaging::ImgEdit* viewer = w_->viewer();
    if (viewer->fileName().isEmpty() || !viewer->hasImage())
        return;
    wait(true);
    bool written = false;
    // With nothing unsaved and a TIFF file, the page is inverted in the file itself, with source
    // and target the same path, and the view is not touched. Otherwise the view is inverted and
    // saved whole.
    if (!viewer->dirty() && viewer->fileType() == imaging::filetype::Tiff) {
        // The page as stored: a black-and-white page in group 4 changes only which bit value is
        // black; one stored otherwise is stored in group 4, as every page command stores it.
        imaging::PageContent c = stored(QImage(), viewer->pageType());
        c.inverted = true;
        try {
            imaging::writeBook(viewer->fileName(), viewer->fileName(), imaging::filetype::Tiff, {{viewer->shownPage(), c}});
            written = true;
        } catch (const imaging::ImageError& e) {
            w_->showFailure(e.description(), e.status());
        }
    } else {
        // Changes on view go along, as the page is shown.
        viewer->invertPage();
        written = storeDisplayedPage();
    }
    wait(false);
    // The strip and the view are renewed only when the page reached the file; after a failed write
    // the view may still show the inverted picture.
    if (written) {
        w_->bindStrip(viewer->fileName());
        w_->showCurrentPage();
    }
}

void PageTransforms::trim(bool turnFirst)
{
    // Events that are waiting are run first, before the marked rectangle is read.
    prompt::RunGuard::letEventsRun();
    if (!w_->state().marked.selected)
        return;
    imaging::ImgEdit* viewer = w_->viewer();
    if (!viewer->hasImage())
        return;
    const double t = viewer->twipsPerPixel();
    // Where page pixel (0, 0) lies in the viewer: the origin that trimArea subtracts. The same
    // twips-per-pixel value is used for both axes.
    const QPointF origin = viewer->pageToView().map(QPointF(0, 0));
    const MarkedRectangle& m = w_->state().marked;
    QRect area = trimArea(m.x1, m.y1, m.x2, m.y2, t, t, viewer->zoomPercent(), origin,
                          QSize(viewer->imageWidth(), viewer->imageHeight()));
    if (area.isEmpty())
        return;
    if (turnFirst) {
        turnOver();
        // The part the user marked is now on the other side of the page.
        area = QRect(viewer->imageWidth() - area.right() - 1, viewer->imageHeight() - area.bottom() - 1,
                     area.width(), area.height());
    }
    // The crop is made on the view and reaches the file only through storeDisplayedPage.
    viewer->cropPage(area);
    wait(true);
    const bool written = storeDisplayedPage();
    if (written) {
        w_->bindStrip(viewer->fileName());
        w_->showCurrentPage();
    }
    wait(false);
    // The selection is cleared and trimming disabled whether or not the page was written, so every
    // trim needs a new marked rectangle.
    w_->marking().setSelectionFlag(false);
    enableTrim(false);
}

void PageTransforms::grayDisplay()
{
    QAction* gray = w_->action(QStringLiteral("mnuScaleToGray"));
    imaging::ImgEdit* viewer = w_->viewer();
    // The check as it stood before the click chooses the mode: a checked entry goes to mode 0 and
    // is unchecked, an unchecked one goes to mode 2 and is checked. Each mode change is followed
    // by a repaint.
    if (gray->isChecked()) {
        viewer->setGrayScaleMode(0);
        viewer->repaint();
        gray->setChecked(false);
    } else {
        viewer->setGrayScaleMode(2);
        viewer->repaint();
        gray->setChecked(true);
    }
}

} // namespace viewer

/*
 * Shows the page held by a BoundPage in a scrolling view, with an annotation layer, a rubber band
 * for the marked rectangle and, while pasting, a paste overlay. Most public operations run the
 * page's work through recorded, which keeps the status of an ImageError in imageStatus_ before
 * passing it on, and then call succeed; fail records a status and raises it. The page's signals
 * drive redrawing: a new page resets the cache, scroll bars and marking, and changed pixels only
 * the cache. Below 100 % the whole page is scaled once into cache_, above only the visible part is
 * scaled; mouse events go to the layer before the viewer's own marking and are reported in twips.
 */
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/AmbrelLoader.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/ImgAnnotationLayer.h"
#include "platform/imaging/ImgAnnotationTools.h"
#include "platform/imaging/ImgPasteOverlay.h"
#include "platform/imaging/ImgPrint.h"
#include "platform/imaging/ImgToolPalette.h"
#include "platform/imaging/PageScaling.h"
#include "platform/prompt/Prompt.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QRubberBand>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace imaging {
namespace {

// The pointer shape that shows the open hand and stops the left button from marking a rectangle.
constexpr int16_t kHandPointer = 23;

// Button numbers as the mouse signals carry them: left 1, right 2, middle 4, any other 0.
int vbButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

// Modifier bits: Shift 1, Control 2, Alt 4; Shift with Alt gives 5.
int vbShift(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// A page image in a format the painter draws without converting it on every paint.
QImage forDisplay(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
        return image;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        // One-bit pages become 8-bit grey, a quarter of the memory RGB32 would take.
        return image.convertToFormat(QImage::Format_Grayscale8);
    default:
        return image.convertToFormat(QImage::Format_RGB32);
    }
}

} // namespace

// The page exists before the layer and the connections that need it. The layer, created after the
// rubber band as a later child of the viewport, is stacked above it.
ImgEdit::ImgEdit(QWidget* parent) : QAbstractScrollArea(parent), page_(new BoundPage(this))
{
    setObjectName(QStringLiteral("oleImgEdit1"));
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    // The viewer paints every pixel of its view itself: nothing beneath it needs painting first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    band_ = new QRubberBand(QRubberBand::Rectangle, viewport());
    layer_ = new AnnotationLayer(this, page_);
    connect(layer_, &AnnotationLayer::markingChanged, this, &ImgEdit::annotationMarked);
    connect(page_, &BoundPage::pageReplaced, this, &ImgEdit::pageReplaced);
    // Changed pixels keep the page's size and place: only the cache and the view need redrawing,
    // not the scroll bars.
    connect(page_, &BoundPage::pixelsChanged, this, [this] {
        invalidateCache();
        viewport()->update();
    });
    connect(page_, &BoundPage::pasteChanged, this, &ImgEdit::followPaste);
    connect(page_, &BoundPage::annotationsUnreadable, this, &ImgEdit::annotationsUnreadable);
    connect(page_, &BoundPage::pagesCounted, this, &ImgEdit::pagesCounted);
}

ImgEdit::~ImgEdit() = default;

// An ImageError leaves its status in imageStatus_ and is passed on; running out of memory becomes
// the out-of-memory status through fail.
template <typename F> decltype(auto) ImgEdit::recorded(F&& operation)
{
    try {
        return operation();
    } catch (const ImageError& e) {
        imageStatus_ = e.status();
        throw;
    } catch (const std::bad_alloc&) {
        // A page too large for the memory left must not end the program.
        fail(status::OutOfMemory);
    }
}

// The status is recorded before it is raised, so imageStatus_ tells the failure even to a caller
// that catches it.
void ImgEdit::fail(int32_t status)
{
    imageStatus_ = status;
    imaging::raise(status);
}

void ImgEdit::setFileName(const QString& path)
{
    recorded([&] { page_->bind(path); });
    succeed();
}

void ImgEdit::showUnnamedBook(const QString& path)
{
    recorded([&] { page_->bindUnnamed(path); });
    succeed();
}

ImgEdit::FileChange ImgEdit::followFile()
{
    // Whether the page had unsaved changes before following decides below whether showing the page
    // now at its number sets the status.
    const bool wasDirty = page_->dirty();
    const FileChange change = recorded([&] { return page_->followFile(); });
    // An unchanged page that is gone was replaced by the page now at its number, or by nothing
    // when that cannot be shown: that showing is the operation whose status tells.
    if (change == FileChange::PageGone && !wasDirty)
        imageStatus_ = page_->pageFailure();
    return change;
}

int32_t ImgEdit::pageTotal() const
{
    return page_->pageTotal();
}

bool ImgEdit::hasPage(int32_t page)
{
    return page_->hasPage(page);
}

void ImgEdit::showPage()
{
    recorded([&] { page_->showPage(); });
    succeed();
}

void ImgEdit::blankView()
{
    page_->blankView();
    succeed();
}

void ImgEdit::blankImage(int32_t width, int32_t height, int32_t xResolution, int32_t yResolution, int16_t pageType)
{
    recorded([&] { page_->blankImage(width, height, xResolution, yResolution, pageType); });
    succeed();
}

bool ImgEdit::canPaste() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

void ImgEdit::setZoomPercent(double percent)
{
    // A magnification the viewer cannot draw is brought into range instead of failing later.
    if (!std::isfinite(percent))
        percent = 100.0;
    const double before = zoom_;
    // kMinZoom and kMaxZoom bound the magnification; a NaN is replaced first because clamp would
    // pass it through.
    zoom_ = std::clamp(percent, kMinZoom, kMaxZoom);
    updateScrollBars();
    // A fit mode sets the same magnification again for each page of a book: what the page
    // change itself needs drawn is already asked for, and the surroundings stay as they are.
    if (zoom_ != before)
        viewport()->update();
}

// Mode 0 fits the whole page, 1 the width, 2 the height, 3 shows actual size; other modes do
// nothing, and without a page only mode 3 acts.
void ImgEdit::fitTo(int16_t mode)
{
    if (mode == 3 || image().isNull()) {
        if (mode == 3)
            setZoomPercent(100.0);
        return;
    }
    // The view's size without scroll bars, so a fit that needs no bar fills it.
    QSize avail = maximumViewportSize();
    int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    double w = std::max(1, avail.width());
    double h = std::max(1, avail.height());
    double byWidth = w / image().width();
    double byHeight = h / image().height();
    double factor = 1.0;
    switch (mode) {
    case 0: factor = std::min(byWidth, byHeight); break;
    case 1:
        factor = byWidth;
        if (image().height() * factor > h)   // the vertical bar takes part of the width
            factor = std::max(1.0, w - bar) / image().width();
        break;
    case 2:
        factor = byHeight;
        if (image().width() * factor > w)
            factor = std::max(1.0, h - bar) / image().height();
        break;
    default: return;
    }
    setZoomPercent(factor * 100.0);
}

// Fits the marked rectangle into the view and scrolls its top left to the view's corner as far as
// the scroll range allows. Example: a 500×250 mark in a 1000×700 view gives min(2, 2.8), so 200 %.
void ImgEdit::zoomToMarked()
{
    if (marked_.isEmpty() || image().isNull())
        return;
    QSize avail = maximumViewportSize();
    double factor = std::min(double(avail.width()) / marked_.width(), double(avail.height()) / marked_.height());
    setZoomPercent(factor * 100.0);
    double z = zoom_ / 100.0;
    horizontalScrollBar()->setValue(int(marked_.left() * z));
    verticalScrollBar()->setValue(int(marked_.top() * z));
}

void ImgEdit::repaint()
{
    updateScrollBars();
    viewport()->update();
}

// Direction 0 scrolls up, 1 down, 2 left, 3 right, by amount view pixels; the scroll bar keeps the
// value inside its range.
void ImgEdit::scrollView(int16_t direction, int32_t amount)
{
    switch (direction) {
    case 0: verticalScrollBar()->setValue(verticalScrollBar()->value() - amount); break;
    case 1: verticalScrollBar()->setValue(verticalScrollBar()->value() + amount); break;
    case 2: horizontalScrollBar()->setValue(horizontalScrollBar()->value() - amount); break;
    case 3: horizontalScrollBar()->setValue(horizontalScrollBar()->value() + amount); break;
    default: break;
    }
}

void ImgEdit::setGrayScaleMode(int16_t mode)
{
    // Only a real change empties the cache, which holds the page scaled with the smoothing the
    // mode chooses.
    if (mode != grayScaleMode_) {
        grayScaleMode_ = mode;
        invalidateCache();
        viewport()->update();
    }
}

void ImgEdit::setPointerShape(int16_t shape)
{
    pointerShape_ = shape;
    // Drawing tools set the cross cursor in pickTool; this shape returns when a tool that draws
    // nothing is picked.
    viewport()->setCursor(shape == kHandPointer ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void ImgEdit::setMarkedRect(const QRect& r)
{
    // Normalized and cut to the page: (-10, -10, 50, 50) becomes (0, 0, 40, 40).
    marked_ = r.normalized().intersected(QRect(0, 0, image().width(), image().height()));
    showMarking();
}

void ImgEdit::showMarking()
{
    if (marking_)
        return; // the band follows the mouse until the rectangle is drawn
    if (marked_.isEmpty() || image().isNull()) {
        band_->hide();
        return;
    }
    // A part of the page: after a zoom, a scroll or a new size of the view it is where the page is.
    const QRect onView = pageToView().mapRect(QRectF(marked_)).toAlignedRect();
    band_->show();
    // markingMoved is emitted only when the band's geometry differs from before, so a call with an
    // unchanged view emits nothing.
    if (band_->geometry() != onView) {
        band_->setGeometry(onView);
        emit markingMoved();
    }
}

void ImgEdit::dropMarking()
{
    // markingDropped is emitted only when there was a marking to drop.
    const bool wasMarked = !marked_.isEmpty();
    marked_ = QRect();
    band_->hide();
    if (wasMarked)
        emit markingDropped();
}

void ImgEdit::copyRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (!hasImage())
        fail(status::NoImage);
    // Cut to the page; a rectangle wholly off the page is invalid options. Example: (90, 90, 20,
    // 20) on a 100×100 page copies the 10×10 corner.
    QRect r = QRect(left, top, width, height).intersected(image().rect());
    if (r.isEmpty())
        fail(status::InvalidOptions);
    QImage part = image().copy(r);
    QGuiApplication::clipboard()->setImage(part);
    succeed();
}

void ImgEdit::copyRect()
{
    // With no marking the rectangle is empty and the copy fails as invalid options.
    copyRect(marked_.left(), marked_.top(), marked_.width(), marked_.height());
}

void ImgEdit::saveImage(const QString& path, int16_t fileType, int16_t pageType, std::optional<int16_t> compression,
                        std::optional<int32_t> options, bool, int32_t page)
{
    recorded([&] { page_->saveImage(path, fileType, pageType, compression, options, page); });
    succeed();
}

void ImgEdit::saveImageAs(bool)
{
    recorded([&] { page_->saveImageAs(); });
    succeed();
}

void ImgEdit::saveImageAsTyped(const QString& path, int16_t fileType)
{
    recorded([&] { page_->saveImageAsTyped(path, fileType); });
    succeed();
}

void ImgEdit::setEditedImage(const QImage& image)
{
    page_->setEditedImage(image);
}

// Cut and paste.

void ImgEdit::cutSelection()
{
    // Any paste in progress is finished before the cut.
    finishPaste();
    if (!hasImage())
        fail(status::NoImage);
    if (marked_.isEmpty())
        fail(status::InvalidOptions);
    copyRect();
    // The marked part is on the clipboard before leavePaper changes it on the page.
    page_->leavePaper(marked_);
    succeed();
}

void ImgEdit::pasteClipboard()
{
    // Any earlier paste is finished before a new one begins.
    finishPaste();
    if (!hasImage())
        fail(status::NoImage);
    const QImage clip = QGuiApplication::clipboard()->image();
    if (clip.isNull())
        fail(status::InvalidClipboard);
    // At the marked rectangle, or else at the top left of what is in view, moved back onto the
    // page as far as the picture's size allows.
    const QPoint at = marked_.isEmpty() ? viewportToPage(QPoint(0, 0)).toPoint() : marked_.topLeft();
    recorded([&] { page_->paste(clip, at); });
    // The marking has served as the paste's place and is dropped.
    dropMarking();
    succeed();
}

void ImgEdit::finishPaste()
{
    page_->finishPaste();
}

void ImgEdit::followPaste()
{
    // One overlay exists exactly while the page holds a pasted picture: it is made when a paste
    // begins and dismissed when it ends.
    if (page_->pasted() && !paste_) {
        paste_ = new PasteOverlay(this, page_);
    } else if (!page_->pasted() && paste_) {
        paste_->dismiss();
        paste_ = nullptr;
    }
}

QRect ImgEdit::pastedRect() const
{
    return page_->pasted() ? page_->pasted()->rect() : QRect();
}

void ImgEdit::pageInfoDialog(bool readOnly)
{
    // A page that could not be shown has no properties to show: the error says why.
    if (!hasImage())
        fail(page_->pageFailure() ? page_->pageFailure() : status::NoImage);
    PageInfo shown = page_->info();
    shown.width = image().width();
    shown.height = image().height();
    // A page with no file type is shown with the TIFF type.
    if (!ambrel::showPageProperties(this, shown, fileType() ? fileType() : int16_t(filetype::Tiff), fileName(),
                                    readOnly)) {
        // Without the image-options library the properties are still worth a plain answer.
        prompt::current().message(this,
                                  QStringLiteral("%1 × %2 Pixel, %3 dpi").arg(shown.width).arg(shown.height).arg(
                                      std::lround(shown.xResolution)),
                                  prompt::Buttons::Ok, prompt::Icon::Information);
    }
    succeed();
}

// Turning and undo.

void ImgEdit::turnLeft()
{
    recorded([&] { page_->turn(-1); });
    succeed();
}

void ImgEdit::turnRight()
{
    recorded([&] { page_->turn(1); });
    succeed();
}

void ImgEdit::turnOver()
{
    recorded([&] { page_->turn(2); });
    succeed();
}

void ImgEdit::undoLast()
{
    recorded([&] { page_->undoLast(); });
    succeed();
}

// Annotations.

void ImgEdit::pickTool(int16_t tool)
{
    // Takes None through TextFromFile, 0 to 9; the stamp, 10, is refused here and has pickStamp.
    if (tool < tool::None || tool > tool::TextFromFile)
        fail(status::InvalidOptions);
    layer_->setTool(tool);
    // Drawing tools show the cross; None and the pointer get back the chosen pointer shape.
    if (drawsAnnotations(tool))
        viewport()->setCursor(Qt::CrossCursor);
    else
        setPointerShape(pointerShape_);
    succeed();
    emit toolReported(tool);
}

void ImgEdit::pickStamp()
{
    layer_->setTool(tool::Stamp);
    viewport()->setCursor(Qt::CrossCursor);
    succeed();
    emit toolReported(tool::Stamp);
}

int16_t ImgEdit::currentTool() const
{
    return layer_->tool();
}

void ImgEdit::toolDialog(int16_t dialogNumber)
{
    // Dialog numbers are one below tool numbers; a number outside 1 to 9 is invalid options, and
    // Cancel in the dialog raises the cancelled status.
    const int16_t tool = toolOfDialog(dialogNumber);
    if (tool == tool::None)
        fail(status::InvalidOptions);
    if (!editToolProperties(this, tool))
        fail(status::Cancelled);
    succeed();
}

void ImgEdit::placePicture(int16_t type, const QString& path, const QRect& viewRect)
{
    // The view rectangle becomes page pixels through the inverse page transform, so the picture
    // lands on the same page spot at any zoom or scroll.
    recorded([&] { page_->placePicture(type, path, pageToView().inverted().mapRect(QRectF(viewRect))); });
    succeed();
}

void ImgEdit::burnAnnotations(int16_t which, int16_t)
{
    if (!hasImage())
        fail(status::NoImage);
    std::set<size_t> chosen;
    // which 2 fixes only the marked annotations; any other value fixes all of them, or none while
    // they are hidden. The second argument is not used.
    if (which == 2) {
        chosen = layer_->marked();
    } else if (!layer_->hidden()) {
        for (size_t i = 0; i < annotations().size(); ++i)
            chosen.insert(i);
    }
    recorded([&] { page_->fixAnnotations(chosen); });
    succeed();
}

void ImgEdit::hideAnnotations()
{
    layer_->setHidden(true);
    succeed();
}

void ImgEdit::showAnnotations()
{
    layer_->setHidden(false);
    succeed();
}

bool ImgEdit::annotationsHidden() const
{
    return layer_->hidden();
}

void ImgEdit::deleteMarkedAnnotations()
{
    layer_->deleteMarked();
    succeed();
}

const Annotations& ImgEdit::annotations() const
{
    return page_->annotations();
}

void ImgEdit::replacePage(const QImage& image, const Annotations& annotations)
{
    page_->replacePage(image, annotations);
}

void ImgEdit::invertPage()
{
    page_->invertPage();
}

void ImgEdit::cropPage(const QRect& area)
{
    page_->cropPage(area);
}

void ImgEdit::addAnnotation(const Annotation& a)
{
    recorded([&] { page_->addAnnotation(a); });
    succeed();
}

void ImgEdit::annotationsUnreadable(int32_t page)
{
    // The record stays in the file as it is (it is written back unchanged unless the user
    // draws new annotations on this page).
    prompt::current().message(this,
                              QStringLiteral("Die Anmerkungen der Seite %1 konnten nicht gelesen werden. "
                                             "Die Seite wird ohne Anmerkungen angezeigt.")
                                  .arg(page),
                              prompt::Buttons::Ok, prompt::Icon::Warning);
}

void ImgEdit::showToolPalette()
{
    // Made once and kept; its stamp button goes to pickStamp, since pickTool refuses the stamp.
    if (!toolPalette_) {
        toolPalette_ = new ToolPalette(this);
        connect(toolPalette_, &ToolPalette::picked, this,
                [this](int16_t t) { t == tool::Stamp ? pickStamp() : pickTool(t); });
        connect(toolPalette_, &ToolPalette::closed, this, &ImgEdit::toolPaletteClosed);
    }
    toolPalette_->show();
    toolPalette_->raise();
    succeed();
}

void ImgEdit::hideToolPalette()
{
    if (toolPalette_)
        toolPalette_->hide();
    succeed();
}

// Printing.

void ImgEdit::printPages(int32_t first, int32_t last, std::optional<int16_t> format, std::optional<bool> withAnnotations)
{
    // Printing works from the file by name, so a view without a file name cannot print; the format
    // defaults to 0 and annotations are printed unless told otherwise.
    if (fileName().isEmpty())
        fail(status::NoImage);
    recorded([&] { printBook(fileName(), first, last, format.value_or(0), withAnnotations.value_or(true)); });
    succeed();
}

double ImgEdit::twipsPerPixel() const
{
    // 1440 twips per inch, so at 96 dpi one pixel is 15 twips, which is also the value without a
    // dpi.
    double dpi = logicalDpiX();
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

void ImgEdit::pageReplaced()
{
    invalidateCache();
    updateScrollBars();
    dropMarking();
    // A page of the same size in the same place (paging through a book) needs only its own area
    // drawn again, not the surroundings.
    const QRect now = image().isNull() ? QRect() : pageRectOnViewport().toAlignedRect();
    // drawnPage_ is where the last paint put the old page, so the union covers both the old and
    // the new page.
    viewport()->update(QRegion(now).united(drawnPage_));
}

void ImgEdit::invalidateCache()
{
    // An empty cache makes the next paint below 100 % scale the page anew.
    cache_ = QImage();
    cacheZoom_ = 0;
}

void ImgEdit::updateScrollBars()
{
    double z = zoom_ / 100.0;
    // Rounded, not raised: a page fitted to the view must not gain a scroll bar for a fraction.
    int sw = image().isNull() ? 0 : int(std::lround(image().width() * z));
    int sh = image().isNull() ? 0 : int(std::lround(image().height() * z));
    QSize vp = viewport()->size();
    // The range is the part that does not fit: a page 1500 wide in a 1000-wide view scrolls 0 to
    // 500, and a page that fits gets range 0.
    horizontalScrollBar()->setRange(0, std::max(0, sw - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    // A single step is a twentieth of the view, at least 1 pixel.
    horizontalScrollBar()->setSingleStep(std::max(1, vp.width() / 20));
    verticalScrollBar()->setRange(0, std::max(0, sh - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
    verticalScrollBar()->setSingleStep(std::max(1, vp.height() / 20));
    // The marking band follows the new size and scroll range.
    showMarking();
}

QRectF ImgEdit::pageRectOnViewport() const
{
    double z = zoom_ / 100.0;
    double sw = image().width() * z;
    double sh = image().height() * z;
    QSize vp = viewport()->size();
    // A page narrower or lower than the view is centred in it, otherwise shifted by the scroll
    // value: a 600-wide page in a 1000-wide view starts at x 200.
    double x = sw < vp.width() ? (vp.width() - sw) / 2.0 : -horizontalScrollBar()->value();
    double y = sh < vp.height() ? (vp.height() - sh) / 2.0 : -verticalScrollBar()->value();
    return QRectF(x, y, sw, sh);
}

QTransform ImgEdit::pageToView() const
{
    const QRectF r = pageRectOnViewport();
    const double z = zoom_ / 100.0;
    // Page pixels to viewport: scale by the zoom, then move to the page's corner; the inverse maps
    // viewport points back to the page.
    return QTransform(z, 0, 0, z, r.left(), r.top());
}

QTransform ImgEdit::storedToPage() const
{
    const int q = page_->storedTurns();
    // The page as stored is the one on view turned back.
    const double w = q % 2 ? imageHeight() : imageWidth(), h = q % 2 ? imageWidth() : imageHeight();
    switch (q) {
    case 1: return QTransform(0, 1, -1, 0, h, 0);
    case 2: return QTransform(-1, 0, 0, -1, w, h);
    case 3: return QTransform(0, -1, 1, 0, 0, w);
    default: return QTransform();
    }
}

QPointF ImgEdit::viewportToPage(const QPoint& p) const
{
    return pageToView().inverted().map(QPointF(p));
}

// Below 100 % the scaled page in cache_ is drawn and only the background around it is filled, so
// nothing is painted twice; at 100 % and above the background is filled and only the visible part
// of the page is copied and enlarged.
void ImgEdit::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QColor around = palette().color(QPalette::Dark);
    drawnPage_ = QRect();
    if (image().isNull()) {
        painter.fillRect(event->rect(), around);
        return;
    }
    QRectF target = pageRectOnViewport();
    drawnPage_ = target.toAlignedRect();
    // Grey levels only with the grey display ("&Graubild", mode 2); 0 and 4 show the bits as they are.
    bool smooth = grayScaleMode_ == 2;
    if (zoom_ < 100.0) {
        // Below actual size the whole page fits in less memory than the page itself: scale once.
        if (cache_.isNull() || cacheZoom_ != zoom_) {
            QSize size(std::max(1, int(std::lround(target.width()))), std::max(1, int(std::lround(target.height()))));
            try {
                cache_ = detail::scaledDown(image(), size, smooth);
            } catch (const std::bad_alloc&) {
                cache_ = QImage(); // drawn as the bare background, tried again at the next paint
            }
            cacheZoom_ = zoom_;
        }
        const QPoint at = target.topLeft().toPoint();
        // Only the parts of the update region outside the cached page get the background; with an
        // empty cache that is the whole region.
        for (const QRect& r : event->region().subtracted(QRegion(QRect(at, cache_.size()))))
            painter.fillRect(r, around);
        painter.drawImage(at, cache_);
        return;
    }
    painter.fillRect(event->rect(), around);
    // At actual size and above only the visible part is scaled, so a huge magnification
    // never needs a huge image.
    QRectF visible = target.intersected(QRectF(viewport()->rect()));
    if (visible.isEmpty())
        return;
    double z = zoom_ / 100.0;
    // The visible part in page pixels, widened to whole pixels; drawn is computed from those
    // pixels, so they land on the page's grid. At 400 % with the page at x −10, visible x 0 is
    // page 2.5, widened to pixel 2 and drawn from −10 + 8 = −2.
    QRectF source((visible.left() - target.left()) / z, (visible.top() - target.top()) / z, visible.width() / z,
                  visible.height() / z);
    QRect sourcePixels = source.toAlignedRect().intersected(image().rect());
    if (sourcePixels.isEmpty())
        return;
    QImage part = forDisplay(image().copy(sourcePixels));
    QRectF drawn(target.left() + sourcePixels.left() * z, target.top() + sourcePixels.top() * z,
                 sourcePixels.width() * z, sourcePixels.height() * z);
    // Enlarged page pixels stay sharp blocks, without smoothing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(drawn, part);
}

void ImgEdit::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ImgEdit::scrollContentsBy(int, int)
{
    // Painting reads the scroll values itself, so a scroll needs only the band moved and the view
    // redrawn.
    showMarking();
    viewport()->update();
}

void ImgEdit::mousePressEvent(QMouseEvent* event)
{
    double t = twipsPerPixel();
    QPoint p = event->position().toPoint();
    // The program hears of the press before a tool reports what it marked.
    emit mouseDown(vbButton(event->button()), vbShift(event->modifiers()), p.x() * t, p.y() * t);
    const bool toolUsed = layer_->press(event);
    // The viewer's own marking starts only when no tool took the press: left button, dragScroll_
    // set, pointer not the open hand, and a page shown.
    if (!toolUsed && event->button() == Qt::LeftButton && dragScroll_ && pointerShape_ != kHandPointer
        && !image().isNull()) {
        marking_ = true;
        pressAt_ = p;
        band_->setGeometry(QRect(p, QSize()));
        band_->show();
    }
}

void ImgEdit::mouseMoveEvent(QMouseEvent* event)
{
    double t = twipsPerPixel();
    QPoint p = event->position().toPoint();
    // The layer sees every move and ignores those outside its drags.
    layer_->move(event);
    if (marking_)
        band_->setGeometry(QRect(pressAt_, p).normalized());
    // Held buttons as bits, as in vbButton: left and right together give 3.
    int buttons = (event->buttons() & Qt::LeftButton ? 1 : 0) | (event->buttons() & Qt::RightButton ? 2 : 0) |
                  (event->buttons() & Qt::MiddleButton ? 4 : 0);
    emit mouseMoved(buttons, vbShift(event->modifiers()), p.x() * t, p.y() * t);
}

void ImgEdit::mouseReleaseEvent(QMouseEvent* event)
{
    double t = twipsPerPixel();
    QPoint p = event->position().toPoint();
    // The layer finishes first, so an annotation just drawn is in the list when mouseUp is
    // emitted.
    layer_->release(event);
    emit mouseUp(vbButton(event->button()), vbShift(event->modifiers()), p.x() * t, p.y() * t);
    if (marking_ && event->button() == Qt::LeftButton) {
        marking_ = false;
        // Both corners become page pixels and the rectangle is widened to whole pixels; a click
        // without a drag has zero width or height and marks nothing.
        QPointF a = viewportToPage(pressAt_);
        QPointF b = viewportToPage(p);
        QRect r = QRectF(a, b).normalized().toAlignedRect();
        if (QRectF(a, b).normalized().isEmpty())
            r = QRect();
        setMarkedRect(r);
        // Carries the rectangle after cutting to the page, which can be smaller than the one
        // drawn.
        emit rectDrawn(marked_.left(), marked_.top(), marked_.width(), marked_.height());
    }
}

} // namespace imaging

#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/AmbrelLoader.h"
#include "platform/imaging/ImgAnnotationLayer.h"
#include "platform/imaging/AtomicFile.h"
#include "platform/prompt/Prompt.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageScaling.h"

#include <QClipboard>
#include <QFileInfo>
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
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace img {
namespace {

constexpr int16_t kHandPointer = 23;

int vbButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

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
        return image.convertToFormat(QImage::Format_Grayscale8);
    default:
        return image.convertToFormat(QImage::Format_RGB32);
    }
}

QImage blankOfType(int32_t width, int32_t height, int16_t pageType)
{
    QImage image;
    switch (pageType) {
    case pagetype::BlackWhite:
        image = QImage(width, height, QImage::Format_Mono);
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        image.fill(0);
        break;
    case pagetype::Gray4:
    case pagetype::Gray8:
        image = QImage(width, height, QImage::Format_Grayscale8);
        image.fill(255);
        break;
    case pagetype::Palette4:
    case pagetype::Palette8: {
        image = QImage(width, height, QImage::Format_Indexed8);
        int colours = pageType == pagetype::Palette4 ? 16 : 256;
        QVector<QRgb> table;
        for (int i = 0; i < colours; ++i) {
            int v = i * 255 / (colours - 1);
            table << qRgb(v, v, v);
        }
        image.setColorTable(table);
        image.fill(uint(colours - 1));
        break;
    }
    default:
        image = QImage(width, height, QImage::Format_RGB888);
        image.fill(Qt::white);
        break;
    }
    return image;
}

} // namespace

ImgEdit::ImgEdit(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("oleImgEdit1"));
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    // The viewer paints every pixel of its view itself: nothing beneath it needs painting first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    band_ = new QRubberBand(QRubberBand::Rectangle, viewport());
    layer_ = new AnnotationLayer(this);
    connect(layer_, &AnnotationLayer::aboutToChange, this, [this] { undo_.push_back({0, layer_->annotations()}); });
    connect(layer_, &AnnotationLayer::changed, this, [this] {
        annotationsChanged_ = true;
        dirty_ = true;
    });
    connect(layer_, &AnnotationLayer::markingChanged, this, &ImgEdit::annotationMarked);
    counter_ = new QTimer(this);
    counter_->setInterval(0);
    connect(counter_, &QTimer::timeout, this, [this] {
        if (!book_ || book_->countSome(kCountSliceMs)) {
            counter_->stop();
            if (book_)
                emit pagesCounted();
        }
    });
}

ImgEdit::~ImgEdit() = default;

template <typename F> void ImgEdit::recordingStatus(F&& operation)
{
    try {
        operation();
    } catch (const ImageError& e) {
        imageStatus_ = e.status();
        throw;
    } catch (const std::bad_alloc&) {
        // A page too large for the memory left must not end the program.
        fail(status::OutOfMemory);
    }
}

void ImgEdit::fail(int32_t status)
{
    imageStatus_ = status;
    img::raise(status);
}

void ImgEdit::setFileName(const QString& path)
{
    dropUnreadable_ = false;
    skippedPages_ = 0;
    if (path.isEmpty()) {
        book_.reset();
        countInBackground();
        loadedFrom_.reset();
        searchedIn_.reset();
        fileName_.clear();
        fileType_ = 0;
        loadedPage_ = 0;
        pageGone_ = false;
        succeed();
        return;
    }
    recordingStatus([&] {
        std::shared_ptr<BookFile> book = BookFile::open(path);
        book_ = std::move(book);
    });
    // What a save of this book left behind when it was killed goes now.
    detail::AtomicFile::removeStaleTemporaries(path);
    fileName_ = path;
    startOnReadBook();
}

void ImgEdit::showUnnamedBook(const QString& path)
{
    dropUnreadable_ = false;
    skippedPages_ = 0;
    recordingStatus([&] { book_ = BookFile::open(path); });
    fileName_.clear();
    startOnReadBook();
}

void ImgEdit::countInBackground()
{
    if (book_ && !book_->counted())
        counter_->start();
    else
        counter_->stop();
}

void ImgEdit::startOnReadBook()
{
    countInBackground();
    fileType_ = book_->fileType();
    loadedFrom_ = book_;
    searchedIn_.reset();
    loadedPage_ = 0;
    pageGone_ = false;
    dirty_ = false;
    succeed();
}

void ImgEdit::ensureCurrentBinding()
{
    // Books are rewritten by replacing the file: a binding to the old file would go on showing
    // pages that are no longer there.
    if (book_ && book_->changedOnDisk()) {
        try {
            book_ = BookFile::open(book_->path());
            fileType_ = book_->fileType();
            countInBackground();
        } catch (const ImageError&) {
            // The file vanished or is being replaced: keep the old binding until it is back.
        } catch (const std::bad_alloc&) {
        }
    }
}

ImgEdit::FileChange ImgEdit::followFile()
{
    if (!book_)
        return FileChange::None;
    ensureCurrentBinding();
    if (book_->changedOnDisk())
        return FileChange::Unreadable;
    if (!loadedFrom_ || loadedPage_ == 0 || loadedFrom_ == book_ || searchedIn_ == book_)
        return FileChange::None;
    // The page on view was read from an earlier state of the file.
    const int32_t found = locatePage(*loadedFrom_, loadedPage_, *book_);
    if (found > 0) {
        if (shownPage_ == loadedPage_)
            shownPage_ = found;
        loadedPage_ = found;
        loadedFrom_ = book_;
        searchedIn_.reset();
        pageGone_ = false;
        return FileChange::Followed;
    }
    searchedIn_ = book_;
    if (dirty_) {
        pageGone_ = true; // the changes stay; the book they belong to is loadedFrom_
        return FileChange::PageGone;
    }
    shownPage_ = std::clamp(shownPage_, 1, std::max(1, book_->pageCount()));
    try {
        showPage();
    } catch (const ImageError&) {
        // The page now at that number cannot be shown either; imageStatus says why.
    }
    return FileChange::PageGone;
}

int32_t ImgEdit::pageTotal() const
{
    if (!book_)
        return 0;
    const_cast<ImgEdit*>(this)->ensureCurrentBinding();
    return book_->pageCount();
}

bool ImgEdit::hasPage(int32_t page)
{
    if (!book_)
        return false;
    ensureCurrentBinding();
    return book_->hasPage(page);
}

void ImgEdit::showPage()
{
    if (!book_)
        fail(status::NoImage);
    ensureCurrentBinding();
    if (!book_->hasPage(shownPage_))
        fail(status::InvalidPage);
    try {
        recordingStatus([&] {
            QImage image = book_->decode(shownPage_);
            info_ = book_->info(shownPage_);
            image_ = std::move(image);
        });
    } catch (const ImageError& e) {
        // Nothing is on view rather than another page under this page's number.
        image_ = QImage();
        info_ = PageInfo{};
        loadedPage_ = 0;
        loadedFrom_ = book_;
        pageGone_ = false;
        dirty_ = false;
        pageFailure_ = e.status();
        resetEdits();
        pageReplaced();
        throw;
    }
    loadedPage_ = shownPage_;
    loadedFrom_ = book_;
    searchedIn_.reset();
    pageGone_ = false;
    pageFailure_ = 0;
    dirty_ = false;
    pageReplaced();
    loadAnnotations();
    succeed();
}

void ImgEdit::blankView()
{
    image_ = QImage();
    loadedPage_ = 0;
    dirty_ = false;
    resetEdits();
    pageReplaced();
    succeed();
}

void ImgEdit::blankImage(int32_t width, int32_t height, int32_t xResolution, int32_t yResolution, int16_t pageType)
{
    if (width < 1 || height < 1 || pageType < pagetype::BlackWhite || pageType > pagetype::Bgr24)
        fail(status::InvalidOptions);
    image_ = blankOfType(width, height, pageType);
    image_.setDotsPerMeterX(int(std::lround(xResolution / 0.0254)));
    image_.setDotsPerMeterY(int(std::lround(yResolution / 0.0254)));
    info_ = PageInfo{width, height, double(xResolution), double(yResolution), pageType,
                     pageType == pagetype::BlackWhite ? compression::Group4 : compression::Lzw,
                     pageType == pagetype::BlackWhite ? kGroup4Options : 0};
    loadedPage_ = 0;
    dirty_ = true;
    resetEdits();
    pageReplaced();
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
    zoom_ = std::clamp(percent, kMinZoom, kMaxZoom);
    updateScrollBars();
    // A fit mode sets the same magnification again for each page of a book: what the page
    // change itself needs drawn is already asked for, and the surroundings stay as they are.
    if (zoom_ != before)
        viewport()->update();
}

void ImgEdit::fitTo(int16_t mode)
{
    if (mode == 3 || image_.isNull()) {
        if (mode == 3)
            setZoomPercent(100.0);
        return;
    }
    QSize avail = maximumViewportSize();
    int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    double w = std::max(1, avail.width());
    double h = std::max(1, avail.height());
    double byWidth = w / image_.width();
    double byHeight = h / image_.height();
    double factor = 1.0;
    switch (mode) {
    case 0: factor = std::min(byWidth, byHeight); break;
    case 1:
        factor = byWidth;
        if (image_.height() * factor > h)   // the vertical bar takes part of the width
            factor = std::max(1.0, w - bar) / image_.width();
        break;
    case 2:
        factor = byHeight;
        if (image_.width() * factor > w)
            factor = std::max(1.0, h - bar) / image_.height();
        break;
    default: return;
    }
    setZoomPercent(factor * 100.0);
}

void ImgEdit::zoomToMarked()
{
    if (marked_.isEmpty() || image_.isNull())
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
    if (mode != grayScaleMode_) {
        grayScaleMode_ = mode;
        invalidateCache();
        viewport()->update();
    }
}

void ImgEdit::setPointerShape(int16_t shape)
{
    pointerShape_ = shape;
    viewport()->setCursor(shape == kHandPointer ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void ImgEdit::setMarkedRect(const QRect& r)
{
    marked_ = r.normalized().intersected(QRect(0, 0, image_.width(), image_.height()));
    showMarking();
}

void ImgEdit::showMarking()
{
    if (marking_)
        return; // the band follows the mouse until the rectangle is drawn
    if (marked_.isEmpty() || image_.isNull()) {
        band_->hide();
        return;
    }
    // A part of the page: after a zoom, a scroll or a new size of the view it is where the page is.
    const QRect onView = pageToView().mapRect(QRectF(marked_)).toAlignedRect();
    band_->show();
    if (band_->geometry() != onView) {
        band_->setGeometry(onView);
        emit markingMoved();
    }
}

void ImgEdit::dropMarking()
{
    const bool wasMarked = !marked_.isEmpty();
    marked_ = QRect();
    band_->hide();
    if (wasMarked)
        emit markingDropped();
}

void ImgEdit::copyRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (image_.isNull())
        fail(status::NoImage);
    QRect r = QRect(left, top, width, height).intersected(image_.rect());
    if (r.isEmpty())
        fail(status::InvalidOptions);
    QImage part = image_.copy(r);
    QGuiApplication::clipboard()->setImage(part);
    succeed();
}

void ImgEdit::copyRect()
{
    copyRect(marked_.left(), marked_.top(), marked_.width(), marked_.height());
}

std::map<int32_t, PageContent> ImgEdit::pendingEdits(int16_t pageType, std::optional<int16_t> compression,
                                                     std::optional<int32_t> options) const
{
    std::map<int32_t, PageContent> edits;
    if (!image_.isNull() && (dirty_ || loadedPage_ == 0)) {
        PageContent content = contentToStore(pageType, compression, options);
        if (content.image.isNull())
            content.image = image_; // the target may be another file or type
        edits[loadedPage_ == 0 ? 1 : loadedPage_] = content;
    }
    return edits;
}

void ImgEdit::rebindAfterWrite(const std::vector<int32_t>& skipped)
{
    try {
        book_ = BookFile::open(fileName_);
        fileType_ = book_->fileType();
        countInBackground();
    } catch (const ImageError&) {
        return; // taken away at once by someone else: the next look at the file tells
    }
    loadedPage_ -= int32_t(std::count_if(skipped.begin(), skipped.end(), [&](int32_t p) { return p < loadedPage_; }));
    if (shownPage_ > 1 && !book_->hasPage(shownPage_))
        shownPage_ = book_->pageCount();
    loadedFrom_ = book_;
    searchedIn_.reset();
    pageGone_ = false;
}

void ImgEdit::saveImage(const QString& path, int16_t fileType, int16_t pageType, std::optional<int16_t> compression,
                        std::optional<int32_t> options, bool, int32_t page)
{
    finishPaste();
    const bool inPlace = book_ && path == fileName_;
    std::vector<int32_t> skipped;
    recordingStatus([&] {
        if (image_.isNull() && !book_)
            fail(status::NoImage);
        // The page number is the caller's; it follows the displayed page if the file changed.
        const int32_t shownBefore = loadedPage_;
        const FileChange change = followFile();
        if (shownBefore > 0 && page == shownBefore)
            page = loadedPage_;
        if (inPlace)
            checkWritableInPlace(change, page == loadedPage_);
        QImage content;
        // A blank image made over a bound book stands for the page on view.
        const bool blankForPage = loadedPage_ == 0 && !image_.isNull() && page == (book_ ? shownPage_ : 1);
        const BookFile* source = pageGone_ || change == FileChange::Unreadable ? loadedFrom_.get() : book_.get();
        if (page == loadedPage_ || blankForPage)
            content = image_;
        else if (source)
            content = source->decode(page);
        if (content.isNull())
            fail(status::NoImage);
        std::map<int32_t, PageContent> edits;
        if (page == loadedPage_ || blankForPage)
            edits[page] = contentToStore(pageType, compression, options);
        else
            edits[page] = PageContent{content, pageType, compression, options};
        // Another file, or a book that changed on disk since it was read, gets the pixels: what is
        // stored cannot be kept by reference there.
        if (edits[page].image.isNull() && (!inPlace || fileType != filetype::Tiff || source != book_.get()))
            edits[page].image = content;
        skipped = writeBookFrom(source, path, fileType, edits, !inPlace || dropUnreadable_);
        if (inPlace && loadedPage_ == 0 && !image_.isNull() && page == shownPage_)
            loadedPage_ = page;
    });
    skippedPages_ = int32_t(skipped.size());
    if (inPlace) {
        const bool shownSaved = page == loadedPage_;
        rebindAfterWrite(skipped);
        if (shownSaved) {
            dirty_ = false;
            info_ = book_->info(loadedPage_);
            pixelsChanged_ = annotationsChanged_ = lastingEdit_ = false;
            undo_.clear();
        }
    } else if (!book_) {
        dirty_ = false;
    }
    succeed();
}

void ImgEdit::checkWritableInPlace(FileChange change, bool displayedPage)
{
    if (change == FileChange::Unreadable)
        fail(QFileInfo::exists(fileName_) ? status::InvalidFile : status::FileNotFound);
    // The page on view was changed here and removed elsewhere: where would it go?
    if (pageGone_ && displayedPage)
        fail(status::PageInUse);
    // A damaged book keeps only its readable pages when it is written: the user must have agreed.
    if (book_->unreadablePages() > 0 && !dropUnreadable_)
        fail(status::InvalidFile);
}

void ImgEdit::saveImageAs(bool)
{
    finishPaste();
    if (!book_)
        fail(status::NoImage);
    std::vector<int32_t> skipped;
    recordingStatus([&] {
        checkWritableInPlace(followFile(), dirty_);
        skipped = writeBookFrom(book_.get(), fileName_, fileType_, pendingEdits(info_.pageType, {}, {}), dropUnreadable_);
    });
    skippedPages_ = int32_t(skipped.size());
    rebindAfterWrite(skipped);
    dirty_ = false;
    pixelsChanged_ = annotationsChanged_ = lastingEdit_ = false;
    undo_.clear();
    succeed();
}

void ImgEdit::saveImageAsTyped(const QString& path, int16_t fileType)
{
    finishPaste();
    if (!book_ && image_.isNull())
        fail(status::NoImage);
    std::vector<int32_t> skipped;
    recordingStatus([&] {
        // A book changed, truncated or removed on disk is written as it was read, with every
        // page that can still be read.
        const FileChange change = book_ ? followFile() : FileChange::None;
        const BookFile* source = pageGone_ || change == FileChange::Unreadable ? loadedFrom_.get() : book_.get();
        skipped = writeBookFrom(source, path, fileType, pendingEdits(info_.pageType, {}, {}), true);
        // Pages the file had lost already when it was read again count as left out as well.
        skippedPages_ = int32_t(skipped.size()) + (source ? source->unreadablePages() : 0);
    });
    dirty_ = false;
    succeed();
}

void ImgEdit::setEditedImage(const QImage& image)
{
    image_ = image;
    pixelsChanged_ = true;
    lastingEdit_ = true;
    info_.width = image.width();
    info_.height = image.height();
    dirty_ = true;
    pageReplaced();
}

void ImgEdit::pageInfoDialog(bool readOnly)
{
    // A page that could not be shown has no properties to show: the error says why.
    if (image_.isNull())
        fail(pageFailure_ ? pageFailure_ : status::NoImage);
    PageInfo shown = info_;
    shown.width = image_.width();
    shown.height = image_.height();
    if (!ambrel::showPageProperties(this, shown, fileType_ ? fileType_ : int16_t(filetype::Tiff), fileName_,
                                    readOnly)) {
        // Without the image-options library the properties are still worth a plain answer.
        prompt::current().message(this,
                                  QStringLiteral("%1 × %2 Pixel, %3 dpi").arg(shown.width).arg(shown.height).arg(
                                      std::lround(shown.xResolution)),
                                  prompt::Buttons::Ok, prompt::Icon::Information);
    }
    succeed();
}

double ImgEdit::twipsPerPixel() const
{
    double dpi = logicalDpiX();
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

void ImgEdit::pageReplaced()
{
    dropPaste();
    invalidateCache();
    updateScrollBars();
    dropMarking();
    // A page of the same size in the same place (paging through a book) needs only its own area
    // drawn again, not the surroundings.
    const QRect now = image_.isNull() ? QRect() : pageRectOnViewport().toAlignedRect();
    viewport()->update(QRegion(now).united(drawnPage_));
}

void ImgEdit::invalidateCache()
{
    cache_ = QImage();
    cacheZoom_ = 0;
}

void ImgEdit::updateScrollBars()
{
    double z = zoom_ / 100.0;
    // Rounded, not raised: a page fitted to the view must not gain a scroll bar for a fraction.
    int sw = image_.isNull() ? 0 : int(std::lround(image_.width() * z));
    int sh = image_.isNull() ? 0 : int(std::lround(image_.height() * z));
    QSize vp = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, sw - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    horizontalScrollBar()->setSingleStep(std::max(1, vp.width() / 20));
    verticalScrollBar()->setRange(0, std::max(0, sh - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
    verticalScrollBar()->setSingleStep(std::max(1, vp.height() / 20));
    showMarking();
}

QRectF ImgEdit::pageRectOnViewport() const
{
    double z = zoom_ / 100.0;
    double sw = image_.width() * z;
    double sh = image_.height() * z;
    QSize vp = viewport()->size();
    double x = sw < vp.width() ? (vp.width() - sw) / 2.0 : -horizontalScrollBar()->value();
    double y = sh < vp.height() ? (vp.height() - sh) / 2.0 : -verticalScrollBar()->value();
    return QRectF(x, y, sw, sh);
}

QTransform ImgEdit::pageToView() const
{
    const QRectF r = pageRectOnViewport();
    const double z = zoom_ / 100.0;
    return QTransform(z, 0, 0, z, r.left(), r.top());
}

QPointF ImgEdit::viewportToPage(const QPoint& p) const
{
    return pageToView().inverted().map(QPointF(p));
}

void ImgEdit::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QColor around = palette().color(QPalette::Dark);
    drawnPage_ = QRect();
    if (image_.isNull()) {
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
                cache_ = detail::scaledDown(image_, size, smooth);
            } catch (const std::bad_alloc&) {
                cache_ = QImage(); // drawn as the bare background, tried again at the next paint
            }
            cacheZoom_ = zoom_;
        }
        const QPoint at = target.topLeft().toPoint();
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
    QRectF source((visible.left() - target.left()) / z, (visible.top() - target.top()) / z, visible.width() / z,
                  visible.height() / z);
    QRect sourcePixels = source.toAlignedRect().intersected(image_.rect());
    if (sourcePixels.isEmpty())
        return;
    QImage part = forDisplay(image_.copy(sourcePixels));
    QRectF drawn(target.left() + sourcePixels.left() * z, target.top() + sourcePixels.top() * z,
                 sourcePixels.width() * z, sourcePixels.height() * z);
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
    if (!toolUsed && event->button() == Qt::LeftButton && dragScroll_ && pointerShape_ != kHandPointer
        && !image_.isNull()) {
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
    layer_->move(event);
    if (marking_)
        band_->setGeometry(QRect(pressAt_, p).normalized());
    int buttons = (event->buttons() & Qt::LeftButton ? 1 : 0) | (event->buttons() & Qt::RightButton ? 2 : 0) |
                  (event->buttons() & Qt::MiddleButton ? 4 : 0);
    emit mouseMoved(buttons, vbShift(event->modifiers()), p.x() * t, p.y() * t);
}

void ImgEdit::mouseReleaseEvent(QMouseEvent* event)
{
    double t = twipsPerPixel();
    QPoint p = event->position().toPoint();
    layer_->release(event);
    emit mouseUp(vbButton(event->button()), vbShift(event->modifiers()), p.x() * t, p.y() * t);
    if (marking_ && event->button() == Qt::LeftButton) {
        marking_ = false;
        QPointF a = viewportToPage(pressAt_);
        QPointF b = viewportToPage(p);
        QRect r = QRectF(a, b).normalized().toAlignedRect();
        if (QRectF(a, b).normalized().isEmpty())
            r = QRect();
        setMarkedRect(r);
        emit rectDrawn(marked_.left(), marked_.top(), marked_.width(), marked_.height());
    }
}

} // namespace img

/*
 * Offers a book's pages as rows of small pictures, made lazily and in short slices so the window
 * stays responsive. The model's rows grow as the book counts its pages. Asking for a row's picture
 * returns a cached thumbnail, or else queues the page, signals that work is waiting and returns a
 * grey placeholder. The view's single-shot renderer then makes queued pages, newest first and only
 * those still in view, for about 15 ms at a time, and a second timer counts pages in slices until
 * the count is complete. Which page is marked is set from outside; a click is only reported.
 */
#include "platform/imaging/ImgThumbnail.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/PageScaling.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace imaging {
namespace {
// QCache capacity: each thumbnail goes in at cost one, so at most 400 are kept and the least
// recently used go first.
constexpr int kCachedThumbnails = 400;
}

ThumbnailModel::ThumbnailModel(QObject* parent)
    : QAbstractListModel(parent), placeholder_(thumbSize_, QImage::Format_Grayscale8), cache_(kCachedThumbnails)
{
    placeholder_.fill(Qt::lightGray);
}

ThumbnailModel::~ThumbnailModel() = default;

void ThumbnailModel::reset()
{
    // Queued page numbers belong to the old book and must go with it.
    cache_.clear();
    queue_.clear();
    queued_.clear();
    book_.reset();
    pages_ = 0;
}

void ThumbnailModel::setFile(const QString& path)
{
    beginResetModel();
    reset();
    try {
        if (!path.isEmpty()) {
            book_ = BookFile::open(path);
            // Possibly fewer than the book holds; followCount adds rows as counting goes on.
            pages_ = book_->pagesCounted();
        }
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

bool ThumbnailModel::countSome(int ms)
{
    // No book counts as done, so the counting timer stops.
    const bool done = !book_ || book_->countSome(ms);
    followCount();
    return done;
}

void ThumbnailModel::followCount()
{
    const int known = book_ ? book_->pagesCounted() : 0;
    // Rows are only ever added here; a reset is the only way they shrink.
    if (known <= pages_)
        return;
    beginInsertRows(QModelIndex(), pages_, known - 1);
    pages_ = known;
    endInsertRows();
}

void ThumbnailModel::clear()
{
    beginResetModel();
    reset();
    endResetModel();
}

int ThumbnailModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : pages_;
}

QVariant ThumbnailModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= pages_)
        return {};
    int page = index.row() + 1;
    if (role == Qt::DisplayRole)
        return QString::number(page);
    // Extra room around the picture for the frame and the page number under it.
    if (role == Qt::SizeHintRole)
        return thumbSize_ + QSize(8, 24);
    if (role != Qt::DecorationRole)
        return {};
    if (QImage* cached = cache_.object(page))
        return *cached;
    // queued_ keeps one queue entry per page however often the view asks for the same row.
    if (!queued_.contains(page)) {
        queued_.insert(page);
        queue_.push_back(page);
        emit thumbnailWanted();
    }
    return placeholder_;
}

bool ThumbnailModel::renderNext(const std::function<bool(int)>& wanted)
{
    // The latest requests are what is in view now; older ones may have been scrolled past.
    while (!queue_.empty()) {
        const int page = queue_.back();
        queue_.pop_back();
        queued_.remove(page);
        // A skipped page also leaves queued_, so when it scrolls back into view the view's next
        // request queues it again.
        if (page > pages_ || cache_.contains(page) || !wanted(page))
            continue;
        // On any failure the placeholder is cached in its place, so a damaged page is not decoded
        // again on every scroll.
        QImage thumb = placeholder_;
        try {
            const QImage image = book_->decode(page);
            const QImage small = detail::scaledDown(image, image.size().scaled(thumbSize_, Qt::KeepAspectRatio), true);
            thumb = thumb.convertToFormat(QImage::Format_RGB32);
            QPainter p(&thumb);
            // Centred in the frame: a picture 80 wide in a frame 120 wide starts 20 pixels in.
            p.drawImage((thumbSize_.width() - small.width()) / 2, (thumbSize_.height() - small.height()) / 2, small);
            p.end();
            // Black-and-white and grey pages keep a byte a pixel in the cache, colour pages four.
            // (Asked of the small picture: a page's colour table is white-black, which Qt does not
            // count as grey.)
            if (thumb.allGray())
                thumb = thumb.convertToFormat(QImage::Format_Grayscale8);
        } catch (const ImageError&) {
            // A damaged page shows as an empty frame; the viewer reports the error when it is opened.
        } catch (const std::bad_alloc&) {
            // Likewise a page too large for the memory left.
        }
        ++rendered_;
        cache_.insert(page, new QImage(std::move(thumb)));
        const QModelIndex at = index(page - 1);
        emit dataChanged(at, at, {Qt::DecorationRole});
        // One page per call, so the caller can check its time slice between pages.
        return true;
    }
    return false;
}

ImgThumbnail::ImgThumbnail(QWidget* parent)
    : QListView(parent), model_(new ThumbnailModel(this)), renderer_(new QTimer(this)), counter_(new QTimer(this))
{
    // A repeating zero-interval timer runs one counting slice whenever the event loop is idle,
    // until countSome reports the count complete.
    counter_->setInterval(0);
    connect(counter_, &QTimer::timeout, this, [this] {
        if (model_->countSome(kCountSliceMs))
            counter_->stop();
    });
    renderer_->setSingleShot(true);
    renderer_->setInterval(0);
    connect(renderer_, &QTimer::timeout, this, &ImgThumbnail::renderSome);
    connect(model_, &ThumbnailModel::thumbnailWanted, renderer_, [this] {
        // Many requests from one layout pass start a single render run.
        if (!renderer_->isActive())
            renderer_->start();
    });
    setObjectName(QStringLiteral("oleImgThumbnail1"));
    setModel(model_);
    setViewMode(QListView::IconMode);
    setUniformItemSizes(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(model_->thumbSize());
    setSpacing(4);
    // IconMode sets a wrapping left-to-right flow; this makes the starting layout a single column.
    setAlbum(false);
}

void ImgThumbnail::setAlbum(bool album)
{
    const Flow wanted = album ? QListView::LeftToRight : QListView::TopToBottom;
    // Unchanged layout: nothing to do, and no scrolling to the marked page.
    if (flow() == wanted && isWrapping() == album)
        return;
    setFlow(wanted);
    setWrapping(album);
    keepMarkedInView();
}

void ImgThumbnail::keepMarkedInView()
{
    const QModelIndexList marked = selectionModel()->selectedIndexes();
    if (!marked.isEmpty())
        scrollTo(marked.first());
}

void ImgThumbnail::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    keepMarkedInView();
}

void ImgThumbnail::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    keepMarkedInView();
}

void ImgThumbnail::setThumbFile(const QString& path)
{
    path_ = path;
    counter_->stop();
    model_->setFile(path);
    // A book counted in full at opening needs no counting slices.
    if (!model_->counted())
        counter_->start();
}

void ImgThumbnail::renderSome()
{
    constexpr int kSliceMs = 15; // short enough that typing and clicking stay smooth
    const QRect seen = viewport()->rect();
    // A hidden strip renders nothing; its requests leave the queue and come back when it is shown
    // and asks again.
    auto inView = [&](int page) { return isVisible() && visualRect(model_->index(page - 1)).intersects(seen); };
    QElapsedTimer slice;
    slice.start();
    while (model_->renderNext(inView)) {
        // Checked after each page, so one slow page can run past the slice; restarting the
        // single-shot timer gives the event loop its turn before more work.
        if (slice.elapsed() >= kSliceMs) {
            renderer_->start();
            return;
        }
    }
}

void ImgThumbnail::unmarkThumbs()
{
    clearSelection();
}

void ImgThumbnail::setThumbMarked(int32_t page, bool marked)
{
    // Brings the rows up to the count first, so a page already counted but not yet shown as a row
    // can still be marked.
    model_->followCount();
    QModelIndex index = model_->index(page - 1);
    if (!index.isValid())
        return;
    selectionModel()->select(index, marked ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    if (marked)
        scrollTo(index);
}

bool ImgThumbnail::thumbMarked(int32_t page) const
{
    QModelIndex index = model_->index(page - 1);
    return index.isValid() && selectionModel()->isSelected(index);
}

void ImgThumbnail::mousePressEvent(QMouseEvent* event)
{
    QModelIndex index = indexAt(event->position().toPoint());
    // The strip only reports the click; the window decides which page is marked.
    if (event->button() == Qt::LeftButton)
        emit thumbClick(index.isValid() ? index.row() + 1 : 0);
    // Accepted without QListView's own handling, so a click never changes the selection by itself.
    event->accept();
}

} // namespace imaging

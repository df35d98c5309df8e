#include "platform/imaging/ImgThumbnail.h"
#include "platform/imaging/ImageError.h"

#include <QMouseEvent>
#include <QPainter>

namespace img {
namespace {
constexpr int kCachedThumbnails = 400;
}

ThumbnailModel::ThumbnailModel(QObject* parent) : QAbstractListModel(parent), cache_(kCachedThumbnails)
{
}

ThumbnailModel::~ThumbnailModel() = default;

void ThumbnailModel::setFile(const QString& path)
{
    beginResetModel();
    cache_.clear();
    book_.reset();
    pages_ = 0;
    try {
        if (!path.isEmpty()) {
            book_ = BookFile::open(path);
            pages_ = book_->pageCount();
        }
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

void ThumbnailModel::clear()
{
    beginResetModel();
    cache_.clear();
    book_.reset();
    pages_ = 0;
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
    if (role == Qt::SizeHintRole)
        return thumbSize_ + QSize(8, 24);
    if (role != Qt::DecorationRole)
        return {};
    if (QPixmap* cached = cache_.object(page))
        return *cached;
    QPixmap pixmap(thumbSize_);
    pixmap.fill(Qt::lightGray);
    try {
        QImage image = book_->decode(page);
        QImage small = image.convertToFormat(image.depth() == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32)
                           .scaled(thumbSize_, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&pixmap);
        p.drawImage((thumbSize_.width() - small.width()) / 2, (thumbSize_.height() - small.height()) / 2, small);
    } catch (const ImageError&) {
        // A damaged page shows as an empty frame; the viewer reports the error when it is opened.
    }
    ++rendered_;
    cache_.insert(page, new QPixmap(pixmap));
    return pixmap;
}

ImgThumbnail::ImgThumbnail(QWidget* parent) : QListView(parent), model_(new ThumbnailModel(this))
{
    setObjectName(QStringLiteral("oleImgThumbnail1"));
    setModel(model_);
    setViewMode(QListView::IconMode);
    setUniformItemSizes(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(model_->thumbSize());
    setSpacing(4);
    setAlbum(false);
}

void ImgThumbnail::setAlbum(bool album)
{
    setFlow(album ? QListView::LeftToRight : QListView::TopToBottom);
    setWrapping(album);
}

void ImgThumbnail::setThumbFile(const QString& path)
{
    path_ = path;
    model_->setFile(path);
}

void ImgThumbnail::unmarkThumbs()
{
    clearSelection();
}

void ImgThumbnail::setThumbMarked(int32_t page, bool marked)
{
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
    event->accept();
}

} // namespace img

#pragma once
// The page strip: one thumbnail per page of a file. Thumbnails are rendered when they come into
// view and kept in a bounded cache, so a thousand-page book costs no more than the pages seen. The
// strip never waits for them: a page in view shows an empty frame until its thumbnail is rendered,
// a few at a time between other events, so a window of a thousand pages answers at once.
#include "platform/imaging/BookFile.h"

#include <QAbstractListModel>
#include <QCache>
#include <QListView>
#include <QImage>
#include <QSet>
#include <deque>
#include <functional>
#include <memory>

class QTimer;

namespace imaging {

class ThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ThumbnailModel(QObject* parent = nullptr);
    ~ThumbnailModel() override;

    void setFile(const QString& path);   // throws ImageError
    void clear();
    // One row per page counted so far: a big book's pages are counted after it is bound, while
    // the window waits for events. countSome counts on for about ms milliseconds and returns true
    // once every page is counted; followCount adds rows for pages counted elsewhere meanwhile (the
    // viewer shares the count).
    bool countSome(int ms);
    void followCount();
    bool counted() const { return !book_ || book_->counted(); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    QSize thumbSize() const { return thumbSize_; }
    int rendered() const { return rendered_; }
    // Pages whose thumbnails were asked for and are not rendered yet.
    int pending() const { return int(queue_.size()); }
    // Renders the most recently asked-for page for which wanted(page) holds; pages for which it
    // does not leave the queue unrendered. Returns false when the queue is empty.
    bool renderNext(const std::function<bool(int)>& wanted);

signals:
    // A thumbnail was asked for that is not rendered yet.
    void thumbnailWanted() const;

private:
    void reset();

    std::unique_ptr<BookFile> book_;
    int pages_ = 0;
    QSize thumbSize_{120, 160};
    QImage placeholder_;
    mutable QCache<int, QImage> cache_;
    mutable std::deque<int> queue_;
    mutable QSet<int> queued_;
    int rendered_ = 0;
};

class ImgThumbnail : public QListView {
    Q_OBJECT
public:
    explicit ImgThumbnail(QWidget* parent = nullptr);

    // Writing binds the strip to a file: one thumbnail per page (empty text empties the strip).
    void setThumbFile(const QString& path);
    QString thumbFile() const { return path_; }
    void unmarkThumbs();
    void setThumbMarked(int32_t page, bool marked);
    bool thumbMarked(int32_t page) const;
    // One per page counted so far (the viewer may have counted further meanwhile).
    int32_t thumbCount() const
    {
        model_->followCount();
        return model_->rowCount();
    }
    // How many thumbnails were rendered so far (for checking that rendering stays lazy).
    int renderedCount() const { return model_->rendered(); }
    // Thumbnails in view that are still to be rendered.
    int pendingCount() const { return model_->pending(); }
    // Lays the strip out as one column (beside the page) or as rows filling the window.
    void setAlbum(bool album);

signals:
    // 1-based page; 0 when the click hit no thumbnail.
    void thumbClick(int32_t page);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // A new shape of the strip (a column beside the page, rows filling the window, another size)
    // keeps its old scroll offset, which in the new shape points at some other page: the marked
    // thumbnail, the page on view, is brought back into view instead.
    void keepMarkedInView();
    // Renders waiting thumbnails that are in view for a short while, then lets other events run.
    void renderSome();

    ThumbnailModel* model_;
    QTimer* renderer_;
    QTimer* counter_;   // counts the pages of a big book a slice at a time
    QString path_;
};

} // namespace imaging

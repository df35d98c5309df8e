#pragma once
// The viewer control: shows one page of the bound book at a magnification, marks rectangles,
// keeps the changes made to the displayed page until they are saved, and writes pages.
#include "platform/imaging/Annotation.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/PageWriter.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QTransform>
#include <memory>

class QRubberBand;
class QTimer;

namespace img {

class AnnotationLayer;
class PasteOverlay;

class ImgEdit : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The magnifications the viewer draws; a value outside is clamped.
    static constexpr double kMinZoom = 2.0;
    static constexpr double kMaxZoom = 6554.0;

    explicit ImgEdit(QWidget* parent = nullptr);
    ~ImgEdit() override;

    // Binding and paging. Writing fileName binds (empty text unbinds) and never draws.
    QString fileName() const { return fileName_; }
    void setFileName(const QString& path);
    // Shows the pages of a book that has no name yet (scanned into the view): fileName stays
    // empty, and saving under a name writes these pages.
    void showUnnamedBook(const QString& path);
    int32_t shownPage() const { return shownPage_; }
    void setShownPage(int32_t page) { shownPage_ = page; }
    // Counts every page of the book first when they are not counted yet (see pageTotalKnown).
    int32_t pageTotal() const;
    // A book opens with its first pages counted, all of them when it has few; the pages of a big
    // book are counted while the window waits for events, and pagesCounted() tells when that is
    // done. Until then pageTotal() would count the rest at once.
    bool pageTotalKnown() const { return !book_ || book_->counted(); }
    // True when the bound book has page `page`; counts no further than that page.
    bool hasPage(int32_t page);
    void showPage();
    void blankView();
    void blankImage(int32_t width, int32_t height, int32_t xResolution, int32_t yResolution,
                    int16_t pageType = pagetype::BlackWhite);
    bool dirty() const { return dirty_; }

    // The bound file is read again when it changed on disk (through another window or another
    // program) since the displayed page was read, and the displayed page is looked for in it:
    // Followed, shownPage then names it where it stands now; PageGone, it is no longer there (an
    // unchanged page is replaced by the page now at its number; a changed one stays on view, can
    // no longer be saved in place, and is saved elsewhere with the book as it was); Unreadable,
    // the file vanished or cannot be read (the binding stays as it was).
    enum class FileChange { None, Followed, PageGone, Unreadable };
    FileChange followFile();
    // Pages of the bound book that could not be read (a damaged book, see BookFile::open).
    int32_t unreadablePages() const { return book_ ? book_->unreadablePages() : 0; }
    bool unreadableAtLeast() const { return book_ && book_->unreadableAtLeast(); }
    // A book with unreadable pages is written in place only once the user agreed that it then
    // keeps its readable pages alone; binding a file takes the consent back.
    void setDropUnreadablePages(bool drop) { dropUnreadable_ = drop; }
    // Pages of the book that the last write left out because they could no longer be read.
    int32_t skippedPages() const { return skippedPages_; }

    // The displayed page.
    int32_t imageWidth() const { return image_.width(); }
    int32_t imageHeight() const { return image_.height(); }
    double xResolution() const { return info_.xResolution; }
    int16_t pageType() const { return info_.pageType; }
    int16_t fileType() const { return fileType_; }
    int16_t compressionType() const { return info_.compressionType; }
    int32_t compressionInfo() const { return info_.compressionInfo; }
    int32_t imageStatus() const { return imageStatus_; }
    bool canPaste() const;
    bool hasImage() const { return !image_.isNull(); }
    const QImage& image() const { return image_; }

    // View.
    double zoomPercent() const { return zoom_; }
    void setZoomPercent(double percent);
    void fitTo(int16_t mode);
    void zoomToMarked();
    void repaint();
    void scrollView(int16_t direction, int32_t amount);
    void setGrayScaleMode(int16_t mode);
    int16_t grayScaleMode() const { return grayScaleMode_; }
    void setDisplayQuality(int16_t quality) { displayQuality_ = quality; }
    int16_t displayQuality() const { return displayQuality_; }
    int16_t pointerShape() const { return pointerShape_; }
    void setPointerShape(int16_t shape);
    void setDragScroll(bool marks) { dragScroll_ = marks; }
    bool dragScroll() const { return dragScroll_; }

    // The marked rectangle in page pixels; empty when nothing is marked. It is drawn where the page
    // shows it, at every magnification, scroll position and size of the view.
    QRect markedRect() const { return marked_; }
    void setMarkedRect(const QRect& r);

    // Changing and storing.
    void copyRect(int32_t left, int32_t top, int32_t width, int32_t height);
    void copyRect();
    void saveImage(const QString& path, int16_t fileType, int16_t pageType, std::optional<int16_t> compression,
                   std::optional<int32_t> options, bool unused, int32_t page);
    void saveImageAs(bool unused);
    void saveImageAsTyped(const QString& path, int16_t fileType);
    // Replaces the displayed page's pixels (rotations, pastes): the page becomes dirty.
    void setEditedImage(const QImage& image);

    // Cut and paste within the page. Cutting copies the marked rectangle to the clipboard and
    // leaves paper behind. A pasted picture floats above the page and is dragged into place until
    // finishPaste fixes it into the page; a click beside it, saving and turning the page fix it
    // too, another page on view drops it. The page is dirty from the paste on.
    void cutSelection();
    void pasteClipboard();
    void finishPaste();
    bool pastePending() const { return paste_ != nullptr; }
    // Where the floating picture lies, in page pixels; empty when none floats.
    QRect pastedRect() const;

    void pageInfoDialog(bool readOnly);

    // Turning the displayed page; it stays changed, not saved, until it is saved.
    void turnLeft();
    void turnRight();
    void turnOver();
    // Undoes the last annotation or turning step. With nothing to undo it raises error number 5.
    void undoLast();

    // Annotations: kept apart from the pixels and stored with the page until they are fixed.
    // Tool numbers as in ImgAnnotationTools.h: 0 none, 1 the pointer, 2..9 the drawing tools.
    void pickTool(int16_t tool);
    void pickStamp();
    int16_t currentTool() const;
    // The property dialog of a drawing tool, numbered from 1 (free-hand) to 9 (stamp).
    void toolDialog(int16_t dialogNumber);
    void setAnnotationType(int16_t type) { annotationType_ = type; }
    void setAnnotationImage(const QString& path) { annotationImage_ = path; }
    // Places a picture annotation (type 5 embedded, 6 linked) in viewRect, screen pixels of the view.
    void placePicture(int16_t type, const QString& path, const QRect& viewRect);
    // which: 1 every visible annotation, 2 the marked ones; how is passed on unread.
    void burnAnnotations(int16_t which, int16_t how);
    void hideAnnotations();
    void showAnnotations();
    bool annotationsHidden() const;
    void deleteMarkedAnnotations();
    const Annotations& annotations() const;
    // New pixels and annotations for the displayed page (a trimmed or inverted page): it becomes dirty.
    void replacePage(const QImage& image, const Annotations& annotations);
    // Adds an annotation as a tool would (undoable, the page becomes dirty).
    void addAnnotation(const Annotation& a);
    AnnotationLayer* annotationLayer() const { return layer_; }
    void showToolPalette();
    void hideToolPalette();

    // Prints pages of the bound file as stored. format: 0 fitted to the paper, 1 actual size;
    // withAnnotations: the stored annotations drawn over the pages (default yes).
    void printPages(int32_t first, int32_t last, std::optional<int16_t> format = {},
                    std::optional<bool> withAnnotations = {});
    // From page pixels to the view's (viewport) coordinates at the current magnification and
    // scroll position; whatever is drawn over the page goes through it.
    QTransform pageToView() const;

    // Twips per screen pixel, from the screen's logical resolution.
    double twipsPerPixel() const;

signals:
    // Positions in twips relative to the viewer.
    void mouseDown(int button, int shift, double x, double y);
    void mouseMoved(int button, int shift, double x, double y);
    void mouseUp(int button, int shift, double x, double y);
    // A rectangle was drawn while marking; in page pixels.
    void rectDrawn(int32_t left, int32_t top, int32_t width, int32_t height);
    // The marked rectangle went with the page it was on (another page, other pixels, a paste).
    void markingDropped();
    // The marked rectangle moved on the screen with the page (a zoom, a scroll, a new size).
    void markingMoved();
    // The tool in use changed.
    void toolReported(int16_t tool);
    // Annotations were marked or unmarked with the pointer.
    void annotationMarked();
    void toolPaletteClosed();
    // Every page of the bound book is counted now, later than when it was bound (a big book).
    void pagesCounted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class PasteOverlay;
    void dropPaste();
    void fail(int32_t status);
    // Runs operation; a failure leaves its status in imageStatus before it goes on to the caller.
    template <typename F> void recordingStatus(F&& operation);
    // The book just read is the one shown: nothing loaded from it yet, nothing changed.
    void startOnReadBook();
    // Counts the pages of the bound book while the window waits for events, unless they are counted.
    void countInBackground();
    void succeed() { imageStatus_ = 0; }
    void ensureCurrentBinding();
    void updateScrollBars();
    QRectF pageRectOnViewport() const;
    // The rubber band over the marked rectangle where the page now shows it, or hidden.
    void showMarking();
    void dropMarking();
    QPointF viewportToPage(const QPoint& p) const;
    void invalidateCache();
    // Another page, or other pixels, are on view: the marking and the scaled copy no longer apply.
    void pageReplaced();
    std::map<int32_t, PageContent> pendingEdits(int16_t pageType, std::optional<int16_t> compression,
                                                std::optional<int32_t> options) const;

    // After a write of our own in place: the new file is bound, the displayed page keeps its
    // number, less the pages the write left out before it.
    void rebindAfterWrite(const std::vector<int32_t>& skipped);
    // Raises why the bound file must not be written in place now (see followFile).
    void checkWritableInPlace(FileChange change, bool displayedPage);

    QString fileName_;
    std::shared_ptr<BookFile> book_;        // the bound file, read again when it changes on disk
    QTimer* counter_ = nullptr;             // counts the pages of book_ a slice at a time
    std::shared_ptr<BookFile> loadedFrom_;  // the file as it was when the displayed page was read
    std::shared_ptr<BookFile> searchedIn_;  // where the displayed page was last looked for in vain
    bool pageGone_ = false;                 // the displayed page (changed) is no longer in the file
    int32_t pageFailure_ = 0;               // why the page asked for last could not be shown
    bool dropUnreadable_ = false;
    int32_t skippedPages_ = 0;
    int16_t fileType_ = 0;
    int32_t shownPage_ = 1;
    int32_t loadedPage_ = 0;   // the page image_ holds; 0 for a blank image or none
    QImage image_;
    PageInfo info_;
    bool dirty_ = false;
    int32_t imageStatus_ = 0;

    double zoom_ = 100.0;
    int16_t grayScaleMode_ = 4;
    int16_t displayQuality_ = 0;
    int16_t pointerShape_ = 0;
    bool dragScroll_ = true;

    QRect marked_;
    QPoint pressAt_;
    bool marking_ = false;
    QRubberBand* band_ = nullptr;

    QImage cache_;             // the page scaled for the current magnification, below 100 %
    QRect drawnPage_;          // where the last paint put the page
    double cacheZoom_ = 0;

    // Annotations and the changes that can be undone.
    void loadAnnotations();
    void resetEdits();
    void applyTurn(int quarters);
    // The record to store with the displayed page: nullopt keeps the stored one.
    std::optional<QByteArray> annotationsToStore() const;
    PageContent contentToStore(int16_t pageType, std::optional<int16_t> compression,
                               std::optional<int32_t> options) const;
    struct UndoStep {
        int quarters = 0;          // a turn; 0 for an annotation step
        Annotations annotations;   // the annotations before the step
    };
    AnnotationLayer* layer_ = nullptr;
    QWidget* toolPalette_ = nullptr;
    std::vector<UndoStep> undo_;
    bool pixelsChanged_ = false;      // the pixels differ from the stored page
    bool annotationsChanged_ = false; // the annotations differ from the stored record
    bool lastingEdit_ = false;        // a change undo cannot take back
    int16_t annotationType_ = 5;
    QString annotationImage_;
    PasteOverlay* paste_ = nullptr; // the floating picture, a child of the viewport
};

} // namespace img

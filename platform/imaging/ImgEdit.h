#pragma once
// The viewer control: shows one page of the bound book at a magnification, marks rectangles, and
// takes the mouse for marking, the annotation tools and a pasted picture. What it shows, the
// changes made to it and their saving belong to the bound page (BoundPage.h); the control offers
// them as its operations and keeps the status of the last one.
#include "platform/imaging/Annotation.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/BoundPage.h"
#include "platform/imaging/PageWriter.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QTransform>
#include <memory>

class QRubberBand;

namespace imaging {

class AnnotationLayer;
class PasteOverlay;
class ToolPalette;

class ImgEdit : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The magnifications the viewer draws; a value outside is clamped.
    static constexpr double kMinZoom = 2.0;
    static constexpr double kMaxZoom = 6554.0;

    explicit ImgEdit(QWidget* parent = nullptr);
    ~ImgEdit() override;

    // Binding and paging. Writing fileName binds (empty text unbinds) and never draws.
    QString fileName() const { return page_->fileName(); }
    void setFileName(const QString& path);
    // Shows the pages of a book that has no name yet (scanned into the view): fileName stays
    // empty, and saving under a name writes these pages.
    void showUnnamedBook(const QString& path);
    int32_t shownPage() const { return page_->shownPage(); }
    void setShownPage(int32_t page) { page_->setShownPage(page); }
    // Counts every page of the book first when they are not counted yet (see pageTotalKnown).
    int32_t pageTotal() const;
    // A book opens with its first pages counted, all of them when it has few; the pages of a big
    // book are counted while the window waits for events, and pagesCounted() tells when that is
    // done. Until then pageTotal() would count the rest at once.
    bool pageTotalKnown() const { return page_->pageTotalKnown(); }
    // True when the bound book has page `page`; counts no further than that page.
    bool hasPage(int32_t page);
    void showPage();
    void blankView();
    void blankImage(int32_t width, int32_t height, int32_t xResolution, int32_t yResolution,
                    int16_t pageType = pagetype::BlackWhite);
    bool dirty() const { return page_->dirty(); }

    // The bound file read again when it changed on disk; see BoundPage::followFile.
    using FileChange = BoundPage::FileChange;
    FileChange followFile();
    // Pages of the bound book that could not be read (a damaged book, see BookFile::open).
    int32_t unreadablePages() const { return page_->unreadablePages(); }
    bool unreadableAtLeast() const { return page_->unreadableAtLeast(); }
    // A book with unreadable pages is written in place only once the user agreed that it then
    // keeps its readable pages alone; binding a file takes the consent back.
    void setDropUnreadablePages(bool drop) { page_->setDropUnreadablePages(drop); }
    // Pages of the book that the last write left out because they could no longer be read.
    int32_t skippedPages() const { return page_->skippedPages(); }

    // The displayed page.
    int32_t imageWidth() const { return image().width(); }
    int32_t imageHeight() const { return image().height(); }
    double xResolution() const { return page_->info().xResolution; }
    int16_t pageType() const { return page_->info().pageType; }
    int16_t fileType() const { return page_->fileType(); }
    int16_t compressionType() const { return page_->info().compressionType; }
    int32_t compressionInfo() const { return page_->info().compressionInfo; }
    int32_t imageStatus() const { return imageStatus_; }
    bool canPaste() const;
    bool hasImage() const { return !image().isNull(); }
    const QImage& image() const { return page_->image(); }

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
    bool pastePending() const { return page_->pasted().has_value(); }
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
    // The displayed page inverted, or cut to area (page pixels); its annotations and recognised
    // text go along. The page becomes dirty.
    void invertPage();
    void cropPage(const QRect& area);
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
    // From the pixels of the page on view as the book stores it (where its kept text places the
    // words) to the page's pixels now, which turns not yet saved may have turned.
    QTransform storedToPage() const;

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
    [[noreturn]] void fail(int32_t status);
    // Runs operation; a failure leaves its status in imageStatus before it goes on to the caller.
    template <typename F> decltype(auto) recorded(F&& operation);
    void succeed() { imageStatus_ = 0; }
    // A picture began or stopped floating over the bound page.
    void followPaste();
    void updateScrollBars();
    QRectF pageRectOnViewport() const;
    // The rubber band over the marked rectangle where the page now shows it, or hidden.
    void showMarking();
    void dropMarking();
    QPointF viewportToPage(const QPoint& p) const;
    void invalidateCache();
    // Another page, or other pixels, are on view: the marking and the scaled copy no longer apply.
    void pageReplaced();
    void annotationsUnreadable(int32_t page);

    BoundPage* page_ = nullptr;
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

    AnnotationLayer* layer_ = nullptr;
    ToolPalette* toolPalette_ = nullptr;
    int16_t annotationType_ = 5;
    QString annotationImage_;
    PasteOverlay* paste_ = nullptr; // the floating picture, a child of the viewport
};

} // namespace imaging

#pragma once
// The page the viewer control has bound, without the widget: the book file and the page of it on
// view, what was done to that page and is not stored yet (turns, annotations, a pasted picture
// that still floats), and the writes that store it. The viewer draws what this holds and hands it
// the user's edits; saving and paging are tested on this alone.
#include "platform/imaging/Annotation.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/PagePaste.h"
#include "platform/imaging/PageText.h"
#include "platform/imaging/PageWriter.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QTimer;

namespace imaging {

class BoundPage : public QObject {
    Q_OBJECT
public:
    explicit BoundPage(QObject* parent = nullptr);
    ~BoundPage() override;

    // Binding and paging. Binding (an empty path unbinds) reads no page.
    const QString& fileName() const { return fileName_; }
    void bind(const QString& path);
    // Binds the pages of a book that has no name yet (scanned into the view): fileName stays
    // empty, and saving under a name writes these pages.
    void bindUnnamed(const QString& path);
    int32_t shownPage() const { return shownPage_; }
    void setShownPage(int32_t page) { shownPage_ = page; }
    // Counts every page of the book first when they are not counted yet (see pageTotalKnown).
    int32_t pageTotal();
    // A book is bound with its first pages counted, all of them when it has few; the pages of a
    // big book are counted while the program waits for events, and pagesCounted() tells when
    // that is done. Until then pageTotal() would count the rest at once.
    bool pageTotalKnown() const { return !book_ || book_->counted(); }
    // True when the bound book has page `page`; counts no further than that page.
    bool hasPage(int32_t page);
    // Reads page shownPage with its annotations. A page that cannot be read leaves nothing on
    // view rather than another page under its number, and raises why.
    void showPage();
    void blankView();
    void blankImage(int32_t width, int32_t height, int32_t xResolution, int32_t yResolution, int16_t pageType);
    // The page on view differs from what the book holds of it.
    bool dirty() const { return dirty_; }

    // The bound file is read again when it changed on disk (through another window or another
    // program) since the displayed page was read, and the displayed page is looked for in it:
    // Followed, shownPage then names it where it stands now; PageGone, it is no longer there (an
    // unchanged page is replaced by the page now at its number; a changed one stays on view, can
    // no longer be saved in place, and is saved elsewhere with the book as it was); Unreadable,
    // the file vanished or cannot be read (the binding stays as it was).
    enum class FileChange { None, Followed, PageGone, Unreadable };
    FileChange followFile();
    // Why the page asked for last could not be shown; 0 when it was.
    int32_t pageFailure() const { return pageFailure_; }
    // Pages of the bound book that could not be read (a damaged book, see BookFile::open).
    int32_t unreadablePages() const { return book_ ? book_->unreadablePages() : 0; }
    bool unreadableAtLeast() const { return book_ && book_->unreadableAtLeast(); }
    // A book with unreadable pages is written in place only once the user agreed that it then
    // keeps its readable pages alone; binding a file takes the consent back.
    void setDropUnreadablePages(bool drop) { dropUnreadable_ = drop; }
    // Pages of the book that the last write left out because they could no longer be read.
    int32_t skippedPages() const { return skippedPages_; }

    // The page on view: its pixels and what the book says of it (kept up to date by turns).
    const QImage& image() const { return image_; }
    const PageInfo& info() const { return info_; }
    int16_t fileType() const { return fileType_; }
    // Clockwise quarter turns (0 to 3) from the page as stored to the page on view.
    int storedTurns() const { return storedTurns_; }

    // Edits of the page on view, kept until it is stored. New pixels (rotations, pastes, a cut)
    // cannot be undone; new pixels with new annotations (a trimmed or inverted page) neither.
    // New pixels drop the page's recognised text: it no longer says what is on the page.
    void setEditedImage(const QImage& image);
    void replacePage(const QImage& image, const Annotations& annotations);
    // The page inverted, its annotations and its text kept.
    void invertPage();
    // The page cut to area (page pixels), its annotations and its text cut with it.
    void cropPage(const QRect& area);
    // Leaves paper where r (page pixels) was.
    void leavePaper(const QRect& r);
    // Turns the page clockwise by quarters × 90 degrees (negative turns left), annotations with it.
    void turn(int quarters);
    // Takes back the last turn or annotation step; with nothing to take back raises error number 5.
    void undoLast();

    // The page's annotations, stored with it apart from its pixels.
    const Annotations& annotations() const { return annotations_; }
    // One undoable step: the list becomes `list`.
    void editAnnotations(Annotations list);
    void addAnnotation(const Annotation& a);
    // A picture annotation (type 5 embedded, 6 linked) from the file at path, shaped as the picture
    // and placed in box (page pixels), inside the page.
    void placePicture(int16_t type, const QString& path, const QRectF& box);
    // Fixes the annotations at these places of the list into the pixels and takes them from the
    // list; this cannot be undone.
    void fixAnnotations(const std::set<size_t>& which);

    // The recognised text of the page on view as the page now stands (turned, trimmed); nullopt
    // when it has none this program can read.
    const std::optional<PageText>& pageText() const { return text_; }

    // A picture pasted onto the page floats above it until it is fixed; another page on view, or
    // other pixels, drop it. The page is dirty from the paste on.
    void paste(const QImage& picture, QPoint at);
    void movePaste(QPoint at);
    void finishPaste();
    const std::optional<PastedPicture>& pasted() const { return pasted_; }

    // Storing. saveImage writes page `page` of the bound book (or, with nothing bound, the page
    // on view) to path; in place the displayed page's edits are stored with it.
    void saveImage(const QString& path, int16_t fileType, int16_t pageType, std::optional<int16_t> compression,
                   std::optional<int32_t> options, int32_t page);
    // Writes the bound book in place with the displayed page's edits.
    void saveImageAs();
    // Writes the book with the displayed page's edits to path as fileType; the binding stays.
    void saveImageAsTyped(const QString& path, int16_t fileType);

signals:
    // Another page, or other pixels, are on view.
    void pageReplaced();
    // The pixels changed where they are (annotations fixed into them): the page is the same.
    void pixelsChanged();
    // Another list of annotations, none of it the user's last step (another page, an undo, a turn).
    void annotationsReplaced();
    // An annotation step of the user's changed the list.
    void annotationsEdited();
    // A picture began or stopped floating above the page, or moved.
    void pasteChanged();
    // The annotations stored with page `page` could not be read; it is shown without them, and
    // their record stays in the book unless new annotations are drawn on the page.
    void annotationsUnreadable(int32_t page);
    // Every page of the bound book is counted now, later than when it was bound (a big book).
    void pagesCounted();

private:
    // The book just read is the one shown: nothing loaded from it yet, nothing changed.
    void startOnReadBook();
    // Counts the pages of the bound book while the program waits for events, unless they are counted.
    void countInBackground();
    void ensureCurrentBinding();
    // After a write of our own in place: the new file is bound, the displayed page keeps its
    // number, less the pages the write left out before it.
    void rebindAfterWrite(const std::vector<int32_t>& skipped);
    // Raises why the bound file must not be written in place now (see followFile).
    void checkWritableInPlace(FileChange change, bool displayedPage);
    // The displayed page stored: nothing of it is pending any more.
    void stored();
    void dropPaste();
    // Another page or other pixels are on view.
    void replaced();

    void loadAnnotations();
    void resetEdits();
    void setAnnotations(Annotations list);
    void applyTurn(int quarters);
    // The record to store with the displayed page: nullopt keeps the stored one.
    std::optional<QByteArray> annotationsToStore() const;
    void loadText();
    // The page's pixels moved (a turn, a trim): the text moves with them.
    void textFollows(const std::function<void(PageText&)>& move);
    std::optional<QByteArray> textToStore() const;
    PageContent contentToStore(int16_t pageType, std::optional<int16_t> compression,
                               std::optional<int32_t> options) const;
    std::map<int32_t, PageContent> pendingEdits(int16_t pageType) const;

    QString fileName_;
    std::shared_ptr<BookFile> book_;        // the bound file, read again when it changes on disk
    QTimer* counter_ = nullptr;             // counts the pages of book_ a slice at a time
    std::shared_ptr<BookFile> loadedFrom_;  // the file as it was when the displayed page was read
    std::shared_ptr<BookFile> searchedIn_;  // where the displayed page was last looked for in vain
    bool pageGone_ = false;                 // the displayed page (changed) is no longer in the file
    int32_t pageFailure_ = 0;
    bool dropUnreadable_ = false;
    int32_t skippedPages_ = 0;
    int16_t fileType_ = 0;
    int32_t shownPage_ = 1;
    int32_t loadedPage_ = 0; // the page image_ holds; 0 for a blank image or none
    QImage image_;
    PageInfo info_;
    bool dirty_ = false;

    struct UndoStep {
        int quarters = 0;         // a turn; 0 for an annotation step
        Annotations annotations;  // the annotations before the step
    };
    Annotations annotations_;
    std::vector<UndoStep> undo_;
    bool pixelsChanged_ = false;      // the pixels differ from the stored page
    bool annotationsChanged_ = false; // the annotations differ from the stored record
    bool lastingEdit_ = false;        // a change undo cannot take back
    int storedTurns_ = 0;             // see storedTurns()
    std::optional<PastedPicture> pasted_;

    std::optional<QByteArray> textRecord_; // stored with the page read; nullopt when none
    std::optional<PageText> text_;         // read from it, moved as the page on view was
    bool textChanged_ = false;             // the stored record no longer fits the page on view
};

} // namespace imaging

#pragma once
// The document window: one book, its viewer, page strip, tool panel and menus.
// The commands live in one file per concern (opening, closing, navigation, layouts and zoom,
// saving); this header is their common state.
#include <QLineEdit>
#include <QPointer>
#include <memory>
#include <QVector>
#include <QWidget>
#include <memory>

class QAction;
class QActionGroup;
class QButtonGroup;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QToolButton;

namespace app {
class frmMDI;
}
namespace ocr {
class DocumentRecognition;
}
namespace img {
class ImageError;
class ImgAdmin;
class ImgEdit;
class ImgThumbnail;
}
namespace picbuf {
class Picbuf;
}

namespace viewer {

class frmGotoDlg;
class AnnotationCommands;
class PageMouse;
class PageTransforms;
class PrintCommands;
class PageEdit;
class ImageJoin;
class WebImport;
class Scanning;

// A page-number field that reports Enter.
class PageField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    QString tag;   // the book-page field keeps the book offset here: "0" or "1"
signals:
    void entered();
    void focused();
protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

class frmSample : public QWidget {
    Q_OBJECT
public:
    explicit frmSample(app::frmMDI* frame);
    ~frmSample() override;

    app::frmMDI* frame() const { return frame_; }
    QString tag() const { return tag_; }
    void setTag(const QString& tag) { tag_ = tag; }

    // Controls.
    img::ImgEdit* viewer() const { return edit_; }
    img::ImgThumbnail* strip() const { return thumbs_; }
    img::ImgAdmin* admin() const { return admin_; }
    picbuf::Picbuf& Picbuf1() const { return *picbuf_; }
    PageEdit& pageEdit() const { return *pageEdit_; }
    ImageJoin& imageJoin() const { return *imageJoin_; }
    WebImport& webImport() const { return *webImport_; }
    Scanning& scanning() const { return *scanning_; }
    QVector<QMenu*> menus() const { return menus_; }
    QVector<QAction*> recentActions() const { return recentActions_; }
    QAction* action(const QString& name) const;

    // Opening, the save question and the new-book routine.
    void oeffnen();
    // True when the calling command may go on (the user saved, or chose not to). A save that
    // fails or is cancelled stops the command, so the changes are never dropped.
    bool saveQuestion();
    void Neustart(int16_t format);
    void resetAdminDialog();
    // The command-availability update.
    void Bild_vorhanden();
    // Enables or disables a menu entry or a control of the window by its name.
    void enableCommand(const char* name, bool on);

    // Page navigation.
    void firstPage();
    void lastPage();
    void nextPage();
    void previousPageCommand();
    void backPage();
    void goToDialog();
    void GehZuSeite(const QString& sSeite);
    void pageFieldEntered();
    void bookPageFieldEntered();
    void paginationOffset(const QString& presetAnswer = QString(), bool ask = true);
    void movePageToStart();
    void movePageToEnd();
    void movePageTo();
    void thumbnailClicked(int32_t page);
    void applyDisplayRule();
    // The status bar: the page on view of how many.
    void showPosition();
    void refreshMagnification();

    // Views, layouts and magnification.
    void viewOnePage();
    void viewThumbnails();
    void viewPageAndThumbnails();
    void singlePageLayout();
    void doublePageLayout();
    void fitWhole();
    void fitHeight();
    void fitWidth();
    void actualSize();
    void zoomFixed(int percent);
    void zoomIn();
    void zoomOut();
    // One zoom step around a point of the viewer (the mouse under Ctrl+wheel).
    void zoomAt(bool in, const QPointF& anchor);
    void zoomToSelection();
    void typedMagnification();
    void fullScreen();
    void pageInfo();
    void notYetAvailable();
    void aboutDialog();

    // Saving.
    // Both return false when nothing was saved: the user cancelled, declined to replace a file,
    // or the write failed (then the error has been shown and the changes are still in the viewer).
    bool save();
    bool saveAs();
    void resaveAll();
    void maxCompression();

    // Marking: the selection flag and the corners of the last mouse down and up, in twips.
    // The flag, the rectangle drawn on the page and the trim commands go together: clearing the
    // flag takes the rectangle off the page and disables trimming.
    bool selectionFlag() const { return selectionFlag_; }
    void clearSelectionFlag() { setSelectionFlag(false); }
    int32_t x1() const { return x1_; }
    int32_t y1() const { return y1_; }
    int32_t x2() const { return x2_; }
    int32_t y2() const { return y2_; }
    void handMode();
    void markMode();
    void setSelectionFlag(bool on);
    // During hand scrolling the first corner follows the mouse.
    void setFirstCorner(int32_t x, int32_t y)
    {
        x1_ = x;
        y1_ = y;
    }
    // The corners of a mouse down (first) or up, in twips of the viewer.
    void recordCorner(bool first, double x, double y);

    // The command groups of page editing, annotation and printing, each in its own class.
    AnnotationCommands* annotationCommands() const { return annotations_.get(); }
    PageTransforms* transforms() const { return transforms_.get(); }
    PrintCommands* printing() const { return printing_.get(); }
    // For those classes: a menu of their own before the named one, and controls on the tool panel
    // (row 0 paging and magnification, 1 layouts and views, 2 the tool frame with hand and mark).
    void insertMenu(QMenu* menu, const QString& beforeName);
    void addToPanel(int row, QWidget* control);

    // Text recognition of the marked rectangle.
    ocr::DocumentRecognition* recognition() const { return recognition_; }

    // State read by several commands.
    int16_t previousPage = 1;
    int16_t openedPageTotal = 1;
    int16_t pageShift = 0;
    int16_t screenBits = 24;

    // Tool-panel controls, by their names.
    PageField* seite = nullptr;
    PageField* buchseite = nullptr;
    PageField* mag = nullptr;
    QToolButton* vor = nullptr;
    QToolButton* rueck = nullptr;
    QToolButton* gross = nullptr;
    QToolButton* klein = nullptr;
    QToolButton* speichern = nullptr;
    QRadioButton* Voll = nullptr;
    QRadioButton* Hoch = nullptr;
    QRadioButton* Breit = nullptr;
    QRadioButton* einzel = nullptr;
    QRadioButton* Doppel = nullptr;
    QRadioButton* einzeln = nullptr;
    QRadioButton* album = nullptr;
    QRadioButton* kombination = nullptr;
    QRadioButton* hand = nullptr;
    QRadioButton* mark = nullptr;
    QStatusBar* Status = nullptr;
    QLabel* Label1 = nullptr;   // "Bitte warten ...", in front of the viewer while a page is rebuilt

    // Shows the displayed page again; a failure is reported to the user.
    void showCurrentPage();
    // The page strip follows the file at path (after pages were added or removed).
    void bindStrip(const QString& path);
    // The message for a failed image-control operation: description, " Fehlercode = ", status.
    void showFailure(const QString& description, int32_t status);
    // The same for a failed write, naming the page of the book that was the cause, if one was.
    void showWriteFailure(const img::ImageError& e, int32_t status);
    // Before a command acts on the book: when its file changed on disk since the page on view was
    // read (through another window or another program), the window reads it again and follows
    // the page on view to where it stands now. False when the command must not go on: the page
    // on view is no longer in the file (the user has been told).
    bool followBook();
    // Label1 in front of the viewer, or hidden again.
    void showWaitLabel(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildPanel();
    void buildMenus();
    QAction* addAction(QMenu* menu, const char* name, const QString& caption);
    void layoutViews();
    // The book's record, the File menu's path entry, the caption and the tab follow path.
    void showBookName(const QString& path);
    // Fits the page again in the fit mode that is set (the whole page when none is).
    void refit();
    void zoomStep(bool in);
    void checkMagnification(const char* name);
    void clearFitOptions();
    void checkView(const char* name);
    void commonPageChange(int32_t newPage, bool rememberPrevious);
    void takeHandover();
    void afterSaveAs(const QString& path);
    void walkPages(bool onlyUncompressedBlackWhite);
    bool bookBound() const;
    int bookIndex() const { return tag_.toInt(); }
    void moveDisplayedPage(int destination, bool append);

    app::frmMDI* frame_;
    QString tag_;
    img::ImgEdit* edit_ = nullptr;
    img::ImgThumbnail* thumbs_ = nullptr;
    img::ImgAdmin* admin_ = nullptr;
    QWidget* panel_ = nullptr;
    QVector<QMenu*> menus_;
    QVector<QAction*> recentActions_;
    QActionGroup* viewGroup_ = nullptr;
    QButtonGroup* fitGroup_ = nullptr;
    frmGotoDlg* gotoDlg_ = nullptr;
    QHBoxLayout* panelRows_[3] = {};
    std::unique_ptr<AnnotationCommands> annotations_;
    std::unique_ptr<PageMouse> mouse_;
    std::unique_ptr<PageTransforms> transforms_;
    std::unique_ptr<PrintCommands> printing_;
    ocr::DocumentRecognition* recognition_ = nullptr;
    std::unique_ptr<picbuf::Picbuf> picbuf_;
    std::unique_ptr<PageEdit> pageEdit_;
    ImageJoin* imageJoin_ = nullptr;   // a child of the window
    WebImport* webImport_ = nullptr;   // a child of the window
    Scanning* scanning_ = nullptr;     // a child of the window

    // The marked rectangle's corners follow the page on the screen.
    void followMarking();

    bool selectionFlag_ = false;
    int32_t x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
    QPointF firstOnPage_, secondOnPage_;   // where the corners lie on the page, in its pixels
    bool closing_ = false;
    bool handingOver_ = false;
    // When and how large the settings file was at the last look into the mailbox.
    struct MailboxStamp {
        qint64 modified = -2;
        qint64 size = -2;
        bool operator==(const MailboxStamp&) const = default;
    };
    MailboxStamp mailboxSeen_;
    QPoint dragFrom_;
    bool draggingWindow_ = false;
};

} // namespace viewer

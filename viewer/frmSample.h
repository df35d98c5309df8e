#pragma once
// The document window: one book, its viewer, page strip, tool panel and menus. The window owns its
// controls, the state its commands share and the parts that carry the commands, one concern each
// (opening, navigation, zoom, layouts, saving, moving pages, marking, page editing, ...); it wires
// menu entries and controls to them and keeps the routines the rest of the program calls by name.
#include "viewer/DocumentState.h"

#include <QString>
#include <QVector>
#include <QWidget>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;

namespace imaging {
class ImgAdmin;
class ImgEdit;
class ImgThumbnail;
}
namespace picbuf {
class Picbuf;
}

namespace viewer {

class AnnotationCommands;
class BookOnDisk;
class BookRecognition;
class CutCopyPaste;
class DocumentFrame;
class DocumentMenus;
class ImageJoin;
class Layouts;
class Marking;
class MovePage;
class Navigation;
class OpenBook;
class PageEdit;
class PageMouse;
class PageTransforms;
class PrintCommands;
class Recognition;
class Saving;
class Search;
class Scanning;
class SearchablePdf;
class TextExport;
class TextOfPage;
class ToolPanel;
class WebImport;
class Zoom;

class frmSample : public QWidget {
    Q_OBJECT
public:
    explicit frmSample(DocumentFrame& frame);
    ~frmSample() override;

    DocumentFrame& frame() const { return frame_; }
    // The window's book in the frame's table: its 1-based index, in decimal; empty once it left.
    QString tag() const { return tag_; }
    void setTag(const QString& tag) { tag_ = tag; }
    int bookIndex() const { return tag_.toInt(); }

    // The routines the frame and the commands call by these names.
    // Opens the request of the window's book record (or what the user chooses).
    void oeffnen();
    // Shows file page sSeite.
    void GehZuSeite(const QString& sSeite);
    // A new book of one blank page of page type format (1 to 7), named at once through Save as.
    void Neustart(int16_t format);
    // The command-availability update: what needs an image is enabled, paging as the book allows.
    void Bild_vorhanden();

    // Controls.
    imaging::ImgEdit* viewer() const { return edit_; }
    imaging::ImgThumbnail* strip() const { return thumbs_; }
    imaging::ImgAdmin* admin() const { return admin_; }
    picbuf::Picbuf& Picbuf1() const { return *picbuf_; }
    ToolPanel& panel() const { return *panel_; }
    QStatusBar* statusBar() const { return status_; }
    QVector<QMenu*> menus() const;
    QVector<QAction*> recentActions() const;
    QAction* action(const QString& name) const;
    // A command group's menu of its own, before the menu named beforeName.
    void insertMenu(QMenu* menu, const QString& beforeName);

    // What the commands share.
    DocumentState& state() { return state_; }

    // The parts.
    OpenBook& opening() const { return *opening_; }
    Navigation& navigation() const { return *navigation_; }
    MovePage& movePage() const { return *movePage_; }
    Zoom& zoom() const { return *zoom_; }
    Layouts& layouts() const { return *layouts_; }
    Saving& saving() const { return *saving_; }
    BookOnDisk& bookOnDisk() const { return *bookOnDisk_; }
    Marking& marking() const { return *marking_; }
    PageEdit& pageEdit() const { return *pageEdit_; }
    CutCopyPaste& cutCopyPaste() const { return *cutCopyPaste_; }
    AnnotationCommands* annotationCommands() const { return annotations_; }
    PageTransforms* transforms() const { return transforms_; }
    PrintCommands* printing() const { return printing_; }
    ImageJoin& imageJoin() const { return *imageJoin_; }
    WebImport& webImport() const { return *webImport_; }
    Scanning& scanning() const { return *scanning_; }
    Recognition& recognition() const { return *recognition_; }
    SearchablePdf& searchablePdf() const { return *searchablePdf_; }
    TextExport& textExport() const { return *textExport_; }
    BookRecognition& bookRecognition() const { return *bookRecognition_; }
    Search& search() const { return *search_; }
    TextOfPage& textOfPage() const { return *textOfPage_; }

    // What every part asks of the window.
    // True when a file is bound to the viewer.
    bool bookBound() const;
    // Shows the displayed page again, fitted when a fit mode is set; a failure is reported.
    void showCurrentPage();
    // The page strip follows the file at path (after pages were added or removed).
    void bindStrip(const QString& path);
    // The book's record, the File menu's path entry, the caption and the tab follow path.
    void showBookName(const QString& path);
    // The views take their places again (a bar beside them opened or closed).
    void layoutChanged();
    // "Bitte warten ..." in front of the viewer while a page is rebuilt, or hidden again.
    void showWaitLabel(bool shown);
    // Enables or disables a menu entry or a control of the window by its name.
    void enableCommand(const char* name, bool on);
    // The message for a failed image-control operation: description, " Fehlercode = ", status.
    void showFailure(const QString& description, int32_t status);
    // "Funktion noch nicht verfügbar".
    void notYetAvailable();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void wireMenus();
    void wirePanel();
    void wireControls();

    DocumentFrame& frame_;
    QString tag_;
    DocumentState state_;

    // Controls: children of the window.
    imaging::ImgEdit* edit_ = nullptr;
    imaging::ImgThumbnail* thumbs_ = nullptr;
    imaging::ImgAdmin* admin_ = nullptr;
    ToolPanel* panel_ = nullptr;
    QStatusBar* status_ = nullptr;
    QLabel* waitLabel_ = nullptr;   // Label1
    std::unique_ptr<DocumentMenus> menus_;
    std::unique_ptr<picbuf::Picbuf> picbuf_;

    // Parts without signals or events of their own.
    std::unique_ptr<OpenBook> opening_;
    std::unique_ptr<Navigation> navigation_;
    std::unique_ptr<MovePage> movePage_;
    std::unique_ptr<Zoom> zoom_;
    std::unique_ptr<Layouts> layouts_;
    std::unique_ptr<Saving> saving_;
    std::unique_ptr<BookOnDisk> bookOnDisk_;
    std::unique_ptr<Marking> marking_;
    std::unique_ptr<PageEdit> pageEdit_;
    std::unique_ptr<CutCopyPaste> cutCopyPaste_;
    std::unique_ptr<Recognition> recognition_;
    std::unique_ptr<SearchablePdf> searchablePdf_;
    std::unique_ptr<TextExport> textExport_;
    std::unique_ptr<TextOfPage> textOfPage_;
    // Parts that are objects with signals or event filters: children of the window.
    AnnotationCommands* annotations_ = nullptr;
    PageTransforms* transforms_ = nullptr;
    PrintCommands* printing_ = nullptr;
    PageMouse* mouse_ = nullptr;
    ImageJoin* imageJoin_ = nullptr;
    WebImport* webImport_ = nullptr;
    Scanning* scanning_ = nullptr;
    BookRecognition* bookRecognition_ = nullptr;
    Search* search_ = nullptr;

    bool closing_ = false;
    QPoint dragFrom_;
    bool draggingWindow_ = false;
};

} // namespace viewer

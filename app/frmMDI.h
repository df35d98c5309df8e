#pragma once
// The main frame: the multiple-document window with its tab strip (one tab per open book),
// the table of open books, the frame's own File menu, and the order in which the program ends.
#include "app/BookTable.h"
#include "viewer/DocumentFrame.h"

#include <QMainWindow>
#include <QVector>

class QMdiArea;
class QMdiSubWindow;
class QTabBar;
class QMenu;
class QAction;

namespace instance {
class SingleInstance;
}

namespace viewer {
class frmSample;
}

namespace app {

class frmMDI : public QMainWindow, public viewer::DocumentFrame {
    Q_OBJECT
public:
    // commandLine: the program's arguments joined by blanks, as one request.
    explicit frmMDI(const QString& commandLine, QWidget* parent = nullptr);
    ~frmMDI() override;

    // The start-up steps. Returns false when this instance hands over to a running one and ends.
    bool load(instance::SingleInstance* instance);

    // The table of open books, 1-based as the rest of the program counts.
    int16_t bookCount() const { return int16_t(bookTable_.size()); }
    BookRecord& book(int index) { return bookTable_[index - 1]; }
    const BookRecord& book(int index) const { return bookTable_[index - 1]; }
    viewer::frmSample* documentWindow(int index) const { return documentWindows_[index - 1]; }
    QVector<viewer::frmSample*> documentWindows() const override { return documentWindows_; }
    int16_t activeBook() const { return activeBook_; }
    bool win9xLate() const override { return win9xLate_; }
    const QString& commandLine() const { return commandLine_; }
    QString& startbefehl() { return startbefehl_; }

    void addBook(const QString& path, const QString& name, const QString& request);
    // "&Öffnen...": opens startbefehl, or a book chosen in the open dialog.
    void open() override;
    // A recent-file menu entry: opens the path its caption names.
    void openRecent(const QString& caption);
    // "&Neu": a new empty book of page type kind (1 to 7).
    void newBook(int kind) override;
    // A document window is going away: its book leaves the table and the tabs are renumbered.
    void removeBook(viewer::frmSample* window);

    // Book index now stands for the file at path: it has a file, its names follow the path, and
    // a new path gets one more than the highest copy number of the other books on that path. The
    // tab shows the file's name up to its first ".".
    void setBookPath(int index, const QString& path) override;

    void addRecentFile(const QString& path) override;
    void loadRecentFiles();

    // What a document window asks of the frame.
    QWidget* frameWidget() override { return this; }
    QString openRequest(int index) const override;
    void clearOpenRequest(int index) override;
    viewer::frmSample* activeDocument() const override;
    QVector<QAction*> addRecentItems(QMenu* menu) override;
    // A second start's request is taken at a document window's repaint (Handover.cpp).
    void lookForHandover(viewer::frmSample& window) override;
    void closeBook(viewer::frmSample& window) override;

    // Selects tab index (0-based) and activates its window.
    void selectTab(int index);
    QTabBar* tabStrip() const { return tabs_; }
    QMdiArea* mdiArea() const { return mdi_; }
    QMdiSubWindow* subWindowOf(viewer::frmSample* window) const;
    // Called by a document window that became active or changed its menus.
    void showMenusOf(viewer::frmSample* window);

    // "ganzer &Bildschirm": the frame takes the whole screen (or gives it back); the entry is
    // checked in every document window alike.
    void setFullScreen(bool on) override;

    // Ends the program the way "&Beenden" does; false when a window stayed open.
    bool exitProgram() override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    // The tab and activeBook follow the window that came to the front.
    void onSubWindowActivated(QMdiSubWindow* sub);
    // When the frame becomes active, the keyboard focus goes back into the book in front.
    void keepFocusInFrontBook();
    void leaveKeysToTheBook(QMdiSubWindow* sub, viewer::frmSample* window);
    void bringToFront();
    QSize documentWindowSize() const;

    QString commandLine_;
    QString startbefehl_;
    bool win9xLate_ = false;
    QVector<BookRecord> bookTable_;
    QVector<viewer::frmSample*> documentWindows_;
    int16_t activeBook_ = 0;

    QMdiArea* mdi_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QVector<QAction*> recentActions_;
    bool maximisedBeforeFullScreen_ = false;
    bool recentFilesWarned_ = false;
    // When and how large the settings file was at the last look into the mailbox: paints come
    // with every scroll, and the file is read only when it changed since.
    struct MailboxStamp {
        qint64 modified = -2;
        qint64 size = -2;
        bool operator==(const MailboxStamp&) const = default;
    };
    MailboxStamp mailboxSeen_;
    bool handingOver_ = false;
};

} // namespace app

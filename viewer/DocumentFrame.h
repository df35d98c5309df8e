#pragma once
// What a document window asks of the frame it lives in, and all it knows of it. The frame keeps
// the table of open books (a window finds its book there by its tag, the book's 1-based index),
// the recent-file list, the program's command line and the mailbox through which a second start
// hands over its request.
#include <QString>
#include <QVector>

class QAction;
class QMenu;
class QWidget;

namespace viewer {

class frmSample;

class DocumentFrame {
public:
    virtual ~DocumentFrame() = default;

    // The frame itself: the parent of the windows that serve every book (the recognition window).
    virtual QWidget* frameWidget() = 0;
    // True when fax documents are opened as they are and offered for saving.
    virtual bool win9xLate() const = 0;

    // What the book was opened with: a path, optionally followed by "/" and a file page; empty
    // once the window has opened it.
    virtual QString openRequest(int book) const = 0;
    virtual void clearOpenRequest(int book) = 0;
    // The book is now the file at path: its record and its tab follow.
    virtual void setBookPath(int book, const QString& path) = 0;
    // The window of the book in front; nullptr when no book is open.
    virtual frmSample* activeDocument() const = 0;
    // Every open document window, in the order of their tabs.
    virtual QVector<frmSample*> documentWindows() const = 0;

    // The frame's commands, which every window's File menu offers as well.
    virtual void open() = 0;
    virtual void newBook(int kind) = 0;
    virtual bool exitProgram() = 0;
    virtual void setFullScreen(bool on) = 0;
    // The recent-file items, added to a window's File menu: the frame shows the list in them and
    // opens what is chosen.
    virtual QVector<QAction*> addRecentItems(QMenu* menu) = 0;
    virtual void addRecentFile(const QString& path) = 0;

    // The window repaints: a request that a second start left for this instance is taken now.
    virtual void lookForHandover(frmSample& window) = 0;
    // The window has passed its save question and goes: the frame asks what a scan run started
    // with "NEU:" asks, empties the mailbox and takes the book out of its table.
    virtual void closeBook(frmSample& window) = 0;
};

} // namespace viewer

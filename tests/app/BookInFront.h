#pragma once
// Which book the user sees and works on. The highlighted tab, the active document window, the
// frame's caption, the menus in the frame's menu bar and activeBook must all name the same book:
// a command chosen from the menu bar acts on the book of the menus, whatever the tab says.
#include "app/frmMDI.h"
#include "tests/support/Books.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDir.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace testing_support {

inline ::testing::AssertionResult bookInFront(app::frmMDI& frame, int index)
{
    QApplication::processEvents();
    ::testing::AssertionResult fail = ::testing::AssertionFailure();
    bool failed = false;
    auto report = [&](const char* what, auto seen) {
        failed = true;
        fail << what << " is " << seen << ", book " << index << " expected; ";
    };
    if (frame.tabStrip()->currentIndex() != index - 1)
        report("the highlighted tab", frame.tabStrip()->currentIndex() + 1);
    if (frame.activeBook() != index)
        report("activeBook", frame.activeBook());
    int active = 0;
    for (int i = 1; i <= frame.bookCount(); ++i)
        if (frame.mdiArea()->activeSubWindow() == frame.subWindowOf(frame.documentWindow(i)))
            active = i;
    if (active != index)
        report("the active window", active);
    viewer::frmSample* w = frame.documentWindow(index);
    if (!frame.windowTitle().contains(w->windowTitle()))
        report("the caption", frame.windowTitle().toStdString());
    QList<QMenu*> shown;
    for (QAction* a : frame.menuBar()->actions())
        if (a->menu())
            shown << a->menu();
    if (shown.isEmpty() || shown.first() != w->menus().first())
        report("the owner of the menus",
               shown.isEmpty() ? std::string("nobody")
                               : static_cast<QWidget*>(shown.first()->parent())->windowTitle().toStdString());
    // What the keyboard types into belongs to the book in front as well.
    if (QWidget* focus = frame.focusWidget(); focus && focus != frame.tabStrip() && !w->isAncestorOf(focus))
        report("the keyboard focus", focus->objectName().toStdString());
    if (failed)
        return fail;
    return ::testing::AssertionSuccess();
}

// A command as the user chooses it: from the menu in the frame's menu bar.
inline void chooseFromMenuBar(app::frmMDI& frame, const char* menu, const char* entry)
{
    for (QAction* a : frame.menuBar()->actions())
        if (a->menu() && a->menu()->objectName() == QLatin1String(menu))
            for (QAction* item : a->menu()->findChildren<QAction*>(QLatin1String(entry)))
                item->trigger();
}

// A shown and active frame with books of three pages, a.tif, b.tif, ... in that order.
class BooksInFrame : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedPrompt prompts;
    QStringList paths;
    std::unique_ptr<app::frmMDI> frame;

    void openBooks(int count)
    {
        paths.clear();
        frame = std::make_unique<app::frmMDI>(QString());
        frame->load(nullptr);
        frame->resize(1000, 800);
        frame->show();
        for (int i = 0; i < count; ++i) {
            paths << dir.file(QString(QChar('a' + i)) + ".tif");
            writeBook(paths.last(), BookShape{3});
            frame->startbefehl() = paths.last();
            frame->open();
        }
        activateFrame();
    }
    // What the window system does when the frame comes to the front.
    void activateFrame()
    {
        frame->activateWindow();
        QApplication::setActiveWindow(frame.get());
        QApplication::processEvents();
    }
    // Page counts of the books at `books`, in order.
    static QList<int> pageCounts(const QStringList& books)
    {
        QList<int> counts;
        for (const QString& p : books)
            counts << pageCountOf(p);
        return counts;
    }
    // "Seite l&öschen" from the menu bar takes a page from the book at `path` and from no other
    // of `books`.
    void deletingHits(const QString& path, QStringList books = {})
    {
        if (books.isEmpty())
            books = paths;
        QList<int> expected = pageCounts(books);
        expected[books.indexOf(path)] -= 1;
        chooseFromMenuBar(*frame, "mnuPage", "mnuDeletePage");
        EXPECT_EQ(pageCounts(books), expected) << "the page went from another book than " << path.toStdString();
    }
};

} // namespace testing_support

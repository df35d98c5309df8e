// The tab strip and the book windows stay one: whichever way a book is chosen or closed, the
// highlighted tab, the window in front, the caption, the menus and the book a command changes are
// the same book.
#include "tests/app/BookInFront.h"
#include "platform/imaging/ImgEdit.h"

#include <QMdiSubWindow>
#include <QTest>
#include <QWheelEvent>

using namespace testing_support;

namespace {

class BookTabs : public BooksInFrame {
protected:
    void clickTab(int index, Qt::MouseButton button)
    {
        QTabBar* tabs = frame->tabStrip();
        QTest::mouseClick(tabs, button, Qt::NoModifier, tabs->tabRect(index - 1).center());
        QApplication::processEvents();
    }
};

enum class Gesture { QuitEntry, CtrlW, CloseBox, TabStrip };

const char* nameOf(Gesture g)
{
    switch (g) {
    case Gesture::QuitEntry: return "the Quit entry";
    case Gesture::CtrlW: return "Ctrl+W";
    case Gesture::CloseBox: return "the close box";
    case Gesture::TabStrip: return "a right click on the tab";
    }
    return "";
}

} // namespace

TEST_F(BookTabs, ClosingAnyBookLeavesTheLastBookInFrontAndCommandsActOnIt)
{
    const Gesture gestures[] = {Gesture::QuitEntry, Gesture::CtrlW, Gesture::CloseBox, Gesture::TabStrip};
    for (Gesture g : gestures) {
        auto close = [&](int index) {
            switch (g) {
            case Gesture::QuitEntry: chooseFromMenuBar(*frame, "mnuFile", "mnuQuit"); break;
            case Gesture::CtrlW:
                QTest::keyClick(frame->focusWidget() ? frame->focusWidget() : frame.get(), Qt::Key_W,
                                Qt::ControlModifier);
                break;
            case Gesture::CloseBox: frame->mdiArea()->activeSubWindow()->close(); break;
            case Gesture::TabStrip: clickTab(index, Qt::RightButton); break;
            }
            QApplication::processEvents();
        };
        // The first, a middle and the last of four books.
        for (int closed : {1, 2, 4}) {
            SCOPED_TRACE(std::string(nameOf(g)) + ", book " + std::to_string(closed) + " of 4");
            openBooks(4);
            frame->selectTab(closed - 1);
            ASSERT_TRUE(bookInFront(*frame, closed));
            const QString gone = paths[closed - 1];
            close(closed);
            ASSERT_EQ(frame->bookCount(), 3);
            for (int i = 1; i <= 3; ++i)
                EXPECT_NE(frame->book(i).path, gone);
            EXPECT_TRUE(bookInFront(*frame, 3));
            deletingHits(frame->book(3).path);
        }
        // The only book.
        SCOPED_TRACE(std::string(nameOf(g)) + ", the only book");
        openBooks(1);
        close(1);
        EXPECT_EQ(frame->bookCount(), 0);
        EXPECT_FALSE(frame->tabStrip()->isVisible());
        EXPECT_EQ(frame->menuBar()->actions().size(), 1);
        EXPECT_EQ(frame->menuBar()->actions().first()->menu()->parent(), frame.get());
    }
}

TEST_F(BookTabs, ChoosingABookAnyWayBringsItToTheFront)
{
    openBooks(3);
    clickTab(1, Qt::LeftButton);
    EXPECT_TRUE(bookInFront(*frame, 1));
    // The wheel over the tab strip.
    QTabBar* tabs = frame->tabStrip();
    const QPointF over = tabs->tabRect(0).center();
    QWheelEvent wheel(over, tabs->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(tabs, &wheel);
    EXPECT_TRUE(bookInFront(*frame, 2));
    // The window area's own switch between its windows.
    QTest::keyClick(frame->documentWindow(2)->viewer(), Qt::Key_Tab, Qt::ControlModifier);
    const int shown = frame->tabStrip()->currentIndex() + 1;
    EXPECT_NE(shown, 2);
    EXPECT_TRUE(bookInFront(*frame, shown));
    deletingHits(paths[shown - 1]);
}

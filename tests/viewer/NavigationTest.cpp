/*
 * Tests page navigation in the document window through the Window fixture: open(n) gives a book of
 * n pages, page() reads the page on view, and answers queued on prompts before a command reply to
 * the questions it asks. The tests cover Next and Previous with the buttons at each end, Back, the
 * question before leaving a changed page, and the go-to dialog in single and two-page layout. They
 * also cover moving a page within the book, read back one page at a time through pageMark,
 * including moves whose writes fail part way on a full disk.
 */
#include "platform/imaging/ImgThumbnail.h"
#include "platform/imaging/WriteFaults.h"
#include "tests/viewer/WindowFixture.h"
#include "viewer/frmGotoDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <functional>
#include <QTimer>

TEST_F(Window, NextAndPreviousEnableTheButtons)
{
    open(3);
    w->navigation().lastPage();
    EXPECT_EQ(page(), 3);
    EXPECT_FALSE(w->panel().vor()->isEnabled());
    w->navigation().nextPage();
    // Next on the last page stays there and does not wrap to page 1.
    EXPECT_EQ(page(), 3);
    EXPECT_FALSE(w->panel().vor()->isEnabled());
    w->navigation().previousPage();
    w->navigation().previousPage();
    EXPECT_EQ(page(), 1);
    EXPECT_FALSE(w->panel().rueck()->isEnabled());
    EXPECT_TRUE(w->panel().vor()->isEnabled());
    w->navigation().nextPage();
    EXPECT_TRUE(w->panel().rueck()->isEnabled());
    EXPECT_EQ(w->panel().seite()->text(), "2");
    // The magnification field shows the viewer's zoom rounded to a whole number, followed by "%".
    EXPECT_EQ(w->panel().mag()->text(), QString::number(std::lround(w->viewer()->zoomPercent())) + "%");
    EXPECT_TRUE(w->strip()->thumbMarked(2));
    EXPECT_FALSE(w->strip()->thumbMarked(1));
}

TEST_F(Window, BackReturnsAndStays)
{
    open(5);
    w->navigation().nextPage();
    w->navigation().nextPage();
    EXPECT_EQ(page(), 3);
    w->navigation().backPage();
    EXPECT_EQ(page(), 2);
    // A second Back stays on page 2 and does not bounce back to page 3, because Back sets no page
    // to return to.
    w->navigation().backPage();
    EXPECT_EQ(page(), 2);
    w->navigation().lastPage();
    w->navigation().backPage();   // Back itself did not change the page to return to
    EXPECT_EQ(page(), 2);
}

TEST_F(Window, LeavingAChangedPageAsksFirst)
{
    open(3);
    makeDirty();
    // Cancel keeps page 1 and its unsaved change, whether the move comes from Next or from a
    // thumbnail click.
    prompts.answer(prompt::Answer::Cancel);
    w->navigation().nextPage();
    EXPECT_EQ(page(), 1);
    EXPECT_TRUE(w->viewer()->dirty());
    prompts.answer(prompt::Answer::Cancel);
    w->navigation().thumbnailClicked(3);
    EXPECT_EQ(page(), 1);
    // Answering No lets the thumbnail click go through to page 3.
    prompts.answer(prompt::Answer::No);
    w->navigation().thumbnailClicked(3);
    EXPECT_EQ(page(), 3);
    EXPECT_EQ(w->panel().seite()->text(), "3");
}

TEST_F(Window, GoToDialogUsesTheLayoutsField)
{
    open(10);
    // goToDialog returns only once the dialog is closed, so the user's part is played from a
    // zero-delay timer that fires inside the dialog's event loop.
    QTimer::singleShot(0, [this] {
        auto* dlg = w->findChild<viewer::frmGotoDlg*>("frmGotoDlg");
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg->txtPageNo->isEnabled());
        // In single-page layout only the page field is open, and it starts at the current page.
        EXPECT_FALSE(dlg->Text1->isEnabled());
        EXPECT_EQ(dlg->txtPageNo->text(), "1");
        dlg->txtPageNo->setText("7");
        dlg->accept();
    });
    w->navigation().goToDialog();
    EXPECT_EQ(page(), 7);
    w->navigation().backPage();
    EXPECT_EQ(page(), 1);

    w->panel().Doppel()->click();
    QTimer::singleShot(0, [this] {
        auto* dlg = w->findChild<viewer::frmGotoDlg*>("frmGotoDlg");
        EXPECT_TRUE(dlg->Text1->isEnabled());
        dlg->Text1->setText("9");
        // In two-page layout, entering 9 in Text1 fills txtPageNo with 5, and accepting goes to
        // page 5.
        emit dlg->Text1->entered();
        EXPECT_EQ(dlg->txtPageNo->text(), "5");
        dlg->accept();
    });
    w->navigation().goToDialog();
    EXPECT_EQ(page(), 5);

    // Cancel keeps page 5.
    QTimer::singleShot(0, [this] { w->findChild<QPushButton*>("cmdCancel")->click(); });
    w->navigation().goToDialog();
    EXPECT_EQ(page(), 5);

    // Escape and the close box cancel too, whatever was typed.
    auto typeThen = [this](const std::function<void(QDialog*)>& leave) {
        // Types 2 into Text1 and then leaves the dialog in the way given, so the page shows
        // whether that way of leaving ignores what was typed.
        QTimer::singleShot(0, [this, leave] {
            auto* dlg = w->findChild<viewer::frmGotoDlg*>("frmGotoDlg");
            dlg->Text1->setText("2");
            leave(dlg);
        });
        w->navigation().goToDialog();
    };
    typeThen([](QDialog* dlg) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dlg, &escape);
    });
    EXPECT_EQ(page(), 5);
    typeThen([](QDialog* dlg) { dlg->close(); });
    EXPECT_EQ(page(), 5);
}

TEST_F(Window, MovingAPageKeepsEveryPage)
{
    open(5);
    w->GehZuSeite("2");
    // Page 2 on view goes to the end, giving the order 1,3,4,5,2, and the view follows it to page
    // 5.
    w->movePage().toEnd();
    EXPECT_EQ(testing_support::pageCountOf(path), 5);
    QList<int> order;
    for (int p = 1; p <= 5; ++p)
        order << testing_support::pageMark(path, p);
    EXPECT_EQ(order, (QList<int>{1, 3, 4, 5, 2}));
    EXPECT_EQ(page(), 5);

    // The page on view, now page 5 holding mark 2, goes to the front.
    w->movePage().toStart();
    order.clear();
    for (int p = 1; p <= 5; ++p)
        order << testing_support::pageMark(path, p);
    EXPECT_EQ(order, (QList<int>{2, 1, 3, 4, 5}));
    EXPECT_EQ(page(), 1);

    // Entering 4 moves page 1, which holds mark 2, to position 4, giving the order 1,3,4,2,5.
    prompts.answerInput("4");
    w->movePage().toPage();
    EXPECT_EQ(prompts.asked().back().text, "neue Position eingeben (0 = Abbruch )");
    EXPECT_EQ(prompts.asked().back().title, "Zielseite eingeben");
    order.clear();
    for (int p = 1; p <= 5; ++p)
        order << testing_support::pageMark(path, p);
    EXPECT_EQ(order, (QList<int>{1, 3, 4, 2, 5}));
    EXPECT_EQ(page(), 4);
    EXPECT_EQ(w->strip()->thumbCount(), 5);

    // Entering 0 cancels the move, so mark 2 stays at position 4.
    prompts.answerInput("0");
    w->movePage().toPage();
    EXPECT_EQ(testing_support::pageMark(path, 4), 2);
}

TEST_F(Window, AMoveThatFailsHalfWayLeavesNoPageTwice)
{
    open(4);
    const QByteArray original = testing_support::fileBytes(path);
    // Room for one copy of the book and a half: enough for a move, not for a move in two writes.
    imaging::testhook::failWritesAfter(original.size() * 3 / 2, ENOSPC);
    // Page 1 goes to the end, giving 2,3,4,1, without any message to the user.
    w->movePage().toEnd();
    imaging::testhook::failWritesAfter(-1);
    QList<int> order;
    for (int p = 1; p <= testing_support::pageCountOf(path); ++p)
        order << testing_support::pageMark(path, p);
    EXPECT_EQ(order, (QList<int>{2, 3, 4, 1}));
    EXPECT_TRUE(prompts.messages().isEmpty());

    // Without room for the book at all, the old order stays and the user is told.
    imaging::testhook::failWritesAfter(original.size() / 2, ENOSPC);
    // With room for only half the book, the move to the front fails, the order stays, and one
    // message reports it.
    w->movePage().toStart();
    imaging::testhook::failWritesAfter(-1);
    order.clear();
    for (int p = 1; p <= testing_support::pageCountOf(path); ++p)
        order << testing_support::pageMark(path, p);
    EXPECT_EQ(order, (QList<int>{2, 3, 4, 1}));
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].endsWith("Fehlercode = 244A"));
}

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
    w->lastPage();
    EXPECT_EQ(page(), 3);
    EXPECT_FALSE(w->vor->isEnabled());
    w->nextPage();
    EXPECT_EQ(page(), 3);
    EXPECT_FALSE(w->vor->isEnabled());
    w->previousPageCommand();
    w->previousPageCommand();
    EXPECT_EQ(page(), 1);
    EXPECT_FALSE(w->rueck->isEnabled());
    EXPECT_TRUE(w->vor->isEnabled());
    w->nextPage();
    EXPECT_TRUE(w->rueck->isEnabled());
    EXPECT_EQ(w->seite->text(), "2");
    EXPECT_EQ(w->mag->text(), QString::number(std::lround(w->viewer()->zoomPercent())) + "%");
    EXPECT_TRUE(w->strip()->thumbMarked(2));
    EXPECT_FALSE(w->strip()->thumbMarked(1));
}

TEST_F(Window, BackReturnsAndStays)
{
    open(5);
    w->nextPage();
    w->nextPage();
    EXPECT_EQ(page(), 3);
    w->backPage();
    EXPECT_EQ(page(), 2);
    w->backPage();
    EXPECT_EQ(page(), 2);
    w->lastPage();
    w->backPage();   // Back itself did not change the page to return to
    EXPECT_EQ(page(), 2);
}

TEST_F(Window, LeavingAChangedPageAsksFirst)
{
    open(3);
    makeDirty();
    prompts.answer(prompt::Answer::Cancel);
    w->nextPage();
    EXPECT_EQ(page(), 1);
    EXPECT_TRUE(w->viewer()->dirty());
    prompts.answer(prompt::Answer::Cancel);
    w->thumbnailClicked(3);
    EXPECT_EQ(page(), 1);
    prompts.answer(prompt::Answer::No);
    w->thumbnailClicked(3);
    EXPECT_EQ(page(), 3);
    EXPECT_EQ(w->seite->text(), "3");
}

TEST_F(Window, GoToDialogUsesTheLayoutsField)
{
    open(10);
    QTimer::singleShot(0, [this] {
        auto* dlg = w->findChild<viewer::frmGotoDlg*>("frmGotoDlg");
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg->txtPageNo->isEnabled());
        EXPECT_FALSE(dlg->Text1->isEnabled());
        EXPECT_EQ(dlg->txtPageNo->text(), "1");
        dlg->txtPageNo->setText("7");
        dlg->accept();
    });
    w->goToDialog();
    EXPECT_EQ(page(), 7);
    w->backPage();
    EXPECT_EQ(page(), 1);

    w->Doppel->click();
    QTimer::singleShot(0, [this] {
        auto* dlg = w->findChild<viewer::frmGotoDlg*>("frmGotoDlg");
        EXPECT_TRUE(dlg->Text1->isEnabled());
        dlg->Text1->setText("9");
        emit dlg->Text1->entered();
        EXPECT_EQ(dlg->txtPageNo->text(), "5");
        dlg->accept();
    });
    w->goToDialog();
    EXPECT_EQ(page(), 5);

    QTimer::singleShot(0, [this] { w->findChild<QPushButton*>("cmdCancel")->click(); });
    w->goToDialog();
    EXPECT_EQ(page(), 5);

    // Escape and the close box cancel too, whatever was typed.
    auto typeThen = [this](std::function<void(QDialog*)> leave) {
        QTimer::singleShot(0, [this, leave] {
            auto* dlg = w->findChild<viewer::frmGotoDlg*>("frmGotoDlg");
            dlg->Text1->setText("2");
            leave(dlg);
        });
        w->goToDialog();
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
    w->movePageToEnd();
    EXPECT_EQ(testing_support::pageCountOf(path), 5);
    QList<int> order;
    for (int p = 1; p <= 5; ++p)
        order << testing_support::pageMark(path, p);
    EXPECT_EQ(order, (QList<int>{1, 3, 4, 5, 2}));
    EXPECT_EQ(page(), 5);

    w->movePageToStart();
    order.clear();
    for (int p = 1; p <= 5; ++p)
        order << testing_support::pageMark(path, p);
    EXPECT_EQ(order, (QList<int>{2, 1, 3, 4, 5}));
    EXPECT_EQ(page(), 1);

    prompts.answerInput("4");
    w->movePageTo();
    EXPECT_EQ(prompts.asked().back().text, "neue Position eingeben (0 = Abbruch )");
    EXPECT_EQ(prompts.asked().back().title, "Zielseite eingeben");
    order.clear();
    for (int p = 1; p <= 5; ++p)
        order << testing_support::pageMark(path, p);
    EXPECT_EQ(order, (QList<int>{1, 3, 4, 2, 5}));
    EXPECT_EQ(page(), 4);
    EXPECT_EQ(w->strip()->thumbCount(), 5);

    prompts.answerInput("0");
    w->movePageTo();
    EXPECT_EQ(testing_support::pageMark(path, 4), 2);
}

TEST_F(Window, AMoveThatFailsHalfWayLeavesNoPageTwice)
{
    open(4);
    const QByteArray original = testing_support::fileBytes(path);
    // Room for one copy of the book and a half: enough for a move, not for a move in two writes.
    img::testhook::failWritesAfter(original.size() * 3 / 2, ENOSPC);
    w->movePageToEnd();
    img::testhook::failWritesAfter(-1);
    QList<int> order;
    for (int p = 1; p <= testing_support::pageCountOf(path); ++p)
        order << testing_support::pageMark(path, p);
    EXPECT_EQ(order, (QList<int>{2, 3, 4, 1}));
    EXPECT_TRUE(prompts.messages().isEmpty());

    // Without room for the book at all, the old order stays and the user is told.
    img::testhook::failWritesAfter(original.size() / 2, ENOSPC);
    w->movePageToStart();
    img::testhook::failWritesAfter(-1);
    order.clear();
    for (int p = 1; p <= testing_support::pageCountOf(path); ++p)
        order << testing_support::pageMark(path, p);
    EXPECT_EQ(order, (QList<int>{2, 3, 4, 1}));
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].endsWith("Fehlercode = 244A"));
}

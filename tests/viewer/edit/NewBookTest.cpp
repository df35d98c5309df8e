// "&Neu": new books of the seven page types, and the command-availability update.
#include "platform/imaging/BookFile.h"
#include "tests/viewer/WindowFixture.h"
#include "viewer/edit/PageEdit.h"

#include <QTabBar>

using namespace testing_support;

TEST_F(Window, NewBooksOfEveryPageType)
{
    open(2);
    // A TIFF keeps colour as RGB, so a BGR book reads back as RGB.
    const int16_t stored[] = {1, 2, 3, 4, 5, 6, 6};
    for (int kind = 1; kind <= 7; ++kind) {
        const QString file = dir.file(QStringLiteral("neu%1.tif").arg(kind));
        prompts.answerFile(file);
        if (kind == 4)
            w->action(QStringLiteral("mnuNeu4"))->trigger();   // the window's entry goes through the frame
        else
            frame->newBook(kind);
        ASSERT_EQ(frame->bookCount(), 1 + kind);
        viewer::frmSample* made = frame->documentWindow(frame->bookCount());
        EXPECT_TRUE(prompts.asked().back().file.save) << kind;
        auto book = imaging::BookFile::open(file);
        const imaging::PageInfo info = book->info(1);
        EXPECT_EQ(info.pageType, stored[kind - 1]) << kind;
        EXPECT_EQ(QSize(info.width, info.height), QSize(500, 400)) << kind;
        EXPECT_DOUBLE_EQ(info.xResolution, 200) << kind;
        EXPECT_EQ(made->viewer()->fileName(), file);
        EXPECT_EQ(made->panel().buchseite()->text(), "1");
        EXPECT_TRUE(made->action("mnuSave")->isEnabled());
        EXPECT_TRUE(made->action("mnuInsert")->isEnabled());
        EXPECT_FALSE(made->action("mnuNext")->isEnabled());
        EXPECT_FALSE(made->panel().vor()->isEnabled());
        EXPECT_EQ(frame->tabStrip()->tabText(frame->bookCount() - 1), QStringLiteral("neu%1").arg(kind));
    }
    EXPECT_TRUE(prompts.messages().isEmpty());

    // Cancelling the name leaves a blank, unnamed page.
    prompts.cancelFile();
    frame->newBook(1);
    viewer::frmSample* unnamed = frame->documentWindow(frame->bookCount());
    EXPECT_TRUE(unnamed->viewer()->fileName().isEmpty());
    EXPECT_TRUE(unnamed->viewer()->hasImage());
}

TEST_F(Window, CommandsFollowTheImageAndThePageCount)
{
    open(1);
    const char* imageCommands[] = {"mnuSave", "mnuEdit", "mnuPage", "mnuDeletePage", "mnuInsert", "mnuAppend",
                                   "mnuRescan", "seite", "speichern", "mark"};
    for (const char* name : imageCommands) {
        QAction* a = w->action(name);
        QWidget* c = w->findChild<QWidget*>(name);
        ASSERT_TRUE(a || c) << name;
        EXPECT_TRUE(a ? a->isEnabled() : c->isEnabled()) << name;
    }
    // One page: no paging, one view.
    for (const char* name : {"mnuNext", "mnuLast", "mnuGoTo"})
        EXPECT_FALSE(w->action(name)->isEnabled()) << name;
    EXPECT_FALSE(w->panel().album()->isEnabled());
    EXPECT_TRUE(w->panel().einzeln()->isChecked());

    // A second page makes the book pageable.
    const QString more = dir.file("mehr.tif");
    writeBook(more, BookShape{1, 64, 48});
    prompts.answerFile(more);
    w->pageEdit().appendFile();
    for (const char* name : {"mnuNext", "mnuLast", "mnuGoTo", "mnuFirst"})
        EXPECT_TRUE(w->action(name)->isEnabled()) << name;
    EXPECT_TRUE(w->panel().album()->isEnabled());

    // A window that starts empty offers none of them.
    viewer::frmSample empty(*frame);
    for (const char* name : imageCommands) {
        QAction* a = empty.action(name);
        QWidget* c = empty.findChild<QWidget*>(name);
        EXPECT_FALSE(a ? a->isEnabled() : c->isEnabled()) << name;
    }
}

// Opening a big book: its first page shows before its pages are counted, and the window follows
// the count while it waits for events.
#include "platform/imaging/ImgThumbnail.h"
#include "platform/imaging/PageIndex.h"
#include "viewer/edit/PageEdit.h"
#include "tests/viewer/WindowFixture.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStatusBar>

using namespace testing_support;

namespace {

// More pages than a book counts when it opens; page p is marked with p black rows.
constexpr int kPages = 300;

QString bigBook(const QString& path)
{
    BookShape shape;
    shape.pages = kPages;
    shape.height = kPages + 10;
    writeBook(path, shape);
    return path;
}

} // namespace

TEST_F(Window, ABigBookShowsItsFirstPageBeforeItsPagesAreCounted)
{
    path = bigBook(dir.file("dick.tif"));
    // The count waits until the window has checked what it shows before it: as on a slow disk.
    imaging::testhook::holdCounting(true);
    frame = std::make_unique<app::frmMDI>(path);
    frame->load(nullptr);
    w = frame->documentWindow(1);
    imaging::ImgEdit* viewer = w->viewer();
    QSignalSpy counted(viewer, &imaging::ImgEdit::pagesCounted);
    QApplication::processEvents();

    EXPECT_TRUE(viewer->hasImage());
    EXPECT_EQ(page(), 1);
    EXPECT_FALSE(viewer->pageTotalKnown());
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Seite 1 von ..."));
    EXPECT_LT(w->strip()->thumbCount(), kPages);
    EXPECT_TRUE(w->panel().vor()->isEnabled());

    imaging::testhook::holdCounting(false);
    ASSERT_TRUE(counted.wait(20000));
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Seite 1 von 300"));
    EXPECT_EQ(w->strip()->thumbCount(), kPages);
    EXPECT_EQ(w->state().openedPageTotal, kPages);
    EXPECT_TRUE(prompts.messages().isEmpty());
    w->navigation().lastPage();
    EXPECT_EQ(page(), kPages);
    EXPECT_EQ(pageMark(path, page()), kPages);
}

// A page asked for on the command line beyond the pages counted at once is there, and one beyond
// the end gives page 1, as in a small book.
TEST_F(Window, ABigBookOpensAtARequestedPageBeyondThoseCountedFirst)
{
    path = bigBook(dir.file("dick.tif"));
    for (const auto& [request, expected] : {std::pair{250, 250}, std::pair{kPages + 1, 1}}) {
        SCOPED_TRACE(request);
        frame = std::make_unique<app::frmMDI>(path + QStringLiteral("/%1").arg(request));
        frame->load(nullptr);
        w = frame->documentWindow(1);
        EXPECT_EQ(page(), expected);
        EXPECT_TRUE(w->panel().Doppel()->isChecked());
        EXPECT_TRUE(w->strip()->thumbMarked(expected));
    }
}

// A deleted page makes the viewer count the book again; the position line that waited for the
// count is completed when it is done.
TEST_F(Window, ThePositionLineIsCompletedWhenTheBookIsCountedAgain)
{
    path = bigBook(dir.file("dick.tif"));
    frame = std::make_unique<app::frmMDI>(path + QStringLiteral("/10"));
    frame->load(nullptr);
    w = frame->documentWindow(1);
    imaging::ImgEdit* viewer = w->viewer();
    ASSERT_EQ(page(), 10);
    w->navigation().showPosition();
    ASSERT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Seite 10 von %1").arg(kPages));

    imaging::testhook::holdCounting(true);
    QSignalSpy counted(viewer, &imaging::ImgEdit::pagesCounted);
    w->pageEdit().deletePage();
    EXPECT_EQ(page(), 10);
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Seite 10 von ..."));
    imaging::testhook::holdCounting(false);
    ASSERT_TRUE(counted.wait(20000));
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Seite 10 von %1").arg(kPages - 1));
}

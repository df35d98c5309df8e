// Pages inserted, appended, replaced and deleted through the page menu.
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImgThumbnail.h"
#include "tests/viewer/WindowFixture.h"
#include "viewer/edit/PageEdit.h"

#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <tiffio.h>

using namespace testing_support;

namespace {

// Every page of a book as "width:mark", the mark being the number of dark rows at its top.
QString pagesOf(const QString& path)
{
    // Builds one "width:mark" entry per page, where mark is the count of dark pixels down column 0
    // from the top; "64:3" is a 64-wide page with three dark rows.
    auto book = imaging::BookFile::open(path);
    QStringList out;
    for (int p = 1; p <= book->pageCount(); ++p) {
        const QImage page = book->decode(p);
        int mark = 0;
        // Stops at the page height, so an all-dark column counts as every row instead of reading
        // past the image.
        while (mark < page.height() && qGray(page.pixel(0, mark)) < 128)
            ++mark;
        out << QStringLiteral("%1:%2").arg(page.width()).arg(mark);
    }
    return out.join(' ');
}

// Builds the expected string in the same format as pagesOf, for pages of one width.
QString marks(int width, std::initializer_list<int> list)
{
    QStringList out;
    for (int m : list)
        out << QStringLiteral("%1:%2").arg(width).arg(m);
    return out.join(' ');
}

} // namespace

TEST_F(Window, InsertingAFileGoesBeforeTheDisplayedPage)
{
    open(10);
    const QString source = dir.file("drei.tif");
    BookShape three;
    three.pages = 3;
    three.width = 80;
    writeBook(source, three);
    w->GehZuSeite("5");
    prompts.answerFile(source);
    w->pageEdit().insertFile();
    // The three 80-wide pages go in as numbers 5 to 7, and the old pages 5 to 10 follow, keeping
    // their marks.
    EXPECT_EQ(pagesOf(path), marks(64, {1, 2, 3, 4}) + " " + marks(80, {1, 2, 3}) + " " + marks(64, {5, 6, 7, 8, 9, 10}));
    // The shown number stays 5, which is now the first inserted page, hence the width of 80.
    EXPECT_EQ(page(), 5);
    EXPECT_EQ(w->viewer()->imageWidth(), 80);
    EXPECT_EQ(w->viewer()->pageTotal(), 13);
    EXPECT_EQ(w->state().openedPageTotal, 13);
    EXPECT_EQ(w->strip()->thumbCount(), 13);
    EXPECT_EQ(w->statusBar()->currentMessage(), "Seite 5 von 13");
    EXPECT_TRUE(prompts.messages().isEmpty());
    // The dialog that was asked for was an open dialog, not a save dialog.
    EXPECT_FALSE(prompts.asked().back().file.save);

    // Cancel in the file dialog ends the command without a word.
    prompts.cancelFile();
    w->pageEdit().insertFile();
    EXPECT_EQ(w->viewer()->pageTotal(), 13);
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST_F(Window, DeletingShowsThePageThatTookItsPlace)
{
    struct Case {
        int shown;
        int expectShown;
        QString expectPages;
    } cases[] = {{10, 9, marks(64, {1, 2, 3, 4, 5, 6, 7, 8, 9})}, {4, 4, marks(64, {1, 2, 3, 5, 6, 7, 8, 9, 10})}};
    for (const Case& c : cases) {
        open(10);
        w->GehZuSeite(QString::number(c.shown));
        w->pageEdit().deletePage();
        EXPECT_EQ(pagesOf(path), c.expectPages) << c.shown;
        EXPECT_EQ(page(), c.expectShown) << c.shown;
        EXPECT_EQ(w->panel().seite()->text(), QString::number(c.expectShown));
        EXPECT_EQ(w->state().openedPageTotal, 9);
        // The forward button is enabled only while the shown page is before the new total of 9.
        EXPECT_EQ(w->panel().vor()->isEnabled(), c.expectShown < 9) << c.shown;
        EXPECT_TRUE(w->strip()->thumbMarked(c.expectShown));
        // The page on view is the one under its new number: a change saved goes to that page.
        makeDirty();
        w->saving().save();
        // The save overwrites the shown page instead of adding one, so the book keeps 9 pages.
        EXPECT_EQ(pagesOf(path).split(' ').size(), 9);
        // Closing the frame ends the window before the next case opens the book again.
        frame.reset();
    }
}

TEST_F(Window, DeletingTheOnlyPageKeepsTheFile)
{
    open(1);
    const QByteArray before = fileBytes(path);
    w->pageEdit().deletePage();
    // The file is left byte for byte as it was, and the view is left without an image.
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_FALSE(w->viewer()->hasImage());
    EXPECT_FALSE(w->panel().vor()->isEnabled());
    EXPECT_FALSE(w->panel().rueck()->isEnabled());
}

TEST_F(Window, DeletingAChangedPageAsksAndCancelKeepsIt)
{
    open(3);
    makeDirty();
    prompts.answer(prompt::Answer::Cancel);
    w->pageEdit().deletePage();
    EXPECT_EQ(pageCountOf(path), 3);
    EXPECT_EQ(page(), 1);
    // Cancel leaves the book at 3 pages, the view on page 1 and the change unsaved.
    EXPECT_TRUE(w->viewer()->dirty());
}

TEST_F(Window, AppendingAFileOfAnyPageType)
{
    open(2);
    QImage grey(50, 40, QImage::Format_Grayscale8);
    grey.fill(70);
    const QString png = dir.file("grau.png");
    ASSERT_TRUE(grey.save(png));
    prompts.answerFile(png);
    w->pageEdit().appendFile();
    auto book = imaging::BookFile::open(path);
    ASSERT_EQ(book->pageCount(), 3);
    // The grey picture keeps its own Gray8 page type instead of being reduced to two colours.
    EXPECT_EQ(book->info(3).pageType, imaging::pagetype::Gray8);   // appended in its own colours
    EXPECT_EQ(page(), 2);                                        // the next page of page 1
    EXPECT_TRUE(prompts.messages().isEmpty());

    // Black and white is stored with group 4.
    const QString bw = dir.file("sw.tif");
    // Two more pages bring the book from 3 to 5.
    writeBook(bw, BookShape{2, 64, 48});
    prompts.answerFile(bw);
    w->pageEdit().appendFile();
    EXPECT_EQ(pageCountOf(path), 5);
    EXPECT_EQ(compressionTag(path, 5), COMPRESSION_CCITTFAX4);

    // A file that is no picture: the control's message, nothing appended.
    QFile text(dir.file("brief.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Kein Bild.\n");
    text.close();
    prompts.answerFile(text.fileName());
    w->pageEdit().appendFile();
    EXPECT_EQ(pageCountOf(path), 5);
    ASSERT_EQ(prompts.messages().size(), 1);
    // Nothing is appended, and the single message carries an error code with a critical icon.
    EXPECT_TRUE(prompts.messages()[0].contains(" Fehlercode = 230E")) << qPrintable(prompts.messages()[0]);
    EXPECT_EQ(prompts.asked().back().icon, prompt::Icon::Critical);
}

TEST_F(Window, ReplacingFromAFileAndAFailingReplace)
{
    open(3);
    w->GehZuSeite("2");
    const QString source = dir.file("breit.tif");
    writeBook(source, BookShape{2, 90, 48});
    prompts.answerFile(source);
    w->pageEdit().replaceFile(QString());
    // Replacing page 2 with a two-page file overwrites pages 2 and 3 with both pages of the file,
    // so the count stays 3.
    EXPECT_EQ(pagesOf(path), "64:1 90:1 90:2");   // every page of the file, from page 2 on
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(w->viewer()->imageWidth(), 90);

    // Given a path, no dialog; a path that is no picture says where it failed and keeps the view.
    const size_t asked = prompts.asked().size();
    w->pageEdit().replaceFile(dir.file("fehlt.tif"));
    // Given a path, no file dialog opens; the only new prompt is the failure message.
    EXPECT_EQ(prompts.asked().size(), asked + 1);
    EXPECT_TRUE(prompts.messages().back().startsWith("Pos.8 ")) << qPrintable(prompts.messages().back());
    EXPECT_TRUE(w->viewer()->hasImage());
    EXPECT_EQ(pagesOf(path), "64:1 90:1 90:2");
}

TEST_F(Window, InsertingABlankPage)
{
    open(3);
    w->GehZuSeite("3");
    w->pageEdit().insertBlank();
    auto book = imaging::BookFile::open(path);
    ASSERT_EQ(book->pageCount(), 4);
    const imaging::PageInfo blank = book->info(3);
    // The blank page goes in before the shown page 3 as a 100x100 black-and-white page and takes
    // number 3.
    EXPECT_EQ(QSize(blank.width, blank.height), QSize(100, 100));
    EXPECT_EQ(blank.pageType, imaging::pagetype::BlackWhite);
    EXPECT_EQ(page(), 3);
    EXPECT_EQ(w->viewer()->imageWidth(), 100);
    EXPECT_EQ(compressionTag(path, 3), COMPRESSION_CCITTFAX4);
}

// The bound page without a widget: its edits stored by a save and nothing else, edits left behind
// when another page is shown, and the binding following a book that changed on disk.
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/BoundPage.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageTransform.h"
#include "platform/imaging/PageWriter.h"
#include "tests/platform/imaging/TestBooks.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace imaging;
using namespace imaging::pagetype;
using namespace imaging::compression;
using namespace testbooks;

namespace {

Annotation frame(QRect bounds)
{
    Annotation a;
    a.kind = AnnotationKind::HollowRect;
    a.bounds = bounds;
    a.colour = Qt::red;
    a.lineWidth = 2;
    return a;
}

Annotations storedAnnotations(const QString& path, int32_t page)
{
    const auto book = BookFile::open(path);
    const auto record = annotationRecord(*book, page);
    if (!record)
        return {};
    return decodeAnnotations(*record).value_or(Annotations{frame(QRect(-1, -1, 1, 1))});
}

QImage black(int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::black);
    return picture;
}

class BoundPageTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    QString book = dir.file("buch.tif");
    // Three pages of three kinds, each with its own picture.
    const std::vector<PageContent> pages = {content(Gray8, Lzw, 0), content(BlackWhite, Group4, 1),
                                            content(Rgb24, Lzw, 2)};

    void makeFresh() { makeBook(book, pages); }
    void SetUp() override { makeFresh(); }
    static void show(BoundPage& page, int32_t n)
    {
        page.setShownPage(n);
        page.showPage();
    }
};

TEST_F(BoundPageTest, SavingStoresThePendingEditsOfTheShownPageAndNothingElse)
{
    const QImage first = BookFile::open(book)->decode(1);
    const QRect box(4, 6, 20, 10);
    struct Case {
        const char* name;
        std::function<void(BoundPage&)> edit;
        QImage pixels;             // page 1 as stored afterwards
        bool strips;               // its stored strips stay byte for byte
        Annotations annotations;   // stored with it
    };
    Annotations turnedBox{frame(box)};
    turnAnnotations(turnedBox, first.size(), 1);
    QImage pasted = first;
    for (int y = 10; y < 14; ++y)
        for (int x = 30; x < 34; ++x)
            pasted.setPixel(x, y, qRgb(0, 0, 0));
    const std::vector<Case> cases = {
        {"an annotation alone", [&](BoundPage& p) { p.addAnnotation(frame(box)); }, first, true, {frame(box)}},
        {"a turn with an annotation",
         [&](BoundPage& p) {
             p.addAnnotation(frame(box));
             p.turn(1);
         },
         turnedPage(first, 1), false, turnedBox},
        {"a picture still floating", [](BoundPage& p) { p.paste(black(4, 4), QPoint(30, 10)); }, pasted, false, {}},
        {"a turn and an annotation, both undone",
         [&](BoundPage& p) {
             p.turn(1);
             p.addAnnotation(frame(box));
             p.undoLast();
             p.undoLast();
             EXPECT_FALSE(p.dirty());
         },
         first, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeFresh();
        const auto before = rawPage(book, 1).strips;
        const auto others = std::vector{rawPage(book, 2).strips, rawPage(book, 3).strips};
        BoundPage page;
        page.bind(book);
        show(page, 1);
        c.edit(page);
        page.saveImage(book, filetype::Tiff, Gray8, std::nullopt, std::nullopt, 1);
        EXPECT_FALSE(page.dirty());
        EXPECT_FALSE(page.pasted().has_value());
        // The write of our own is bound at once: nothing to follow, the page where it was.
        EXPECT_EQ(page.followFile(), BoundPage::FileChange::None);
        EXPECT_EQ(page.pageTotal(), 3);
        EXPECT_EQ(page.shownPage(), 1);
        EXPECT_EQ(statusOf([&] { page.undoLast(); }), status::InvalidOptions);

        const auto written = BookFile::open(book);
        EXPECT_EQ(written->decode(1).convertToFormat(QImage::Format_Grayscale8), c.pixels);
        EXPECT_EQ(rawPage(book, 1).strips == before, c.strips);
        EXPECT_EQ(storedAnnotations(book, 1), c.annotations);
        EXPECT_EQ((std::vector{rawPage(book, 2).strips, rawPage(book, 3).strips}), others);
    }
}

TEST_F(BoundPageTest, ShowingAnotherPageLeavesThePendingEditsUnstored)
{
    const QByteArray strips = rawPage(book, 1).strips;
    BoundPage page;
    page.bind(book);
    show(page, 1);
    page.turn(1);
    page.addAnnotation(frame(QRect(1, 1, 8, 8)));
    page.paste(black(3, 3), QPoint(2, 2));
    ASSERT_TRUE(page.dirty());

    show(page, 2);
    EXPECT_FALSE(page.dirty());
    EXPECT_FALSE(page.pasted().has_value());
    EXPECT_TRUE(page.annotations().empty());
    EXPECT_EQ(page.image(), BookFile::open(book)->decode(2));
    EXPECT_EQ(page.info().pageType, BlackWhite);
    EXPECT_EQ(statusOf([&] { page.undoLast(); }), status::InvalidOptions);
    // Saving page 2 now writes nothing of page 1's edits.
    page.saveImageAs();
    show(page, 1);
    EXPECT_EQ(rawPage(book, 1).strips, strips);
    EXPECT_EQ(page.image(), pattern(64, 48, Gray8, 0));
    EXPECT_TRUE(page.annotations().empty());
}

TEST_F(BoundPageTest, FollowsTheBookWhenItChangedOnDisk)
{
    const QString other = dir.file("andere.tif");
    makeBook(other, {content(Palette8, Lzw, 5)});

    // Another window inserts a page before the one on view: the page is followed to its new place.
    {
        BoundPage page;
        page.bind(book);
        show(page, 2);
        insertPages(book, other, 1, 1, 1);
        EXPECT_EQ(page.followFile(), BoundPage::FileChange::Followed);
        EXPECT_EQ(page.shownPage(), 3);
        EXPECT_EQ(page.pageTotal(), 4);
        EXPECT_EQ(page.followFile(), BoundPage::FileChange::None);
    }
    // The unchanged page on view is deleted elsewhere: the page now at its number is shown.
    makeFresh();
    {
        BoundPage page;
        page.bind(book);
        show(page, 2);
        deletePages(book, 2, 1);
        EXPECT_EQ(page.followFile(), BoundPage::FileChange::PageGone);
        EXPECT_EQ(page.pageFailure(), status::Ok);
        EXPECT_EQ(page.image(), BookFile::open(book)->decode(2));
        EXPECT_EQ(page.info().pageType, Rgb24);
    }
    // A changed page is deleted elsewhere: the changes stay, are not written where the page is
    // gone, and go with the book as it was read into another file.
    makeFresh();
    {
        BoundPage page;
        page.bind(book);
        show(page, 2);
        page.turn(2);
        const QImage turned = page.image();
        deletePages(book, 2, 1);
        EXPECT_EQ(page.followFile(), BoundPage::FileChange::PageGone);
        EXPECT_TRUE(page.dirty());
        EXPECT_EQ(page.image(), turned);
        const QByteArray now = readAll(book);
        EXPECT_EQ(statusOf([&] { page.saveImageAs(); }), status::PageInUse);
        EXPECT_EQ(readAll(book), now);
        const QString kept = dir.file("gerettet.tif");
        page.saveImageAsTyped(kept, filetype::Tiff);
        const auto saved = BookFile::open(kept);
        ASSERT_EQ(saved->pageCount(), 3);
        EXPECT_EQ(saved->decode(2).convertToFormat(QImage::Format_Grayscale8),
                  turned.convertToFormat(QImage::Format_Grayscale8));
        EXPECT_EQ(meanDifference(saved->decode(3), pattern(64, 48, Rgb24, 2)), 0.0);
    }
    // The book is gone: the binding stays and says so, and nothing is written in its place.
    makeFresh();
    {
        BoundPage page;
        page.bind(book);
        show(page, 1);
        page.turn(1);
        ASSERT_TRUE(QFile::remove(book));
        EXPECT_EQ(page.followFile(), BoundPage::FileChange::Unreadable);
        EXPECT_EQ(page.pageTotal(), 3);
        EXPECT_EQ(statusOf([&] { page.saveImageAs(); }), status::FileNotFound);
        EXPECT_FALSE(QFile::exists(book));
    }
}

} // namespace

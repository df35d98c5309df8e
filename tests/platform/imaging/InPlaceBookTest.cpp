// Pages added and taken out where the book lies: the book's bytes stay as they were but for one
// link, and the next whole write takes back the space of pages taken out.
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/PageTextRecord.h"
#include "platform/imaging/PageWriter.h"
#include "tests/platform/imaging/TestBooks.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace imaging;
using namespace imaging::pagetype;
using namespace imaging::compression;
using namespace testbooks;

namespace {

// Bytes at which a and b differ, over the length of a.
int changedBytes(const QByteArray& a, const QByteArray& b)
{
    int changed = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        changed += i >= b.size() || a[i] != b[i];
    return changed;
}

// Pages are told apart by their width: page(n) is 8·n pixels wide.
imaging::PageContent page(int n)
{
    return content(BlackWhite, Group4, n, 8 * n, 16);
}

std::vector<int> pagesOf(const QString& path)
{
    auto book = BookFile::open(path);
    std::vector<int> out;
    for (int p = 1; p <= book->pageCount(); ++p)
        out.push_back(book->info(p).width / 8);
    return out;
}

} // namespace

TEST(InPlaceBook, ChangesTouchOneLinkAndAWholeWriteTakesTheSpaceBack)
{
    testing_support::TempDir dir;
    const QString book = dir.file("buch.tif"), source = dir.file("quelle.tif");
    makeBook(book, {page(1), page(2), page(3)});
    makeBook(source, {page(7), page(8)});
    struct Step {
        const char* name;
        std::function<void()> change;
        std::vector<int> pages;
        bool grows;
    } steps[] = {
        {"append", [&] { appendPages(book, source, 2, 1, Group4, kGroup4Options); }, {1, 2, 3, 8}, true},
        {"insert at the front", [&] { insertPages(book, source, 1, 1, 1, Group4, kGroup4Options); }, {7, 1, 2, 3, 8}, true},
        {"delete in the middle", [&] { deletePages(book, 3, 2); }, {7, 1, 8}, false},
        {"delete the last", [&] { deletePages(book, 3, 1); }, {7, 1}, false},
        {"replace the first", [&] { replacePages(book, source, 2, 1, 1, Group4, kGroup4Options); }, {8, 1}, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const QByteArray before = readAll(book);
        auto opened = BookFile::open(book);
        s.change();
        const QByteArray after = readAll(book);
        EXPECT_LE(changedBytes(before, after), 4);
        EXPECT_EQ(after.size() > before.size(), s.grows);
        EXPECT_EQ(pagesOf(book), s.pages);
        // A reader that indexed the book before sees that it changed, even when its size did not.
        EXPECT_TRUE(opened->changedOnDisk());
    }
    const qint64 grown = QFile(book).size();
    writeBook(book, book, filetype::Tiff, {});
    EXPECT_LT(QFile(book).size(), grown);
    EXPECT_EQ(pagesOf(book), (std::vector<int>{8, 1}));
}

TEST(InPlaceBook, BooksThatCannotBeChangedInPlaceAreWrittenWhole)
{
    testing_support::TempDir dir;
    const QString book = dir.file("buch.tif"), source = dir.file("quelle.tif");
    makeBook(source, {content(BlackWhite, Group4, 7)});
    // Big-endian: our pages are little-endian, so the book is written anew in one piece.
    handMadeTiff(book, 64, 48, [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    }, [](uint32_t y) { return std::vector<uint8_t>(8, y < 5 ? 0xFF : 0); }, false, "wb");
    appendPages(book, source, 1, 1, Group4, kGroup4Options);
    EXPECT_EQ(tiffPages(book), 2);
    EXPECT_EQ(readAll(book).left(2), "II");

    // A read-only book is refused as a whole write would refuse it, and stays as it was.
    QFile::setPermissions(book, QFile::ReadOwner);
    const QByteArray before = readAll(book);
    EXPECT_EQ(statusOf([&] { appendPages(book, source, 1, 1); }), status::AccessDenied);
    EXPECT_EQ(statusOf([&] { deletePages(book, 1, 1); }), status::AccessDenied);
    EXPECT_EQ(readAll(book), before);
}

// Only the records of pages change (the text a book run recognised, a page's annotations): new
// directories for those pages, their strips where they lie, linked in by one write; the pictures
// stay byte for byte and the book grows by little more than the records.
TEST(InPlaceBook, RecordsAloneAreStoredWithoutMovingThePictures)
{
    testing_support::TempDir dir;
    const QString book = dir.file("buch.tif");
    std::vector<PageContent> pages;
    for (int n = 1; n <= 5; ++n)
        pages.push_back(content(n % 2 ? BlackWhite : Gray8, n % 2 ? Group4 : Lzw, n, 200 + n, 300));
    pages[3].annotations = QByteArray("Anmerkungen der vierten Seite");
    makeBook(book, pages);
    std::vector<QImage> pictures;
    for (int p = 1; p <= 5; ++p)
        pictures.push_back(BookFile::open(book)->decode(p));
    std::map<int32_t, QByteArray> texts;

    for (const std::vector<int32_t>& store : {std::vector<int32_t>{2, 4}, {5}, {1}, {1, 5}}) {
        SCOPED_TRACE(::testing::PrintToString(store));
        std::map<int32_t, PageContent> edits;
        qsizetype recordBytes = 0;
        for (int32_t p : store) {
            texts[p] = QByteArray("Text der Seite ").append(QByteArray::number(p)).repeated(8 + int(texts.size()));
            edits[p].pageText = texts[p];
            recordBytes += texts[p].size();
        }
        const QByteArray before = readAll(book);
        writeBook(book, book, filetype::Tiff, edits);
        const QByteArray after = readAll(book);
        EXPECT_LE(changedBytes(before, after), 4);
        EXPECT_LT(after.size() - before.size(), recordBytes + 2048);
        ASSERT_EQ(tiffPages(book), 5);
        const auto opened = BookFile::open(book);
        for (int32_t p = 1; p <= 5; ++p) {
            EXPECT_EQ(opened->decode(p), pictures[size_t(p - 1)]) << p;
            EXPECT_EQ(pageTextRecord(*opened, p), texts.count(p) ? std::optional(texts[p]) : std::nullopt) << p;
        }
        EXPECT_EQ(annotationRecord(*opened, 4), std::optional(QByteArray("Anmerkungen der vierten Seite")));
    }
}

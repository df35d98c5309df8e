// Writing books: page-structure changes, which pages are copied raw, compression rules, and
// failures that must leave the book as it was.
#include "platform/imaging/AtomicFile.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageTransform.h"
#include "platform/imaging/PageWriter.h"
#include "platform/imaging/WriteFaults.h"
#include "tests/platform/imaging/TestBooks.h"
#include "tests/support/Books.h"
#include "tests/support/Children.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace imaging;
using namespace imaging::pagetype;
using namespace imaging::compression;
using namespace testbooks;

namespace {

// Raw strip bytes of every page, pages counted from 1. Equal strips show a page was copied and not
// re-encoded.
std::vector<QByteArray> rawStrips(const QString& path)
{
    std::vector<QByteArray> out;
    for (int p = 1, n = tiffPages(path); p <= n; ++p)
        out.push_back(rawPage(path, p).strips);
    return out;
}

// Each test gets a fresh temporary folder holding a three-page book and a two-page source, each
// page of its own type and compression. The last argument of content selects the pattern, so pages
// can be told apart.
class PageWriter : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    QString book = dir.file("buch.tif");
    QString source = dir.file("quelle.tif");

    void SetUp() override
    {
        makeBook(book, {content(BlackWhite, Group4, 0), content(Rgb24, Jpeg, 1), content(Palette8, Lzw, 2)});
        makeBook(source, {content(Gray8, Lzw, 3), content(BlackWhite, PackBits, 4)});
    }
};

TEST_F(PageWriter, StructuralChangesKeepUntouchedPagesByteForByte)
{
    // Snapshots taken before any change: b[i] and s[i] are page i+1 of the book and of the source.
    const auto b = rawStrips(book);
    const auto s = rawStrips(source);
    ASSERT_EQ(b.size(), 3u);
    struct Step {
        const char* name;
        std::function<void()> run;
        std::vector<QByteArray> expected;
    };
    // The steps run in turn on the same book, so each expected list is the whole book after all
    // steps so far. For example, deleting two pages from page 2 of {s0, s0, s1, b1, b2, s1} leaves
    // {s0, b1, b2, s1}. Replacing two pages at page 4 of a four-page book replaces page 4 and
    // appends the second page.
    const std::vector<Step> steps = {
        {"insert before page 2", [&] { insertPages(book, source, 1, 2, 2); }, {b[0], s[0], s[1], b[1], b[2]}},
        {"append one", [&] { appendPages(book, source, 2, 1); }, {b[0], s[0], s[1], b[1], b[2], s[1]}},
        {"replace page 1", [&] { replacePages(book, source, 1, 1, 1); }, {s[0], s[0], s[1], b[1], b[2], s[1]}},
        {"delete two", [&] { deletePages(book, 2, 2); }, {s[0], b[1], b[2], s[1]}},
        {"replace past the end", [&] { replacePages(book, source, 1, 4, 2); }, {s[0], b[1], b[2], s[0], s[1]}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        EXPECT_EQ(rawStrips(book), step.expected);
    }
    // The JPEG page keeps its tables, so it still decodes to the same picture.
    auto written = BookFile::open(book);
    // Page 2 is now the book's first JPEG page. JPEG is lossy, so the check allows a mean
    // difference below 20 instead of 0.
    EXPECT_LT(meanDifference(written->decode(2), pattern(64, 48, Rgb24, 1)), 20.0);
    EXPECT_EQ(rawPage(book, 2).photometric, PHOTOMETRIC_YCBCR);
}

// Pages from other writers: big-endian files and tiled JPEG take other copying paths than ours.
TEST_F(PageWriter, ForeignPagesAreCopiedUnchanged)
{
    const QString bigEndian = dir.file("motorola.tif");
    // Written big-endian ("wb"), with group 3 fax compression and 16 rows per strip.
    handMadeTiff(bigEndian, 64, 40, [](TIFF* t) {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    }, [](uint32_t y) { return std::vector<uint8_t>(8, uint8_t(y * 7)); }, false, "wb");
    const QString tiled = dir.file("kacheln.tif");
    handMadeTiff(tiled, 40, 40, setTiledJpeg, [](uint32_t y) { std::vector<uint8_t> r(120, uint8_t(y * 5)); return r; }, true);
    const QImage bigEndianPage = BookFile::open(bigEndian)->decode(1);
    const QImage tiledPage = BookFile::open(tiled)->decode(1);

    // The book becomes {b0, big-endian, b1, b2}, then the tiled page is appended. Deleting page 1
    // leaves four pages, with the big-endian page first and the tiled one last.
    insertPages(book, bigEndian, 1, 2, 1);
    appendPages(book, tiled, 1, 1);
    deletePages(book, 1, 1); // and both are copied once more within the book

    ASSERT_EQ(tiffPages(book), 4);
    EXPECT_EQ(rawPage(book, 1).strips, rawPage(bigEndian, 1).strips);
    EXPECT_EQ(rawPage(book, 4).strips, rawPage(tiled, 1).strips);
    auto written = BookFile::open(book);
    // Still group 3: a raw copy keeps the page's own compression.
    EXPECT_EQ(written->info(1).compressionType, Group3Fax);
    EXPECT_EQ(meanDifference(written->decode(1), bigEndianPage), 0.0);
    EXPECT_EQ(meanDifference(written->decode(4), tiledPage), 0.0);
}

TEST_F(PageWriter, GroupFourAppliesToBlackAndWhitePagesOnly)
{
    const QString mixed = dir.file("gemischt.tif");
    makeBook(mixed, {content(BlackWhite, PackBits, 5), content(Gray8, Lzw, 6), content(Rgb24, Jpeg, 7),
                     content(BlackWhite, Group4, 8)});
    const auto m = rawStrips(mixed);
    const QString bitmap = dir.file("scan.bmp");
    const QString colourBitmap = dir.file("farbe.bmp");
    writeBook(QString(), bitmap, filetype::Bmp, {{1, content(BlackWhite, {}, 9)}});
    writeBook(QString(), colourBitmap, filetype::Bmp, {{1, content(Bgr24, {}, 10)}});

    // The mixed book's four pages go before page 1 with group 4 requested. Only bi-level pages in
    // another compression are re-encoded; grey, colour and existing group 4 pages stay raw.
    insertPages(book, mixed, 1, 1, 4, Group4, kGroup4Options);
    appendPages(book, bitmap, 1, 1, Group4, kGroup4Options);
    appendPages(book, colourBitmap, 1, 1, Group4, kGroup4Options);

    struct Expect {
        uint16_t compression;
        bool options26;
        std::optional<QByteArray> raw; // unchanged strips, when the page must be a raw copy
    };
    // Pages 1-4 come from the mixed book, 5-7 are the book's own pages, and 8 and 9 are the two
    // bitmaps.
    const std::vector<Expect> expected = {
        {COMPRESSION_CCITTFAX4, true, std::nullopt}, // re-encoded from PackBits
        {COMPRESSION_LZW, false, m[1]},
        {COMPRESSION_JPEG, false, m[2]},
        {COMPRESSION_CCITTFAX4, true, m[3]}, // already group 4: copied, options recorded
        {COMPRESSION_CCITTFAX4, false, std::nullopt},
        {COMPRESSION_JPEG, false, std::nullopt},
        {COMPRESSION_LZW, false, std::nullopt},
        {COMPRESSION_CCITTFAX4, true, std::nullopt}, // from the black-and-white bitmap
        {COMPRESSION_LZW, false, std::nullopt},      // a colour bitmap is never forced into group 4
    };
    ASSERT_EQ(tiffPages(book), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const RawPage page = rawPage(book, int(i + 1));
        EXPECT_EQ(page.compression, expected[i].compression);
        // options26 holds only when the page carries an options tag whose value is 26.
        EXPECT_EQ(page.hasOptions && page.options == 26, expected[i].options26);
        if (expected[i].raw) {
            EXPECT_EQ(page.strips, *expected[i].raw);
        }
    }
    auto written = BookFile::open(book);
    EXPECT_EQ(meanDifference(written->decode(1), pattern(64, 48, BlackWhite, 5)), 0.0);
    EXPECT_EQ(written->info(1).compressionInfo, kGroup4Options);
    EXPECT_EQ(meanDifference(written->decode(8), pattern(64, 48, BlackWhite, 9)), 0.0);
    // The colour bitmap stays colour, stored as 24-bit RGB.
    EXPECT_EQ(written->info(9).pageType, Rgb24);

    const QByteArray before = readAll(book);
    // The book's page 7 is its palette page, which JPEG cannot store, and 7 is not accepted as a
    // compression. Neither call may change a byte.
    EXPECT_EQ(statusOf([&] { appendPages(book, book, 7, 1, Jpeg); }), status::InvalidCompression); // palette
    EXPECT_EQ(statusOf([&] { appendPages(book, book, 1, 1, 7); }), status::InvalidCompression);
    EXPECT_EQ(readAll(book), before);
}

TEST_F(PageWriter, WriteBookReplacesEditedPagesOnly)
{
    const auto b = rawStrips(book);
    PageContent grey = content(Gray8, std::nullopt, 11, 30, 20);
    PageContent bw = content(BlackWhite, Group4, 12);
    bw.options = kGroup4Options;
    PageContent colour = content(Rgb24, std::nullopt, 13);
    // Edits are keyed by page number: pages 1 and 3 are replaced, and page 4, one past the end, is
    // appended. Page 2 has no edit and must stay raw.
    writeBook(book, book, filetype::Tiff, {{1, bw}, {3, grey}, {4, colour}});

    ASSERT_EQ(tiffPages(book), 4);
    EXPECT_EQ(rawPage(book, 2).strips, b[1]);
    auto written = BookFile::open(book);
    EXPECT_EQ(written->info(1).compressionType, Group4);
    EXPECT_EQ(written->info(1).compressionInfo, kGroup4Options);
    EXPECT_EQ(meanDifference(written->decode(1), bw.image), 0.0);
    // The palette page's own compression carries over to its grey replacement; a new page is lossless.
    EXPECT_EQ(written->info(3).compressionType, Lzw);
    EXPECT_EQ(written->info(3).pageType, Gray8);
    EXPECT_EQ(meanDifference(written->decode(3), grey.image), 0.0);
    EXPECT_EQ(written->info(4).compressionType, Lzw);
    EXPECT_EQ(meanDifference(written->decode(4), colour.image), 0.0);

    // Saving under another name leaves the source alone and copies its pages.
    const QString copy = dir.file("kopie.tif");
    // No edits and another target make a plain copy, identical strip for strip.
    writeBook(book, copy, filetype::Tiff, {});
    EXPECT_EQ(rawStrips(copy), rawStrips(book));

    // A new book is made of its edits alone.
    const QString fresh = dir.file("neu.tif");
    // An empty source name builds the book from its edits alone.
    writeBook(QString(), fresh, filetype::Tiff, {{1, content(Palette4)}});
    EXPECT_EQ(BookFile::open(fresh)->info(1).pageType, Palette4);
    // appendPages makes the book it appends to when there is none.
    const QString made = dir.file("angelegt.tif");
    // The target does not exist yet. The source's first page comes over raw, and its bi-level
    // PackBits page is re-encoded as group 4.
    appendPages(made, source, 1, 2, Group4, kGroup4Options);
    EXPECT_EQ(rawStrips(made)[0], rawStrips(source)[0]);
    EXPECT_EQ(rawPage(made, 2).compression, COMPRESSION_CCITTFAX4);
}

TEST_F(PageWriter, PagesEncodedAheadTakeTheirPlace)
{
    PageContent bw = content(BlackWhite, Group4, 21);
    bw.options = kGroup4Options;
    const PageContent grey = content(Gray8, std::nullopt, 22);
    // Each page is encoded once here and placed several times below.
    const std::vector<EncodedPage> pages = {encodePage(bw), encodePage(grey)};
    const auto before = rawStrips(book);
    auto isPage = [](const QString& file, int page, const PageContent& c) {
        return meanDifference(BookFile::open(file)->decode(page), c.image) == 0.0;
    };

    // Before page 2, after the last page, and in the place of page 1.
    EXPECT_EQ(placeEncodedPages(book, 2, 0, pages), 2);
    EXPECT_EQ(placeEncodedPages(book, 0, 0, {pages[1]}), 6);
    EXPECT_EQ(placeEncodedPages(book, 1, 1, {pages[0]}), 1);
    ASSERT_EQ(tiffPages(book), 6);
    EXPECT_TRUE(isPage(book, 1, bw));
    EXPECT_TRUE(isPage(book, 2, bw));
    EXPECT_TRUE(isPage(book, 3, grey));
    EXPECT_EQ(rawPage(book, 4).strips, before[1]);
    EXPECT_EQ(rawPage(book, 5).strips, before[2]);
    EXPECT_TRUE(isPage(book, 6, grey));
    auto written = BookFile::open(book);
    EXPECT_EQ(written->info(2).compressionType, Group4);
    EXPECT_EQ(written->info(2).compressionInfo, kGroup4Options);
    EXPECT_EQ(written->info(3).compressionType, Lzw);

    // A book that is not there yet is made of them; places outside a book and bitmaps are refused.
    const QString fresh = dir.file("neu.tif");
    // Placed into a missing file, they form a new book starting at page 1.
    EXPECT_EQ(placeEncodedPages(fresh, 0, 0, pages), 1);
    EXPECT_EQ(tiffPages(fresh), 2);
    const auto now = testing_support::fileBytes(book);
    // Inserting before page 8 of a six-page book is out of range. So is replacing two pages where
    // only page 6 exists.
    EXPECT_EQ(statusOf([&] { placeEncodedPages(book, 8, 0, pages); }), status::InvalidPage);
    EXPECT_EQ(statusOf([&] { placeEncodedPages(book, 6, 2, pages); }), status::InvalidPage);
    EXPECT_EQ(testing_support::fileBytes(book), now);
    const QString bmp = dir.file("seite.bmp");
    writeBook(QString(), bmp, filetype::Bmp, {{1, grey}});
    EXPECT_EQ(statusOf([&] { placeEncodedPages(bmp, 0, 0, pages); }), status::InvalidFormat);
}

TEST_F(PageWriter, BitmapHoldsOnePage)
{
    const QString bmp = dir.file("seite.bmp");
    // A three-page book cannot be saved as a bitmap. The refusal comes before the target file
    // appears.
    EXPECT_EQ(statusOf([&] { writeBook(book, bmp, filetype::Bmp, {}); }), status::InvalidOptions);
    EXPECT_FALSE(QFile::exists(bmp));
    // Appending two pages to a bitmap is refused the same way.
    EXPECT_EQ(statusOf([&] { appendPages(bmp, source, 1, 2); }), status::InvalidOptions);
    EXPECT_FALSE(QFile::exists(bmp));

    const QString single = dir.file("eins.tif");
    makeBook(single, {content(Palette8, Lzw, 14)});
    // With one page the same save works and keeps the palette type.
    writeBook(single, bmp, filetype::Bmp, {});
    auto written = BookFile::open(bmp);
    EXPECT_EQ(written->info(1).pageType, Palette8);
    EXPECT_EQ(meanDifference(written->decode(1), pattern(64, 48, Palette8, 14)), 0.0);
    // Save of a black-and-white page always asks for group 4: a bitmap takes it uncompressed.
    PageContent bw = content(BlackWhite, Group4, 15);
    writeBook(bmp, bmp, filetype::Bmp, {{1, bw}});
    EXPECT_EQ(BookFile::open(bmp)->info(1).pageType, BlackWhite);
}

TEST_F(PageWriter, FailedWriteLeavesBookByteIdentical)
{
    // Book bytes and folder listing are taken before any case runs, so both changed contents and
    // leftover temporaries are caught.
    const QByteArray original = readAll(book);
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> write;
        int32_t status;
    };
    auto editPage1 = [&] { writeBook(book, book, filetype::Tiff, {{1, content(BlackWhite, Group4, 20)}}); };
    // Arms the write hook to fail with errno err once the given number of bytes has been written.
    auto failAfter = [](int64_t bytes, int err) { return [=] { testhook::failWritesAfter(bytes, err); }; };
    const std::vector<Case> cases = {
        {"disk full at once", failAfter(0, ENOSPC), editPage1, status::DiskFull},
        // Pages are added after the end of the book and then linked in: a failure in either
        // step takes the addition back.
        {"disk full in the added pages", failAfter(10, ENOSPC), [&] { insertPages(book, source, 1, 2, 2); },
         status::DiskFull},
        {"device error on the link", failAfter(0, EIO), [&] { deletePages(book, 1, 1); }, status::TempFileFailed},
        {"read-only book", [&] { QFile::setPermissions(book, QFile::ReadOwner); }, editPage1, status::AccessDenied},
        {"read-only folder", [&] { QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner); },
         editPage1, status::AccessDenied},
        {"unknown page type", [] {}, [&] {
             PageContent c = content(BlackWhite);
             c.pageType = 8;
             writeBook(book, book, filetype::Tiff, {{1, c}});
         }, status::InvalidPageType},
        {"fax file type", [] {}, [&] { writeBook(book, book, filetype::Fax, {}); }, status::InvalidFormat},
        {"page gap", [] {}, [&] { writeBook(book, book, filetype::Tiff, {{5, content(BlackWhite)}}); },
         status::InvalidPage},
        {"delete beyond the end", [] {}, [&] { deletePages(book, 3, 2); }, status::InvalidPage},
        {"delete every page", [] {}, [&] { deletePages(book, 1, 3); }, status::InvalidOptions},
        {"insert from a missing file", [] {}, [&] { insertPages(book, dir.file("fehlt.tif"), 1, 1, 1); },
         status::FileNotFound},
    };
    // After each case the hook is disarmed and the permissions restored before comparing, so every
    // case starts from the same book.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(statusOf(c.write), c.status);
        // -1 switches the fault hook off.
        testhook::failWritesAfter(-1);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(book, QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(readAll(book), original);
        // The folder must list the same entries, so no temporary may survive a failed write.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
    }

    // The target's folder does not exist.
    EXPECT_EQ(statusOf([&] { writeBook(book, dir.file("fehlt/b.tif"), filetype::Tiff, {}); }), status::PathNotFound);
    // The target is a folder, not a file.
    EXPECT_EQ(statusOf([&] { writeBook(book, dir.path(), filetype::Tiff, {}); }), status::InvalidFormat);
    // A successful write keeps the book's permissions.
    QFile::setPermissions(book, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    editPage1();
    // QFile::permissions also reports the User bits, which match the Owner bits for the user
    // running the test.
    EXPECT_EQ(QFile::permissions(book), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                            | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(PageWriter, MovingAPageIsOneWrite)
{
    const auto b = rawStrips(book);
    struct Move {
        int page, destination;
        std::vector<QByteArray> expected;
    };
    // The moves run one after another on the same book. 3 to 1 gives {b2, b0, b1}, 1 to 3 puts b2
    // back at the end, 2 to 3 swaps the last two, 3 to 2 swaps them back, and 2 to 2 changes
    // nothing.
    const std::vector<Move> moves = {
        {3, 1, {b[2], b[0], b[1]}}, {1, 3, {b[0], b[1], b[2]}}, {2, 3, {b[0], b[2], b[1]}},
        {3, 2, {b[0], b[1], b[2]}}, {2, 2, {b[0], b[1], b[2]}},
    };
    for (const Move& m : moves) {
        // Traced as page*10+destination, for example 31.
        SCOPED_TRACE(m.page * 10 + m.destination);
        movePage(book, m.page, m.destination);
        EXPECT_EQ(rawStrips(book), m.expected);
    }
    // The book has no page 4, and 0 is not a destination.
    EXPECT_EQ(statusOf([&] { movePage(book, 4, 1); }), status::InvalidPage);
    EXPECT_EQ(statusOf([&] { movePage(book, 1, 0); }), status::InvalidPage);
    // A write that fails anywhere leaves the old order.
    const QByteArray original = readAll(book);
    // Faults at the first byte, a third of the way through and near the end of the write.
    for (qsizetype at : {qsizetype(0), original.size() / 3, original.size() - 20}) {
        testhook::failWritesAfter(at, ENOSPC);
        EXPECT_EQ(statusOf([&] { movePage(book, 1, 3); }), status::DiskFull);
        testhook::failWritesAfter(-1);
        EXPECT_EQ(readAll(book), original);
    }
}

TEST_F(PageWriter, OnlyStaleTemporariesOfTheBookAreRemoved)
{
    // Matches the hidden temporary names made for buch.tif.
    auto temporaries = [&] {
        return QDir(dir.path()).entryList({".buch.tif.~folianta-*"}, QDir::Files | QDir::Hidden);
    };
    // A save killed half-way leaves its temporary behind.
    const pid_t child = fork();
    if (child == 0) {
        detail::AtomicFile killed(book);
        killed.write("halb", 4);
        _exit(0); // as if killed: no destructor, no commit
    }
    int status = 0;
    // Waits at most 60 seconds for the child to end.
    ASSERT_TRUE(testing_support::awaitChild(child, &status, std::chrono::seconds(60)));
    ASSERT_EQ(temporaries().size(), 1);
    const QString stale = temporaries().front();

    // A save running now, another book's temporary and a file of another program stay.
    detail::AtomicFile running(book);
    // Near misses for the pattern: no marker, another book's name, and no leading dot.
    const QStringList others = {".buch.tif.A1b2C3", ".quelle.tif.~folianta-A1b2C3", "buch.tif.~folianta-A1b2C3"};
    for (const QString& name : others)
        writeAll(dir.file(name), "fremd");
    const QByteArray original = readAll(book);

    // A successful write of the book removes the dead child's temporary and nothing else.
    deletePages(book, 1, 1);
    EXPECT_FALSE(temporaries().contains(stale));
    EXPECT_EQ(temporaries().size(), 1); // the running save's
    for (const QString& name : others)
        EXPECT_TRUE(QFile::exists(dir.file(name))) << name.toStdString();
    EXPECT_EQ(tiffPages(book), 2);
    EXPECT_NE(readAll(book), original);
}

// The viewer writes from the book it has open: a book truncated on disk since still gives every
// page that can be read, and a book replaced on disk is written as it was read.
TEST_F(PageWriter, WritingFromABookThatChangedOnDisk)
{
    makeBook(book, {content(BlackWhite, Group4, 0), content(Gray8, Lzw, 1), content(Rgb24, Lzw, 2),
                    content(BlackWhite, Group4, 3)});
    const auto b = rawStrips(book);
    const PageContent edited = content(BlackWhite, Group4, 9);
    {
        // Opened before the file on disk is replaced; the write below reads its pages through this
        // object.
        auto open = BookFile::open(book);
        // Replaced by another file under the same name: the pages as they were read.
        makeBook(book, {content(Gray8, Lzw, 7)});
        const QString copy = dir.file("kopie.tif");
        // true allows unreadable pages to be left out. The returned list of left-out pages is
        // empty, and all four pages match what was read before the replacement.
        EXPECT_TRUE(writeBookFrom(open.get(), copy, filetype::Tiff, {{2, edited}}, true).empty());
        EXPECT_EQ(tiffPages(copy), 4);
        EXPECT_EQ(rawPage(copy, 4).strips, b[3]);
        EXPECT_EQ(meanDifference(BookFile::open(copy)->decode(2), edited.image), 0.0);
    }
    makeBook(book, {content(BlackWhite, Group4, 0), content(Gray8, Lzw, 1), content(Rgb24, Lzw, 2),
                    content(BlackWhite, Group4, 3)});
    auto open = BookFile::open(book);
    // Cut off on disk in the middle of page 3's data (the same file, shorter).
    const QByteArray bytes = readAll(book);
    ::truncate(QFile::encodeName(book).constData(), bytes.indexOf(b[2]) + 10);
    // The file was cut ten bytes into page 3's strip data. Page 3 can no longer be read, while
    // page 1 still can.
    EXPECT_FALSE(open->readableNow(3));
    EXPECT_TRUE(open->readableNow(1));
    const QString copy = dir.file("gerettet.tif");
    // Pages 3 and 4 are left out and named in the result. The copy holds page 1 raw and the edited
    // page 2.
    EXPECT_EQ(writeBookFrom(open.get(), copy, filetype::Tiff, {{2, edited}}, true), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(tiffPages(copy), 2);
    EXPECT_EQ(rawPage(copy, 1).strips, b[0]);
    EXPECT_EQ(meanDifference(BookFile::open(copy)->decode(2), edited.image), 0.0);
    // Without leave to leave pages out, nothing is written.
    const QString refused = dir.file("nicht.tif");
    // Without leave to drop pages, the same write is refused and no file appears.
    EXPECT_EQ(statusOf([&] { writeBookFrom(open.get(), refused, filetype::Tiff, {{2, edited}}); }),
              status::InvalidFile);
    EXPECT_FALSE(QFile::exists(refused));
}

TEST_F(PageWriter, LongRewritesTellHowFarTheyAreAndCanBeCancelled)
{
    const QByteArray original = readAll(book);
    // Asks every page to be stored again in the compression it already has.
    auto everyPage = [](int32_t, const PageInfo& now) {
        return std::optional<PageStorage>(PageStorage{now.compressionType, now.compressionInfo});
    };
    std::vector<int32_t> told;
    // Progress comes as pages done out of 3, starting at 0 before the first page. Returning false
    // cancels.
    rewritePages(book, everyPage, [&](int32_t done, int32_t total) {
        EXPECT_EQ(total, 3);
        told.push_back(done);
        return true;
    });
    EXPECT_EQ(told, (std::vector<int32_t>{0, 1, 2, 3}));
    const QByteArray rewritten = readAll(book);
    // Cancelling before any page, after two pages and even after all three still ends in
    // Cancelled. The book stays exactly as the full rewrite left it.
    for (int32_t at : {0, 2, 3}) {
        EXPECT_EQ(statusOf([&] { rewritePages(book, everyPage, [&](int32_t done, int32_t) { return done < at; }); }),
                  status::Cancelled);
        EXPECT_EQ(readAll(book), rewritten);
    }
    // No temporary of the book is left behind, even after cancelling.
    EXPECT_EQ(QDir(dir.path()).entryList({".buch.tif.*"}, QDir::Files | QDir::Hidden), QStringList());
    (void)original;
}

// A change of every page may keep state of its own without locks: it is asked once per page, in
// page order, one page at a time, on one thread beside the writer's.
TEST_F(PageWriter, AWholeBookChangeIsAskedPageByPageOnOneThread)
{
    std::vector<PageContent> pages;
    pages.reserve(12);
    // Pages 1, 4, 7 and 10 are grey LZW; the rest are bi-level group 4.
    for (int i = 0; i < 12; ++i)
        pages.push_back(i % 3 ? content(BlackWhite, Group4, i) : content(Gray8, Lzw, i));
    makeBook(book, pages);
    std::vector<QImage> before;
    for (int p = 1; p <= 12; ++p)
        before.push_back(BookFile::open(book)->decode(p).convertToFormat(QImage::Format_RGB32));

    // Guards only the test's own vectors, since the callback runs on a thread other than the
    // test's.
    std::mutex record; // the test's own records, whatever the writer does
    std::vector<int32_t> asked;
    std::set<std::thread::id> threads;
    std::atomic<int> inside{0};
    std::atomic<bool> together{false};
    changePages(book, [&](int32_t page, const BookFile& b) -> std::optional<PageContent> {
        // fetch_add returns the previous count, so a value above 0 means another call was running
        // at the same time.
        if (inside.fetch_add(1) > 0)
            together = true;
        {
            std::lock_guard lock(record);
            asked.push_back(page);
            threads.insert(std::this_thread::get_id());
        }
        PageContent c;
        // Two quarter turns make a half turn, which keeps the page size.
        c.image = turnedPage(b.decode(page), 2);
        c.pageType = b.info(page).pageType;
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // room for a second caller to come in
        inside.fetch_sub(1);
        return c;
    });

    std::vector<int32_t> inOrder(12);
    std::iota(inOrder.begin(), inOrder.end(), 1);
    // Pages are asked for 1 to 12 in order, all on one thread that is not the test's own.
    EXPECT_EQ(asked, inOrder);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_FALSE(threads.count(std::this_thread::get_id()));
    EXPECT_FALSE(together);
    for (int p = 1; p <= 12; ++p)
        EXPECT_EQ(BookFile::open(book)->decode(p).convertToFormat(QImage::Format_RGB32),
                  turnedPage(before[size_t(p - 1)], 2)) << p;
}

// Books as other programs write them: big-endian, BigTIFF, and pages of differing compressions.
// Their last page used to be read where page 1 was, so a move or a save put page 1 in its place.
TEST(PageWriterForeign, LastPageKeepsItsPixelsAndItsCompression)
{
    testing_support::TempDir dir;
    struct Page {
        int16_t pageType;
        uint16_t compression;
        int w, h, variant;
    };
    const std::vector<Page> pages = {{Rgb24, COMPRESSION_JPEG, 48, 32, 1},
                                     {BlackWhite, COMPRESSION_CCITTFAX4, 64, 48, 2},
                                     {Rgb24, COMPRESSION_LZW, 40, 30, 3}};
    // libtiff mode letters: "b" means big-endian and "8" means BigTIFF. The four modes cover both
    // byte orders, in classic and BigTIFF files.
    for (const char* mode : {"w", "wb", "w8", "wb8"}) {
        SCOPED_TRACE(mode);
        const QString path = dir.file(QString("buch_%1.tif").arg(mode));
        TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), mode);
        ASSERT_NE(t, nullptr);
        for (const Page& p : pages) {
            const QImage image = pattern(p.w, p.h, p.pageType, p.variant);
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(p.w));
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(p.h));
            TIFFSetField(t, TIFFTAG_COMPRESSION, p.compression);
            // Bi-level pages get one 1-bit sample per pixel; colour pages get three 8-bit samples.
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.pageType == BlackWhite ? 1 : 8);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.pageType == BlackWhite ? 1 : 3);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.pageType == BlackWhite ? PHOTOMETRIC_MINISWHITE
                                                 : p.compression == COMPRESSION_JPEG ? PHOTOMETRIC_YCBCR
                                                                                     : PHOTOMETRIC_RGB);
            // The scanlines are RGB. This mode lets libtiff convert them to the YCbCr the JPEG
            // page declares.
            if (p.compression == COMPRESSION_JPEG)
                TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            // One strip per page.
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(p.h));
            for (int y = 0; y < p.h; ++y)
                ASSERT_GE(TIFFWriteScanline(t, const_cast<uchar*>(image.constScanLine(y)), uint32_t(y), 0), 0);
            ASSERT_TRUE(TIFFWriteDirectory(t));
        }
        TIFFClose(t);
        // The last page's pixels as read before any change; they are the reference for the moved
        // copy.
        const QImage last = BookFile::open(path)->decode(3);
        ASSERT_EQ(last.size(), QSize(40, 30));

        const QString moved = dir.file(QString("verschoben_%1.tif").arg(mode));
        QFile::copy(path, moved);
        // Moving page 3 to 1 must put the LZW page first with its own pixels and push the JPEG
        // page to position 2.
        movePage(moved, 3, 1);
        auto m = BookFile::open(moved);
        ASSERT_EQ(m->pageCount(), 3);
        EXPECT_EQ(m->info(1).compressionType, Lzw);
        EXPECT_EQ(meanDifference(m->decode(1), last), 0.0);
        EXPECT_EQ(m->info(2).compressionType, Jpeg);
        EXPECT_EQ(m->decode(2).size(), QSize(48, 32));

        // An edited last page saved without a compression of its own keeps the lossless one it had.
        PageContent edited = content(Rgb24, std::nullopt, 4, 40, 30);
        // Page 3 is replaced without a compression of its own, so it keeps its LZW, and page 1
        // keeps its JPEG.
        writeBook(path, path, filetype::Tiff, {{3, edited}});
        auto s = BookFile::open(path);
        EXPECT_EQ(s->info(3).compressionType, Lzw);
        EXPECT_EQ(meanDifference(s->decode(3), edited.image), 0.0);
        EXPECT_EQ(s->info(1).compressionType, Jpeg);
    }
}

// Re-storing a page in a compression the family has no code for, or one libtiff cannot decode,
// names the page and leaves the book as it was.
TEST(PageWriterForeign, APageThatCannotBeStoredAgainIsNamed)
{
    testing_support::TempDir dir;
    const QString path = dir.file("zstd.tif");
    makeBook(path, {content(BlackWhite, Group4, 0), content(Gray8, Lzw, 1)});
    // Page 2 as another program stores it: ZSTD.
    const QString zstd = dir.file("seite.tif");
    handMadeTiff(zstd, 64, 48, [](TIFF* t) {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ZSTD);
    }, [](uint32_t y) { return std::vector<uint8_t>(64, uint8_t(y * 5)); });
    // Page 2 of the book is replaced by the ZSTD page.
    replacePages(path, zstd, 1, 2, 1);
    const QByteArray before = readAll(path);
    // Asks every page to be stored again in its current compression.
    auto asBefore = [](int32_t, const PageInfo& now) {
        return std::optional<PageStorage>(PageStorage{now.compressionType, now.compressionInfo});
    };
    try {
        // Must throw a PageError naming page 2 and its compression, and leave the file's bytes
        // unchanged.
        rewritePages(path, asBefore);
        ADD_FAILURE() << "no error";
    } catch (const PageError& e) {
        EXPECT_EQ(e.page(), 2);
        EXPECT_EQ(e.compression(), "ZSTD");
    }
    EXPECT_EQ(readAll(path), before);

    // A black-and-white page in a compression libtiff cannot decode cannot become group 4.
    const QString unknown = dir.file("unbekannt.tif");
    makeBook(unknown, {content(BlackWhite, PackBits, 0)});
    QByteArray bytes = readAll(unknown);
    // Offset of the compression tag's value in the file bytes. The value is overwritten in place,
    // low byte first.
    const qsizetype at = tagValueAt(bytes, TIFFTAG_COMPRESSION);
    ASSERT_GT(at, 0);
    bytes[at] = char(34712 & 0xFF);
    bytes[at + 1] = char(34712 >> 8);
    writeAll(unknown, bytes);
    try {
        // Asks the bi-level page to become group 4. The test expects a PageError naming page 1 and
        // its compression, with the file unchanged.
        rewritePages(unknown, [](int32_t, const PageInfo&) {
            return std::optional<PageStorage>(PageStorage{Group4, kGroup4Options});
        });
        ADD_FAILURE() << "no error";
    } catch (const PageError& e) {
        EXPECT_EQ(e.page(), 1);
        EXPECT_EQ(e.compression(), "JPEG 2000");
    }
    EXPECT_EQ(readAll(unknown), bytes);
}

} // namespace

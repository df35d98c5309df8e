// Reading books: every page kind, the page directory of a multi-page book, bad input.
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "tests/platform/imaging/TestBooks.h"
#include "tests/support/Books.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace imaging;
using namespace testbooks;

namespace {

// One parameter row: the page type and compression written into a one-page TIFF. Rows marked lossy
// are compared with a tolerance (mean difference below 20) instead of exactly.
struct WrittenKind {
    int16_t pageType;
    int16_t compression;
    bool lossy = false;
};

class WrittenKinds : public ::testing::TestWithParam<WrittenKind> {};

// Builds a 70 by 45 page of each kind and writes it as a one-page TIFF. It reopens the file and
// checks that the directory entry and the decoded picture match what was written.
TEST_P(WrittenKinds, DecodeWithTypeCompressionAndPixels)
{
    const WrittenKind k = GetParam();
    testing_support::TempDir dir;
    const QString path = dir.file("kind.tif");
    PageContent c = content(k.pageType, k.compression, 1, 70, 45);
    // The options value is expected back unchanged as the page's compressionInfo.
    c.options = 26;
    makeBook(path, {c});

    auto book = BookFile::open(path);
    EXPECT_EQ(book->fileType(), filetype::Tiff);
    ASSERT_EQ(book->pageCount(), 1);
    const PageInfo info = book->info(1);
    EXPECT_EQ(info.width, 70);
    EXPECT_EQ(info.height, 45);
    EXPECT_DOUBLE_EQ(info.xResolution, 300);
    // BGR pages are stored in the RGB order TIFF knows.
    EXPECT_EQ(info.pageType, k.pageType == pagetype::Bgr24 ? pagetype::Rgb24 : k.pageType);
    EXPECT_EQ(info.compressionType, k.compression);
    EXPECT_EQ(info.compressionInfo, 26);

    const QImage page = book->decode(1);
    // 300 dots per inch is 300 / 0.0254, about 11811 dots per metre. The tolerance of 1 covers
    // rounding.
    EXPECT_NEAR(page.dotsPerMeterX(), 11811, 1);
    if (k.lossy)
        EXPECT_LT(meanDifference(page, c.image), 20.0);
    else
        EXPECT_EQ(meanDifference(page, c.image), 0.0);
    // The chain relies on the order of the pagetype values: grey kinds, then palette kinds, then
    // colour kinds. For example, Palette4 is past Gray8 but not past Palette8, so it maps to
    // Indexed8. Bgr24 and Rgb24 fall through to RGB888.
    const QImage::Format expected = k.pageType == pagetype::BlackWhite ? QImage::Format_Mono
                                    : k.pageType <= pagetype::Gray8   ? QImage::Format_Grayscale8
                                    : k.pageType <= pagetype::Palette8 ? QImage::Format_Indexed8
                                                                       : QImage::Format_RGB888;
    EXPECT_EQ(page.format(), expected);
}

using namespace imaging::pagetype;
using namespace imaging::compression;
// Fourteen rows: five compressions for bilevel pages, grey and palette pages, RGB with lossless
// and JPEG compression, and one uncompressed Bgr24 page.
INSTANTIATE_TEST_SUITE_P(
    Tiff, WrittenKinds,
    ::testing::Values(WrittenKind{BlackWhite, Group4}, WrittenKind{BlackWhite, Group3Fax},
                      WrittenKind{BlackWhite, Group3Huffman}, WrittenKind{BlackWhite, PackBits},
                      WrittenKind{BlackWhite, None}, WrittenKind{Gray4, Lzw}, WrittenKind{Gray8, Deflate},
                      WrittenKind{Gray8, Jpeg, true}, WrittenKind{Palette4, Lzw}, WrittenKind{Palette8, PackBits},
                      WrittenKind{Rgb24, Lzw}, WrittenKind{Rgb24, Deflate}, WrittenKind{Rgb24, Jpeg, true},
                      WrittenKind{Bgr24, None}));

// Layouts our writer never produces but scanners and other programs do.
TEST(BookFile, ForeignLayoutsDecode)
{
    testing_support::TempDir dir;
    // setup sets the photometric and sample tags. row yields the bytes of one row for a given y,
    // and a null row selects the hand-written planar file below. The two pixels are matched within
    // 8 per channel.
    struct Case {
        const char* name;
        std::function<void(TIFF*)> setup;
        std::function<std::vector<uint8_t>(uint32_t)> row;
        bool tiled;
        int16_t pageType;
        QRgb pixel00;
        QRgb pixel10_20; // at x 10, y 20
    };
    // Returns a setup that gives each pixel one sample of bps bits under the given photometric.
    auto grey = [](uint16_t photometric, uint16_t bps) {
        return [=](TIFF* t) {
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bps);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
        };
    };
    // Every page is 40 by 32. For the min-is-black case, a row is 5 bytes of 8 one-bit pixels.
    // Rows below 16 are 0xFF, meaning white, so (0,0) is white and (10,20) is black. For the tiled
    // grey case, (10,20) holds 10*5+20 = 70.
    const std::vector<Case> cases = {
        {"bilevel min-is-black", grey(PHOTOMETRIC_MINISBLACK, 1),
         [](uint32_t y) { return std::vector<uint8_t>(5, y >= 16 ? 0x00 : 0xFF); }, false, BlackWhite,
         qRgb(255, 255, 255), qRgb(0, 0, 0)},
        {"grey 8 tiled", [&](TIFF* t) { grey(PHOTOMETRIC_MINISBLACK, 8)(t); TIFFSetField(t, TIFFTAG_TILEWIDTH, 16); TIFFSetField(t, TIFFTAG_TILELENGTH, 16); },
         [](uint32_t y) { std::vector<uint8_t> r(40); for (int x = 0; x < 40; ++x) r[size_t(x)] = uint8_t(x * 5 + y); return r; },
         true, Gray8, qRgb(0, 0, 0), qRgb(70, 70, 70)},
        {"grey 16 bit", grey(PHOTOMETRIC_MINISBLACK, 16),
         [](uint32_t y) { return std::vector<uint8_t>(80, y >= 16 ? 0xFF : 0x00); }, false, Gray8,
         qRgb(0, 0, 0), qRgb(255, 255, 255)},
        {"palette 2 bit",
         [](TIFF* t) {
             // Rows of 10 bytes give 40 two-bit pixels. 0x55 puts index 1 (red) in every pixel and
             // 0xAA puts index 2 (green), and the page is reported as Palette4.
             TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 2);
             TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
             // Colormap channels are 16 bits wide, so 65535 is full intensity. Index 1 is red, 2
             // is green and 3 is blue.
             static uint16_t r[4] = {0, 65535, 0, 0}, g[4] = {0, 0, 65535, 0}, b[4] = {0, 0, 0, 65535};
             TIFFSetField(t, TIFFTAG_COLORMAP, r, g, b);
         },
         [](uint32_t y) { return std::vector<uint8_t>(10, y >= 16 ? 0xAA : 0x55); }, false, Palette4,
         qRgb(255, 0, 0), qRgb(0, 255, 0)},
        {"rgb planes",
         [](TIFF* t) {
             TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
             TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
             TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
             // Separate planes store each sample in strips of its own. With 32 rows per strip on a
             // 32-row page, strip s is exactly plane s.
             TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
             // 80 bytes per row are 40 sixteen-bit samples. 0xFFFF must come out as 255 in a page
             // reported as Gray8.
             TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 32);
         },
         nullptr, false, Rgb24, qRgb(10, 20, 30), qRgb(10, 20, 30)},
        {"rgb jpeg tiled",
         setTiledJpeg,
         [](uint32_t y) { std::vector<uint8_t> r(120); for (int x = 0; x < 40; ++x) { r[3 * size_t(x)] = y < 16 ? 200 : 40; r[3 * size_t(x) + 1] = 100; r[3 * size_t(x) + 2] = 50; } return r; },
         true, Rgb24, qRgb(200, 100, 50), qRgb(40, 100, 50)},
    };
    // Each case writes its own file, then checks the reported type and the two sample pixels.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QString::fromLatin1(c.name).replace(' ', '_') + ".tif");
        // Row-by-row layouts go through handMadeTiff. The planar case writes its strips directly.
        if (c.row) {
            handMadeTiff(path, 40, 32, c.setup, c.row, c.tiled);
        } else { // planar: one plane after another
            TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 40);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, 32);
            c.setup(t);
            for (uint16_t s = 0; s < 3; ++s) {
                // Plane s is filled with 10*(s+1), so every pixel should read (10, 20, 30).
                std::vector<uint8_t> plane(40 * 32, uint8_t(10 * (s + 1)));
                TIFFWriteEncodedStrip(t, s, plane.data(), tmsize_t(plane.size()));
            }
            TIFFClose(t);
        }
        auto book = BookFile::open(path);
        EXPECT_EQ(book->info(1).pageType, c.pageType);
        const QImage page = book->decode(1);
        ASSERT_EQ(page.size(), QSize(40, 32));
        // The tolerance of under 8 per channel absorbs the loss of the JPEG case.
        auto near = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) < 8 && std::abs(qGreen(a) - qGreen(b)) < 8
                   && std::abs(qBlue(a) - qBlue(b)) < 8;
        };
        // On failure the actual pixel is printed in hex.
        EXPECT_TRUE(near(page.pixel(0, 0), c.pixel00)) << std::hex << page.pixel(0, 0);
        EXPECT_TRUE(near(page.pixel(10, 20), c.pixel10_20)) << std::hex << page.pixel(10, 20);
    }
}

// Bitmaps written by Qt and by the program's own writer must all read back as one uncompressed 33
// by 21 page at 300 dpi, with exactly the pixels written.
TEST(BookFile, BitmapKinds)
{
    testing_support::TempDir dir;
    // Qt's own bitmap writer stands in for other programs: its 1-bit files keep black at index 0.
    QImage mono = pattern(33, 21, BlackWhite);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // The expected picture is mono as it stands after the table change and the inversion, so only
    // the file's colour table decides black and white.
    mono.invertPixels();
    ASSERT_TRUE(mono.save(dir.file("qt1.bmp"), "BMP"));
    QImage palette = pattern(33, 21, Palette8, 2);
    ASSERT_TRUE(palette.save(dir.file("qt8.bmp"), "BMP"));
    QImage rgb = pattern(33, 21, Rgb24, 3);
    ASSERT_TRUE(rgb.save(dir.file("qt24.bmp"), "BMP"));

    struct Case {
        QString file;
        int16_t pageType;
        QImage expected;
    };
    // A 24-bit bitmap is expected to report Bgr24.
    std::vector<Case> cases = {{"qt1.bmp", BlackWhite, mono}, {"qt8.bmp", Palette8, palette}, {"qt24.bmp", Bgr24, rgb}};
    // The own writer is given no compression for each of six kinds. The file name carries the
    // kind's number.
    for (int16_t t : {BlackWhite, Gray4, Gray8, Palette4, Palette8, Bgr24}) {
        const QString name = QString("own%1.bmp").arg(t);
        PageContent c = content(t, std::nullopt, 4, 33, 21);
        writeBook(QString(), dir.file(name), filetype::Bmp, {{1, c}});
        cases.push_back({name, t, c.image});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        auto book = BookFile::open(dir.file(c.file));
        EXPECT_EQ(book->fileType(), filetype::Bmp);
        EXPECT_EQ(book->pageCount(), 1);
        const PageInfo info = book->info(1);
        EXPECT_EQ(info.pageType, c.pageType);
        EXPECT_EQ(info.compressionType, compression::None);
        EXPECT_EQ(info.width, 33);
        EXPECT_EQ(info.height, 21);
        EXPECT_DOUBLE_EQ(info.xResolution, 300);
        // Every bitmap, from either writer, must decode without a single differing pixel.
        EXPECT_EQ(meanDifference(book->decode(1), c.expected), 0.0);
    }
}

// Three pages of different kinds and sizes, reached in any order after one open.
TEST(BookFile, ThreePageBookOpensAtAnyPage)
{
    testing_support::TempDir dir;
    const QString path = dir.file("three.tif");
    makeBook(path, {content(BlackWhite, Group4, 0, 80, 60), content(Gray8, Lzw, 1, 50, 40),
                    content(Rgb24, Jpeg, 2, 64, 32)});
    auto book = BookFile::open(path);
    ASSERT_EQ(book->pageCount(), 3);
    // Out of order on purpose: each page is reached directly.
    EXPECT_EQ(book->info(3).pageType, Rgb24);
    EXPECT_EQ(book->decode(3).size(), QSize(64, 32));
    EXPECT_EQ(book->info(1).compressionType, Group4);
    EXPECT_EQ(meanDifference(book->decode(2), pattern(50, 40, Gray8, 1)), 0.0);
    EXPECT_EQ(book->decode(1).size(), QSize(80, 60));
    // Pages are numbered from 1. Page 0 and page 4, one past the last, both raise InvalidPage.
    EXPECT_EQ(statusOf([&] { book->info(0); }), status::InvalidPage);
    EXPECT_EQ(statusOf([&] { book->decode(4); }), status::InvalidPage);
}

// Each damaged byte sequence is written to one shared path, opened, and fully decoded. The test
// checks the status, the readable and unreadable page counts, and that the file's bytes were not
// touched.
TEST(BookFile, BadInputIsRefusedAndLeftAlone)
{
    testing_support::TempDir dir;
    const QString good = dir.file("good.tif");
    makeBook(good, {content(BlackWhite, Group4, 0, 200, 150), content(Gray8, Lzw, 1, 200, 150)});
    const QByteArray tiff = readAll(good);
    // The header word at offset 4 locates the first directory. A directory is a 2-byte entry
    // count, then 12-byte entries, then a 4-byte link to the next one; the count is taken from its
    // first byte. With 15 entries, for example, the link sits at first + 2 + 180.
    const uint32_t secondIfd = get32(tiff, get32(tiff, 4) + 2 + 12 * (uint8_t(tiff[get32(tiff, 4)])) );

    struct Case {
        const char* name;
        QByteArray bytes;
        // Cases that fail outright keep the default counts of zero, because nothing is counted
        // before the failure.
        int32_t status;      // of opening and decoding every page
        int readable = 0;    // pages that open when only part of the book is damaged
        int unreadable = 0;
    };
    // Copies the good book and applies one change to the copy, leaving the original bytes for the
    // comparison.
    auto patched = [&](auto f) { QByteArray d = tiff; f(d); return d; };
    // Offset of the second directory's link to a next directory.
    auto linkOfSecond = secondIfd + 2 + 12 * uint8_t(tiff[secondIfd]);
    writeBook(QString(), dir.file("good.bmp"), filetype::Bmp, {{1, content(Rgb24, {}, 0, 40, 40)}});
    const QByteArray bmp = readAll(dir.file("good.bmp"));
    const std::vector<Case> cases = {
        {"text", "Dies ist kein Bild, sondern ein Brief.\n", status::InvalidFormat},
        {"empty", QByteArray(), status::InvalidFormat},
        {"tiff header only", tiff.left(8), status::InvalidFile},
        // A partly damaged book opens with the pages that can be read.
        {"truncated", tiff.left(tiff.size() * 3 / 4), status::Ok, 1, 1},
        {"strip beyond the end", patched([&](QByteArray& d) { put32(d, tagValueAt(d, 273), 0x7FFFFF00); }),
         status::Ok, 1, 1},
        {"absurd width", patched([&](QByteArray& d) {
             // tagValueAt gives the offset of an entry's value. Its type field sits 6 bytes before
             // it, since an entry is tag 2, type 2, count 4 and value 4 bytes.
             const qsizetype v = tagValueAt(d, 256);
             d[v - 6] = 4; // a LONG value, whatever the writer chose
             put32(d, v, 0x7FFFFFF0);
         }), status::Ok, 1, 1},
        {"directory loop", patched([&](QByteArray& d) { put32(d, linkOfSecond, get32(d, 4)); }), status::Ok, 2, 0},
        {"chain into nowhere", patched([&](QByteArray& d) { put32(d, linkOfSecond, 0x7FFFFF00); }), status::Ok, 2, 0},
        {"no page readable", patched([&](QByteArray& d) {
             // Sends the strip of the first page past the end and ends the chain after the first
             // directory, so the only page in the book is damaged.
             put32(d, tagValueAt(d, 273), 0x7FFFFF00);
             put32(d, get32(d, 4) + 2 + 12 * uint8_t(d[get32(d, 4)]), 0);
         }), status::InvalidFile},
        {"truncated bitmap", bmp.left(bmp.size() / 2), status::InvalidFile},
        {"bitmap of absurd size", [&] { QByteArray d = bmp; put32(d, 18, 0x7FFFFFF0); return d; }(), status::InvalidFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file("bad");
        writeAll(path, c.bytes);
        int readable = 0, unreadable = 0;
        // If open throws, readable and unreadable stay 0, which matches the default counts.
        EXPECT_EQ(statusOf([&] {
                      auto book = BookFile::open(path);
                      readable = book->pageCount();
                      unreadable = book->unreadablePages();
                      for (int p = 1; p <= book->pageCount(); ++p)
                          book->decode(p);
                  }),
                  c.status);
        EXPECT_EQ(readable, c.readable);
        EXPECT_EQ(unreadable, c.unreadable);
        // Reading must never write: the file keeps the exact bytes it was given.
        EXPECT_EQ(readAll(path), c.bytes);
    }

    // A missing file and an empty path give FileNotFound. A missing directory gives PathNotFound.
    // A path naming a directory gives InvalidFormat.
    EXPECT_EQ(statusOf([&] { BookFile::open(dir.file("fehlt.tif")); }), status::FileNotFound);
    EXPECT_EQ(statusOf([&] { BookFile::open(dir.file("kein/ordner.tif")); }), status::PathNotFound);
    EXPECT_EQ(statusOf([&] { BookFile::open(dir.path()); }), status::InvalidFormat);
    EXPECT_EQ(statusOf([&] { BookFile::open(QString()); }), status::FileNotFound);
}

// Sizes a forged header claims must not become allocations: a page is refused (as a damaged file)
// before anything beyond the memory bound is asked for.
TEST(BookFile, DecodingStaysWithinTheMemoryBound)
{
    testing_support::TempDir dir;
    auto grey = [](uint32_t tileHeight) {
        return [=](TIFF* t) {
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
            TIFFSetField(t, TIFFTAG_TILELENGTH, tileHeight);
        };
    };
    // 4000 bytes per row, each byte x + 7y wrapped to 8 bits.
    auto row = [](uint32_t y) {
        std::vector<uint8_t> r(4000);
        for (size_t x = 0; x < r.size(); ++x)
            r[x] = uint8_t(x + 7 * y);
        return r;
    };
    // Tiles taller than the page are fine as such and decode.
    const QString tall = dir.file("hohe_kacheln.tif");
    handMadeTiff(tall, 4000, 10, grey(32), row, true);
    const QImage page = BookFile::open(tall)->decode(1);
    ASSERT_EQ(page.size(), QSize(4000, 10));
    // At (3999, 9) the byte is 3999 + 63 = 4062, which wraps to 222.
    EXPECT_EQ(page.pixel(3999, 9), qRgb(uint8_t(3999 + 63), uint8_t(3999 + 63), uint8_t(3999 + 63)));

    // Tiles of 32 million rows on a page of ten: a decoder holding a band of whole tile rows would
    // ask for a quarter of a terabyte.
    QByteArray forged = readAll(tall);
    const qsizetype entry = tagValueAt(forged, TIFFTAG_TILELENGTH);
    ASSERT_GT(entry, 0);
    // Type 4 is LONG, so the value below is read as all 32 bits.
    forged[entry - 6] = 4; // LONG
    // 1 << 25 is 33,554,432 rows per tile. The page must be refused as InvalidFile rather than
    // decoded.
    put32(forged, entry, 1u << 25);
    const QString path = dir.file("gefaelscht.tif");
    writeAll(path, forged);
    EXPECT_EQ(statusOf([&] { BookFile::open(path)->decode(1); }), status::InvalidFile);
}

// Two states of one file: a page is found where it stands now, or nowhere when it left.
TEST(BookFile, PagesAreFoundWhereTheyMoved)
{
    testing_support::TempDir dir;
    const QString before = dir.file("vorher.tif"), after = dir.file("nachher.tif");
    makeBook(before, {content(BlackWhite, Group4, 0), content(Gray8, Lzw, 1), content(Rgb24, Lzw, 2),
                      content(BlackWhite, Group4, 3)});
    // Page 3 moved to the front, page 2 deleted, page 4 stored again in another compression.
    makeBook(after, {content(Rgb24, Lzw, 2), content(BlackWhite, Group4, 0), content(BlackWhite, PackBits, 3)});
    auto a = BookFile::open(before), b = BookFile::open(after);
    // locatePage gives the page's number in the second book, or 0 when it is absent. Page 1 of
    // before is page 2 of after.
    EXPECT_EQ(locatePage(*a, 1, *b), 2);
    EXPECT_EQ(locatePage(*a, 2, *b), 0);
    EXPECT_EQ(locatePage(*a, 3, *b), 1);
    EXPECT_EQ(locatePage(*a, 4, *b), 0); // stored otherwise: not the same page as far as bytes tell
    // A book compared with itself finds each page at its own number.
    EXPECT_EQ(locatePage(*a, 3, *a), 3);
}

TEST(BookFile, ChangedOnDisk)
{
    testing_support::TempDir dir;
    const QString path = dir.file("b.tif");
    makeBook(path, {content(BlackWhite, Group4)});
    auto book = BookFile::open(path);
    EXPECT_FALSE(book->changedOnDisk());
    // A rewrite with identical content still counts as a change.
    makeBook(path, {content(BlackWhite, Group4)}); // same bytes, but a new file
    EXPECT_TRUE(book->changedOnDisk());
    // Reopening sets a new baseline, so the removal alone is what is detected next.
    book = BookFile::open(path);
    QFile::remove(path);
    EXPECT_TRUE(book->changedOnDisk());
}

// A book of many pages opens with its first pages counted: showing page 1 reads no more. A page
// beyond them is counted as far as it, the rest a slice at a time or when the count is asked for,
// once for every reader of the same file; what cannot be read is known once all are counted.
TEST(BookFile, ABigBookCountsItsPagesAsTheyAreUsed)
{
    // The test expects page n of this 300-page book to start with n black rows in column 0.
    testing_support::TempDir dir;
    const QString path = dir.file("dick.tif");
    testing_support::BookShape shape;
    shape.pages = 300;
    shape.height = 310;
    testing_support::writeBook(path, shape);
    const auto blackRows = [](const QImage& page) {
        int rows = 0;
        while (rows < page.height() && page.pixelColor(0, rows) == Qt::black)
            ++rows;
        return rows;
    };

    auto viewer = BookFile::open(path);
    EXPECT_FALSE(viewer->counted());
    // An open counts only a few leading pages: at least 2, fewer than 100.
    EXPECT_GE(viewer->pagesCounted(), 2);
    EXPECT_LT(viewer->pagesCounted(), 100);
    EXPECT_EQ(blackRows(viewer->decode(1)), 1);
    // Asking for page 250 counts exactly as far as it, no further.
    EXPECT_TRUE(viewer->hasPage(250));
    EXPECT_EQ(viewer->pagesCounted(), 250);
    EXPECT_EQ(blackRows(viewer->decode(250)), 250);
    EXPECT_EQ(blackRows(viewer->decode(2)), 2);

    auto strip = BookFile::open(path);
    // A second reader of the same file starts from the 250 pages the first has counted.
    EXPECT_EQ(strip->pagesCounted(), 250);
    int slices = 0;
    // countSome returns true once the count is complete. The loop is bounded at 1000 slices.
    while (!strip->countSome(1) && slices < 1000)
        ++slices;
    // The count completed through the other reader is seen by this one too.
    EXPECT_TRUE(viewer->counted());
    EXPECT_EQ(viewer->pageCount(), 300);
    EXPECT_FALSE(viewer->hasPage(301));
    EXPECT_EQ(viewer->unreadablePages(), 0);

    // Cut off within page 280: the count of what is lost comes with the count of the pages.
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    // Directory 279, counted from 0, is page 280. The cut falls 3 bytes into its first strip.
    TIFFSetDirectory(tif, 279);
    const qint64 cut = qint64(TIFFGetStrileOffset(tif, 0)) + 3;
    TIFFClose(tif);
    ASSERT_TRUE(QFile::resize(path, cut));
    auto damaged = BookFile::open(path);
    EXPECT_FALSE(damaged->counted());
    // Pages 280 to 300 are the 21 lost. unreadableAtLeast being false means this number is exact,
    // not a lower bound.
    EXPECT_EQ(damaged->unreadablePages(), 21);
    EXPECT_FALSE(damaged->unreadableAtLeast());
    EXPECT_EQ(damaged->pageCount(), 279);
}

} // namespace

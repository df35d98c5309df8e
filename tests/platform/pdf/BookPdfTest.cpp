// A book exported into a PDF: each kind of stored page as Poppler shows it against the book's own
// decoding, coded data passed on where it can be, annotations, text and ranges, and failures
// that leave nothing behind.
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/WriteFaults.h"
#include "platform/pdf/BookPdf.h"
#include "platform/pdf/StoredPage.h"
#include "tests/platform/imaging/TestBooks.h"
#include "tests/platform/pdf/PdfTools.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testbooks::content;
using testbooks::handMadeTiff;
using namespace imaging;

namespace {

constexpr uint32_t kWidth = 200, kHeight = 150; // 48 x 36 points at 300 dots per inch

// A black-and-white row of squares and a diagonal, set bits meaning `set`.
std::vector<uint8_t> bilevelRow(uint32_t y)
{
    // One bit per pixel, rounded up to whole bytes: 200 pixels make 25 bytes. The most significant
    // bit comes first, so x=0 is 0x80.
    std::vector<uint8_t> row((kWidth + 7) / 8, 0);
    for (uint32_t x = 0; x < kWidth; ++x)
        if ((x / 8 + y / 8) % 3 == 0 || x == y)
            row[x / 8] |= uint8_t(0x80 >> (x % 8));
    return row;
}

std::vector<uint8_t> colourRow(uint32_t y, int samples)
{
    // Values step every 10 pixels and every 10 rows, and each sample is offset by 90. At x=15,
    // y=0, s=1 the value is 40+0+90 = 130.
    std::vector<uint8_t> row(kWidth * samples);
    for (uint32_t x = 0; x < kWidth; ++x)
        for (int s = 0; s < samples; ++s)
            row[x * samples + s] = uint8_t((x / 10 * 40 + y / 10 * 25 + s * 90) % 256);
    return row;
}

void at300Dpi(TIFF* t)
{
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

void group4Tags(TIFF* t, uint16_t photometric, uint16_t fillOrder, uint32_t rowsPerStrip)
{
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_FILLORDER, fillOrder);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    at300Dpi(t);
}

void jpegTags(TIFF* t, int samples, uint16_t photometric, uint32_t rowsPerStrip)
{
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    at300Dpi(t);
}

void modelBook(const QString& path, int16_t pageType, int16_t compression)
{
    testbooks::makeBook(path, {content(pageType, compression, 0, int(kWidth), int(kHeight))});
}

struct Kind {
    const char* name;
    std::function<void(const QString&)> make;
    const char* encoding;  // as pdfimages -list names it
    const char* colour;
    // Bits per component, as pdfimages -list reports them.
    int bits;
    double tolerance;      // mean difference from the book's own decoding, in levels of 255
};

void PrintTo(const Kind& kind, std::ostream* os)
{
    *os << kind.name;
}

class StoredPages : public ::testing::TestWithParam<Kind> {};

TEST_P(StoredPages, ShowAsTheBookDecodesThem)
{
    const Kind& kind = GetParam();
    testing_support::TempDir dir;
    const QString bookPath = dir.file(QStringLiteral("buch.tif")), pdfPath = dir.file(QStringLiteral("buch.pdf"));
    kind.make(bookPath);
    const auto book = BookFile::open(bookPath);
    pdf::exportPdf(*book, pdfPath, {});

    const auto images = pdftools::images(pdfPath);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].encoding, QLatin1String(kind.encoding));
    EXPECT_EQ(images[0].colour, QLatin1String(kind.colour));
    EXPECT_EQ(images[0].bitsPerComponent, kind.bits);
    // At 300 dots per inch, a page of 48 by 36 points renders back to 200 by 150 pixels.
    const QImage rendered = pdftools::renderPixels(pdfPath, 1, 300);
    ASSERT_EQ(rendered.size(), QSize(kWidth, kHeight));
    EXPECT_LE(testbooks::meanDifference(rendered, book->decode(1)), kind.tolerance);
    // Starting at -1 means a run that never sets the exit code fails the check.
    int exit = -1;
    pdftools::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdfPath}, &exit);
    EXPECT_EQ(exit, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Export, StoredPages,
    ::testing::Values(
        Kind{"Group4", [](const QString& p) { modelBook(p, pagetype::BlackWhite, compression::Group4); }, "ccitt", "gray", 1, 0},
        Kind{"Group4LeastBitFirst",
             [](const QString& p) {
                 // LSB2MSB stores each byte's pixels least significant bit first, the reverse of
                 // the model book.
                 handMadeTiff(p, kWidth, kHeight, [](TIFF* t) { group4Tags(t, PHOTOMETRIC_MINISWHITE, FILLORDER_LSB2MSB, kHeight); },
                              bilevelRow);
             },
             "ccitt", "gray", 1, 0},
        Kind{"Group4WhiteOnBlack",
             [](const QString& p) {
                 handMadeTiff(p, kWidth, kHeight, [](TIFF* t) { group4Tags(t, PHOTOMETRIC_MINISBLACK, FILLORDER_MSB2LSB, kHeight); },
                              bilevelRow);
             },
             "ccitt", "gray", 1, 0},
        Kind{"Group4InStrips",
             [](const QString& p) {
                 // Strips of 40 rows split the 150 rows into 40, 40, 40 and 30.
                 handMadeTiff(p, kWidth, kHeight, [](TIFF* t) { group4Tags(t, PHOTOMETRIC_MINISBLACK, FILLORDER_LSB2MSB, 40); },
                              bilevelRow);
             },
             "ccitt", "gray", 1, 0},
        Kind{"LzwBlackAndWhite", [](const QString& p) { modelBook(p, pagetype::BlackWhite, compression::Lzw); }, "ccitt", "gray", 1, 0},
        // Joined, the strips' colour is smoothed across their borders (see JpegStripsJoinAsTheyAre).
        Kind{"JpegYccInStrips", [](const QString& p) { modelBook(p, pagetype::Rgb24, compression::Jpeg); }, "jpeg", "rgb", 8, 4.0},
        Kind{"JpegRgbInStrips",
             [](const QString& p) {
                 // Strips of 16 rows give ten strips, so there are many borders to smooth across.
                 handMadeTiff(p, kWidth, kHeight, [](TIFF* t) { jpegTags(t, 3, PHOTOMETRIC_RGB, 16); },
                              [](uint32_t y) { return colourRow(y, 3); });
             },
             "jpeg", "rgb", 8, 2.0},
        Kind{"JpegGreyOneStrip",
             [](const QString& p) {
                 handMadeTiff(p, kWidth, kHeight, [](TIFF* t) { jpegTags(t, 1, PHOTOMETRIC_MINISBLACK, kHeight); },
                              [](uint32_t y) { return colourRow(y, 1); });
             },
             "jpeg", "gray", 8, 2.0},
        Kind{"JpegTiled",
             [](const QString& p) {
                 // The tiled JPEG page is not passed on as JPEG. It is written as decoded pixels,
                 // hence "image" and a tolerance of 0.
                 handMadeTiff(p, kWidth, kHeight, testbooks::setTiledJpeg, [](uint32_t y) { return colourRow(y, 3); }, true);
             },
             "image", "rgb", 8, 0},
        Kind{"GreyLzw", [](const QString& p) { modelBook(p, pagetype::Gray8, compression::Lzw); }, "image", "gray", 8, 0},
        Kind{"ColourDeflate", [](const QString& p) { modelBook(p, pagetype::Rgb24, compression::Deflate); }, "image", "rgb", 8, 0},
        Kind{"Palette", [](const QString& p) { modelBook(p, pagetype::Palette8, compression::Lzw); }, "image", "rgb", 8, 0}),
    [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

TEST(BookPdf, Group4DataGoesInByteForByte)
{
    testing_support::TempDir dir;
    const QString bookPath = dir.file(QStringLiteral("buch.tif")), pdfPath = dir.file(QStringLiteral("buch.pdf"));
    modelBook(bookPath, pagetype::BlackWhite, compression::Group4);
    pdf::exportPdf(*BookFile::open(bookPath), pdfPath, {});
    // pdfimages -ccitt writes the stored fax data unchanged, ready to be set against the book's
    // strips.
    pdftools::run(QStringLiteral("pdfimages"), {QStringLiteral("-ccitt"), pdfPath, dir.file(QStringLiteral("bild"))});
    EXPECT_EQ(testbooks::readAll(dir.file(QStringLiteral("bild-000.ccitt"))), testbooks::rawPage(bookPath, 1).strips);
}

// The strips of a JPEG page joined: every row decodes as in its strip, but for the rows at a
// border between strips, where the halved colour resolution is now filled in from both sides.
TEST(BookPdf, JpegStripsJoinAsTheyAre)
{
    testing_support::TempDir dir;
    const QString bookPath = dir.file(QStringLiteral("buch.tif")), pdfPath = dir.file(QStringLiteral("buch.pdf"));
    modelBook(bookPath, pagetype::Rgb24, compression::Jpeg);
    const auto book = BookFile::open(bookPath);
    const auto stored = pdf::storedPage(*book, 1);
    ASSERT_TRUE(stored);
    // More than two strips are needed so that at least one strip has borders on both sides.
    ASSERT_GT(stored->strips.size(), 2u);
    pdf::exportPdf(*book, pdfPath, {});
    // pdfimages -j writes the JPEG data as it is stored in the PDF.
    pdftools::run(QStringLiteral("pdfimages"), {QStringLiteral("-j"), pdfPath, dir.file(QStringLiteral("bild"))});
    const QImage joined = QImage(dir.file(QStringLiteral("bild-000.jpg"))).convertToFormat(QImage::Format_RGB32);
    const QImage strips = book->decode(1).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(joined.size(), strips.size());
    const int rows = int(stored->rowsPerStrip);
    for (int y = 0; y < joined.height(); ++y) {
        // The first and last row of each strip are skipped, because there the joined image's
        // colour draws on the neighbouring strip.
        if (y % rows == 0 || y % rows == rows - 1)
            continue;
        // An RGB32 row takes 4 bytes per pixel.
        EXPECT_EQ(std::memcmp(joined.constScanLine(y), strips.constScanLine(y), size_t(joined.width()) * 4), 0) << "row " << y;
    }
}

// Pages 2 and 3 of three: page 2 has a red box, page 3 has text.
TEST(BookPdf, RangeWithAnnotationsAndText)
{
    testing_support::TempDir dir;
    const QString bookPath = dir.file(QStringLiteral("buch.tif")), pdfPath = dir.file(QStringLiteral("buch.pdf"));
    std::vector<PageContent> pages;
    pages.reserve(3);
    for (int i = 0; i < 3; ++i)
        pages.push_back(content(pagetype::BlackWhite, compression::Group4, i, int(kWidth), int(kHeight)));
    Annotation box;
    box.kind = AnnotationKind::FilledRect;
    box.bounds = QRect(20, 20, 40, 30);
    box.colour = Qt::red;
    // Only the second page (index 1) gets the red box.
    pages[1].annotations = encodeAnnotations({box});
    testbooks::makeBook(bookPath, pages);
    const auto book = BookFile::open(bookPath);

    PageText text;
    text.pageSize = QSize(kWidth, kHeight);
    TextLine line;
    line.box = QRect(10, 100, 120, 30);
    line.words.push_back({line.box, QStringLiteral("Schluß"), 0.9f});
    text.blocks.push_back({line.box, {{line.box, {line}}}});

    for (const bool withAnnotations : {true, false}) {
        SCOPED_TRACE(withAnnotations);
        std::vector<std::pair<int32_t, int32_t>> progress;
        pdf::BookExport options;
        // Book pages 2 and 3 become PDF pages 1 and 2.
        options.first = 2;
        options.last = 3;
        options.withAnnotations = withAnnotations;
        // Only book page 3 has text; every other page gets nullopt.
        options.text = [&](int32_t page) { return page == 3 ? std::optional<PageText>(text) : std::nullopt; };
        options.progress = [&](int32_t done, int32_t total) {
            progress.emplace_back(done, total);
            // Returning true lets the export go on.
            return true;
        };
        pdf::exportPdf(*book, pdfPath, options);

        // Progress is reported before each page and once at the end: 0 of 2, 1 of 2, 2 of 2.
        EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {1, 2}, {2, 2}}));
        EXPECT_EQ(pdftools::info(pdfPath, QStringLiteral("Pages")), QStringLiteral("2"));
        EXPECT_EQ(pdftools::info(pdfPath, QStringLiteral("Title")), QStringLiteral("buch"));
        const auto images = pdftools::images(pdfPath);
        ASSERT_EQ(images.size(), 2u);
        // A page with a burnt-in annotation is re-encoded as pixels, while a page without one
        // keeps its fax data.
        EXPECT_EQ(images[0].encoding, QLatin1String(withAnnotations ? "image" : "ccitt"));
        EXPECT_EQ(images[1].encoding, QLatin1String("ccitt"));
        // Pixel (40,35) lies inside the box, which spans x 20 to 59 and y 20 to 49.
        const QRgb inBox = pdftools::renderPixels(pdfPath, 1, 300).pixel(40, 35);
        EXPECT_EQ(inBox == qRgb(255, 0, 0), withAnnotations);
        // PDF page 1 is book page 2, which has no text.
        EXPECT_TRUE(pdftools::words(pdfPath, 1).empty());
        const auto words = pdftools::words(pdfPath, 2);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0].text, QStringLiteral("Schluß"));
    }
    // A range reaching past the book's last page raises InvalidPage.
    EXPECT_EQ(testbooks::statusOf([&] { pdf::BookExport beyond;
        beyond.first = 3;
        beyond.last = 4;
        pdf::exportPdf(*book, pdfPath, beyond); }), status::InvalidPage);
}

struct Failure {
    const char* name;
    std::function<void(const QString& folder, pdf::BookExport&)> arrange;
    int32_t status;        // of the error raised; for a cancel its number is checked
    int32_t page;          // the page a PageError names, 0 for an error of the file, -1 either
};

void PrintTo(const Failure& failure, std::ostream* os)
{
    *os << failure.name;
}

class FailedExport : public ::testing::TestWithParam<Failure> {};

// Nothing is left under the name but what was there, and no temporary beside it.
TEST_P(FailedExport, LeavesNothing)
{
    const Failure& failure = GetParam();
    testing_support::TempDir dir;
    const QString folder = dir.file(QStringLiteral("ziel"));
    QDir().mkpath(folder);
    const QString bookPath = dir.file(QStringLiteral("buch.tif")), pdfPath = folder + QStringLiteral("/buch.pdf");
    testbooks::makeBook(bookPath, {content(pagetype::BlackWhite, compression::Group4, 0, 400, 300),
                                   content(pagetype::Gray8, compression::Lzw, 1, 400, 300),
                                   content(pagetype::BlackWhite, compression::Group4, 2, 400, 300)});
    const auto book = BookFile::open(bookPath);
    testbooks::writeAll(pdfPath, "vorher");
    pdf::BookExport options;
    failure.arrange(folder, options);

    // Everything starts as Ok and 0, so an export that throws nothing fails every expected-status
    // check.
    int32_t status = status::Ok, page = 0, number = 0;
    try {
        pdf::exportPdf(*book, pdfPath, options);
    } catch (const PageError& e) {
        status = e.status();
        page = e.page();
        number = e.number();
    } catch (const ImageError& e) {
        status = e.status();
        number = e.number();
    }
    // The write and decode hooks are reset and the folder made writable again before any
    // assertion. Otherwise a failed check would leave them in place for later tests and for the
    // removal of the temporary folder.
    testhook::failWritesAfter(-1);
    testhook::failDecodes(false);
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    // A cancel is recognised by its number rather than by its status.
    if (failure.status == status::Cancelled)
        EXPECT_EQ(number, kCancelNumber);
    else
        EXPECT_EQ(status, failure.status);
    if (failure.page >= 0) {
        EXPECT_EQ(page, failure.page);
    }
    EXPECT_EQ(testbooks::readAll(pdfPath), QByteArray("vorher"));
    // Only buch.pdf may remain in the folder; any temporary file beside it fails the test.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("buch.pdf")});
}

// Cancelled stops when done reaches 2, before the last page. CancelledAtTheEnd refuses only when
// done equals total, after all pages are written. Each must still leave the earlier file in place.
INSTANTIATE_TEST_SUITE_P(
    Export, FailedExport,
    ::testing::Values(
        Failure{"ReadOnlyFolder",
                [](const QString& folder, pdf::BookExport&) { ::chmod(QFile::encodeName(folder).constData(), 0555); },
                status::AccessDenied, 0},
        Failure{"DiskFull", [](const QString&, pdf::BookExport&) { testhook::failWritesAfter(3000, ENOSPC); }, status::DiskFull, -1},
        Failure{"PageCannotBeDecoded", [](const QString&, pdf::BookExport&) { testhook::failDecodes(true); }, status::OutOfMemory, 2},
        Failure{"Cancelled",
                [](const QString&, pdf::BookExport& o) { o.progress = [](int32_t done, int32_t) { return done < 2; }; },
                status::Cancelled, 0},
        Failure{"CancelledAtTheEnd",
                [](const QString&, pdf::BookExport& o) { o.progress = [](int32_t done, int32_t total) { return done < total; }; },
                status::Cancelled, 0}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

} // namespace

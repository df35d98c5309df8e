// The text of a whole book read from the book file: the records as stored, and what stands for
// a page without text.
#include "booktext/BookText.h"
#include "booktext/TextSearch.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/PageTextRecord.h"
#include "platform/imaging/TiffSupport.h"
#include "tests/support/Books.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextPages.h"

#include <QFile>
#include <gtest/gtest.h>
#include <tiffio.h>

using namespace booktext;
using testing_support::textPage;

namespace {

// A book of small black-and-white pages written with libtiff, page i carrying records[i] in the
// text tag when there is one.
void writeBookWithText(const QString& path, const std::vector<std::optional<QByteArray>>& records)
{
    // The page text tag has to be known to this handle before it is set below.
    imaging::detail::initTiff(); // our tags, as every handle of the program knows them
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(tif, nullptr);
    for (const auto& record : records) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        if (record) {
            ASSERT_TRUE(TIFFSetField(tif, imaging::kPageTextTag, uint32_t(record->size()), record->constData()));
        }
        // 64 zero bytes fill the strip: 64 one-bit pixels make 8 bytes per row, times 8 rows.
        // Under MINISWHITE a zero bit is white.
        const std::vector<uint8_t> rows(64, 0);
        // The const_cast is needed only because TIFFWriteEncodedStrip takes a non-const pointer.
        ASSERT_GE(TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(rows.data()), tmsize_t(rows.size())), 0);
        ASSERT_TRUE(TIFFWriteDirectory(tif));
    }
    TIFFClose(tif);
}

} // namespace

TEST(BookText, EveryPageReadsAsStoredOrAsWithoutText)
{
    testing_support::TempDir dir;
    const QString path = dir.file(QStringLiteral("buch.tif"));
    const imaging::PageText first = textPage({{{"Erste Seite mit Text"}}}, QSize(64, 8));
    const imaging::PageText blank{QSize(64, 8), 300, 300, {}, {}};
    QByteArray damaged = imaging::encodePageText(first);
    // Flipping bit 0x40 of the third byte from the end damages the record. The raw record must
    // come back unchanged, while the decoded page counts as having no text and is listed as
    // unreadable.
    damaged[damaged.size() - 3] = char(damaged[damaged.size() - 3] ^ 0x40);
    const QByteArray foreign = QByteArray("FTXT\x07\x00\x00\x00", 8) + QByteArray(20, 'x'); // a later major version
    writeBookWithText(path, {imaging::encodePageText(first), std::nullopt, damaged, imaging::encodePageText(blank), foreign});
    ASSERT_FALSE(HasFatalFailure());

    const auto book = imaging::BookFile::open(path);
    EXPECT_EQ(imaging::pageTextRecord(*book, 1), imaging::encodePageText(first));
    EXPECT_EQ(imaging::pageTextRecord(*book, 2), std::nullopt);
    EXPECT_EQ(imaging::pageTextRecord(*book, 3), damaged); // left exactly as it is
    const BookText text = loadBookText(*book);
    ASSERT_EQ(text.pages.size(), 5u);
    EXPECT_EQ(text.pages[0], imaging::decodePageText(imaging::encodePageText(first)));
    ASSERT_TRUE(text.pages[0].has_value());
    EXPECT_FALSE(text.pages[1].has_value());
    EXPECT_FALSE(text.pages[2].has_value());
    // The blank page has a value with no content, unlike page 2, which has no value at all.
    ASSERT_TRUE(text.pages[3].has_value());
    EXPECT_TRUE(text.pages[3]->isEmpty());
    EXPECT_FALSE(text.pages[4].has_value());
    // Only the damaged page and the foreign page are unreadable; page 2 simply has no record.
    EXPECT_EQ(text.unreadable, (std::vector<int32_t>{3, 5}));

    const TextSearch search(text.pages);
    // The blank page 4 counts as having text, so only pages 2, 3 and 5 are listed as without text.
    EXPECT_EQ(search.pagesWithoutText(), (std::vector<int32_t>{2, 3, 5}));
    // The lower-case query is expected to find "Seite mit" on page 1 once.
    ASSERT_EQ(search.find(QStringLiteral("seite mit")).hits.size(), 1u);
    // The book has five pages, so asking for page 6 throws.
    EXPECT_THROW(imaging::pageTextRecord(*book, 6), imaging::ImageError);
}

TEST(BookText, ABitmapHasNoText)
{
    testing_support::TempDir dir;
    const QString path = dir.file(QStringLiteral("bild.bmp"));
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(path, "BMP"));
    // A bitmap opens as a book of one page that has no record, and it is not counted as
    // unreadable.
    const auto book = imaging::BookFile::open(path);
    EXPECT_EQ(imaging::pageTextRecord(*book, 1), std::nullopt);
    const BookText text = loadBookText(*book);
    ASSERT_EQ(text.pages.size(), 1u);
    EXPECT_FALSE(text.pages[0].has_value());
    EXPECT_TRUE(text.unreadable.empty());
}

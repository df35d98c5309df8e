// The recognised text kept in the book: a batch in one write that moves the pictures untouched and
// leaves every other record as it was, and a write that fails leaving the book byte for byte as it
// was, with a message that names the book and the disk's complaint.
#include "booktext/BookText.h"
#include "booktext/BookTextStore.h"
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/PageTextRecord.h"
#include "platform/imaging/TiffSupport.h"
#include "platform/imaging/WriteFaults.h"
#include "tests/support/Books.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextPages.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <tiffio.h>

using namespace booktext;
using testing_support::fileBytes;
using testing_support::textPage;

namespace {

struct Page {
    std::optional<QByteArray> text;
    std::optional<QByteArray> annotations;
};

// Black-and-white group-4 pages written with libtiff, page i with i + 1 black rows at its top, so
// that every page's strip differs.
void writeBook(const QString& path, const std::vector<Page>& pages)
{
    imaging::detail::initTiff(); // our tags, as every handle of the program knows them
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(tif, nullptr);
    for (size_t i = 0; i < pages.size(); ++i) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        if (pages[i].text) {
            ASSERT_TRUE(TIFFSetField(tif, imaging::kPageTextTag, uint32_t(pages[i].text->size()), pages[i].text->constData()));
        }
        if (pages[i].annotations) {
            ASSERT_TRUE(TIFFSetField(tif, imaging::kAnnotationTag, uint32_t(pages[i].annotations->size()),
                                     pages[i].annotations->constData()));
        }
        std::vector<uint8_t> rows(8 * 16, 0);
        std::fill(rows.begin(), rows.begin() + 8 * std::min<size_t>(i + 1, 16), 0xFF);
        ASSERT_GE(TIFFWriteEncodedStrip(tif, 0, rows.data(), tmsize_t(rows.size())), 0);
        ASSERT_TRUE(TIFFWriteDirectory(tif));
    }
    TIFFClose(tif);
}

// Each page's strip as stored, not decoded.
std::vector<QByteArray> rawStrips(const QString& path)
{
    std::vector<QByteArray> strips;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return strips;
    do {
        QByteArray strip(qsizetype(TIFFGetStrileByteCount(tif, 0)), '\0');
        TIFFReadRawStrip(tif, 0, strip.data(), strip.size());
        strips.push_back(strip);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return strips;
}

std::optional<QByteArray> recordOf(const QString& path, int32_t page)
{
    return imaging::pageTextRecord(*imaging::BookFile::open(path), page);
}

imaging::PageText asStored(const imaging::PageText& text)
{
    return *imaging::decodePageText(imaging::encodePageText(text));
}

QByteArray foreignRecord()
{
    QByteArray record = imaging::encodePageText(textPage({{{"neuere Fassung"}}}, QSize(64, 16)));
    record[4] = '\x07'; // a later major version
    return record;
}

} // namespace

TEST(BookTextStore, ABatchIsStoredWithThePicturesMovedUntouchedAndOtherRecordsKept)
{
    testing_support::TempDir dir;
    const QString book = dir.file(QStringLiteral("buch.tif"));
    const QByteArray annotations = imaging::encodeAnnotations({});
    writeBook(book, {{}, {std::nullopt, annotations}, {foreignRecord(), std::nullopt}, {}});
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<QByteArray> strips = rawStrips(book);

    const imaging::PageText first = textPage({{{"Erste Seite"}, {"zweiter Absatz"}}}, QSize(64, 16));
    const imaging::PageText second = textPage({{{"Zweite Seite"}}, {{"anderer Block"}}}, QSize(64, 16));
    const imaging::PageText blank{QSize(64, 16), 300, 300, {QStringLiteral("deu")}, {}};
    BookTextStore store(book);
    QString error;
    // Handed on out of page order: the store does not rely on the order.
    ASSERT_TRUE(store.store({{4, blank}, {2, second}, {1, first}}, error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());

    const auto text = loadBookText(*imaging::BookFile::open(book));
    ASSERT_EQ(text.pages.size(), 4u);
    EXPECT_EQ(text.pages[0], asStored(first));
    EXPECT_EQ(text.pages[1], asStored(second));
    EXPECT_FALSE(text.pages[2].has_value());
    // A blank page was recognised: it is not the same as a page without text.
    ASSERT_TRUE(text.pages[3].has_value());
    EXPECT_TRUE(text.pages[3]->blocks.empty());
    EXPECT_EQ(text.unreadable, std::vector<int32_t>{3});
    EXPECT_EQ(recordOf(book, 3), foreignRecord());
    EXPECT_EQ(imaging::annotationRecord(*imaging::BookFile::open(book), 2), annotations);
    EXPECT_EQ(rawStrips(book), strips);

    // Read anew: the page's text is replaced, the others stay.
    const imaging::PageText again = textPage({{{"Erste Seite neu gelesen"}}}, QSize(64, 16));
    ASSERT_TRUE(store.store({{1, again}}, error)) << error.toStdString();
    const auto after = loadBookText(*imaging::BookFile::open(book));
    EXPECT_EQ(after.pages[0], asStored(again));
    EXPECT_EQ(after.pages[1], asStored(second));
    EXPECT_EQ(rawStrips(book), strips);
}

TEST(BookTextStore, AFailedWriteLeavesTheBookAsItWasAndNamesTheBookAndTheComplaint)
{
    testing_support::TempDir dir;
    const QString book = dir.file(QStringLiteral("buch.tif"));
    writeBook(book, {{}, {}, {}});
    ASSERT_FALSE(HasFatalFailure());
    const QString bitmap = dir.file(QStringLiteral("bild.bmp"));
    QImage picture(64, 16, QImage::Format_Mono);
    picture.fill(0);
    ASSERT_TRUE(picture.save(bitmap, "BMP"));
    const QByteArray original = fileBytes(book);
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const std::vector<RecognisedPage> batch = {{1, textPage({{{"Seite eins"}}}, QSize(64, 16))},
                                               {3, textPage({{{"Seite drei"}}}, QSize(64, 16))}};

    const struct {
        const char* what;
        std::function<void()> arrange;
        QString path;
        const char* complaint;
    } cases[] = {
        {"full disk at once", [] { imaging::testhook::failWritesAfter(0, ENOSPC); }, book, "Plattenspeicher ist voll"},
        // The second page's text is never on disk without the first's.
        {"full disk half-way", [&] { imaging::testhook::failWritesAfter(original.size() / 2, ENOSPC); }, book,
         "Plattenspeicher ist voll"},
        // A read-only disk: a writable book in a read-only folder takes its text in place.
        {"read-only folder and book",
         [&] {
             QFile::setPermissions(book, QFile::ReadOwner);
             QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
         },
         book, "schreibgeschützt"},
        {"read-only book", [&] { QFile::setPermissions(book, QFile::ReadOwner); }, book, "schreibgeschützt"},
        {"a book with fewer pages than the batch", [] {}, book, ""},
        {"a bitmap", [] {}, bitmap, "Nur TIFF-Bücher"},
        {"no book", [] {}, dir.file(QStringLiteral("fehlt.tif")), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RecognisedPage> pages = batch;
        if (QByteArray(c.what).startsWith("a book with fewer"))
            pages.push_back({4, textPage({{{"Seite vier"}}}, QSize(64, 16))});
        c.arrange();
        BookTextStore store(c.path);
        QString error;
        EXPECT_FALSE(store.store(pages, error));
        imaging::testhook::failWritesAfter(-1);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(book, QFile::ReadOwner | QFile::WriteOwner);
        const QString start = QStringLiteral("Texterkennung: Der erkannte Text konnte nicht im Buch „%1“ gespeichert "
                                             "werden: ").arg(c.path);
        EXPECT_TRUE(error.startsWith(start)) << error.toStdString();
        EXPECT_GT(error.size(), start.size()) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.complaint))) << error.toStdString();
        EXPECT_EQ(fileBytes(book), original);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
    }
}

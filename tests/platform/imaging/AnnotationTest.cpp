// Annotations as the page model keeps them: the stored record, its survival through every way a
// page is written, fixing them into the pixels, and turning and inverting pages.
#include "platform/imaging/AnnotationPainter.h"
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageTransform.h"
#include "platform/imaging/PageWriter.h"
#include "tests/platform/imaging/TestBooks.h"
#include "tests/support/TempDir.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <limits>

using namespace imaging;
using namespace imaging::pagetype;
using namespace imaging::compression;
using namespace testbooks;

namespace {

// Builds one annotation of each kind from 1 to 11, with bounds, colours, line width and turn
// derived from k, so a swapped or dropped field changes the decoded list. For k = 4 the bounds are
// (4, 8, 14, 9). Kinds 1 and 3 also get points, one of them far out at y 40000.
Annotations everyKind()
{
    Annotations list;
    for (int k = 1; k <= 11; ++k) {
        Annotation a;
        a.kind = AnnotationKind(k);
        a.bounds = QRect(k, 2 * k, 10 + k, 5 + k);
        a.colour = QColor(10 * k, 20, 30, 128 + k);
        a.background = QColor(255, 255, 200 - k);
        a.lineWidth = k;
        a.quarterTurns = k % 4;
        if (k == 1 || k == 3)
            a.points = {QPoint(k, k), QPoint(-3, 40000), QPoint(7, 8)};
        a.font = QStringLiteral("DejaVu Sans,12,-1,5,400,0,0,0,0,0");
        a.text = QStringLiteral("Anmerkung Nr. %1: Grüße, ß").arg(k);
        if (a.kind == AnnotationKind::LinkedPicture)
            a.picturePath = QStringLiteral("/tmp/bild%1.png").arg(k);
        if (a.kind == AnnotationKind::EmbeddedPicture)
            a.picture = QByteArray("\x89PNG\r\n\x1a\n-not-really", 19);
        list.push_back(a);
    }
    return list;
}

// Writes v little-endian over four existing bytes, so the array must already reach at + 4.
void putU32(QByteArray& b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(uint8_t(v >> (8 * i)));
}

// The record's checksum made right again after a deliberate change.
void reseal(QByteArray& record)
{
    // A standard CRC-32 (reflected polynomial, start and end value all ones) over everything after
    // the 16-byte header, stored little-endian at offset 12. Header bytes lie outside it, so
    // changing them alone needs no reseal.
    const QByteArray body = record.mid(16);
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : body) {
        c ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    putU32(record, 12, c ^ 0xFFFFFFFFu);
}

QImage pixels(const QString& path, int page)
{
    // Converting to RGB32 lets pages of any type be compared pixel for pixel.
    return BookFile::open(path)->decode(page).convertToFormat(QImage::Format_RGB32);
}

std::optional<Annotations> storedAnnotations(const QString& path, int page)
{
    // A page without a record gives an empty list, while a record that fails to decode gives
    // nullopt, so comparisons can tell a missing record from a damaged one.
    auto record = annotationRecord(*BookFile::open(path), page);
    if (!record)
        return Annotations{};
    return decodeAnnotations(*record);
}

PageContent annotationsOnly(const Annotations& list)
{
    // A page change that sets only the annotation record; the other PageContent fields keep their
    // defaults.
    PageContent c;
    c.annotations = encodeAnnotations(list);
    return c;
}

class AnnotationBook : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    QString book = dir.file("buch.tif");
    Annotations notes = everyKind();

    void SetUp() override
    {
        // A three-page book: 1-bit Group 4, JPEG RGB and LZW grey, each built by content() with a
        // different last argument.
        makeBook(book, {content(BlackWhite, Group4, 0), content(Rgb24, Jpeg, 1), content(Gray8, Lzw, 2)});
    }
};

} // namespace

TEST(AnnotationRecord, EveryKindComesBackAsStored)
{
    const Annotations list = everyKind();
    // An empty list also survives the round trip.
    EXPECT_EQ(decodeAnnotations(encodeAnnotations(list)), list);
    EXPECT_EQ(decodeAnnotations(encodeAnnotations({})), Annotations{});
}

TEST(AnnotationRecord, DamagedOrForeignRecordsAreRefused)
{
    const QByteArray good = encodeAnnotations(everyKind());
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
    };
    // The offsets follow the record layout: magic at 0, major version at 4, minor at 6, entry
    // count at 8, checksum at 12. Each entry then has a 2-byte kind at 16 and a 4-byte length at
    // 18. The first body starts at 22, and its point count sits 28 bytes in. Every change inside
    // the checked body is resealed except "a byte changed", so only that case is caught by the
    // checksum.
    const std::vector<Case> cases = {
        {"empty", [](QByteArray& r) { r.clear(); }},
        {"cut in the header", [](QByteArray& r) { r.truncate(10); }},
        {"cut in an entry", [](QByteArray& r) { r.chop(1); }},
        {"a byte changed", [](QByteArray& r) { r[40] = char(r[40] ^ 0x10); }},
        {"another magic", [](QByteArray& r) { r[0] = 'X'; }},
        {"next major version", [](QByteArray& r) { r[4] = 2; }},
        {"more entries than bytes", [](QByteArray& r) { putU32(r, 8, 12); reseal(r); }},
        {"absurd entry count", [](QByteArray& r) { putU32(r, 8, 0xFFFFFFFF); reseal(r); }},
        {"bytes after the last entry", [](QByteArray& r) { r.append("xyz"); reseal(r); }},
        {"an unknown kind", [](QByteArray& r) { r[16] = 99; reseal(r); }},
        {"an entry longer than the record", [](QByteArray& r) { putU32(r, 18, 1u << 30); reseal(r); }},
        {"a point count past the end", [](QByteArray& r) { putU32(r, 22 + 28, 1u << 28); reseal(r); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, and every one must be refused as a whole rather than
        // yield a partial list.
        QByteArray r = good;
        c.damage(r);
        EXPECT_FALSE(decodeAnnotations(r).has_value());
    }
}

// A record as another writer may have made it: the fields as given, whatever their values.
struct RawEntry {
    // By default an entry is a 10 by 10 free-hand box at the origin with no points.
    uint16_t kind = uint16_t(AnnotationKind::FreeHand);
    int32_t left = 0, top = 0, width = 10, height = 10;
    std::vector<std::pair<int32_t, int32_t>> points;
    QByteArray picturePath;
};

QByteArray rawRecord(const std::vector<RawEntry>& entries)
{
    // Appends the low size bytes of v, little-endian.
    auto put = [](QByteArray& b, uint32_t v, int size) {
        for (int i = 0; i < size; ++i)
            b.append(char(uint8_t(v >> (8 * i))));
    };
    QByteArray record("FANN", 4);
    // Version 1.0: major at offset 4, minor at 6.
    put(record, 1, 2);
    put(record, 0, 2);
    put(record, uint32_t(entries.size()), 4);
    put(record, 0, 4); // the checksum, sealed below
    for (const RawEntry& e : entries) {
        QByteArray body;
        for (int32_t v : {e.left, e.top, e.width, e.height})
            put(body, uint32_t(v), 4);
        // Two fixed colours, then the 16-bit fields 3 and 0, then the point count and the points,
        // in the order the reader expects.
        put(body, 0xFF000000u, 4);
        put(body, 0xFFFFFF00u, 4);
        put(body, 3, 2);
        put(body, 0, 2);
        put(body, uint32_t(e.points.size()), 4);
        for (auto [x, y] : e.points) {
            put(body, uint32_t(x), 4);
            put(body, uint32_t(y), 4);
        }
        // Four length-prefixed strings: the font, the text, the entry's picture path and an empty
        // fourth one.
        for (const QByteArray& s : {QByteArray("DejaVu Sans,12,-1,5,400,0,0,0,0,0"), QByteArray("Text"), e.picturePath,
                                    QByteArray()}) {
            put(body, uint32_t(s.size()), 4);
            body.append(s);
        }
        // The kind and the body length come before the body, which puts the first entry's kind at
        // 16 and its length at 18.
        put(record, e.kind, 2);
        put(record, uint32_t(body.size()), 4);
        record.append(body);
    }
    // The checksum is computed last, once every entry is in place.
    reseal(record);
    return record;
}

// Boxes and points near the limits of the stored integers: read, turned with the page, cut, hit and
// drawn at every zoom without overflowing; beyond the bound the record is damaged.
TEST(AnnotationRecord, CoordinatesNearTheIntegerLimitsAreBoundedWhenRead)
{
    constexpr int32_t most = std::numeric_limits<int32_t>::max(), least = std::numeric_limits<int32_t>::min();
    constexpr int32_t bound = kMaxAnnotationCoordinate;
    const uint16_t line = uint16_t(AnnotationKind::Line), frame = uint16_t(AnnotationKind::HollowRect);
    const uint16_t text = uint16_t(AnnotationKind::Text), picture = uint16_t(AnnotationKind::LinkedPicture);
    // An entry is refused when a corner, a far edge or a point lies beyond ±bound, or when its
    // size is negative. For example, left −bound with width 2·bound ends exactly at +bound and is
    // still read.
    const struct Case {
        const char* what;
        RawEntry entry;
        bool readable;
    } cases[] = {
        {"far edge past the largest integer", {frame, most, 0, 1, 1, {}, {}}, false},
        {"wider than any integer", {frame, 0, 0, most, most, {}, {}}, false},
        {"smallest integer as corner", {text, least, least, 5, 5, {}, {}}, false},
        {"box from the lowest to the highest", {frame, least + 1, 0, most, 5, {}, {}}, false},
        {"a point at the smallest integer", {line, 0, 0, 5, 5, {{0, 0}, {least, least}}, {}}, false},
        {"a point at the largest integer", {line, 0, 0, 5, 5, {{most, 3}, {0, 0}}, {}}, false},
        {"corner one past the bound", {frame, -bound - 1, 0, 1, 1, {}, {}}, false},
        {"far edge one past the bound", {frame, 0, 0, 5, bound + 1, {}, {}}, false},
        {"negative size", {frame, 0, 0, -1, 5, {}, {}}, false},
        {"the whole square within the bound", {frame, -bound, -bound, 2 * bound, 2 * bound, {}, {}}, true},
        {"text in a far corner", {text, bound - 1, -bound, 1, 1, {}, {}}, true},
        {"points at the bounds", {line, -bound, -bound, 2 * bound, 2 * bound, {{-bound, bound}, {bound, -bound}}, {}}, true},
        {"picture at the bound", {picture, -bound, bound - 1, bound, 1, {}, "/nirgends.png"}, true},
    };
    // Turning also runs against a page of the largest integer size, so the page dimensions
    // themselves are at the limit.
    const QSize pages[] = {{120, 90}, {most, most}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The entry under test follows a default entry in the same record.
        const QByteArray record = rawRecord({RawEntry{}, c.entry});
        const auto read = decodeAnnotations(record);
        ASSERT_EQ(read.has_value(), c.readable);
        if (!read)
            continue;
        for (QSize page : pages) {
            Annotations list = *read;
            // The turns 1, 2, 3 and −1 accumulate on one list, and the page size is transposed
            // after each step. After every turn, every corner and point must stay within ±bound.
            for (int q : {1, 2, 3, -1}) {
                turnAnnotations(list, page, q);
                for (const Annotation& a : list) {
                    EXPECT_LE(std::abs(int64_t(a.bounds.left())), bound);
                    EXPECT_LE(std::abs(int64_t(a.bounds.top())), bound);
                    for (QPoint p : a.points)
                        EXPECT_LE(std::max(std::abs(int64_t(p.x())), std::abs(int64_t(p.y()))), bound);
                }
                page.transpose();
            }
            // What was turned is stored again, and read back as it was.
            EXPECT_EQ(decodeAnnotations(encodeAnnotations(list)), list);
            // The crop result is not compared here; the call only has to run on these values.
            cropAnnotations(list, QRect(0, 0, 100, 100));
        }
        for (const Annotation& a : *read) {
            // Whatever the stored box, the covered area must be a valid rectangle. Hitting,
            // resizing and moving are only run.
            const QRect covered = coveredArea(a);
            EXPECT_TRUE(covered.isValid());
            hitsAnnotation(a, QPointF(5, 5), 2.0);
            Annotation resized = a;
            resizeAnnotation(resized, QRect(10, 10, 30, 40));
            moveAnnotation(resized, QPoint(-5, 5));
        }
        // Drawn at the smallest and largest magnifications and fixed into a page.
        for (double scale : {0.02, 1.0, 65.54}) {
            QImage canvas(64, 48, QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::white);
            QPainter painter(&canvas);
            painter.scale(scale, scale);
            paintAnnotations(painter, *read, 300);
        }
        int16_t type = pagetype::Rgb24;
        // Fixing the annotations into a 40 by 30 RGB page runs as well.
        burnAnnotations(pattern(40, 30, Rgb24, 1), *read, type);
    }
}

// Only a linked picture needs to know where it came from; an embedded one no longer tells any reader
// of the book where its file lay. Records written before still read.
TEST(AnnotationRecord, OnlyALinkedPictureKeepsItsPath)
{
    const QByteArray secret("/home/anna/Privat/unterschrift.png");
    RawEntry embedded, linked, text;
    embedded.kind = uint16_t(AnnotationKind::EmbeddedPicture);
    linked.kind = uint16_t(AnnotationKind::LinkedPicture);
    text.kind = uint16_t(AnnotationKind::Text);
    // The same path goes into all three entries, but on reading only the linked picture keeps it.
    embedded.picturePath = linked.picturePath = text.picturePath = secret;
    const auto old = decodeAnnotations(rawRecord({embedded, linked, text}));
    ASSERT_TRUE(old.has_value());
    ASSERT_EQ(old->size(), 3u);
    EXPECT_TRUE((*old)[0].picturePath.isEmpty());
    EXPECT_EQ((*old)[1].picturePath, QString::fromUtf8(secret));
    EXPECT_TRUE((*old)[2].picturePath.isEmpty());

    // Even with the path set on all three, encoding writes it once, for the linked entry alone.
    Annotations written = *old;
    for (Annotation& a : written)
        a.picturePath = QString::fromUtf8(secret);
    EXPECT_EQ(encodeAnnotations(written).count(secret), 1);
}

// A later minor version appends fields to entries; this reader skips them.
TEST(AnnotationRecord, LaterMinorVersionIsReadWithoutItsNewFields)
{
    Annotations one = {everyKind()[3]};
    QByteArray r = encodeAnnotations(one);
    // The minor version is raised at offset 6.
    r[6] = 1;
    // The entry length sits at 18. Its two low bytes are enough for this short entry, and it grows
    // by the four bytes appended to the body.
    const uint32_t length = uint8_t(r[18]) | uint8_t(r[19]) << 8;
    putU32(r, 18, length + 4);
    r.append("NEU!");
    // The appended bytes change the checked body, so the checksum is made right again. The decoder
    // must then skip the extra field by its length.
    reseal(r);
    EXPECT_EQ(decodeAnnotations(r), one);
}

TEST_F(AnnotationBook, AnnotationsSurviveEveryWayThePageIsWritten)
{
    // The strips of the JPEG page are saved first, to show that writing only annotations leaves
    // the pixel data byte for byte.
    const QByteArray strips = rawPage(book, 2).strips;
    writeBook(book, book, filetype::Tiff, {{2, annotationsOnly(notes)}});
    // Stored beside the pixels: the JPEG page was not decoded and encoded again.
    EXPECT_EQ(rawPage(book, 2).strips, strips);
    ASSERT_EQ(storedAnnotations(book, 2), notes);

    const QString other = dir.file("andere.tif");
    makeBook(other, {content(BlackWhite, PackBits, 5)});
    // A big-endian page from another writer takes the way through libtiff.
    const QString motorola = dir.file("motorola.tif");
    // Each row of the 64-pixel-wide 1-bit page is 8 bytes.
    handMadeTiff(motorola, 64, 40, [&](TIFF* t) {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        const QByteArray record = encodeAnnotations({notes[0]});
        TIFFSetField(t, kAnnotationTag, uint32_t(record.size()), record.constData());
    }, [](uint32_t y) { return std::vector<uint8_t>(8, uint8_t(y * 7)); }, false, "wb");
    struct Step {
        const char* name;
        std::function<void()> run;
        int page; // where the annotated page is afterwards
    };
    // Each step's page number follows the annotated page. Inserting a page before it moves it from
    // 2 to 3, deleting page 1 brings it back to 2, and copying it to the start and deleting the
    // old place leaves it at 1.
    const std::vector<Step> steps = {
        {"insert before it", [&] { insertPages(book, other, 1, 1, 1); }, 3},
        {"delete another page", [&] { deletePages(book, 1, 1); }, 2},
        {"move it to the start", [&] { insertPages(book, book, 2, 1, 1); deletePages(book, 3, 1); }, 1},
        {"replace another page", [&] { replacePages(book, other, 1, 3, 1); }, 1},
        {"store all again", [&] { rewritePages(book, [](int32_t, const PageInfo& i) {
             return std::optional<PageStorage>(PageStorage{i.compressionType, i.compressionInfo}); }); }, 1},
        {"its pixels replaced", [&] { writeBook(book, book, filetype::Tiff, {{1, content(Rgb24, Lzw, 7)}}); }, 1},
        {"insert a foreign page", [&] { insertPages(book, motorola, 1, 1, 1); }, 2},
        {"copied to a new book", [&] { writeBook(book, dir.file("kopie.tif"), filetype::Tiff, {}); book = dir.file("kopie.tif"); }, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        // The record must come through every step unchanged.
        EXPECT_EQ(storedAnnotations(book, step.page), notes);
    }
    // The foreign page inserted at 1 brought its own single annotation.
    EXPECT_EQ(storedAnnotations(book, 1), Annotations{notes[0]});
    // A page re-encoded in another compression carries its record too.
    rewritePages(book, [](int32_t p, const PageInfo&) {
        // Only page 2 is re-encoded; the other pages get nullopt and are left as they are.
        return p == 2 ? std::optional<PageStorage>(PageStorage{Deflate, 0}) : std::nullopt;
    });
    EXPECT_EQ(BookFile::open(book)->info(2).compressionType, Deflate);
    EXPECT_EQ(storedAnnotations(book, 2), notes);
    // An empty record removes it.
    PageContent none;
    // An empty array, assigned explicitly, deletes the record rather than writing an empty one.
    none.annotations = QByteArray();
    writeBook(book, book, filetype::Tiff, {{2, none}});
    EXPECT_FALSE(annotationRecord(*BookFile::open(book), 2).has_value());
}

TEST_F(AnnotationBook, BlackAndWhitePageIsInvertedWithoutDecoding)
{
    const QImage before = pixels(book, 1);
    const RawPage raw = rawPage(book, 1);
    PageContent invert;
    invert.inverted = true;
    writeBook(book, book, filetype::Tiff, {{1, invert}});

    // The strips are byte for byte the same, and only the photometric tag now says min-is-black,
    // so the page reads inverted without being decoded.
    EXPECT_EQ(rawPage(book, 1).strips, raw.strips);
    EXPECT_EQ(rawPage(book, 1).photometric, PHOTOMETRIC_MINISBLACK);
    QImage expected = before;
    expected.invertPixels();
    EXPECT_EQ(pixels(book, 1), expected) << "libtiff";
    // Other readers must see the page inverted as well.
    QImageReader reader(book, "tiff");
    ASSERT_TRUE(reader.canRead()) << "Qt's TIFF plug-in is missing";
    EXPECT_EQ(reader.read().convertToFormat(QImage::Format_RGB32), expected) << "Qt";
    // ImageMagick's convert turns the first page into PGM, which must match the inverted image as
    // well.
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"), {QStringLiteral("/usr/bin")});
    ASSERT_FALSE(convert.isEmpty()) << "ImageMagick is missing";
    QProcess magick;
    magick.start(convert, {book + QStringLiteral("[0]"), QStringLiteral("pgm:-")});
    ASSERT_TRUE(magick.waitForFinished(60000));
    EXPECT_EQ(QImage::fromData(magick.readAllStandardOutput()).convertToFormat(QImage::Format_RGB32), expected)
        << "ImageMagick";

    // Inverting a second time restores the original photometric and pixels.
    writeBook(book, book, filetype::Tiff, {{1, invert}});
    EXPECT_EQ(rawPage(book, 1).photometric, raw.photometric);
    EXPECT_EQ(pixels(book, 1), before);
}

TEST_F(AnnotationBook, OtherPagesAreInvertedInTheirOwnCompression)
{
    makeBook(book, {content(Gray8, Lzw, 2), content(Palette8, Lzw, 3)});
    const QImage grey = pixels(book, 1), palette = pixels(book, 2);
    int calls = 0;
    // The changer runs once per page and inverts every page.
    changePages(book, [&](int32_t, const BookFile&) {
        ++calls;
        PageContent c;
        c.inverted = true;
        return std::optional<PageContent>(c);
    });
    EXPECT_EQ(calls, 2);
    QImage g = grey, p = palette;
    g.invertPixels();
    p.invertPixels();
    EXPECT_EQ(pixels(book, 1), g);
    EXPECT_EQ(pixels(book, 2), p);
    // Each page keeps its own type and compression: the palette page stays a palette page and the
    // grey page stays LZW.
    EXPECT_EQ(BookFile::open(book)->info(2).pageType, Palette8);
    EXPECT_EQ(BookFile::open(book)->info(1).compressionType, Lzw);
}

TEST_F(AnnotationBook, AWholeBookChangeThatFailsOnAnyPageLeavesTheBookAsItWas)
{
    // The whole file is kept so that after each failed change it can be compared byte for byte.
    const QByteArray bytes = readAll(book);
    // The change runs ahead of the writer: a failure on the first, a middle or the last page
    // reaches the caller, whatever was worked out before it.
    for (int32_t failing : {1, 2, 3}) {
        SCOPED_TRACE(failing);
        // Every page except the failing one is turned a quarter; the failing page raises
        // InvalidFile.
        const PageChanger change = [failing](int32_t page, const BookFile& b) -> std::optional<PageContent> {
            if (page == failing)
                imaging::raise(status::InvalidFile);
            PageContent c;
            c.image = turnedPage(b.decode(page), 1);
            c.pageType = b.info(page).pageType;
            return c;
        };
        // The ImageError reaches the caller, and the file is unchanged wherever the failure
        // happened.
        EXPECT_THROW(changePages(book, change), ImageError);
        EXPECT_EQ(readAll(book), bytes);
    }
    // Nothing changed on some pages: those stay byte for byte.
    const RawPage third = rawPage(book, 3);
    // Returning nullopt for page 3 means it is not rewritten, while pages 1 and 2 turn by half.
    changePages(book, [](int32_t page, const BookFile& b) -> std::optional<PageContent> {
        if (page == 3)
            return std::nullopt;
        PageContent c;
        c.image = turnedPage(b.decode(page), 2);
        c.pageType = b.info(page).pageType;
        return c;
    });
    EXPECT_EQ(rawPage(book, 3).strips, third.strips);
    EXPECT_EQ(BookFile::open(book)->pageCount(), 3);
}

TEST(PageTurn, BitPagesTurnLikeEveryOtherPicture)
{
    // The sizes include 1 by 1 and widths that are not multiples of 8 (7, 9, 33, 100), so the bit
    // packing at row ends is exercised.
    const std::vector<QSize> sizes = {{1, 1}, {7, 3}, {9, 17}, {64, 48}, {33, 8}, {8, 33}, {100, 1}};
    for (QSize size : sizes) {
        const QImage page = pattern(size.width(), size.height(), BlackWhite, size.width());
        for (int q : {1, 2, 3, -1}) {
            SCOPED_TRACE(QStringLiteral("%1x%2 by %3").arg(size.width()).arg(size.height()).arg(q).toStdString());
            const QImage turned = turnedPage(page, q);
            // The reference is the same page turned by Qt in RGB32; the turned page itself must
            // stay 1-bit.
            const QImage expected = page.convertToFormat(QImage::Format_RGB32).transformed(QTransform().rotate(90.0 * q));
            EXPECT_EQ(turned.format(), QImage::Format_Mono);
            EXPECT_EQ(turned.convertToFormat(QImage::Format_RGB32), expected);
        }
        // A quarter turn followed by its reverse gives back the original page.
        EXPECT_EQ(turnedPage(turnedPage(page, 1), -1).convertToFormat(QImage::Format_RGB32),
                  page.convertToFormat(QImage::Format_RGB32));
    }
}

TEST(AnnotationGeometry, TurningAndCuttingFollowThePage)
{
    Annotations list = everyKind();
    const QSize size(200, 120);
    Annotations turned = list;
    turnAnnotations(turned, size, 1);
    // A quarter turn on a 200 by 120 page maps box (x, y, w, h) to (120 − y − h, x, h, w). For (4,
    // 8, 14, 9) that is (103, 4, 9, 14).
    EXPECT_EQ(turned[3].bounds, QRect(120 - 8 - 9, 4, 9, 14));
    // Turning back against the transposed size, or turning twice by half, restores every
    // annotation.
    turnAnnotations(turned, size.transposed(), -1);
    EXPECT_EQ(turned, list);
    turnAnnotations(turned, size, 2);
    turnAnnotations(turned, size, 2);
    EXPECT_EQ(turned, list);

    Annotation inside, outside;
    inside.kind = outside.kind = AnnotationKind::HollowRect;
    inside.bounds = QRect(30, 40, 10, 10);
    outside.bounds = QRect(150, 100, 10, 10);
    Annotations cut = {inside, outside};
    // A box inside the crop is shifted by the crop origin, (30 − 15, 40 − 25) = (15, 15). The box
    // at (150, 100) lies outside the 50 by 50 area and is dropped.
    cropAnnotations(cut, QRect(15, 25, 50, 50));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].bounds, QRect(15, 15, 10, 10));
}

TEST(AnnotationBurn, ChangesThePixelsWhereDrawnAndNowhereElse)
{
    const QImage page = pattern(80, 60, BlackWhite, 3);
    Annotation box;
    box.kind = AnnotationKind::FilledRect;
    box.bounds = QRect(10, 20, 30, 15);
    box.colour = Qt::black;
    int16_t type = BlackWhite;
    const QImage burned = burnAnnotations(page, {box}, type);
    EXPECT_EQ(type, BlackWhite);
    ASSERT_EQ(burned.format(), QImage::Format_Mono);
    // A black filled box sets index 1 inside its bounds, and every pixel outside keeps its old
    // index.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const bool inside = box.bounds.contains(x, y);
            ASSERT_EQ(burned.pixelIndex(x, y), inside ? 1 : page.pixelIndex(x, y)) << x << "," << y;
        }

    // A coloured one keeps its colour: the page becomes an RGB page.
    box.colour = Qt::red;
    type = BlackWhite;
    const QImage coloured = burnAnnotations(page, {box}, type);
    EXPECT_EQ(type, Rgb24);
    EXPECT_EQ(coloured.pixelColor(20, 25), QColor(Qt::red));
    EXPECT_EQ(coloured.pixelColor(70, 5), page.pixelColor(70, 5));
}

// Boxed text drawn from the kept layout looks exactly like the painter's own, the first time and
// when drawn again from the kept layout, also scaled and turned as on screen.
TEST(AnnotationText, DrawsLikeThePaintersBoxedText)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(25);
    const QString wrapped = QStringLiteral("Anmerkung 17: bitte prüfen, ob die Seite vollständig ist");
    struct Case {
        const char* what;
        QRectF box;
        Qt::Alignment align;
        QString text;
        QTransform transform;
        bool smooth;
    } cases[] = {
        {"one line", QRectF(10, 10, 380, 60), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Text"), {}, true},
        {"wrapped", QRectF(10.5, 10, 200, 200), Qt::AlignLeft | Qt::AlignTop, wrapped, {}, true},
        {"overflowing, clipped", QRectF(10, 10, 150, 40), Qt::AlignLeft | Qt::AlignTop, wrapped, {}, true},
        {"centred", QRectF(20, 30, 300, 240), Qt::AlignCenter, wrapped, {}, false},
        {"centred, overflowing", QRectF(20, 30, 120, 70), Qt::AlignCenter, wrapped, {}, true},
        {"line breaks, tab", QRectF(5, 5, 390, 290), Qt::AlignLeft | Qt::AlignTop,
         QStringLiteral("Erste\r\nZweite\tZeile & mehr\n\nVierte"), {}, true},
        {"scaled down", QRectF(40, 40, 700, 500), Qt::AlignLeft | Qt::AlignTop, wrapped, QTransform::fromScale(0.27, 0.27), true},
        {"turned", QRectF(-100, -40, 200, 80), Qt::AlignCenter, wrapped, QTransform().translate(200, 150).rotate(90), true},
        {"underlined font", QRectF(10, 10, 300, 200), Qt::AlignLeft | Qt::AlignTop, wrapped, {}, true},
    };
    for (const Case& c : cases) {
        QFont f = font;
        // Only the case named "underlined font" draws with an underline.
        f.setUnderline(std::string_view(c.what) == "underlined font");
        auto draw = [&](auto&& how) {
            QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, c.smooth);
            painter.setRenderHint(QPainter::TextAntialiasing, c.smooth);
            painter.setTransform(c.transform);
            painter.setFont(f);
            painter.setPen(QColor(200, 30, 60));
            how(painter);
            return image;
        };
        // The reference is the painter's own drawText with word wrap.
        const QImage expected = draw([&](QPainter& p) { p.drawText(c.box, int(c.align) | Qt::TextWordWrap, c.text); });
        // Drawing nothing must differ from the reference, so a case that draws no text cannot pass
        // by accident.
        ASSERT_NE(expected, draw([](QPainter&) {})) << c.what << ": nothing drawn";
        // The same drawing is made twice, and both rounds must match the reference pixel for
        // pixel.
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(draw([&](QPainter& p) { drawBoxedText(p, c.box, c.align, c.text); }), expected)
                << c.what << ", round " << round;
    }
}

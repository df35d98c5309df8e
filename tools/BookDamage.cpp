/*
 * Builds small sample books and the damaged variants of them used to test how robustly the imaging
 * code reads and writes. sampleBooks writes the program's own TIFF, TIFFs laid out as other
 * programs write them (through libtiff), and BMPs. damagesOf lists fixed damages for one book, and
 * damageAtRandom makes random ones. Each Damage pairs a description with a function that changes
 * the book's bytes. TiffMap walks the header and directory chain of an intact TIFF, so the damages
 * can aim at counts, links, entry values and records. readEverything and writeWithIt then drive
 * the readers, viewer and writers over a damaged file. They accept an ImageError only when it
 * carries a message.
 */
#include "tools/BookDamage.h"
#include "platform/imaging/AnnotationPainter.h"
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/BoundPage.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/PageImage.h"
#include "platform/imaging/PageTextGeometry.h"
#include "platform/imaging/PageTextRecord.h"
#include "platform/imaging/PageWriter.h"
#include "platform/imaging/PictureFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <tiffio.h>

namespace bookdamage {

using namespace imaging;

namespace {

// Returns an empty array when the file cannot be opened, so a caller cannot tell this from an
// empty file.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Throws when the file cannot be opened or fewer bytes than given are written.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Always little-endian, whatever the file's byte order, which suits BMP fields and the program's
// own records; bytes at to at + 3 must lie inside d. For example, bytes 36 00 00 00 (hex) give 54.
uint32_t le32(const QByteArray& d, int64_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(d[qsizetype(at) + i]);
    return v;
}

// Writes the low byte first, the inverse of le32; bytes at to at + 3 must exist.
void putLe32(QByteArray& d, int64_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[qsizetype(at) + i] = char(uint8_t(v >> (8 * i)));
}

// A page with structure in both directions, in the page-image form of pageType.
PageContent page(int16_t pageType, std::optional<int16_t> compression, int variant, int w, int h)
{
    QImage rgb(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Cells of 4 by 4 pixels alternate between 20 and 230, and variant shifts which cells
            // are light; with variant 0, pixel (0,0) gets 20 and pixel (4,0) gets 230.
            const int v = ((x / 4 + y / 4 + variant) % 2) ? 230 : 20;
            // Red rises with x, and blue rises with y and with variant, so colour and grey pages
            // are not flat either.
            rgb.setPixel(x, y, qRgb((v + 37 * x) % 256, v, (v + 53 * y + 11 * variant) % 256));
        }
    rgb.setDotsPerMeterX(11811); // 300 dpi
    rgb.setDotsPerMeterY(11811);
    PageContent c;
    c.image = detail::toPageImage(rgb, pageType);
    c.pageType = pageType;
    c.compression = compression;
    return c;
}

// Two lines of words, each word 3 pixels wide per character and 8 high, with 3 pixels between
// words and 12 between lines. For the first line, "Wer" starts at x 2 and is 9 wide, "ein" starts
// at 14, and "altes" runs from 26 to 41. x then ends at 44, so the line box is 44 − 5 = 39 wide,
// from 2 to 41. The page size 64 by 48 is that of the page it is stored with.
PageText someText()
{
    PageText text;
    text.pageSize = QSize(64, 48);
    text.languages = {QStringLiteral("deu"), QStringLiteral("frk")};
    const char* const lines[] = {"Wer ein altes", "Buch aufschlägt"};
    TextBlock block;
    TextParagraph paragraph;
    int y = 2;
    for (const char* words : lines) {
        TextLine line;
        int x = 2;
        for (const QString& w : QString::fromUtf8(words).split(u' ')) {
            line.words.push_back({QRect(x, y, 3 * int(w.size()), 8), w, 0.75f});
            x += 3 * int(w.size()) + 3;
        }
        line.box = QRect(2, y, x - 5, 9);
        paragraph.lines.push_back(line);
        // The paragraph's box starts empty; uniting it with the first line's box gives that box,
        // and later lines widen it.
        paragraph.box = paragraph.box.united(line.box);
        y += 12;
    }
    block.paragraphs.push_back(paragraph);
    block.box = paragraph.box;
    text.blocks.push_back(block);
    return text;
}

// One annotation of each of three kinds: a freehand line, a note with text, and an embedded
// picture whose bytes are a 4 by 4 red PNG written into picture.picture through the buffer.
Annotations someAnnotations()
{
    Annotation line;
    line.kind = AnnotationKind::FreeHand;
    line.bounds = QRect(2, 3, 30, 20);
    line.points = {QPoint(2, 3), QPoint(20, 15), QPoint(32, 23)};
    Annotation note;
    note.kind = AnnotationKind::Note;
    note.bounds = QRect(5, 5, 40, 12);
    note.font = QStringLiteral("DejaVu Sans,10,-1,5,400,0,0,0,0,0");
    note.text = QStringLiteral("Grüße");
    Annotation picture;
    picture.kind = AnnotationKind::EmbeddedPicture;
    picture.bounds = QRect(0, 0, 4, 4);
    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(Qt::red);
    QBuffer png(&picture.picture);
    png.open(QIODevice::WriteOnly);
    small.save(&png, "PNG");
    return {line, note, picture};
}

// Two grey pages as other programs write them: PackBits in strips of four rows, then Deflate in
// tiles of 16 by 16. mode is libtiff's: "wb" big-endian, "w8" a big TIFF.
void writeForeignBook(const QString& path, const char* mode)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), mode);
    if (!tif)
        throw std::runtime_error("cannot write " + path.toStdString());
    constexpr uint32_t w = 20, h = 12;
    auto pixel = [](uint32_t x, uint32_t y) { return uint8_t(x * 9 + y * 5); };
    for (int p = 0; p < 2; ++p) {
        const bool tiled = p == 1;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, tiled ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_PACKBITS);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(p), uint16_t(2));
        if (tiled) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
            // The width of 20 needs two tiles across, at x 0 and 16, and the 12 rows fit in one
            // tile row; tile pixels past the picture's width or height are written as 0.
            std::vector<uint8_t> tile(16 * 16);
            for (uint32_t tx = 0; tx < w; tx += 16) {
                for (uint32_t y = 0; y < 16; ++y)
                    for (uint32_t x = 0; x < 16; ++x)
                        tile[y * 16 + x] = y < h && tx + x < w ? pixel(tx + x, y) : 0;
                TIFFWriteTile(tif, tile.data(), tx, 0, 0, 0);
            }
        } else {
            // Strips of four rows give three strips for the 12 rows, filled through one scanline
            // per row.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
            std::vector<uint8_t> row(w);
            for (uint32_t y = 0; y < h; ++y) {
                for (uint32_t x = 0; x < w; ++x)
                    row[x] = pixel(x, y);
                TIFFWriteScanline(tif, row.data(), y, 0);
            }
        }
        // Ends the page, so the next pass of the loop starts a new directory.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

// Pages as other programs store them, which the program's writer never makes but reads: black and
// white in tiles, a 4-bit palette in tiles, 16-bit grey with a predictor (left to libtiff's RGBA
// reader), colour planes stored apart, JPEG in YCbCr tiles. A classic little-endian file.
void writeOddPages(const QString& path)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        throw std::runtime_error("cannot write " + path.toStdString());
    constexpr uint32_t w = 24, h = 20;
    // Sets the fields of one page. Each call must come before tiles or strips, since libtiff works
    // out tile and strip sizes from these fields, and each of those ends the page with
    // TIFFWriteDirectory.
    auto common = [&](uint16_t bits, uint16_t samples, uint16_t photometric, uint16_t compression) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
    };
    // Tiles of 16 by 16, every byte of each from fill(tile, byte).
    auto tiles = [&](const std::function<uint8_t(uint32_t, size_t)>& fill) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
        // The buffer is sized by libtiff from the fields already set, so it holds one whole
        // encoded tile.
        std::vector<uint8_t> tile(size_t(TIFFTileSize(tif)));
        for (uint32_t t = 0; t < TIFFNumberOfTiles(tif); ++t) {
            for (size_t i = 0; i < tile.size(); ++i)
                tile[i] = fill(t, i);
            TIFFWriteEncodedTile(tif, t, tile.data(), tmsize_t(tile.size()));
        }
        TIFFWriteDirectory(tif);
    };
    auto strips = [&](uint32_t rows, const std::function<uint8_t(uint32_t, size_t)>& fill) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
        std::vector<uint8_t> strip(size_t(TIFFStripSize(tif)));
        for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            for (size_t i = 0; i < strip.size(); ++i)
                strip[i] = fill(s, i);
            TIFFWriteEncodedStrip(tif, s, strip.data(), tmsize_t(strip.size()));
        }
        TIFFWriteDirectory(tif);
    };
    common(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS);
    // In tile t, bytes whose index has the same remainder by 5 as t are 0xF0 and the rest 0x0F, so
    // the tiles differ.
    tiles([](uint32_t t, size_t i) { return uint8_t(i % 5 == t % 5 ? 0xF0 : 0x0F); });
    common(4, 1, PHOTOMETRIC_PALETTE, COMPRESSION_LZW);
    std::vector<uint16_t> map(16);
    // The 16 entries rise in steps of 4369, from 0 to 15 × 4369 = 65535, and are the same for red,
    // green and blue: a grey ramp from black to white.
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = uint16_t(i * 4369);
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    tiles([](uint32_t t, size_t i) { return uint8_t(i * 7 + t); });
    common(16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // Strips of 8 rows over 20 rows make three strips, the last only partly used.
    strips(8, [](uint32_t s, size_t i) { return uint8_t(i * 3 + s); });
    common(8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    // With planes stored apart, libtiff counts strips per plane: 20 rows at 10 per strip give 2
    // strips for each of 3 samples, 6 in all, each filled differently.
    strips(10, [](uint32_t s, size_t i) { return uint8_t(i + 40 * s); });
    common(8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG);
    // With this mode libtiff's JPEG codec takes RGB bytes and does the YCbCr conversion itself.
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    tiles([](uint32_t t, size_t i) { return uint8_t((i / 3) * 5 + t * 60); });
    TIFFClose(tif);
}

QString hex(uint64_t v)
{
    return QStringLiteral("0x") + QString::number(v, 16);
}

// Every step-th byte of [from, to) set to 0x00, to 0xFF and with one bit flipped; with `rotate`
// each byte only one of the three, in turn.
void changeBytes(std::vector<Damage>& out, const QString& what, int64_t from, int64_t to, int64_t step = 1,
                 bool rotate = false)
{
    // A step of zero or less is taken as 1, so callers may pass a step computed by integer
    // division. Each byte yields three damages: set to 0x00, set to 0xFF, and one bit flipped at
    // position at % 8. With rotate, only the change numbered at % 3 is kept; byte 7, for example,
    // is only set to 0xFF.
    for (int64_t at = from; at < to; at += std::max<int64_t>(1, step))
        for (int change = 0; change < 3; ++change) {
            if (rotate && change != at % 3)
                continue;
            out.push_back({QStringLiteral("%1: byte %2 %3")
                               .arg(what)
                               .arg(at)
                               .arg(change == 0   ? "to 0x00"
                                    : change == 1 ? "to 0xFF"
                                                  : "flipped"),
                           [at, change](QByteArray& d) {
                               const qsizetype i = qsizetype(at);
                               // The byte is read and changed when the damage is applied, so `at`
                               // must lie inside the bytes it is applied to.
                               d[i] = change == 0 ? char(0) : change == 1 ? char(0xFF) : char(d[i] ^ (1 << (at % 8)));
                           }});
        }
}

// Cut at every length within the ranges given, and at every step-th length elsewhere.
void cutShort(std::vector<Damage>& out, int64_t size, const std::vector<std::pair<int64_t, int64_t>>& everyByte,
              int64_t step)
{
    // Lengths run from 0 to size − 1, so the whole file is never among the cuts; range ends count
    // as inside. For size 100, step 23 and the range {0, 8}, the lengths are 0 to 8, then 23, 46,
    // 69 and 92.
    for (int64_t length = 0; length < size; ++length) {
        const bool inRange = std::any_of(everyByte.begin(), everyByte.end(),
                                         [&](const auto& r) { return length >= r.first && length <= r.second; });
        if (inRange || length % step == 0)
            out.push_back({QStringLiteral("cut to %1 bytes").arg(length),
                           [length](QByteArray& d) { d.truncate(qsizetype(length)); }});
    }
}

// The CRC-32 of a record's body made right again after a deliberate change, so that the reader
// looks past its checksum.
void reseal(QByteArray& d, int64_t record, int64_t size)
{
    uint32_t c = 0xFFFFFFFFu;
    for (int64_t i = record + 16; i < record + size; ++i) {
        c ^= uint8_t(d[qsizetype(i)]);
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    putLe32(d, record + 12, c ^ 0xFFFFFFFFu);
}

std::vector<Damage> tiffDamages(const QByteArray& good, bool ours)
{
    const TiffMap map(good);
    const int word = map.wordSize();
    const uint64_t size = uint64_t(good.size());
    std::vector<Damage> out;

    // The program's own kind of book is damaged thoroughly. Books as other programs write them
    // differ in how libtiff is to read them, not in how our own code walks them: their counts,
    // links and entry values lie as much, their other bytes are changed more sparsely, which
    // keeps the table quick under the sanitizers.
    const auto& first = map.directories.front();
    // Every cut length within the header is tried; for the program's own book, so is every cut
    // length within the first directory, up to the end of its link.
    std::vector<std::pair<int64_t, int64_t>> everyLength = {{0, map.big ? 16 : 8}};
    if (ours)
        everyLength.push_back({first.at, first.linkAt + word});
    cutShort(out, int64_t(size), everyLength, ours ? 23 : 37);

    // The counts and links and the program's first directory take all three changes; the other
    // entries one each, in turn.
    changeBytes(out, QStringLiteral("header"), 0, map.big ? 16 : 8);
    for (size_t i = 0; i < map.directories.size(); ++i) {
        const auto& dir = map.directories[i];
        const QString name = QStringLiteral("directory %1").arg(i + 1);
        const int64_t entries = dir.at + map.countSize();
        changeBytes(out, name, dir.at, entries);
        // Entry bytes take all three changes only in the program's own first directory; elsewhere
        // each byte takes one change, in turn.
        changeBytes(out, name, entries, dir.linkAt, 1, !ours || i > 0);
        changeBytes(out, name, dir.linkAt, dir.linkAt + word);
        for (const auto& e : dir.entries) {
            const QString tag = name + QStringLiteral(" tag %1").arg(e.tag);
            if (e.dataSize > word) {
                // A value's start (a record's header, the first strips' offsets) byte by byte, a
                // few bytes spread over the rest (behind a record's checksum, a colour map).
                const int64_t head = std::min<int64_t>(e.dataSize, ours ? 24 : 8);
                changeBytes(out, tag, e.dataAt, e.dataAt + head);
                changeBytes(out, tag, e.dataAt + head, e.dataAt + e.dataSize, (e.dataSize - head) / (ours ? 12 : 4));
            }
            // The compressed pixels of the first strips: a few bytes each.
            if (e.tag == TIFFTAG_STRIPOFFSETS || e.tag == TIFFTAG_TILEOFFSETS) {
                const auto offsets = map.values(good, e);
                const auto counts = [&] {
                    for (const auto& c : dir.entries)
                        if (c.tag == e.tag + 1 /* the byte counts follow the offsets */)
                            return map.values(good, c);
                    return std::vector<uint64_t>();
                }();
                // At most three strips are damaged in the program's own book and one in the
                // others, and never more than the offsets and counts read.
                for (size_t s = 0; s < std::min<size_t>({offsets.size(), counts.size(), ours ? 3u : 1u}); ++s)
                    changeBytes(out, tag + QStringLiteral(" strip %1").arg(s), int64_t(offsets[s]),
                                int64_t(offsets[s] + counts[s]), int64_t(counts[s]) / 6 + 1);
            }
        }
    }

    // The first-directory offset field sits at 8 in a big TIFF and at 4 in a classic one.
    for (uint64_t to : {uint64_t(0), uint64_t(1), uint64_t(8), size - 2, size, uint64_t(0xFFFFFFF0)})
        out.push_back({QStringLiteral("first directory at %1").arg(hex(to)),
                       [=](QByteArray& d) { map.set(d, map.big ? 8 : 4, word, to); }});
    // The version number is swapped, 42 for a big file and 43 for a classic one, so the header
    // claims the other layout.
    out.push_back({QStringLiteral("the header claims the other kind"),
                   [=](QByteArray& d) { map.set(d, 2, 2, map.big ? 42 : 43); }});

    for (size_t i = 0; i < map.directories.size(); ++i) {
        const auto& dir = map.directories[i];
        const QString name = QStringLiteral("directory %1").arg(i + 1);
        // Chains that loop back, lead into the middle of things or beyond the end.
        std::vector<uint64_t> links = {
            uint64_t(dir.at + 2), uint64_t(dir.at + 1), size - 1, size, uint64_t(0xFFFFFFFF), 9};
        // The links also point back to this directory and to each earlier one, so the chain loops.
        for (size_t j = 0; j <= i; ++j)
            links.push_back(uint64_t(map.directories[j].at));
        for (uint64_t to : links)
            out.push_back({name + QStringLiteral(": link to %1").arg(hex(to)),
                           [=](QByteArray& d) { map.set(d, dir.linkAt, word, to); }});
        for (uint64_t n : {uint64_t(0), uint64_t(1), uint64_t(dir.entries.size() + 1), uint64_t(0xFFFF),
                           map.big ? uint64_t(1) << 40 : uint64_t(0x8000)})
            out.push_back({name + QStringLiteral(": %1 entries").arg(n),
                           [=](QByteArray& d) { map.set(d, dir.at, map.countSize(), n); }});
        for (const auto& e : dir.entries) {
            const QString tag = name + QStringLiteral(" tag %1").arg(e.tag);
            // Entry types and counts are damaged only in the program's own book.
            for (uint16_t type : {0, 7, 16}) {
                if (ours)
                    out.push_back({tag + QStringLiteral(": type %1").arg(type),
                                   [=](QByteArray& d) { map.set(d, e.at + 2, 2, type); }});
            }
            for (uint64_t n : {uint64_t(0), e.count - 1, e.count + 1, uint64_t(0x7FFFFFFF), uint64_t(0xFFFFFFFF)}) {
                if (ours)
                    out.push_back({tag + QStringLiteral(": count %1").arg(hex(n)),
                                   [=](QByteArray& d) { map.set(d, e.at + 4, word, n); }});
            }
            // A value in the entry: every small number (another compression, photometric, sample
            // count, bit depth, ...); either kind: an offset or a number past the end or huge.
            std::vector<uint64_t> values = {0, size - 1, size, 0x7FFFFFFF, 0xFFFFFFFF};
            // The small numbers are tried only where the value fits in the entry itself; where the
            // entry holds an offset, only offsets past the end or huge values are tried.
            if (e.dataSize <= word)
                values.insert(values.end(), {1, 2, 3, 4, 5, 6, 7, 8, 16, 0x8000, 0xFFFF});
            // A value shorter than the field stands at its start, in the file's byte order.
            const int64_t valueAt = e.at + 4 + word;
            // For example, a single short in a classic file has dataSize 2, below the word size of
            // 4, so 2 bytes are written at the start of the field. A value of unknown type has
            // dataSize 0 and takes the whole word.
            const int valueSize = e.dataSize > 0 && e.dataSize < word ? int(e.dataSize) : word;
            for (uint64_t v : values)
                out.push_back({tag + QStringLiteral(": value %1").arg(hex(v)),
                               [=](QByteArray& d) { map.set(d, valueAt, valueSize, v); }});
        }
    }

    // Records whose own numbers lie.
    for (const auto& dir : map.directories)
        for (const auto& e : dir.entries) {
            const int64_t r = e.dataAt, n = e.dataSize;
            if (e.tag == kAnnotationTag) {
                for (uint32_t v : {0u, 1u, 2u, 4u, 0x7FFFFFFFu})
                    out.push_back({QStringLiteral("annotations: %1 entries").arg(v),
                                   [=](QByteArray& d) { putLe32(d, r + 8, v); }});
                // The first entry's length, its width and its count of points, behind the checksum.
                for (int64_t field : {18, 22 + 8, 22 + 28})
                    for (uint32_t v : {0u, 1u, 0xFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu})
                        out.push_back({QStringLiteral("annotations: field at %1 = %2").arg(field).arg(hex(v)),
                                       [=](QByteArray& d) {
                                           putLe32(d, r + field, v);
                                           reseal(d, r, n);
                                       }});
            }
            if (e.tag == kPageTextTag) {
                // The body's length, outside the checksum.
                const uint32_t body = le32(good, r + 8);
                // The length field is outside the checksum, so no reseal is needed. Besides
                // off-by-one lengths, the record's own limit kMaxPageTextBody and the largest
                // 32-bit value are tried.
                for (uint32_t v : {0u, 1u, body - 1, body + 1, kMaxPageTextBody, 0xFFFFFFFFu})
                    out.push_back({QStringLiteral("page text: body of %1 bytes").arg(v),
                                   [=](QByteArray& d) { putLe32(d, r + 8, v); }});
            }
        }
    return out;
}

std::vector<Damage> bmpDamages(const QByteArray& good)
{
    // The little-endian field at offset 10 of a BMP gives where the pixel bytes start.
    const int64_t dataAt = le32(good, 10);
    std::vector<Damage> out;
    // Every cut is tried within the first 70 bytes and within 4 bytes before to 8 bytes after the
    // start of the pixels; elsewhere every 13th length.
    cutShort(out, good.size(), {{0, 14 + 40 + 16}, {dataAt - 4, dataAt + 8}}, 13);
    changeBytes(out, QStringLiteral("header"), 0, std::min<int64_t>(dataAt, 14 + 40 + 16));
    // The bytes between offset 70 and the pixels take about 24 damaged bytes, evenly spread.
    changeBytes(out, QStringLiteral("palette"), 14 + 40 + 16, dataAt, (dataAt - 70) / 24);
    struct Field {
        int64_t at;
        std::vector<uint32_t> values;
    };
    const std::vector<Field> fields = {
        {2, {0, 1, 0xFFFFFFFF}},                                      // file size
        {10, {0, 14, 54, uint32_t(good.size()), 0xFFFFFFFF}},         // where the pixels start
        {14, {0, 12, 39, 52, 56, 108, 124, 1024, 1025, 0xFFFFFFFF}},  // header size
        {18, {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10000}},    // width
        {22, {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF0000}}, // height (negative: top down)
        {28, {0, 2, 16, 24, 32, 64, 0xFFFF}},                         // bits a pixel, two bytes
        {30, {1, 2, 3, 4, 5, 6, 11, 0xFFFFFFFF}},                     // compression
        {46, {0, 2, 16, 256, 257, 0x7FFFFFFF, 0xFFFFFFFF}},           // colours used
    };
    for (const Field& f : fields)
        for (uint32_t v : f.values)
            out.push_back({QStringLiteral("field at %1 = %2").arg(f.at).arg(hex(v)), [=](QByteArray& d) {
                               // The bits-per-pixel field is two bytes, so only the low two bytes
                               // of v are written, and the compression field right after it stays
                               // as it was.
                               if (f.at == 28) {
                                   d[28] = char(v);
                                   d[29] = char(v >> 8);
                               } else {
                                   putLe32(d, f.at, v);
                               }
                           }});
    return out;
}

// Only the two TIFF byte-order marks count as TIFF; every other book is handled as a BMP.
bool isTiff(const SampleBook& book)
{
    return book.bytes.startsWith("II") || book.bytes.startsWith("MM");
}

} // namespace

std::vector<SampleBook> sampleBooks(const QString& folder)
{
    using namespace imaging::pagetype;
    using namespace imaging::compression;
    std::vector<SampleBook> books;
    // The program's own book has five pages of different types and compressions, with text stored
    // on page 4 and annotations on page 5. Only this book is marked as the program's own, which
    // selects the thorough damages in tiffDamages.
    PageContent text = page(BlackWhite, Group4, 3, 64, 48);
    text.pageText = encodePageText(someText());
    PageContent notes = page(Palette8, Lzw, 4, 24, 16);
    notes.annotations = encodeAnnotations(someAnnotations());
    const QString book = QDir(folder).filePath(QStringLiteral("buch.tif"));
    writeBook(QString(), book, filetype::Tiff,
              {{1, page(BlackWhite, Group4, 0, 64, 48)},
               {2, page(Gray8, Lzw, 1, 32, 24)},
               {3, page(Rgb24, Jpeg, 2, 16, 16)},
               {4, text},
               {5, notes}});
    books.push_back({QStringLiteral("buch.tif"), readFile(book), true});
    const QString odd = QDir(folder).filePath(QStringLiteral("fremd.tif"));
    writeOddPages(odd);
    books.push_back({QStringLiteral("fremd.tif"), readFile(odd)});
    for (const char* mode : {"wb", "w8"}) {
        const QString name = QStringLiteral("%1.tif").arg(QString::fromLatin1(mode));
        writeForeignBook(QDir(folder).filePath(name), mode);
        books.push_back({name, readFile(QDir(folder).filePath(name))});
    }
    // One single-page BMP per page type; the type number also serves as the pattern's variant and
    // in the file name.
    for (int16_t type : {BlackWhite, Palette4, Gray8, Bgr24}) {
        const QString name = QStringLiteral("bild%1.bmp").arg(type);
        writeBook(QString(), QDir(folder).filePath(name), filetype::Bmp, {{1, page(type, {}, type, 21, 13)}});
        books.push_back({name, readFile(QDir(folder).filePath(name))});
    }
    return books;
}

// A one-page book with no damage, written anew and returned as bytes.
QByteArray soundBook(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("heil.tif"));
    writeBook(QString(), path, filetype::Tiff, {{1, page(pagetype::BlackWhite, compression::Group4, 0, 40, 24)}});
    return readFile(path);
}

TiffMap::TiffMap(const QByteArray& d)
{
    // A first byte 'M' means big-endian, and version 43 means a big TIFF with 8-byte words.
    bigEndian = d[0] == 'M';
    big = get(d, 2, 2) == 43;
    static const int typeSizes[19] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    // Follows the directory chain from the header until a link of 0. It reads without range checks
    // and without a guard against loops, so it must be given intact bytes, such as those of a
    // sound sample.
    for (uint64_t at = get(d, big ? 8 : 4, wordSize()); at != 0;) {
        Directory dir{int64_t(at), 0, {}};
        const uint64_t n = get(d, dir.at, countSize());
        for (uint64_t i = 0; i < n; ++i) {
            // Entry i starts after the directory's count field, at a fixed entry size per entry.
            const int64_t e = dir.at + countSize() + int64_t(i) * entrySize();
            Entry entry{
                e, uint16_t(get(d, e, 2)), uint16_t(get(d, e + 2, 2)), get(d, e + 4, wordSize()), e + 4 + wordSize(),
                0};
            // The size of a value is its count times the size of its TIFF type; types past the
            // table count as size 0.
            entry.dataSize = int64_t(entry.count) * (entry.type < 19 ? typeSizes[entry.type] : 0);
            // A value larger than a word is stored elsewhere, and its field holds the offset.
            // Otherwise dataAt stays on the field itself; a classic SHORT with count 3, 6 bytes,
            // is read through an offset.
            if (entry.dataSize > wordSize())
                entry.dataAt = int64_t(get(d, entry.dataAt, wordSize()));
            dir.entries.push_back(entry);
        }
        // The link to the next directory follows the last entry.
        dir.linkAt = dir.at + countSize() + int64_t(n) * entrySize();
        at = get(d, dir.linkAt, wordSize());
        directories.push_back(dir);
    }
}

uint64_t TiffMap::get(const QByteArray& d, int64_t at, int size) const
{
    uint64_t v = 0;
    for (int i = 0; i < size; ++i)
        v = v << 8 | uint8_t(d[qsizetype(at) + (bigEndian ? i : size - 1 - i)]);
    return v;
}

void TiffMap::set(QByteArray& d, int64_t at, int size, uint64_t v) const
{
    for (int i = 0; i < size; ++i)
        d[qsizetype(at) + (bigEndian ? size - 1 - i : i)] = char(uint8_t(v >> (8 * i)));
}

std::vector<uint64_t> TiffMap::values(const QByteArray& d, const Entry& e) const
{
    // Only SHORT, LONG and LONG8 values are listed; entries of any other type give an empty list.
    const int unit = e.type == TIFF_SHORT ? 2 : e.type == TIFF_LONG ? 4 : e.type == TIFF_LONG8 ? 8 : 0;
    std::vector<uint64_t> out;
    for (uint64_t i = 0; unit > 0 && i < e.count; ++i)
        out.push_back(get(d, e.dataAt + int64_t(i) * unit, unit));
    return out;
}

std::vector<std::pair<int64_t, int64_t>> TiffMap::structure() const
{
    // The ranges that hold the file's structure: the header, each directory through its link, and
    // each value stored outside its entry.
    std::vector<std::pair<int64_t, int64_t>> out = {{0, big ? 16 : 8}};
    for (const Directory& dir : directories) {
        out.push_back({dir.at, dir.linkAt + wordSize()});
        for (const Entry& e : dir.entries)
            if (e.dataSize > wordSize())
                out.push_back({e.dataAt, e.dataAt + e.dataSize});
    }
    return out;
}

std::vector<Damage> damagesOf(const SampleBook& book)
{
    // Any book that does not start with a TIFF byte-order mark goes to the BMP damages.
    return isTiff(book) ? tiffDamages(book.bytes, book.ours) : bmpDamages(book.bytes);
}

void damageAtRandom(QByteArray& d, const SampleBook& sound, std::mt19937& random)
{
    // Targets are taken from the sound book's layout, even though d may already differ from it.
    std::vector<std::pair<int64_t, int64_t>> structure;
    std::optional<TiffMap> map;
    if (isTiff(sound)) {
        map.emplace(sound.bytes);
        structure = map->structure();
    } else {
        // For a BMP, the structure is everything before the pixels, cut off at the end of the
        // file.
        structure = {{0, std::min<int64_t>(le32(sound.bytes, 10), sound.bytes.size())}};
    }
    // Returns 0 when n is 0, so an empty range or empty book never divides by zero.
    auto below = [&](uint64_t n) { return n == 0 ? uint64_t(0) : uint64_t(random()) % n; };
    // Mostly the structure: the pixels' bytes are the codecs' to judge.
    auto somewhere = [&]() -> int64_t {
        if (d.isEmpty())
            return -1;
        // One pick in four may fall anywhere; the rest fall inside a structure range. A pick past
        // d's current end, after earlier removals or cuts, is drawn again over the whole of d. An
        // empty d gives −1, which ends the changes.
        if (below(4) == 0)
            return int64_t(below(uint64_t(d.size())));
        const auto& range = structure[below(structure.size())];
        const int64_t at = range.first + int64_t(below(uint64_t(range.second - range.first)));
        return at < d.size() ? at : int64_t(below(uint64_t(d.size())));
    };
    const uint64_t interesting[] = {0,
                                    1,
                                    2,
                                    3,
                                    4,
                                    7,
                                    8,
                                    16,
                                    255,
                                    256,
                                    0x7FFF,
                                    0x8000,
                                    0xFFFF,
                                    0x10000,
                                    uint64_t(d.size()) - 1,
                                    uint64_t(d.size()),
                                    0x7FFFFFFF,
                                    0x80000000,
                                    0xFFFFFFFF};
    // One to four changes per call.
    const int changes = 1 + int(below(4));
    for (int k = 0; k < changes; ++k) {
        const int64_t at = somewhere();
        if (at < 0)
            return;
        const qsizetype i = qsizetype(at);
        // Nine kinds of change, drawn evenly. Cutting the file (case 6) happens only one time in
        // four of its draws, and an insert or a removal shifts every later byte against the
        // offsets that point to them.
        switch (below(9)) {
        case 0: d[i] = char(random()); break;
        case 1: d[i] = char(d[i] ^ (1 << below(8))); break;
        case 2: d[i] = char(d[i] + (below(2) ? 1 : -1)); break;
        case 3: { // a number of two or four bytes in either order made interesting
            const int size = below(2) ? 2 : 4;
            // The value is written only where all its bytes fit before the end.
            if (at + size <= d.size()) {
                const uint64_t v = interesting[below(std::size(interesting))];
                for (int b = 0; b < size; ++b)
                    d[qsizetype(at) + b] = char(uint8_t(v >> (8 * (map && map->bigEndian ? size - 1 - b : b))));
            }
            break;
        }
        case 4: // an entry copied over another: tags twice, out of order
            if (map && !map->directories.empty()) {
                const auto& dir = map->directories[below(map->directories.size())];
                if (dir.entries.size() >= 2) {
                    const auto& from = dir.entries[below(dir.entries.size())];
                    const auto& to = dir.entries[below(dir.entries.size())];
                    // A whole entry is copied over another only when both lie inside d; drawing
                    // the same entry for both leaves d as it was.
                    if (std::max(from.at, to.at) + map->entrySize() <= d.size())
                        d.replace(qsizetype(to.at), map->entrySize(), d.mid(qsizetype(from.at), map->entrySize()));
                }
            }
            break;
        case 5: // a directory's link to another directory or into its own middle
            if (map && !map->directories.empty()) {
                const auto& dir = map->directories[below(map->directories.size())];
                const auto& other = map->directories[below(map->directories.size())];
                if (dir.linkAt + map->wordSize() <= d.size())
                    map->set(d, dir.linkAt, map->wordSize(), uint64_t(other.at + int64_t(below(3))));
            }
            break;
        case 6:
            if (below(4) == 0)
                d.truncate(i);
            break;
        case 7: d.insert(i, char(random())); break;
        default: d.remove(i, 1); break;
        }
    }
    // Half the time an annotation record's checksum is made right again, so that its reader and
    // what draws it meet the damage.
    if (map && below(2) == 0)
        for (const auto& dir : map->directories)
            for (const auto& e : dir.entries)
                if (e.tag == kAnnotationTag && e.dataAt + e.dataSize <= d.size() && e.dataSize >= 16)
                    reseal(d, e.dataAt, e.dataSize);
}

namespace {

// True when the step ran through and false for an ImageError with a message. An ImageError without
// a message throws Unanswered, and any other exception passes through unchanged.
template <typename F> bool answered(F step)
{
    try {
        step();
        return true;
    } catch (const ImageError& e) {
        if (e.description().isEmpty())
            throw Unanswered("an ImageError without a message, status " + std::to_string(e.status()));
        return false;
    }
}

} // namespace

Reached readEverything(const QString& path)
{
    Reached reached;
    // Whether every step read what it asked for; else the page sources' way is taken too, which
    // reads the same pages the same way when nothing failed.
    bool whole = true;
    // Each read is its own step, so one that fails does not stop the ones after it.
    auto step = [&](auto f) {
        if (!answered(f))
            whole = false;
    };
    std::unique_ptr<BookFile> book;
    step([&] { book = BookFile::open(path); });
    if (book) {
        ++reached.booksOpened;
        int32_t pages = 0;
        step([&] {
            pages = book->pageCount();
            // A book that reports unreadable pages also counts as not whole, so the second way of
            // reading below is taken.
            whole = whole && book->unreadablePages() == 0 && !book->unreadableAtLeast();
        });
        for (int32_t p = 1; p <= pages; ++p) {
            PageInfo info;
            QImage pixels;
            step([&] { info = book->info(p); });
            // Only decodes that return are counted; one that throws skips the count.
            step([&] {
                pixels = book->decode(p);
                ++reached.pagesDecoded;
            });
            step([&] {
                if (const auto record = pageTextRecord(*book, p))
                    if (auto text = decodePageText(*record)) {
                        ++reached.textsRead;
                        turnPageText(*text, text->pageSize, 1);
                    }
            });
            step([&] {
                if (const auto record = annotationRecord(*book, p))
                    if (auto list = decodeAnnotations(*record)) {
                        ++reached.annotationsRead;
                        // Fixed into the page, as the PDF export and the command do.
                        int16_t type = info.pageType;
                        burnAnnotations(pixels, *list, type);
                        // The annotations are burnt into the decoded pixels with the page type and
                        // turned to the page's size, which exercises both drawing and geometry on
                        // damaged lists.
                        turnAnnotations(*list, QSize(info.width, info.height), 3);
                    }
            });
            step([&] { book->fingerprint(p); });
        }
    }
    // The first book is closed before the page source opens the same file.
    book.reset();
    if (whole)
        return reached;
    // The writers' and the page sources' way: the whole chain at once, each page read when used.
    std::unique_ptr<BookFile> source;
    if (answered([&] { source = openPageSource(path); })) {
        int32_t pages = 0;
        answered([&] { pages = source->pageCount(); });
        // The second way reads at most the first 8 pages, whatever count the file claims.
        for (int32_t p = 1; p <= std::min(pages, 8); ++p) {
            answered([&] { source->info(p); });
            answered([&] { source->decode(p); });
        }
    }
    return reached;
}

void writeWithIt(const QString& damaged, const QString& soundPath, const QByteArray& soundBytes)
{
    // The sound book is written anew from its bytes on each call, so each damaged file meets the
    // same starting book.
    writeFile(soundPath, soundBytes);
    answered([&] { appendPages(soundPath, damaged, 1, 1); });
    answered([&] { appendPages(soundPath, damaged, 4, 2); });
    // Each page is decoded in its own step, so one page that fails does not skip the rest.
    answered([&] {
        auto book = BookFile::open(soundPath);
        for (int32_t p = 1; p <= book->pageCount(); ++p)
            answered([&] { book->decode(p); });
    });
    // The viewer: every page shown and the last one turned with its annotations and text, the book
    // saved as a copy, then in place keeping the pages that can be read (as the user agrees to).
    const QString copy = soundPath + QStringLiteral(".kopie.tif");
    answered([&] {
        BoundPage view;
        view.bind(damaged);
        for (int32_t p = 1; p <= view.pageTotal(); ++p) {
            view.setShownPage(p);
            // Only a page that was shown is turned.
            if (answered([&] { view.showPage(); }))
                view.turn(1);
        }
        answered([&] { view.saveImageAsTyped(copy, filetype::Tiff); });
        // Must be set before saving in place, so that pages that cannot be read are dropped
        // instead of failing the save.
        view.setDropUnreadablePages(true);
        answered([&] { view.saveImageAs(); });
    });
    // The copy is removed whether or not its save succeeded.
    QFile::remove(copy);
    // Whole-book changes and the in-place ones on the damaged book itself.
    answered([&] {
        // Page 1 gets one quarter turn and page 2 is inverted, and so on alternately over every
        // page the damaged book yields.
        changePages(damaged, [](int32_t page, const BookFile&) -> std::optional<PageContent> {
            PageContent c;
            c.quarterTurns = page % 2 ? 1 : 0;
            c.inverted = page % 2 == 0;
            return c;
        });
    });
    answered([&] { appendPages(damaged, soundPath, 1, 1); });
    answered([&] { movePage(damaged, 1, 2); });
}

} // namespace bookdamage

/*
 * Writes the pages of a book into a TIFF assembler, choosing for each page the cheapest way that
 * keeps it right: moving its stored directory byte for byte, copying its compressed strips through
 * libtiff into a one-page TIFF in memory, or decoding it and encoding it again. planPage decides
 * between raw and re-encoded and picks the compression and options word; emitPage tries the ways
 * in that order and hands the result to the assembler with page-number tags and carried records.
 * preparePage can encode new content ahead of time for emitPrepared, forPage ties data errors to a
 * page, and writeBmpPage writes bitmaps.
 */
#include "platform/imaging/PageEncoder.h"
#include "platform/imaging/BmpFormat.h"
#include "platform/imaging/Group4.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageImage.h"
#include "platform/imaging/PageTransform.h"
#include "platform/imaging/TiffBook.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace imaging {

namespace detail {

namespace {

bool isCcitt(int16_t c)
{
    return c == compression::Group3Fax || c == compression::Group3Huffman || c == compression::Group4;
}

bool holds(int16_t pageType, int16_t c)
{
    // Every page type may use the general lossless codes, fax codes only black-and-white, JPEG
    // only 8-bit gray and 24-bit colour; unknown codes fit nothing.
    switch (c) {
    case compression::None:
    case compression::PackBits:
    case compression::Lzw:
    case compression::Deflate: return true;
    case compression::Group3Fax:
    case compression::Group3Huffman:
    case compression::Group4: return pageType == pagetype::BlackWhite;
    case compression::Jpeg:
        return pageType == pagetype::Gray8 || pageType == pagetype::Rgb24 || pageType == pagetype::Bgr24;
    default: return false;
    }
}

// A fax compression asked for the book as a whole means "black-and-white pages"; any other page
// keeps its own. Everything else asked must fit the page.
std::optional<int16_t> askedFor(int16_t pageType, std::optional<int16_t> asked)
{
    if (!asked)
        return std::nullopt;
    // E.g. Group4 asked of a whole book meets a Gray8 page: the request is dropped for that page,
    // with no error.
    if (isCcitt(*asked) && pageType != pagetype::BlackWhite)
        return std::nullopt;
    // Any other mismatch, such as JPEG for a black-and-white page, is an error rather than a
    // silent fallback.
    if (!holds(pageType, *asked))
        raise(status::InvalidCompression);
    return asked;
}

int16_t chooseCompression(int16_t pageType, std::optional<int16_t> asked, int16_t had)
{
    // Order of choice: what was asked, if it fits; then what the page had, if still valid for its
    // type (0 means nothing known); else Group4 for black-and-white and LZW for the rest. E.g. a
    // Palette8 page that had JPEG gets LZW.
    if (auto a = askedFor(pageType, asked))
        return *a;
    if (had && holds(pageType, had))
        return had;
    return pageType == pagetype::BlackWhite ? compression::Group4 : compression::Lzw;
}

uint16_t tiffCompression(int16_t c)
{
    // Any number not listed, compression::None included, becomes uncompressed.
    switch (c) {
    case compression::Group3Fax: return COMPRESSION_CCITTFAX3;
    case compression::Group3Huffman: return COMPRESSION_CCITTRLE;
    case compression::PackBits: return COMPRESSION_PACKBITS;
    case compression::Group4: return COMPRESSION_CCITTFAX4;
    case compression::Jpeg: return COMPRESSION_JPEG;
    case compression::Lzw: return COMPRESSION_LZW;
    case compression::Deflate: return COMPRESSION_ADOBE_DEFLATE;
    default: return COMPRESSION_NONE;
    }
}

// Codecs whose pages are fully described by strips plus the tags copyRaw carries.
bool rawCopyable(uint16_t c)
{
    switch (c) {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_JPEG: return true;
    default: return false;
    }
}

[[noreturn]] void damaged() { raise(status::InvalidFile); }

// A one-page TIFF in memory, written by libtiff: a page it encodes, or one it copies because
// the page's own directory cannot be relocated as it stands. The assembler then moves it in.
class MemoryTiff {
public:
    MemoryTiff()
    {
        // The callbacks get this object as their handle, so a MemoryTiff must stay where it was
        // made while libtiff uses it; the mode writes a little-endian file.
        handle_ = TiffHandle::fromClient(QStringLiteral("page"), "wl", this, read, write, seek, close, size);
        if (!handle_)
            raise(status::OutOfMemory);
    }
    TIFF* get() const { return handle_->get(); }
    TiffHandle& handle() { return *handle_; }
    // Writes the directory and closes; throws InternalError when libtiff failed.
    const QByteArray& finish()
    {
        // Errors libtiff recorded on the handle earlier, such as a failed strip write, count as a
        // failure here too.
        if (!TIFFWriteDirectory(get()) || handle_->hasErrors())
            raise(status::InternalError);
        handle_->close();
        return data_;
    }

private:
    static MemoryTiff* self(thandle_t h) { return static_cast<MemoryTiff*>(h); }
    static tmsize_t read(thandle_t h, void* buf, tmsize_t n)
    {
        MemoryTiff* m = self(h);
        // A read at or past the end returns fewer bytes, down to zero, rather than failing.
        const qsizetype avail = std::max<qsizetype>(0, m->data_.size() - m->pos_);
        const qsizetype k = std::min<qsizetype>(avail, n);
        std::memcpy(buf, m->data_.constData() + m->pos_, size_t(k));
        m->pos_ += k;
        return k;
    }
    static tmsize_t write(thandle_t h, void* buf, tmsize_t n)
    {
        MemoryTiff* m = self(h);
        // A write past the end grows the buffer to fit.
        if (m->pos_ + n > m->data_.size())
            m->data_.resize(m->pos_ + n);
        std::memcpy(m->data_.data() + m->pos_, buf, size_t(n));
        m->pos_ += n;
        return n;
    }
    static toff_t seek(thandle_t h, toff_t off, int whence)
    {
        MemoryTiff* m = self(h);
        // SEEK_END counts from the current buffer size, which grows with each write.
        const qsizetype base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos_ : m->data_.size();
        m->pos_ = base + qsizetype(off);
        return toff_t(m->pos_);
    }
    // Nothing to release: the bytes stay in data_ for finish to return.
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t h) { return toff_t(self(h)->data_.size()); }

    QByteArray data_;
    qsizetype pos_ = 0;
    std::unique_ptr<TiffHandle> handle_;
};

template <typename T>
void copyField(TIFF* in, TIFF* out, ttag_t tag)
{
    // T must be libtiff's type for the tag, as TIFFGetField writes through the pointer without
    // checking; tags not set in `in` are not written.
    T v{};
    if (TIFFGetField(in, tag, &v))
        TIFFSetField(out, tag, v);
}

void copyString(TIFF* in, TIFF* out, ttag_t tag)
{
    const char* s = nullptr;
    if (TIFFGetField(in, tag, &s) && s)
        TIFFSetField(out, tag, s);
}

// Copies the current directory of in as the next page of out without decoding it. Returns false
// when the page's layout cannot be reproduced strip for strip (the caller then re-encodes).
bool copyRaw(TIFF* in, TIFF* out, std::optional<int32_t> options, std::vector<uint8_t>& buffer, uint64_t inSize)
{
    uint16_t comp = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &comp);
    TIFFSetField(out, TIFFTAG_COMPRESSION, comp); // first: codec tags below need its codec

    copyField<uint32_t>(in, out, TIFFTAG_IMAGEWIDTH);
    copyField<uint32_t>(in, out, TIFFTAG_IMAGELENGTH);
    // Each of these tags is a single 16-bit value in libtiff.
    for (ttag_t t : {TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_PHOTOMETRIC, TIFFTAG_FILLORDER,
                     TIFFTAG_ORIENTATION, TIFFTAG_PLANARCONFIG, TIFFTAG_RESOLUTIONUNIT, TIFFTAG_SAMPLEFORMAT,
                     TIFFTAG_THRESHHOLDING, TIFFTAG_INKSET, TIFFTAG_YCBCRPOSITIONING})
        copyField<uint16_t>(in, out, t);
    // libtiff hands these rational tags over as float.
    for (ttag_t t : {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION, TIFFTAG_XPOSITION, TIFFTAG_YPOSITION})
        copyField<float>(in, out, t);
    for (ttag_t t : {TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE, TIFFTAG_MODEL,
                     TIFFTAG_SOFTWARE, TIFFTAG_DATETIME, TIFFTAG_ARTIST, TIFFTAG_HOSTCOMPUTER,
                     TIFFTAG_PAGENAME, TIFFTAG_COPYRIGHT})
        copyString(in, out, t);
    // The tile or strip geometry copied here decides how many pieces libtiff expects in out,
    // checked below.
    if (TIFFIsTiled(in)) {
        copyField<uint32_t>(in, out, TIFFTAG_TILEWIDTH);
        copyField<uint32_t>(in, out, TIFFTAG_TILELENGTH);
    } else {
        copyField<uint32_t>(in, out, TIFFTAG_ROWSPERSTRIP);
    }
    switch (comp) {
    case COMPRESSION_CCITTFAX3: copyField<uint32_t>(in, out, TIFFTAG_GROUP3OPTIONS); break;
    case COMPRESSION_CCITTFAX4: copyField<uint32_t>(in, out, TIFFTAG_GROUP4OPTIONS); break;
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: copyField<uint16_t>(in, out, TIFFTAG_PREDICTOR); break;
    case COMPRESSION_JPEG: {
        uint32_t n = 0;
        void* tables = nullptr;
        if (TIFFGetField(in, TIFFTAG_JPEGTABLES, &n, &tables) && n > 0)
            TIFFSetField(out, TIFFTAG_JPEGTABLES, n, tables);
        break;
    }
    default: break;
    }
    // The colour map is copied after bits per sample, by which libtiff sizes its three arrays.
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (TIFFGetField(in, TIFFTAG_COLORMAP, &r, &g, &b))
        TIFFSetField(out, TIFFTAG_COLORMAP, r, g, b);
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0)
        TIFFSetField(out, TIFFTAG_EXTRASAMPLES, extraCount, extra);
    uint16_t sub[2] = {2, 2};
    if (TIFFGetField(in, TIFFTAG_YCBCRSUBSAMPLING, &sub[0], &sub[1]))
        TIFFSetField(out, TIFFTAG_YCBCRSUBSAMPLING, sub[0], sub[1]);
    float* refBW = nullptr;
    if (TIFFGetField(in, TIFFTAG_REFERENCEBLACKWHITE, &refBW) && refBW)
        TIFFSetField(out, TIFFTAG_REFERENCEBLACKWHITE, refBW);
    uint32_t iccSize = 0;
    void* icc = nullptr;
    if (TIFFGetField(in, TIFFTAG_ICCPROFILE, &iccSize, &icc) && iccSize > 0)
        TIFFSetField(out, TIFFTAG_ICCPROFILE, iccSize, icc);
    // An options word given for the output replaces the stored one; without it the stored one is
    // carried over.
    uint32_t stored = 0;
    if (options)
        TIFFSetField(out, kOptionsTag, uint32_t(*options));
    else if (TIFFGetField(in, kOptionsTag, &stored))
        TIFFSetField(out, kOptionsTag, stored);

    const bool tiled = TIFFIsTiled(in);
    const uint32_t count = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    // libtiff derives out's piece count from the geometry just copied; if it differs from in's,
    // pieces cannot map one to one.
    if (count != (tiled ? TIFFNumberOfTiles(out) : TIFFNumberOfStrips(out)))
        return false;
    for (uint32_t s = 0; s < count; ++s) {
        const uint64_t bytes = TIFFGetStrileByteCount(in, s);
        // A piece claimed larger than the whole input file is damage, not a big page; this also
        // bounds the buffer.
        if (bytes > inSize)
            damaged();
        // Empty pieces are skipped and stay unwritten in out.
        if (bytes == 0)
            continue;
        buffer.resize(size_t(bytes));
        // got can be less than bytes when the data ends early; only what was read is written.
        const tmsize_t got = tiled ? TIFFReadRawTile(in, s, buffer.data(), tmsize_t(bytes))
                                   : TIFFReadRawStrip(in, s, buffer.data(), tmsize_t(bytes));
        if (got < 0)
            damaged();
        const tmsize_t put = tiled ? TIFFWriteRawTile(out, s, buffer.data(), got)
                                   : TIFFWriteRawStrip(out, s, buffer.data(), got);
        if (put != got)
            return true; // libtiff recorded why; finishing the page reports it
    }
    return true;
}

void encodePage(TIFF* out, const QImage& image, int16_t pageType, int16_t comp, uint32_t options)
{
    // All tags are set before any pixel data. Resolution is written only when both axes have one,
    // and an options word of zero writes no options tag.
    const uint32_t w = uint32_t(image.width()), h = uint32_t(image.height());
    TIFFSetField(out, TIFFTAG_COMPRESSION, tiffCompression(comp));
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const double xDpi = dpiOf(image.dotsPerMeterX()), yDpi = dpiOf(image.dotsPerMeterY());
    if (xDpi > 0 && yDpi > 0) {
        TIFFSetField(out, TIFFTAG_XRESOLUTION, float(xDpi));
        TIFFSetField(out, TIFFTAG_YRESOLUTION, float(yDpi));
        TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (options)
        TIFFSetField(out, kOptionsTag, options);

    // Bits per sample first: libtiff sizes the colour map by it.
    const uint16_t bps = pageType == pagetype::BlackWhite                                ? 1
                         : pageType == pagetype::Gray4 || pageType == pagetype::Palette4 ? 4
                                                                                          : 8;
    const uint16_t spp = pageType == pagetype::Rgb24 || pageType == pagetype::Bgr24 ? 3 : 1;
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, spp);
    switch (pageType) {
    case pagetype::BlackWhite:
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        break;
    case pagetype::Gray4:
    case pagetype::Gray8:
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        break;
    case pagetype::Palette4:
    case pagetype::Palette8: {
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        // Three channel tables of 2^bps entries each, one after another: Palette4 gives 48 entries
        // at offsets 0, 16 and 32. Qt's 8-bit channels are scaled by 257 to fill 16 bits (255
        // gives 65535); entries past the image's colour table stay black.
        std::vector<uint16_t> map(3u << bps, 0);
        const auto table = image.colorTable();
        for (int i = 0; i < table.size() && i < (1 << bps); ++i) {
            map[size_t(i)] = uint16_t(qRed(table[i]) * 257);
            map[size_t(i) + (1u << bps)] = uint16_t(qGreen(table[i]) * 257);
            map[size_t(i) + (2u << bps)] = uint16_t(qBlue(table[i]) * 257);
        }
        TIFFSetField(out, TIFFTAG_COLORMAP, map.data(), map.data() + (1u << bps), map.data() + (2u << bps));
        break;
    }
    default:
        if (comp == compression::Jpeg) {
            // JPEG colour is stored as YCbCr; JPEGCOLORMODE_RGB lets libtiff take RGB rows and
            // convert them.
            TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
            TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        } else {
            TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        }
        break;
    }
    if (comp == compression::Jpeg)
        TIFFSetField(out, TIFFTAG_JPEGQUALITY, 75);
    // The horizontal predictor only for 8-bit levels: palette indexes and 1- or 4-bit pages get
    // none.
    if ((comp == compression::Lzw || comp == compression::Deflate) && bps == 8 && pageType != pagetype::Palette8)
        TIFFSetField(out, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // Fax pages are one strip, as fax readers expect; the rest in strips of a few dozen KB.
    const uint32_t rowsPerStrip = isCcitt(comp) ? h : std::min(h, TIFFDefaultStripSize(out, 0));
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);

    // Group4 black-and-white pages bypass libtiff's encoder and fill the single strip set above.
    // An empty page (h 0) falls through to the loop below, which then writes nothing.
    if (comp == compression::Group4 && bps == 1 && h > 0) {
        // Coded straight from the image's lines, in one strip.
        const std::vector<uint8_t> coded = encodeGroup4(image.constBits(), size_t(image.bytesPerLine()), w, h);
        TIFFWriteRawStrip(out, 0, const_cast<uint8_t*>(coded.data()), tmsize_t(coded.size()));
        return; // a failure is recorded by libtiff; finishing the page reports it
    }

    // E.g. a 1001-pixel black-and-white row takes (1001 + 7) / 8 = 126 bytes; a 100-pixel RGB row
    // takes 300.
    const size_t rowBytes = (size_t(w) * bps * spp + 7) / 8;
    std::vector<uint8_t> strip(rowBytes * rowsPerStrip);
    for (uint32_t y0 = 0, s = 0; y0 < h; y0 += rowsPerStrip, ++s) {
        const uint32_t rows = std::min(rowsPerStrip, h - y0);
        for (uint32_t r = 0; r < rows; ++r) {
            const uchar* src = image.constScanLine(int(y0 + r));
            uint8_t* dst = strip.data() + r * rowBytes;
            // Two pixels per byte, the left one in the high nibble. Gray4 levels 0..255 become
            // 0..15 by dividing by 17 (255 gives 15); palette indexes keep their low four bits.
            if (bps == 4) {
                std::fill(dst, dst + rowBytes, 0);
                for (uint32_t x = 0; x < w; ++x) {
                    const uint8_t v = pageType == pagetype::Gray4 ? uint8_t(src[x] / 17) : uint8_t(src[x] & 15);
                    dst[x / 2] |= uint8_t(x % 2 ? v : v << 4);
                }
            } else {
                // Other depths copy the first rowBytes bytes of each scan line unchanged, leaving
                // out Qt's padding at the line end.
                std::memcpy(dst, src, rowBytes);
            }
        }
        // The last strip may hold fewer rows: h 100 with 40 rows a strip writes 40, 40 and 20.
        if (TIFFWriteEncodedStrip(out, s, strip.data(), tmsize_t(rows * rowBytes)) < 0)
            return; // libtiff recorded why; finishing the page reports it
    }
}

struct PagePlan {
    // raw means the stored page is kept without decoding, moved or copied strip for strip;
    // otherwise image is encoded with compression. options unset writes none.
    bool raw = false;
    QImage image; // page-image form, when not raw
    int16_t pageType = 0;
    int16_t compression = 0;
    std::optional<int32_t> options;
};

// Decides how an output page is stored, decoding what must be re-encoded.
PagePlan planPage(const OutPage& p, bool toTiff)
{
    PagePlan plan;
    // New content is always encoded. It falls back to the compression of the page it replaces, and
    // takes that page's options only when that compression is kept.
    if (p.content) {
        plan.pageType = p.content->pageType;
        plan.image = toPageImage(p.content->image, plan.pageType);
        const int16_t had = p.replaced ? p.replaced->compressionType : int16_t(0);
        // Bitmaps (toTiff false) are stored uncompressed.
        plan.compression = toTiff ? chooseCompression(plan.pageType, p.content->compression, had) : compression::None;
        plan.options = p.content->options;
        if (!plan.options && p.replaced && plan.compression == had)
            plan.options = p.replaced->compressionInfo;
        return plan;
    }
    const PageInfo info = p.book->info(p.page);
    plan.pageType = info.pageType;
    const auto asked = askedFor(info.pageType, p.compression);
    // The options word belongs to the compression asked for; a page that keeps its own keeps its own.
    const auto options = asked || !p.compression ? p.options : std::nullopt;
    const auto* tiff = dynamic_cast<const TiffBookFile*>(p.book);
    if (toTiff && tiff) {
        uint16_t stored = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tiff->select(p.page), TIFFTAG_COMPRESSION, &stored);
        // Raw only when libtiff can copy the stored codec and nothing fitting was asked, or what
        // was asked is what the page already has.
        if (rawCopyable(stored) && (!asked || *asked == info.compressionType)) {
            plan.raw = true;
            plan.options = options;
            return plan;
        }
    }
    plan.image = p.book->decode(p.page);
    // A bitmap's lack of compression is the format's, not a choice to keep.
    const int16_t had = tiff ? info.compressionType : int16_t(0);
    plan.compression = toTiff ? chooseCompression(info.pageType, asked, had) : compression::None;
    plan.options = options;
    // Options are inherited only along with the compression they belong to.
    if (!plan.options && plan.compression == had)
        plan.options = info.compressionInfo;
    return plan;
}

// The name of a TIFF compression for a message, e.g. "ZSTD".
QString compressionName(uint16_t c)
{
    // Only the codecs listed get a name; any other shows its number, e.g. 9 as "Nr. 9".
    switch (c) {
    case COMPRESSION_ZSTD: return QStringLiteral("ZSTD");
    case COMPRESSION_WEBP: return QStringLiteral("WebP");
    case COMPRESSION_LZMA: return QStringLiteral("LZMA");
    case COMPRESSION_JBIG: return QStringLiteral("JBIG");
    case COMPRESSION_LERC: return QStringLiteral("LERC");
    case 34712: return QStringLiteral("JPEG 2000");
    case 50002: return QStringLiteral("JPEG XL");
    case COMPRESSION_OJPEG: return QStringLiteral("JPEG (alt)");
    default: return QStringLiteral("Nr. %1").arg(c);
    }
}

// True when what a content without pixels asks of the stored page (stored) needs the page decoded:
// a turn, or an inversion of anything but a black-and-white page that keeps its compression (that
// one only changes which of its bit values means black).
bool needsPixels(const PageContent& c, const PageInfo& stored)
{
    // Any multiple of four quarter turns, -4 included, is no turn.
    if (c.quarterTurns % 4 != 0)
        return true;
    if (!c.inverted)
        return false;
    // E.g. an inverted Group4 black-and-white page asked to stay Group4 keeps its data; asked for
    // LZW it needs its pixels.
    return stored.pageType != pagetype::BlackWhite || (c.compression && *c.compression != stored.compressionType);
}

// A content without pixels with the stored page's pixels, turned and inverted as it asks.
PageContent withPixels(const PageContent& c, const BookFile& book, int32_t page)
{
    PageContent out = c;
    out.pageType = book.info(page).pageType;
    out.image = book.decode(page);
    if (c.quarterTurns % 4 != 0)
        out.image = turnedPage(out.image, c.quarterTurns);
    if (c.inverted)
        out.image = invertedPage(std::move(out.image));
    // The turn and the inversion are now in the pixels; clearing them keeps them from being
    // applied twice.
    out.inverted = false;
    out.quarterTurns = 0;
    return out;
}

CarriedRecords givenRecords(const PageContent* content)
{
    // One slot per carried tag, read from the content's fields through member pointers; no content
    // gives all slots empty.
    CarriedRecords records;
    if (content)
        for (size_t i = 0; i < records.size(); ++i)
            records[i] = content->*kCarriedTags[i].given;
    return records;
}

// Where nothing is given, what page `page` of book has stored: a page that went through libtiff
// keeps its records through the assembler.
void withStored(CarriedRecords& records, const BookFile* book, int32_t page)
{
    if (!book || page < 1)
        return;
    for (size_t i = 0; i < records.size(); ++i)
        if (!records[i])
            records[i] = kCarriedTags[i].stored(*book, page);
}

void addRecords(std::vector<TagOverride>& tags, const CarriedRecords& records)
{
    // Each present record becomes an UNDEFINED-typed tag carrying the record; empty slots add
    // nothing.
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i])
            tags.push_back(TagOverride{kCarriedTags[i].tag, TIFF_UNDEFINED, {}, *records[i]});
}

// The tags every page of a book is written with: it is a page, number `index` (0-based) of `total`.
std::vector<TagOverride> pageTags(size_t index, size_t total)
{
    // PAGENUMBER holds 16-bit values, so index and total are capped at 65535: page 70000 of 70001
    // is written as 65535 of 65535.
    return {{TIFFTAG_SUBFILETYPE, TIFF_LONG, {FILETYPE_PAGE}},
            {TIFFTAG_PAGENUMBER, TIFF_SHORT,
             {uint32_t(std::min<size_t>(index, 0xFFFF)), uint32_t(std::min<size_t>(total, 0xFFFF))}}};
}

// Moves in the page of a one-page TIFF in memory.
void appendEncoded(TiffAssembler& out, const QByteArray& tiff, const std::vector<TagOverride>& tags)
{
    const MemoryBytes bytes(tiff);
    // The in-memory TIFF has a single directory, the first; since libtiff just wrote those bytes,
    // a refusal counts as an internal error.
    if (!out.appendPage(bytes, firstDirectory(bytes), tags))
        raise(status::InternalError);
}

} // namespace

void forPage(const OutPage& p, const std::function<void()>& write)
{
    // Errors about the page's data (invalid file, compression or page type, out of memory) become
    // a PageError naming the page, plus the codec's name when the viewer's family lacks that codec
    // or libtiff was built without it. A PageError, any other status, and pages with no source
    // book pass through unchanged.
    try {
        write();
    } catch (const PageError&) {
        throw;
    } catch (const ImageError& e) {
        const int32_t s = e.status();
        if (!p.book || (s != status::InvalidFile && s != status::InvalidCompression && s != status::InvalidPageType
                        && s != status::OutOfMemory))
            throw;
        QString compression;
        if (const auto* tiff = dynamic_cast<const TiffBookFile*>(p.book)) {
            uint16_t stored = COMPRESSION_NONE;
            // Reading the compression can fail on the same damaged page; the PageError then
            // carries no codec name.
            try {
                TIFFGetFieldDefaulted(tiff->select(p.page), TIFFTAG_COMPRESSION, &stored);
                if (!familyCompression(stored) || !TIFFIsCODECConfigured(stored))
                    compression = compressionName(stored);
            } catch (const ImageError&) {
            }
        }
        throw PageError(e, p.page, compression);
    }
}

PreparedPage preparePage(const BookFile& reader, int32_t page, std::optional<PageContent> content)
{
    // Does a page's costly work ahead of emitting: decodes when the change asked needs pixels,
    // encodes content that has pixels into a one-page TIFF, and drops the image to free its
    // memory. Without content nothing is prepared.
    PreparedPage next;
    next.content = std::move(content);
    if (!next.content)
        return next;
    const PageInfo info = reader.info(page);
    if (next.content->image.isNull() && needsPixels(*next.content, info))
        next.content = withPixels(*next.content, reader, page);
    if (!next.content->image.isNull()) {
        // The stored page is passed as the one being replaced, so its compression and options may
        // be kept.
        OutPage p{&reader, page, std::nullopt, std::nullopt, &*next.content, info};
        const PagePlan plan = planPage(p, true);
        MemoryTiff encoded;
        encodePage(encoded.get(), plan.image, plan.pageType, plan.compression, uint32_t(plan.options.value_or(0)));
        next.encoded = encoded.finish();
        next.content->image = QImage();
    }
    return next;
}

void emitPage(TiffAssembler& out, const OutPage& given, size_t index, size_t total, std::vector<uint8_t>& buffer)
{
    // A copy, so the steps below can swap in decoded content or options without touching the
    // caller's page.
    OutPage p = given;
    forPage(p, [&] {
        // Content without pixels keeps the stored page, unless it is to be turned or inverted in a
        // way that needs its pixels; else only its records or its meaning of black change.
        CarriedRecords records = givenRecords(p.content);
        std::optional<PageContent> decoded;
        bool invert = false;
        if (p.content && p.content->image.isNull()) {
            // Content without pixels only changes a stored page, so there must be one.
            if (!p.book || p.page < 1)
                raise(status::NoImage);
            if (needsPixels(*p.content, p.book->info(p.page))) {
                decoded = withPixels(*p.content, *p.book, p.page);
                // Marking the stored page as replaced lets planPage keep its compression.
                p.replaced = p.book->info(p.page);
                p.content = &*decoded;
            } else {
                invert = p.content->inverted;
                // A page inverted in its compression takes the options asked with it.
                if (invert && p.content->options)
                    p.options = p.content->options;
                p.content = nullptr;
            }
        }
        std::vector<TagOverride> tags = pageTags(index, total);
        // A page encoded beforehand goes in with the page tags alone.
        if (p.encoded) {
            appendEncoded(out, p.encoded->tiff, tags);
            return;
        }
        const auto* tiff = dynamic_cast<const TiffBookFile*>(p.book);
        // A black-and-white page is inverted by saying that its other bit value is black.
        std::optional<uint16_t> flipped;
        if (invert && tiff && tiff->info(p.page).pageType == pagetype::BlackWhite) {
            uint16_t photometric = PHOTOMETRIC_MINISWHITE;
            TIFFGetField(tiff->select(p.page), TIFFTAG_PHOTOMETRIC, &photometric);
            // E.g. a stored MINISWHITE page, the default when the tag is absent, becomes
            // MINISBLACK, and the other way round.
            flipped = photometric == PHOTOMETRIC_MINISBLACK ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
            invert = false;
        }
        // A page moved byte for byte keeps the records it has unless others are given.
        auto relocated = [&](std::optional<int32_t> options) {
            auto withOptions = tags;
            if (options)
                withOptions.push_back({uint16_t(kOptionsTag), TIFF_LONG, {uint32_t(*options)}});
            addRecords(withOptions, records);
            if (flipped)
                withOptions.push_back({TIFFTAG_PHOTOMETRIC, TIFF_SHORT, {*flipped}});
            // False when the source directory cannot be moved as it stands or the assembler
            // refuses it; the steps below then copy or re-encode.
            return tiff->relocatable() && out.appendPage(tiff->bytes(), tiff->directoryOffset(p.page), withOptions);
        };
        // Most pages of a structural change: nothing asked of them, moved byte for byte.
        if (!p.content && !invert && tiff && !p.compression && relocated(p.options))
            return;
        PagePlan plan = planPage(p, true);
        // A page that is decoded on its way (a bitmap, a compression that cannot be copied) is
        // inverted in its pixels.
        if (!plan.raw && (invert || flipped)) {
            plan.image = invertedPage(plan.image);
            flipped.reset();
        }
        // A raw plan is first tried as a byte-for-byte move with the plan's options; only when
        // that fails are strips copied through libtiff.
        if (plan.raw && relocated(plan.options))
            return;
        std::optional<MemoryTiff> page;
        if (plan.raw) {
            page.emplace();
            if (!copyRaw(tiff->select(p.page), page->get(), plan.options, buffer, tiff->fileSize()))
                page.reset();
            // Errors libtiff reported while reading the source mean damage even when copyRaw
            // succeeded.
            if (!tiff->messages().errors.empty())
                damaged();
            if (page && flipped)
                TIFFSetField(page->get(), TIFFTAG_PHOTOMETRIC, *flipped);
            if (!page) { // a layout libtiff cannot reproduce strip for strip: re-encode it
                const PageInfo info = tiff->info(p.page);
                plan.image = tiff->decode(p.page);
                if (flipped)
                    plan.image.invertPixels();
                // Re-encoding keeps the page's own compression when it still fits its type.
                plan.compression = chooseCompression(info.pageType, std::nullopt, info.compressionType);
                if (!plan.options)
                    plan.options = info.compressionInfo;
            }
        }
        if (!page) {
            page.emplace();
            encodePage(page->get(), plan.image, plan.pageType, plan.compression, uint32_t(plan.options.value_or(0)));
        }
        // Records not given are taken from the stored page, as encoding through libtiff does not
        // bring them along.
        withStored(records, p.book, p.page);
        addRecords(tags, records);
        appendEncoded(out, page->finish(), tags);
    });
}

bool emitRecordsOnly(TiffAssembler& out, const TiffBookFile& book, int32_t page, const PageContent* content,
                     size_t index, size_t total)
{
    // Moves the stored directory byte for byte with only the page tags and the given records
    // replaced; false when it cannot be moved, leaving the caller to write the page another way.
    if (!book.relocatable())
        return false;
    std::vector<TagOverride> tags = pageTags(index, total);
    addRecords(tags, givenRecords(content));
    return out.appendPage(book.bytes(), book.directoryOffset(page), tags);
}

void emitPrepared(TiffAssembler& out, const OutPage& given, PreparedPage prepared, size_t index, size_t total,
                  std::vector<uint8_t>& buffer)
{
    forPage(given, [&] {
        // An encoded page goes in with its given records, the rest filled from the stored page;
        // otherwise the prepared content, if any, replaces the stored page and emitPage does the
        // rest.
        if (prepared.content && !prepared.encoded.isEmpty()) {
            CarriedRecords records = givenRecords(&*prepared.content);
            withStored(records, given.book, given.page);
            std::vector<TagOverride> tags = pageTags(index, total);
            addRecords(tags, records);
            appendEncoded(out, prepared.encoded, tags);
            return;
        }
        OutPage p = given;
        if (prepared.content) {
            p.content = &*prepared.content;
            p.replaced = p.book->info(p.page);
        }
        // emitPage wraps its errors again, but a PageError passes forPage unchanged, so the page
        // is named once.
        emitPage(out, p, index, total, buffer);
    });
}

void writeBmpPage(AtomicFile& file, const OutPage& page)
{
    // Bitmap pages are always decoded and written uncompressed in their page type; a short write
    // is reported through file.fail.
    const PagePlan plan = planPage(page, false);
    const QByteArray bytes = encodeBmp(plan.image, plan.pageType);
    if (!file.write(bytes.constData(), size_t(bytes.size())))
        file.fail(status::TempFileFailed);
}

} // namespace detail

EncodedPage encodePage(const PageContent& content)
{
    using namespace detail;
    // Encodes content on its own into a one-page TIFF with no replaced page: compression is what
    // was asked if it fits (an unfitting non-fax request is an error), else Group4 or LZW.
    const QImage image = toPageImage(content.image, content.pageType);
    detail::MemoryTiff page;
    encodePage(page.get(), image, content.pageType, chooseCompression(content.pageType, content.compression, 0),
               uint32_t(content.options.value_or(0)));
    return EncodedPage{page.finish()};
}

} // namespace imaging

/*
 * Wraps libtiff for reading pages. It registers the program's private tags on every handle, routes
 * libtiff's errors and warnings into each handle's own TiffMessages, and reads files through pread
 * with a small cache instead of memory mapping. readLayout and pixelKind classify the current
 * directory's pixels, while sizeAcceptable and dataWithin bound what a decode may allocate or
 * reach. tiffPageInfo reports page metadata. decodeTiffPage turns the current directory into a
 * QImage, streaming one row or tile at a time through forEachRun, or falling back to libtiff's
 * RGBA raster for layouts it cannot stream. Both handle factories call initTiff before opening.
 */
#include "platform/imaging/TiffSupport.h"
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageTextRecord.h"
#include "platform/imaging/WriteFaults.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace imaging {
namespace {
// When set, every decodeTiffPage call throws std::bad_alloc before reading anything.
std::atomic<bool> decodesFail{false};
} // namespace

void testhook::failDecodes(bool fail)
{
    decodesFail = fail;
}

namespace detail {

namespace {

// The extender installed before ours; addOurTags calls it so earlier registrations still happen.
TIFFExtendProc parentExtender = nullptr;

// Runs for each TIFF handle libtiff creates. The options tag is a single LONG; the annotation and
// page-text tags are byte blocks with a 32-bit count (TIFF_VARIABLE2) that callers pass together
// with the data.
void addOurTags(TIFF* tif)
{
    static const TIFFFieldInfo fields[] = {
        {kOptionsTag, 1, 1, TIFF_LONG, FIELD_CUSTOM, 1, 0, const_cast<char*>("FoliantaOptions")},
        {kAnnotationTag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1,
         const_cast<char*>("FoliantaAnnotations")},
        {kPageTextTag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1,
         const_cast<char*>("FoliantaPageText")},
    };
    TIFFMergeFieldInfo(tif, fields, std::size(fields));
    if (parentExtender)
        parentExtender(tif);
}

// Consecutive messages are separated by a newline and prefixed with "module: " when a module is
// given.
void append(std::string& to, const char* module, const char* fmt, va_list ap)
{
    char buf[512];
    // vsnprintf always terminates, so a message longer than 511 characters is cut rather than
    // overrunning buf.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (!to.empty())
        to += '\n';
    if (module) {
        to += module;
        to += ": ";
    }
    to += buf;
}

// user is the TiffMessages handed to OpenOptions. Returning 1 tells libtiff the message was
// handled.
int captureError(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    // libtiff walks the whole chain of directories to number the one it is asked to read; a
    // break further along is no fault of that one (our own walk of the chain judges breaks).
    if (module && std::strcmp(module, "TIFFAdvanceDirectory") == 0)
        return 1;
    // decodeTiffPage clears errors before decoding and rejects the page if any are present
    // afterwards, so each error reaching this line during a decode makes that page InvalidFile.
    append(static_cast<TiffMessages*>(user)->errors, module, fmt, ap);
    return 1;
}

int captureWarning(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto& w = static_cast<TiffMessages*>(user)->warnings;
    // The check happens before appending, so the text can pass 4096 by at most one message; after
    // that, later warnings are dropped whole.
    if (w.size() < 4096) // a damaged page can warn once per row
        append(w, module, fmt, ap);
    return 1;
}

// Owns the libtiff open options only for the duration of TIFFClientOpenExt. The sink it registers
// is the handle's messages_, which lives as long as the handle. It also caps any single libtiff
// allocation at kMaxDecodedBytes.
struct OpenOptions {
    TIFFOpenOptions* opts;
    explicit OpenOptions(TiffMessages* sink) : opts(TIFFOpenOptionsAlloc())
    {
        TIFFOpenOptionsSetErrorHandlerExtR(opts, captureError, sink);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, captureWarning, sink);
        TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(kMaxDecodedBytes));
    }
    ~OpenOptions() { TIFFOpenOptionsFree(opts); }
};

// With sixteenBit, 0xABCD gives 0xAB. Without it, the value is already at most 255 and passes
// through unchanged.
uint8_t to8bit(uint16_t v, bool sixteenBit) { return sixteenBit ? uint8_t(v >> 8) : uint8_t(v); }

// Every malformed-file path ends here; it never returns.
[[noreturn]] void damaged() { raise(status::InvalidFile); }

// Storage for a row or a tile that is written over before it is read: no zeroing.
std::unique_ptr<uint8_t[]> workBuffer(uint64_t size)
{
    // A zero size or one above kMaxWorkBytes comes from the directory's claims, so it is treated
    // as a damaged file rather than attempted as an allocation.
    if (size == 0 || size > kMaxWorkBytes)
        damaged();
    return std::unique_ptr<uint8_t[]>(new uint8_t[size_t(size)]);
}

// Calls run(y, x, n, src) for every stretch of stored pixels of the current directory: n pixels of
// row y from pixel x on (always at the start of a byte), in the stored contiguous layout. Only one
// row or one tile is held at a time, whatever the file claims about its strips and tiles. When
// direct(y) gives a place for a whole stored row, the row is decoded straight into it and src
// points there.
template <typename DirectFn, typename RunFn>
void forEachRun(TIFF* tif, const TiffLayout& l, DirectFn direct, RunFn run)
{
    // Row bytes round up to whole bytes: a 1001-pixel bilevel row takes (1001 + 7) / 8 = 126
    // bytes.
    const uint64_t bitsPerPixel = uint64_t(l.bitsPerSample) * l.samplesPerPixel;
    const uint64_t rowBytes = (uint64_t(l.width) * bitsPerPixel + 7) / 8;
    if (l.tiled) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        const tmsize_t tileSize = TIFFTileSize(tif);
        const tmsize_t tileRow = TIFFTileRowSize(tif);
        // A tile must start on a byte of its row (TIFF asks for widths in multiples of 16).
        if (tw == 0 || th == 0 || tileSize <= 0 || tileRow <= 0 || (uint64_t(tw) * bitsPerPixel) % 8 != 0
            || uint64_t(tileRow) < (uint64_t(tw) * bitsPerPixel + 7) / 8
            || uint64_t(tileRow) * std::min(th, l.height) > uint64_t(tileSize))
            damaged();
        // The checks above guarantee that every row of a tile, at stride tileRow, lies within
        // tileSize, so each run pointer stays inside this buffer.
        const auto tile = workBuffer(uint64_t(tileSize));
        // Tiles are walked band by band, and rows shrinks on the last band: a height of 1000 with
        // 256-row tiles gives bands of 256, 256, 256 and 232.
        for (uint32_t y = 0, rows = 0; y < l.height; y += rows) {
            rows = std::min(th, l.height - y);
            for (uint32_t x = 0; x < l.width; x += tw) {
                if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, 0), tile.get(), tileSize) < 0)
                    damaged();
                // n clips the rightmost tile to the image width, while the stride between tile
                // rows stays tileRow.
                const uint32_t n = std::min(tw, l.width - x);
                for (uint32_t r = 0; r < rows; ++r)
                    run(y + r, x, n, tile.get() + size_t(r) * size_t(tileRow));
                // Stops once this tile reaches the right edge, before x += tw could wrap past
                // UINT32_MAX on a very wide page.
                if (tw >= l.width - x)
                    break;
            }
        }
        return;
    }
    // Strips are read a row at a time in increasing y, the order scanline reading of compressed
    // strips needs.
    const tmsize_t scanline = TIFFScanlineSize(tif);
    if (scanline <= 0 || uint64_t(scanline) < rowBytes)
        damaged();
    const auto line = workBuffer(uint64_t(scanline));
    for (uint32_t y = 0; y < l.height; ++y) {
        // direct is given the scanline size so it can return nullptr when the decoded row would
        // overrun its destination; the row then lands in line and run copies from there.
        uint8_t* into = direct(y, uint64_t(scanline));
        uint8_t* buffer = into ? into : line.get();
        if (TIFFReadScanline(tif, buffer, y, 0) < 0)
            damaged();
        run(y, 0, l.width, buffer);
    }
}

// Fallback for layouts that forEachRun cannot stream: libtiff converts the page to 4-byte RGBA
// words (counted by sizeAcceptable), and alpha is dropped.
QImage decodeViaRgba(TIFF* tif, const TiffLayout& l, bool grey)
{
    std::vector<uint32_t> raster(size_t(l.width) * l.height);
    if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, raster.data(), ORIENTATION_TOPLEFT, 0))
        damaged();
    QImage out(int(l.width), int(l.height), grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (out.isNull())
        raise(status::OutOfMemory);
    for (uint32_t y = 0; y < l.height; ++y) {
        const uint32_t* src = raster.data() + size_t(y) * l.width;
        uchar* dst = out.scanLine(int(y));
        for (uint32_t x = 0; x < l.width; ++x) {
            const uint32_t p = src[x];
            if (grey) {
                // The weights sum to 32, so white stays 255; pure red gives 255 * 11 / 32 = 87.
                dst[x] = uchar((TIFFGetR(p) * 11 + TIFFGetG(p) * 16 + TIFFGetB(p) * 5) / 32);
            } else {
                dst[3 * x] = uchar(TIFFGetR(p));
                dst[3 * x + 1] = uchar(TIFFGetG(p));
                dst[3 * x + 2] = uchar(TIFFGetB(p));
            }
        }
    }
    return out;
}

} // namespace

// Runs once per process. Clearing the global handlers leaves messages only to the per-handle
// handlers that OpenOptions installs.
void initTiff()
{
    static std::once_flag once;
    std::call_once(once, [] {
        parentExtender = TIFFSetTagExtender(addOurTags);
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

// Reading through pread with a small cache: libtiff reads a directory as a dozen tiny reads and
// seeks, which would otherwise each be a system call (thousands per page-structure change).
// No memory mapping: a file truncated behind our back must give a read error, not SIGBUS.
struct TiffHandle::Reader {
    // Reads shorter than this go through a single cached block refilled at the requested offset;
    // longer reads bypass it.
    static constexpr size_t kCache = 4096;
    int fd = -1;
    // The offset libtiff last sought to, advanced by the bytes each read delivers.
    uint64_t pos = 0;
    std::vector<char> cache;
    uint64_t cacheStart = 0;
    size_t cacheLength = 0;

    static tmsize_t read(thandle_t h, void* buf, tmsize_t size)
    {
        auto* r = static_cast<Reader*>(h);
        auto* out = static_cast<char*>(buf);
        size_t want = size_t(size), done = 0;
        while (done < want) {
            const uint64_t at = r->pos + done;
            if (at >= r->cacheStart && at < r->cacheStart + r->cacheLength) {
                const size_t n = std::min(want - done, size_t(r->cacheStart + r->cacheLength - at));
                std::memcpy(out + done, r->cache.data() + (at - r->cacheStart), n);
                done += n;
                continue;
            }
            // A short pread loops for the rest, and EINTR retries. End of file or an error stops
            // the loop and returns fewer bytes than asked, which libtiff reports as a read
            // failure.
            if (want - done >= kCache) { // strips: straight into the caller's buffer
                const ssize_t n = ::pread(r->fd, out + done, want - done, off_t(at));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += size_t(n);
                continue;
            }
            // For example, a 12-byte read at 8000 caches 4096 bytes from 8000, so the directory
            // entries that follow come from memory. An empty or failed refill leaves cacheLength
            // at 0 and stops.
            r->cache.resize(kCache);
            const ssize_t n = ::pread(r->fd, r->cache.data(), kCache, off_t(at));
            if (n < 0 && errno == EINTR)
                continue;
            r->cacheStart = at;
            r->cacheLength = n > 0 ? size_t(n) : 0;
            if (n <= 0)
                break;
        }
        r->pos += done;
        return tmsize_t(done);
    }
    // Handles are opened for reading, so any write fails.
    static tmsize_t write(thandle_t, void*, tmsize_t) { return -1; }
    static toff_t seek(thandle_t h, toff_t off, int whence)
    {
        auto* r = static_cast<Reader*>(h);
        switch (whence) {
        case SEEK_SET: r->pos = off; break;
        case SEEK_CUR: r->pos += off; break;
        // Size comes from fstat on every call, so growth or truncation since the open is seen.
        case SEEK_END: r->pos = size(h) + off; break;
        default: return toff_t(-1);
        }
        return r->pos;
    }
    // Does nothing; TiffHandle::close closes the descriptor itself, after TIFFClose.
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t h)
    {
        struct stat st {};
        return ::fstat(static_cast<Reader*>(h)->fd, &st) == 0 ? toff_t(st.st_size) : 0;
    }
};

TiffHandle::TiffHandle() : messages_(std::make_unique<TiffMessages>()) {}

int TiffHandle::fd() const
{
    return reader_ ? reader_->fd : -1;
}

// The handle takes fd. If the open fails, the returned handle's destructor still closes fd, since
// close() finds tif_ null but reader_ set.
std::unique_ptr<TiffHandle> TiffHandle::forReading(int fd, const QString& name)
{
    initTiff();
    std::unique_ptr<TiffHandle> h(new TiffHandle);
    h->reader_ = std::make_unique<Reader>();
    h->reader_->fd = fd;
    OpenOptions o(h->messages_.get());
    // Mapping is refused here as well as by the "m" in the mode, so every byte comes through
    // Reader::read.
    auto noMap = [](thandle_t, tdata_t*, toff_t*) -> int { return 0; };
    auto noUnmap = [](thandle_t, tdata_t, toff_t) {};
    h->tif_ = TIFFClientOpenExt(name.toLocal8Bit().constData(), "rm", h->reader_.get(), Reader::read,
                                Reader::write, Reader::seek, Reader::close, Reader::size, noMap, noUnmap, o.opts);
    if (!h->tif_)
        return nullptr;
    return h;
}

// Same options and handlers, with the caller's I/O callbacks. No Reader is made, so fd() returns
// -1 and close() leaves the client to closeProc.
std::unique_ptr<TiffHandle> TiffHandle::fromClient(const QString& name, const char* mode, thandle_t client,
                                                   TIFFReadWriteProc readProc, TIFFReadWriteProc writeProc,
                                                   TIFFSeekProc seekProc, TIFFCloseProc closeProc,
                                                   TIFFSizeProc sizeProc)
{
    initTiff();
    std::unique_ptr<TiffHandle> h(new TiffHandle);
    OpenOptions o(h->messages_.get());
    auto noMap = [](thandle_t, tdata_t*, toff_t*) -> int { return 0; };
    auto noUnmap = [](thandle_t, tdata_t, toff_t) {};
    h->tif_ = TIFFClientOpenExt(name.toLocal8Bit().constData(), mode, client, readProc, writeProc, seekProc,
                                closeProc, sizeProc, noMap, noUnmap, o.opts);
    if (!h->tif_)
        return nullptr;
    return h;
}

TiffHandle::~TiffHandle() { close(); }

// TIFFClose goes first because it still calls the Reader's procs. Calling close twice is harmless:
// tif_ is null and fd is -1 the second time.
void TiffHandle::close()
{
    if (tif_)
        TIFFClose(tif_);
    tif_ = nullptr;
    if (reader_ && reader_->fd >= 0)
        ::close(reader_->fd);
    if (reader_)
        reader_->fd = -1;
}

TiffLayout readLayout(TIFF* tif)
{
    TiffLayout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samplesPerPixel);
    // Without a photometric tag, three or more samples are taken as RGB and anything else as
    // min-is-white.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    l.tiled = TIFFIsTiled(tif);
    return l;
}

// Each kind other than Other is one that forEachRun can stream. Separate planes are accepted only
// with a single sample, and YCbCr only under JPEG, whose codec can be asked to deliver RGB.
PixelKind pixelKind(const TiffLayout& l)
{
    if (l.sampleFormat != SAMPLEFORMAT_UINT || (l.planar != PLANARCONFIG_CONTIG && l.samplesPerPixel > 1))
        return PixelKind::Other;
    const bool grey = l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK;
    if (grey && l.samplesPerPixel == 1) {
        switch (l.bitsPerSample) {
        case 1: return PixelKind::Bilevel;
        case 4: return PixelKind::Gray4;
        case 8: return PixelKind::Gray8;
        default: return PixelKind::Other;
        }
    }
    if (l.photometric == PHOTOMETRIC_PALETTE && l.samplesPerPixel == 1
        && (l.bitsPerSample == 1 || l.bitsPerSample == 2 || l.bitsPerSample == 4 || l.bitsPerSample == 8))
        return PixelKind::Palette;
    const bool jpegYcc = l.photometric == PHOTOMETRIC_YCBCR && l.compression == COMPRESSION_JPEG;
    if ((l.photometric == PHOTOMETRIC_RGB || jpegYcc) && l.bitsPerSample == 8 && l.samplesPerPixel >= 3)
        return PixelKind::Rgb;
    return PixelKind::Other;
}

// Maps libtiff compression codes to the family's own codes. Several libtiff codes share one family
// code, for example both deflate variants.
int16_t familyCompression(uint16_t c)
{
    switch (c) {
    case COMPRESSION_NONE: return compression::None;
    case COMPRESSION_CCITTFAX3: return compression::Group3Fax;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW: return compression::Group3Huffman;
    case COMPRESSION_PACKBITS: return compression::PackBits;
    case COMPRESSION_CCITTFAX4: return compression::Group4;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return compression::Jpeg;
    case COMPRESSION_LZW: return compression::Lzw;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return compression::Deflate;
    default: return 0; // a codec the family has no code for
    }
}

bool sizeAcceptable(const TiffLayout& l)
{
    // Width is capped at INT32_MAX / 32, so a row of 32-bit raster pixels still fits in an int.
    if (l.width == 0 || l.height == 0 || l.width > uint32_t(INT32_MAX / 32) || l.height > uint32_t(INT32_MAX))
        return false;
    // The picture, rows padded to whole words, and for the fallback libtiff's 32-bit raster too.
    const PixelKind kind = pixelKind(l);
    const uint64_t bitsPerPixel = kind == PixelKind::Bilevel ? 1
                                  : kind == PixelKind::Rgb || kind == PixelKind::Other ? 24
                                                                                        : 8;
    // Rows are padded to 4 bytes: a 2480 × 3508 bilevel page needs (2480 + 31) / 32 * 4 = 312
    // bytes a row, 1,094,496 in all.
    const uint64_t picture = (uint64_t(l.width) * bitsPerPixel + 31) / 32 * 4 * l.height;
    const uint64_t raster = kind == PixelKind::Other ? uint64_t(l.width) * l.height * 4 : 0;
    return picture + raster <= kMaxDecodedBytes;
}

// Strips or tiles with a zero byte count are skipped. The test bytes > size - at avoids the
// overflow that at + bytes could hit. A page with no strips fails.
bool dataWithin(TIFF* tif, uint64_t size)
{
    const uint32_t n = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (n == 0)
        return false;
    for (uint32_t s = 0; s < n; ++s) {
        const uint64_t bytes = TIFFGetStrileByteCount(tif, s);
        const uint64_t at = TIFFGetStrileOffset(tif, s);
        if (bytes > 0 && (at > size || bytes > size - at))
            return false;
    }
    return true;
}

PageInfo tiffPageInfo(TIFF* tif)
{
    const TiffLayout l = readLayout(tif);
    PageInfo info;
    info.width = int32_t(l.width);
    info.height = int32_t(l.height);
    float xr = 0, yr = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Resolutions become dots per inch: 118.11 per centimetre × 2.54 ≈ 300. With no unit, perInch
    // is 0, so a stored resolution gives 0.
    const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : unit == RESUNIT_INCH ? 1.0 : 0.0;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xr) && std::isfinite(xr) && xr > 0)
        info.xResolution = xr * perInch;
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yr) && std::isfinite(yr) && yr > 0)
        info.yResolution = yr * perInch;
    switch (pixelKind(l)) {
    case PixelKind::Bilevel: info.pageType = pagetype::BlackWhite; break;
    case PixelKind::Gray4: info.pageType = pagetype::Gray4; break;
    case PixelKind::Gray8: info.pageType = pagetype::Gray8; break;
    case PixelKind::Palette: info.pageType = l.bitsPerSample == 8 ? pagetype::Palette8 : pagetype::Palette4; break;
    case PixelKind::Rgb: info.pageType = pagetype::Rgb24; break;
    // Matches decodeViaRgba, which builds a grey picture exactly when this gives Gray8.
    case PixelKind::Other:
        info.pageType = (l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK)
                            ? pagetype::Gray8
                            : pagetype::Rgb24;
        break;
    }
    info.compressionType = familyCompression(l.compression);
    uint32_t options = 0;
    // The private options tag, when present, is passed through as compressionInfo.
    if (TIFFGetField(tif, kOptionsTag, &options))
        info.compressionInfo = int32_t(options);
    return info;
}

void setResolution(QImage& image, double xDpi, double yDpi)
{
    // For example, 300 dpi becomes lround(300 / 0.0254) = 11811 dots per metre.
    if (xDpi > 0)
        image.setDotsPerMeterX(int(std::lround(xDpi / 0.0254)));
    if (yDpi > 0)
        image.setDotsPerMeterY(int(std::lround(yDpi / 0.0254)));
}

// Decodes the handle's current directory, which callers must have selected.
QImage decodeTiffPage(TIFF* tif, TiffMessages& messages)
{
    if (decodesFail)
        throw std::bad_alloc();
    TiffLayout l = readLayout(tif);
    if (!sizeAcceptable(l))
        damaged();
    const PageInfo info = tiffPageInfo(tif);
    // Cleared only after the layout and page info are read, so only messages raised by the pixel
    // reads below count against the page.
    messages.errors.clear();
    const PixelKind kind = pixelKind(l);
    QImage out;
    auto picture = [&](QImage::Format format) {
        out = QImage(int(l.width), int(l.height), format);
        if (out.isNull())
            raise(status::OutOfMemory);
    };
    // Rows stored as the picture holds them are decoded straight into it.
    auto straight = [&](uint32_t y, uint64_t bytes) -> uint8_t* {
        // QImage pads rows to 4 bytes. A stored row that fits is decoded in place; a longer one
        // goes through the work buffer.
        return bytes <= uint64_t(out.bytesPerLine()) ? out.scanLine(int(y)) : nullptr;
    };
    // Used where stored rows differ from the picture's format: 4-bit grey, palettes under 8 bits,
    // and RGB with extra samples.
    auto viaBuffer = [](uint32_t, uint64_t) -> uint8_t* { return nullptr; };
    switch (kind) {
    case PixelKind::Bilevel: {
        picture(QImage::Format_Mono);
        // Bit 0 is white and bit 1 black, matching min-is-white storage; min-is-black rows are
        // inverted as they are copied.
        out.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        const bool invert = l.photometric == PHOTOMETRIC_MINISBLACK;
        forEachRun(tif, l, straight, [&](uint32_t y, uint32_t x, uint32_t n, const uint8_t* src) {
            // x is always a multiple of 8 here, since tile widths must fill whole bytes at 1 bit
            // per pixel.
            uchar* dst = out.scanLine(int(y)) + x / 8;
            const size_t bytes = (n + 7) / 8;
            if (invert) {
                for (size_t i = 0; i < bytes; ++i)
                    dst[i] = uchar(~src[i]);
            } else if (src != dst) {
                std::memcpy(dst, src, bytes);
            }
        });
        break;
    }
    case PixelKind::Gray4:
    case PixelKind::Gray8: {
        picture(QImage::Format_Grayscale8);
        const bool invert = l.photometric == PHOTOMETRIC_MINISWHITE;
        const bool eight = kind == PixelKind::Gray8;
        auto run = [&](uint32_t y, uint32_t x, uint32_t n, const uint8_t* src) {
            uchar* dst = out.scanLine(int(y)) + x;
            for (uint32_t i = 0; i < n; ++i) {
                // The high nibble comes first, and × 17 stretches 0–15 to 0–255, so 0xA gives 170.
                const uint8_t v = eight ? src[i] : uint8_t(((src[i / 2] >> (i % 2 ? 0 : 4)) & 15) * 17);
                dst[i] = invert ? uchar(255 - v) : v;
            }
        };
        if (eight)
            forEachRun(tif, l, straight, run);
        else
            forEachRun(tif, l, viaBuffer, run);
        break;
    }
    case PixelKind::Palette: {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b))
            damaged();
        const int colours = 1 << l.bitsPerSample;
        bool sixteen = false; // old writers stored 8-bit values in the 16-bit map
        // If any entry exceeds 255, the map is read as 16-bit and high bytes are kept; otherwise
        // low bytes are kept.
        for (int i = 0; i < colours; ++i)
            sixteen = sixteen || r[i] > 255 || g[i] > 255 || b[i] > 255;
        QList<QRgb> table;
        for (int i = 0; i < colours; ++i)
            table << qRgb(to8bit(r[i], sixteen), to8bit(g[i], sixteen), to8bit(b[i], sixteen));
        picture(QImage::Format_Indexed8);
        out.setColorTable(table);
        const int bps = l.bitsPerSample;
        const int perByte = 8 / bps;
        const uint8_t mask = uint8_t((1 << bps) - 1);
        auto run = [&](uint32_t y, uint32_t x, uint32_t n, const uint8_t* src) {
            uchar* dst = out.scanLine(int(y)) + x;
            if (bps == 8) {
                if (src != dst)
                    std::memcpy(dst, src, n);
                return;
            }
            for (uint32_t i = 0; i < n; ++i) {
                // The leftmost pixel sits in the high bits: with 2 bits per pixel, pixel 0 shifts
                // by 6 and pixel 3 by 0.
                const int shift = 8 - bps * (int(i % perByte) + 1);
                dst[i] = uchar((src[i / perByte] >> shift) & mask);
            }
        };
        if (bps == 8)
            forEachRun(tif, l, straight, run);
        else
            forEachRun(tif, l, viaBuffer, run);
        break;
    }
    case PixelKind::Rgb: {
        // YCbCr is allowed only under JPEG (see pixelKind), so the codec can do the conversion.
        if (l.photometric == PHOTOMETRIC_YCBCR) {
            // Let the JPEG codec convert, so rows arrive as plain RGB.
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            // Set only on this local copy, so forEachRun and run step through rows in 3-byte RGB
            // pixels.
            l.samplesPerPixel = 3;
        }
        picture(QImage::Format_RGB888);
        const int spp = l.samplesPerPixel;
        auto run = [&](uint32_t y, uint32_t x, uint32_t n, const uint8_t* src) {
            uchar* dst = out.scanLine(int(y)) + 3 * size_t(x);
            if (spp == 3) {
                if (src != dst)
                    std::memcpy(dst, src, size_t(n) * 3);
                return;
            }
            // Samples past the third in each pixel, such as alpha, are dropped.
            for (uint32_t i = 0; i < n; ++i)
                std::memcpy(dst + 3 * i, src + size_t(spp) * i, 3);
        };
        if (spp == 3)
            forEachRun(tif, l, straight, run);
        else
            forEachRun(tif, l, viaBuffer, run);
        break;
    }
    case PixelKind::Other:
        out = decodeViaRgba(tif, l, info.pageType == pagetype::Gray8);
        break;
    }
    // Reads can succeed while libtiff still reports a corrupt stretch, so any captured error
    // rejects the page. Errors from walking the directory chain were already filtered out by
    // captureError.
    if (!messages.errors.empty())
        damaged();
    setResolution(out, info.xResolution, info.yResolution);
    return out;
}

} // namespace detail
} // namespace imaging

#include "platform/imaging/TiffSupport.h"
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace img::detail {

namespace {

TIFFExtendProc parentExtender = nullptr;

void addOurTags(TIFF* tif)
{
    static const TIFFFieldInfo fields[] = {
        {kOptionsTag, 1, 1, TIFF_LONG, FIELD_CUSTOM, 1, 0, const_cast<char*>("FoliantaOptions")},
        {kAnnotationTag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1,
         const_cast<char*>("FoliantaAnnotations")},
    };
    TIFFMergeFieldInfo(tif, fields, 2);
    if (parentExtender)
        parentExtender(tif);
}

void append(std::string& to, const char* module, const char* fmt, va_list ap)
{
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (!to.empty())
        to += '\n';
    if (module) {
        to += module;
        to += ": ";
    }
    to += buf;
}

int captureError(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    append(static_cast<TiffMessages*>(user)->errors, module, fmt, ap);
    return 1;
}

int captureWarning(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto& w = static_cast<TiffMessages*>(user)->warnings;
    if (w.size() < 4096) // a damaged page can warn once per row
        append(w, module, fmt, ap);
    return 1;
}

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

uint8_t to8bit(uint16_t v, bool sixteenBit) { return sixteenBit ? uint8_t(v >> 8) : uint8_t(v); }

[[noreturn]] void damaged() { raise(status::InvalidFile); }

// Calls row(y, bytes) for every row of the current directory in its stored (contiguous) layout.
template <typename RowFn>
void forEachRow(TIFF* tif, const TiffLayout& l, RowFn row)
{
    const uint64_t rowBytes = (uint64_t(l.width) * l.bitsPerSample * l.samplesPerPixel + 7) / 8;
    if (l.tiled) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        const tmsize_t tileSize = TIFFTileSize(tif);
        const tmsize_t tileRow = TIFFTileRowSize(tif);
        if (tw == 0 || th == 0 || tileSize <= 0 || tileRow <= 0 || uint64_t(tileSize) > kMaxDecodedBytes)
            damaged();
        std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
        std::vector<uint8_t> band(size_t(rowBytes) * th);
        for (uint32_t y = 0; y < l.height; y += th) {
            const uint32_t rows = std::min(th, l.height - y);
            for (uint32_t x = 0; x < l.width; x += tw) {
                if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, 0), tile.data(), tileSize) < 0)
                    damaged();
                // Tile widths are multiples of 16, so a tile always starts on a byte.
                const uint64_t offset = uint64_t(x) * l.bitsPerSample * l.samplesPerPixel / 8;
                const uint64_t n = std::min<uint64_t>(uint64_t(tileRow), rowBytes - offset);
                for (uint32_t r = 0; r < rows; ++r)
                    std::memcpy(band.data() + r * rowBytes + offset, tile.data() + r * size_t(tileRow), n);
            }
            for (uint32_t r = 0; r < rows; ++r)
                row(y + r, band.data() + r * rowBytes);
        }
        return;
    }
    const tmsize_t stripSize = TIFFStripSize(tif);
    const tmsize_t scanline = TIFFScanlineSize(tif);
    uint32_t rowsPerStrip = l.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, l.height);
    if (stripSize <= 0 || scanline <= 0 || uint64_t(scanline) < rowBytes || uint64_t(stripSize) > kMaxDecodedBytes)
        damaged();
    std::vector<uint8_t> strip(static_cast<size_t>(stripSize));
    const uint32_t strips = TIFFNumberOfStrips(tif);
    for (uint32_t s = 0; s < strips; ++s) {
        const uint64_t y0 = uint64_t(s) * rowsPerStrip;
        if (y0 >= l.height)
            break;
        const tmsize_t got = TIFFReadEncodedStrip(tif, s, strip.data(), stripSize);
        if (got < 0)
            damaged();
        const uint32_t rows = uint32_t(std::min<uint64_t>(rowsPerStrip, l.height - y0));
        for (uint32_t r = 0; r < rows; ++r)
            row(uint32_t(y0 + r), strip.data() + size_t(r) * size_t(scanline));
    }
}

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
    static constexpr size_t kCache = 4096;
    int fd = -1;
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
            if (want - done >= kCache) { // strips: straight into the caller's buffer
                const ssize_t n = ::pread(r->fd, out + done, want - done, off_t(at));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += size_t(n);
                continue;
            }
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
    static tmsize_t write(thandle_t, void*, tmsize_t) { return -1; }
    static toff_t seek(thandle_t h, toff_t off, int whence)
    {
        auto* r = static_cast<Reader*>(h);
        switch (whence) {
        case SEEK_SET: r->pos = off; break;
        case SEEK_CUR: r->pos += off; break;
        case SEEK_END: r->pos = size(h) + off; break;
        default: return toff_t(-1);
        }
        return r->pos;
    }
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

std::unique_ptr<TiffHandle> TiffHandle::forReading(int fd, const QString& name)
{
    initTiff();
    std::unique_ptr<TiffHandle> h(new TiffHandle);
    h->reader_ = std::make_unique<Reader>();
    h->reader_->fd = fd;
    OpenOptions o(h->messages_.get());
    auto noMap = [](thandle_t, tdata_t*, toff_t*) -> int { return 0; };
    auto noUnmap = [](thandle_t, tdata_t, toff_t) {};
    h->tif_ = TIFFClientOpenExt(name.toLocal8Bit().constData(), "rm", h->reader_.get(), Reader::read,
                                Reader::write, Reader::seek, Reader::close, Reader::size, noMap, noUnmap, o.opts);
    if (!h->tif_)
        return nullptr;
    return h;
}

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
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    l.tiled = TIFFIsTiled(tif);
    return l;
}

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
    if (l.width == 0 || l.height == 0 || l.width > uint32_t(INT32_MAX / 32) || l.height > uint32_t(INT32_MAX))
        return false;
    // The largest of what we hold while decoding: stored rows or the 32-bit fallback raster.
    const uint64_t stored = (uint64_t(l.width) * l.bitsPerSample * l.samplesPerPixel + 7) / 8 * l.height;
    const uint64_t decoded = uint64_t(l.width) * l.height * (pixelKind(l) == PixelKind::Other ? 4 : 3);
    return stored <= kMaxDecodedBytes && decoded <= kMaxDecodedBytes;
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
    case PixelKind::Other:
        info.pageType = (l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK)
                            ? pagetype::Gray8
                            : pagetype::Rgb24;
        break;
    }
    info.compressionType = familyCompression(l.compression);
    uint32_t options = 0;
    if (TIFFGetField(tif, kOptionsTag, &options))
        info.compressionInfo = int32_t(options);
    return info;
}

void setResolution(QImage& image, double xDpi, double yDpi)
{
    if (xDpi > 0)
        image.setDotsPerMeterX(int(std::lround(xDpi / 0.0254)));
    if (yDpi > 0)
        image.setDotsPerMeterY(int(std::lround(yDpi / 0.0254)));
}

QImage decodeTiffPage(TIFF* tif, TiffMessages& messages)
{
    TiffLayout l = readLayout(tif);
    if (!sizeAcceptable(l))
        damaged();
    const PageInfo info = tiffPageInfo(tif);
    messages.errors.clear();
    const PixelKind kind = pixelKind(l);
    QImage out;
    switch (kind) {
    case PixelKind::Bilevel: {
        out = QImage(int(l.width), int(l.height), QImage::Format_Mono);
        if (out.isNull())
            raise(status::OutOfMemory);
        out.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        const bool invert = l.photometric == PHOTOMETRIC_MINISBLACK;
        const size_t n = (l.width + 7) / 8;
        forEachRow(tif, l, [&](uint32_t y, const uint8_t* src) {
            uchar* dst = out.scanLine(int(y));
            for (size_t i = 0; i < n; ++i)
                dst[i] = invert ? uchar(~src[i]) : src[i];
        });
        break;
    }
    case PixelKind::Gray4:
    case PixelKind::Gray8: {
        out = QImage(int(l.width), int(l.height), QImage::Format_Grayscale8);
        if (out.isNull())
            raise(status::OutOfMemory);
        const bool invert = l.photometric == PHOTOMETRIC_MINISWHITE;
        forEachRow(tif, l, [&](uint32_t y, const uint8_t* src) {
            uchar* dst = out.scanLine(int(y));
            for (uint32_t x = 0; x < l.width; ++x) {
                uint8_t v = kind == PixelKind::Gray8 ? src[x] : uint8_t(((src[x / 2] >> (x % 2 ? 0 : 4)) & 15) * 17);
                dst[x] = invert ? uchar(255 - v) : v;
            }
        });
        break;
    }
    case PixelKind::Palette: {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b))
            damaged();
        const int colours = 1 << l.bitsPerSample;
        bool sixteen = false; // old writers stored 8-bit values in the 16-bit map
        for (int i = 0; i < colours; ++i)
            sixteen = sixteen || r[i] > 255 || g[i] > 255 || b[i] > 255;
        QList<QRgb> table;
        for (int i = 0; i < colours; ++i)
            table << qRgb(to8bit(r[i], sixteen), to8bit(g[i], sixteen), to8bit(b[i], sixteen));
        out = QImage(int(l.width), int(l.height), QImage::Format_Indexed8);
        if (out.isNull())
            raise(status::OutOfMemory);
        out.setColorTable(table);
        const int bps = l.bitsPerSample;
        const int perByte = 8 / bps;
        const uint8_t mask = uint8_t((1 << bps) - 1);
        forEachRow(tif, l, [&](uint32_t y, const uint8_t* src) {
            uchar* dst = out.scanLine(int(y));
            if (bps == 8) {
                std::memcpy(dst, src, l.width);
                return;
            }
            for (uint32_t x = 0; x < l.width; ++x) {
                const int shift = 8 - bps * (int(x % perByte) + 1);
                dst[x] = uchar((src[x / perByte] >> shift) & mask);
            }
        });
        break;
    }
    case PixelKind::Rgb: {
        if (l.photometric == PHOTOMETRIC_YCBCR) {
            // Let the JPEG codec convert, so rows arrive as plain RGB.
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            l.samplesPerPixel = 3;
        }
        out = QImage(int(l.width), int(l.height), QImage::Format_RGB888);
        if (out.isNull())
            raise(status::OutOfMemory);
        const int spp = l.samplesPerPixel;
        forEachRow(tif, l, [&](uint32_t y, const uint8_t* src) {
            uchar* dst = out.scanLine(int(y));
            if (spp == 3) {
                std::memcpy(dst, src, size_t(l.width) * 3);
                return;
            }
            for (uint32_t x = 0; x < l.width; ++x)
                std::memcpy(dst + 3 * x, src + size_t(spp) * x, 3);
        });
        break;
    }
    case PixelKind::Other:
        out = decodeViaRgba(tif, l, info.pageType == pagetype::Gray8);
        break;
    }
    if (!messages.errors.empty())
        damaged();
    setResolution(out, info.xResolution, info.yResolution);
    return out;
}

} // namespace img::detail

/*
 * Reads a bitmap's headers into BmpHeader and refuses a damaged file before Qt sees it, by
 * checking the header size, depth, compression, palette bounds and that uncompressed rows fit in
 * the file. The page type follows from the depth and from whether the palette is exactly the grey
 * ramp of that depth. decodeBmp lets Qt decode the pixels and converts them to the page-image
 * form. encodeBmp writes a bottom-up bitmap with a 40-byte info header itself, row by row, from a
 * page image of the given type.
 */
#include "platform/imaging/BmpFormat.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageImage.h"
#include "platform/imaging/PageTypes.h"
#include "platform/imaging/TiffSupport.h"

#include <QBuffer>
#include <QImageReader>
#include <climits>
#include <cstring>

namespace imaging::detail {

namespace {

// Little-endian read; callers keep at + 4 within d.
uint32_t u32(const QByteArray& d, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(d.constData()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t u16(const QByteArray& d, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(d.constData()) + at;
    return uint16_t(p[0] | p[1] << 8);
}

void put32(QByteArray& d, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d.append(char((v >> (8 * i)) & 0xFF));
}

void put16(QByteArray& d, uint16_t v)
{
    d.append(char(v & 0xFF));
    d.append(char(v >> 8));
}

// The step is 255 / 15 = 17 for 16 entries (0, 17, …, 255) and 1 for 256 entries; a palette of any
// other length is no ramp.
bool isGreyRamp(const QList<QRgb>& palette, int entries)
{
    if (palette.size() != entries)
        return false;
    const int step = 255 / (entries - 1);
    for (int i = 0; i < entries; ++i)
        if (palette[i] != qRgb(i * step, i * step, i * step))
            return false;
    return true;
}

// Builds the same ramp isGreyRamp accepts, so a grey page written by encodeBmp reads back as grey.
QList<QRgb> greyRamp(int entries)
{
    QList<QRgb> out;
    const int step = 255 / (entries - 1);
    for (int i = 0; i < entries; ++i)
        out << qRgb(i * step, i * step, i * step);
    return out;
}

[[noreturn]] void damaged() { raise(status::InvalidFile); }

// Values of the bitmap header's compression field.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3;

} // namespace

bool looksLikeBmp(const QByteArray& start)
{
    return start.size() >= 2 && start[0] == 'B' && start[1] == 'M';
}

BmpHeader parseBmp(const QByteArray& file)
{
    if (file.size() < 26 || !looksLikeBmp(file))
        damaged();
    BmpHeader h;
    const uint32_t dataOffset = u32(file, 10);
    const uint32_t infoSize = u32(file, 14);
    bool core = false;
    // A 12-byte header is the old core form: 16-bit width and height, no compression, resolution
    // or colour count, and 3-byte palette entries.
    if (infoSize == 12) {
        core = true;
        h.width = u16(file, 18);
        h.height = u16(file, 20);
        h.bitCount = u16(file, 24);
    } else if (infoSize >= 40 && infoSize <= 1024 && file.size() >= 14 + qsizetype(infoSize)) {
        h.width = int32_t(u32(file, 18));
        h.height = int32_t(u32(file, 22));
        h.bitCount = u16(file, 28);
        h.compression = u32(file, 30);
        h.xDpi = dpiOf(int32_t(u32(file, 38)));
        h.yDpi = dpiOf(int32_t(u32(file, 42)));
    } else {
        damaged();
    }
    const uint16_t b = h.bitCount;
    // A negative height means rows stored top-down; INT32_MIN is refused because its negation does
    // not fit in int32.
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN
        || !(b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32))
        damaged();
    const uint64_t rows = uint64_t(h.height < 0 ? -int64_t(h.height) : h.height);
    // Four bytes per pixel whatever the depth: 10000 × 10000 pixels count as 400,000,000 bytes
    // against kMaxDecodedBytes.
    if (uint64_t(h.width) * rows * 4 > kMaxDecodedBytes)
        damaged();
    const bool rle = h.compression == kRle8 || h.compression == kRle4;
    // RLE8 is accepted only at 8 bits and RLE4 only at 4 bits; any other compression value is
    // refused.
    if (!(h.compression == kRgb || h.compression == kBitfields || (h.compression == kRle8 && b == 8)
          || (h.compression == kRle4 && b == 4)))
        damaged();
    if (b <= 8) {
        // A count of 0, or one above 2^bits, means the full palette; core headers have no count
        // and always use the full one.
        uint32_t count = core ? 0 : u32(file, 46);
        if (count == 0 || count > (1u << b))
            count = 1u << b;
        const int entrySize = core ? 3 : 4;
        const qsizetype at = 14 + qsizetype(infoSize);
        if (at + qsizetype(count) * entrySize > file.size())
            damaged();
        for (uint32_t i = 0; i < count; ++i) {
            const auto* p = reinterpret_cast<const uchar*>(file.constData()) + at + i * entrySize;
            // Entries are stored blue, green, red (and a fourth byte in the 40-byte form).
            h.palette << qRgb(p[2], p[1], p[0]);
        }
    }
    if (dataOffset >= uint64_t(file.size()))
        damaged();
    if (!rle) {
        // Rows are padded to 4 bytes: 100 pixels at 1 bit give (100 + 31) / 32 × 4 = 16 bytes.
        // Run-length data has no fixed size, so only uncompressed data is measured.
        const uint64_t stride = (uint64_t(h.width) * b + 31) / 32 * 4;
        if (stride * rows > uint64_t(file.size()) - dataOffset)
            damaged(); // truncated
    }
    return h;
}

int16_t bmpPageType(const BmpHeader& h)
{
    switch (h.bitCount) {
    case 1: return pagetype::BlackWhite;
    case 4: return isGreyRamp(h.palette, 16) ? pagetype::Gray4 : pagetype::Palette4;
    case 8: return isGreyRamp(h.palette, 256) ? pagetype::Gray8 : pagetype::Palette8;
    default: return pagetype::Bgr24;
    }
}

int16_t bmpCompression(const BmpHeader& h)
{
    return h.compression == kRgb || h.compression == kBitfields ? compression::None : int16_t(0);
}

QImage decodeBmp(const QByteArray& file, const BmpHeader& h)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    // Qt's limit is in megabytes; the + 1 keeps it from falling below kMaxDecodedBytes when that
    // is not a whole number of them.
    QImageReader::setAllocationLimit(int(kMaxDecodedBytes >> 20) + 1); // process-wide, the same value everywhere
    QImage image = reader.read();
    // A null image means Qt could not decode the data; a width other than the header's is refused
    // as well.
    if (image.isNull() || image.width() != h.width)
        damaged();
    QImage out = toPageImage(image, bmpPageType(h));
    setResolution(out, h.xDpi, h.yDpi);
    return out;
}

QByteArray encodeBmp(const QImage& image, int16_t pageType)
{
    // Every other page type is written as 24 bits with no palette.
    int bits = 24;
    QList<QRgb> palette;
    switch (pageType) {
    case pagetype::BlackWhite: bits = 1; palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)}; break;
    case pagetype::Gray4: bits = 4; palette = greyRamp(16); break;
    case pagetype::Gray8: bits = 8; palette = greyRamp(256); break;
    case pagetype::Palette4: bits = 4; palette = image.colorTable(); break;
    case pagetype::Palette8: bits = 8; palette = image.colorTable(); break;
    default: break;
    }
    const int w = image.width(), h = image.height();
    const uint32_t stride = (uint32_t(w) * bits + 31) / 32 * 4;
    // 14-byte file header, 40-byte info header, 4 bytes per palette entry: grey 8 gives 14 + 40 +
    // 1024 = 1078.
    const uint32_t dataOffset = 14 + 40 + uint32_t(palette.size()) * 4;
    const uint64_t fileSize = dataOffset + uint64_t(stride) * h;
    if (fileSize > UINT32_MAX)
        raise(status::InvalidPageType);

    QByteArray out;
    out.reserve(qsizetype(fileSize));
    out.append("BM", 2);
    put32(out, uint32_t(fileSize));
    // The two reserved 16-bit fields, written together as one zero.
    put32(out, 0);
    put32(out, dataOffset);
    put32(out, 40);
    put32(out, uint32_t(w));
    // A positive height declares bottom-up rows, which is why the loop below starts at the last
    // scan line.
    put32(out, uint32_t(h)); // bottom-up
    put16(out, 1);
    put16(out, uint16_t(bits));
    put32(out, kRgb);
    put32(out, uint32_t(uint64_t(stride) * h));
    // Bitmaps store resolution in pixels per metre, the unit QImage keeps.
    put32(out, uint32_t(image.dotsPerMeterX()));
    put32(out, uint32_t(image.dotsPerMeterY()));
    put32(out, uint32_t(palette.size()));
    // Zero important colours means all of them.
    put32(out, 0);
    for (QRgb c : palette) {
        out.append(char(qBlue(c)));
        out.append(char(qGreen(c)));
        out.append(char(qRed(c)));
        out.append(char(0));
    }
    QByteArray row(qsizetype(stride), '\0');
    for (int y = h - 1; y >= 0; --y) {
        const uchar* s = image.constScanLine(y);
        auto* d = reinterpret_cast<uchar*>(row.data());
        // Cleared for each row because the 4-bit case ORs nibbles in and the padding must stay
        // zero.
        std::memset(d, 0, stride);
        switch (bits) {
        case 1: // bitmaps conventionally keep index 0 black; the page image has bit 1 black
            for (int i = 0; i < (w + 7) / 8; ++i)
                d[i] = uchar(~s[i]);
            break;
        case 4:
            for (int x = 0; x < w; ++x) {
                // A grey 4 page holds one 0..255 byte per pixel, mapped down by 17 (170 becomes
                // 10); a palette 4 page holds indices in the low four bits. Even pixels go in the
                // high nibble.
                const uchar v = pageType == pagetype::Gray4 ? uchar(s[x] / 17) : uchar(s[x] & 15);
                d[x / 2] |= uchar(x % 2 ? v : v << 4);
            }
            break;
        case 8:
            std::memcpy(d, s, size_t(w));
            break;
        default:
            for (int x = 0; x < w; ++x) {
                // Swaps the first and third byte of each 3-byte pixel.
                d[3 * x] = s[3 * x + 2];
                d[3 * x + 1] = s[3 * x + 1];
                d[3 * x + 2] = s[3 * x];
            }
            break;
        }
        out.append(row);
    }
    return out;
}

} // namespace imaging::detail

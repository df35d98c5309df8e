#include "platform/imaging/PageTransform.h"

#include <QTransform>
#include <array>
#include <cstring>
#include <vector>

namespace img {

namespace {

// Transposes an 8 × 8 block of bits, one byte a row, leftmost pixel in the high bit.
inline void transpose8(const uint8_t in[8], uint8_t out[8])
{
    uint32_t x = uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | in[3];
    uint32_t y = uint32_t(in[4]) << 24 | uint32_t(in[5]) << 16 | uint32_t(in[6]) << 8 | in[7];
    uint32_t t = (x ^ (x >> 7)) & 0x00AA00AA;
    x = x ^ t ^ (t << 7);
    t = (y ^ (y >> 7)) & 0x00AA00AA;
    y = y ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC;
    x = x ^ t ^ (t << 14);
    t = (y ^ (y >> 14)) & 0x0000CCCC;
    y = y ^ t ^ (t << 14);
    t = (x & 0xF0F0F0F0) | ((y >> 4) & 0x0F0F0F0F);
    y = ((x << 4) & 0xF0F0F0F0) | (y & 0x0F0F0F0F);
    x = t;
    out[0] = uint8_t(x >> 24); out[1] = uint8_t(x >> 16); out[2] = uint8_t(x >> 8); out[3] = uint8_t(x);
    out[4] = uint8_t(y >> 24); out[5] = uint8_t(y >> 16); out[6] = uint8_t(y >> 8); out[7] = uint8_t(y);
}

const std::array<uint8_t, 256>& reversedBits()
{
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            uint8_t r = 0;
            for (int b = 0; b < 8; ++b)
                if (i & (1 << b))
                    r |= uint8_t(0x80 >> b);
            t[size_t(i)] = r;
        }
        return t;
    }();
    return table;
}

// Mirrors one row of width pixels in place; row has room for whole bytes.
void mirrorRow(uint8_t* row, int width, std::vector<uint8_t>& scratch)
{
    const auto& rev = reversedBits();
    const int bytes = (width + 7) / 8;
    const int pad = bytes * 8 - width; // unused low bits of the last byte
    scratch.assign(row, row + bytes);
    for (int i = 0; i < bytes; ++i)
        row[i] = rev[scratch[size_t(bytes - 1 - i)]];
    if (pad) { // the padding came first after reversing: shift the row left by it
        for (int i = 0; i < bytes; ++i)
            row[i] = uint8_t(row[i] << pad | (i + 1 < bytes ? row[i + 1] >> (8 - pad) : 0));
    }
}

// The transposed bit image: pixel (x, y) goes to (y, x).
QImage transposedMono(const QImage& src)
{
    const int w = src.width(), h = src.height();
    QImage dst(h, w, QImage::Format_Mono);
    dst.setColorTable(src.colorTable());
    dst.fill(0);
    const int srcBytes = (w + 7) / 8;
    const qsizetype srcLine = src.bytesPerLine(), dstLine = dst.bytesPerLine();
    const uchar* from = src.constBits();
    uchar* to = dst.bits();
    uint8_t block[8], out[8];
    for (int y0 = 0; y0 < h; y0 += 8) {
        const uchar* rows[8];
        for (int i = 0; i < 8; ++i)
            rows[i] = y0 + i < h ? from + (y0 + i) * srcLine : nullptr;
        for (int c = 0; c < srcBytes; ++c) {
            for (int i = 0; i < 8; ++i)
                block[i] = rows[i] ? rows[i][c] : 0;
            transpose8(block, out);
            const int x0 = c * 8;
            uchar* column = to + qsizetype(x0) * dstLine + y0 / 8;
            for (int j = 0; j < 8 && x0 + j < w; ++j)
                column[j * dstLine] = out[j];
        }
    }
    // Bits beyond the last row of the source landed in the padding of each row: clear them.
    if (h % 8) {
        const uint8_t keep = uint8_t(0xFF << (8 - h % 8));
        for (int r = 0; r < w; ++r)
            dst.scanLine(r)[h / 8] &= keep;
    }
    return dst;
}

QImage turnedMono(const QImage& src, int q)
{
    std::vector<uint8_t> scratch;
    if (q == 2) {
        QImage dst(src.width(), src.height(), QImage::Format_Mono);
        dst.setColorTable(src.colorTable());
        const int bytes = (src.width() + 7) / 8;
        for (int y = 0; y < src.height(); ++y) {
            uchar* row = dst.scanLine(src.height() - 1 - y);
            std::memcpy(row, src.constScanLine(y), size_t(bytes));
            mirrorRow(row, src.width(), scratch);
        }
        return dst;
    }
    QImage t = transposedMono(src);
    if (q == 1) { // clockwise: the transposed rows read right to left
        for (int y = 0; y < t.height(); ++y)
            mirrorRow(t.scanLine(y), t.width(), scratch);
        return t;
    }
    // Counter-clockwise: the transposed rows bottom to top.
    const int bytes = t.bytesPerLine();
    for (int a = 0, b = t.height() - 1; a < b; ++a, --b)
        std::swap_ranges(t.scanLine(a), t.scanLine(a) + bytes, t.scanLine(b));
    return t;
}

} // namespace

QImage turnedPage(const QImage& page, int quarters)
{
    const int q = ((quarters % 4) + 4) % 4;
    if (q == 0 || page.isNull())
        return page;
    QImage out;
    if (page.format() == QImage::Format_Mono)
        out = turnedMono(page, q);
    else if (page.format() == QImage::Format_MonoLSB)
        out = turnedMono(page.convertToFormat(QImage::Format_Mono), q);
    else
        out = page.transformed(QTransform().rotate(90.0 * q));
    if (q % 2) {
        out.setDotsPerMeterX(page.dotsPerMeterY());
        out.setDotsPerMeterY(page.dotsPerMeterX());
    } else {
        out.setDotsPerMeterX(page.dotsPerMeterX());
        out.setDotsPerMeterY(page.dotsPerMeterY());
    }
    return out;
}

QImage invertedPage(QImage page)
{
    if (page.format() == QImage::Format_Indexed8) {
        auto table = page.colorTable();
        for (QRgb& c : table)
            c = qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c));
        page.setColorTable(table);
    } else {
        page.invertPixels();
    }
    return page;
}

} // namespace img

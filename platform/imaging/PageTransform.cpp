#include "platform/imaging/PageTransform.h"

#include <QTransform>
#include <array>
#include <cstring>
#include <vector>

namespace imaging {

namespace {

// Transposes an 8 × 8 block of bits, one byte a row, leftmost pixel in the high bit.
inline void transpose8(const uint8_t in[8], uint8_t out[8])
{
    uint64_t x = 0;
    for (int i = 0; i < 8; ++i)
        x = x << 8 | in[i];
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    x = x ^ t ^ (t << 28);
    for (int i = 7; i >= 0; --i, x >>= 8)
        out[i] = uint8_t(x);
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

// The transposed bit image: pixel (x, y) goes to (y, x). With bottomUp the source rows are read
// from the last to the first, so that pixel (x, y) goes to (h - 1 - y, x): the page turned
// clockwise in the same pass.
QImage transposedMono(const QImage& src, bool bottomUp)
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
            rows[i] = y0 + i < h ? from + qsizetype(bottomUp ? h - 1 - (y0 + i) : y0 + i) * srcLine : nullptr;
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
    if (q == 1)
        return transposedMono(src, true);
    QImage t = transposedMono(src, false);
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

} // namespace imaging

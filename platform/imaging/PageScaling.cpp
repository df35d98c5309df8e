#include "platform/imaging/PageScaling.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace imaging::detail {

namespace {

// Where each of n output cells starts in a line of length from: cell i covers [at[i], at[i + 1]).
std::vector<int> cellStarts(int from, int n)
{
    std::vector<int> at(size_t(n) + 1);
    for (int i = 0; i <= n; ++i)
        at[size_t(i)] = int(int64_t(i) * from / n);
    return at;
}

QImage monoScaledDown(const QImage& source, int outW, int outH, bool smooth)
{
    const QImage mono = source.format() == QImage::Format_Mono ? source : source.convertToFormat(QImage::Format_Mono);
    const int w = mono.width(), h = mono.height();
    const auto table = mono.colorTable();
    const int grey0 = table.size() == 2 ? qGray(table[0]) : 0;
    const int grey1 = table.size() == 2 ? qGray(table[1]) : 255;
    // Scans are mostly paper: the bits of the paper's colour are skipped a word at a time.
    const bool darkIsOne = grey1 < grey0;
    const uint8_t flip = darkIsOne ? 0x00 : 0xFF;
    const int dark = darkIsOne ? grey1 : grey0, light = darkIsOne ? grey0 : grey1;

    QImage out(outW, outH, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const std::vector<int> xs = cellStarts(w, outW), ys = cellStarts(h, outH);

    if (!smooth) {
        for (int r = 0; r < outH; ++r) {
            const uchar* line = mono.constScanLine(ys[size_t(r)]);
            auto* o = reinterpret_cast<QRgb*>(out.scanLine(r));
            for (int c = 0; c < outW; ++c) {
                const int x = xs[size_t(c)];
                const bool isDark = (((line[x >> 3] ^ flip) >> (7 - (x & 7))) & 1) != 0;
                o[c] = qRgb(isDark ? dark : light, isDark ? dark : light, isDark ? dark : light);
            }
        }
        return out;
    }

    const int bytes = (w + 7) / 8;
    const int wordEnd = w % 8 ? bytes - 1 : bytes; // whole words are read only below this
    uint64_t flipWord = 0;
    std::memset(&flipWord, flip, sizeof flipWord);

    // The lines of a row of cells are first added up bit by bit: each bit of a byte has a byte of
    // its own in a 64-bit word (the leftmost pixel in the lowest), so a byte of a line costs one
    // addition however many cells its bits fall into.
    static const auto spread = [] {
        std::array<uint64_t, 256> t {};
        for (int v = 0; v < 256; ++v)
            for (int bit = 0; bit < 8; ++bit)
                if (v & (0x80 >> bit))
                    t[size_t(v)] |= uint64_t(1) << (8 * bit);
        return t;
    }();
    std::vector<uint64_t> sums(static_cast<size_t>(bytes));
    // Then the sums of each byte are split by the cells its bits fall into: cells first, first + 1,
    // ... take the byte lanes of masks[0], masks[1], ... (a byte spans at most eight cells).
    struct BytePlan {
        uint32_t first = 0;
        uint32_t cells = 0;
        std::array<uint64_t, 8> masks {};
    };
    std::vector<BytePlan> plan(static_cast<size_t>(bytes));
    for (int i = 0, c = 0; i < bytes; ++i) {
        BytePlan& p = plan[size_t(i)];
        for (int bit = 0; bit < 8 && 8 * i + bit < w; ++bit) {
            const int x = 8 * i + bit;
            while (xs[size_t(c) + 1] <= x)
                ++c;
            if (p.cells == 0)
                p.first = uint32_t(c);
            p.cells = uint32_t(c) - p.first + 1;
            p.masks[p.cells - 1] |= uint64_t(0xFF) << (8 * bit);
        }
    }
    std::vector<uint64_t> touched((static_cast<size_t>(bytes) + 63) / 64); // which sums are not 0
    std::vector<uint32_t> count(static_cast<size_t>(outW));
    auto add = [&](int i, uint8_t b) {
        sums[size_t(i)] += spread[b];
        touched[size_t(i) / 64] |= uint64_t(1) << (i % 64);
    };
    auto split = [&] {
        for (size_t t = 0; t < touched.size(); ++t) {
            for (uint64_t bits = touched[t]; bits; bits &= bits - 1) {
            const size_t i = t * 64 + size_t(std::countr_zero(bits));
            const uint64_t x = sums[i];
            sums[i] = 0;
            const BytePlan& p = plan[i];
            for (uint32_t k = 0; k < p.cells; ++k) {
                // The sum of the chosen byte lanes, each at most 255.
                uint64_t lanes = x & p.masks[k];
                lanes = (lanes & 0x00FF00FF00FF00FFull) + ((lanes >> 8) & 0x00FF00FF00FF00FFull);
                count[p.first + k] += uint32_t((lanes * 0x0001000100010001ull) >> 48);
            }
            }
            touched[t] = 0;
        }
    };

    // What a cell shows for each count of dark pixels in it, exactly rounded. Cells are cut as
    // evenly as whole pixels allow, so they come in two widths and two heights at most: a table for
    // each makes a pixel cost a look-up instead of a division. Cells too large for tables (a page
    // shrunk to a few pixels) divide, which costs nothing at that size.
    auto shade = [&](uint64_t d, uint64_t area) {
        const uint32_t g = uint32_t((d * uint64_t(dark) + (area - d) * uint64_t(light) + area / 2) / area);
        return 0xFF000000u | g * 0x010101u;
    };
    const int narrow = w / outW, low = h / outH;
    const bool tabled = uint64_t(narrow + 1) * uint64_t(low + 1) <= (1u << 16);
    const uint32_t wideAt = uint32_t(narrow * (low + 1) + 1); // the narrow table has room for taller rows
    std::vector<uint32_t> tableAt(static_cast<size_t>(outW)); // a column's place in the tables
    for (int c = 0; c < outW; ++c)
        tableAt[size_t(c)] = xs[size_t(c) + 1] - xs[size_t(c)] == narrow ? 0 : wideAt;
    std::vector<QRgb> tables[2]; // for rows of cells low and low + 1 pixels high
    auto tableFor = [&](int rows) -> const QRgb* {
        std::vector<QRgb>& t = tables[rows - low];
        if (t.empty()) {
            t.resize(wideAt + size_t(narrow + 1) * size_t(low + 1) + 1);
            for (int k = 0; k < 2; ++k) {
                const uint64_t area = uint64_t(narrow + k) * uint64_t(rows);
                for (uint64_t d = 0; area > 0 && d <= area; ++d)
                    t[(k ? wideAt : 0) + d] = shade(d, area);
            }
        }
        return t.data();
    };

    for (int r = 0; r < outH; ++r) {
        std::fill(count.begin(), count.end(), 0);
        const int y0 = ys[size_t(r)], y1 = ys[size_t(r) + 1];
        for (int y = y0; y < y1; ++y) {
            const uchar* line = mono.constScanLine(y);
            int i = 0;
            if constexpr (std::endian::native == std::endian::little) {
                // A word at a time, visiting only its bytes that are not paper.
                for (; i + 8 <= wordEnd; i += 8) {
                    uint64_t word;
                    std::memcpy(&word, line + i, sizeof word);
                    word ^= flipWord;
                    if (!word)
                        continue;
                    // One bit for each byte that is not paper, marked for all eight at once.
                    uint64_t inked = word | word >> 4;
                    inked |= inked >> 2;
                    inked |= inked >> 1;
                    inked = ((inked & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56;
                    touched[size_t(i) / 64] |= inked << (i % 64);
                    for (; word; word &= ~(uint64_t(0xFF) << (std::countr_zero(word) & ~7))) {
                        const int k = std::countr_zero(word) / 8;
                        sums[size_t(i) + size_t(k)] += spread[uint8_t(word >> (8 * k))];
                    }
                }
            }
            // Padding bits of the last byte lie in no cell's lanes, so they are never counted.
            for (; i < bytes; ++i) {
                if (const uint8_t b = uint8_t(line[i] ^ flip))
                    add(i, b);
            }
            if ((y - y0) % 255 == 254) // before a byte lane can overflow
                split();
        }
        split();

        auto* o = reinterpret_cast<QRgb*>(out.scanLine(r));
        if (tabled) {
            const QRgb* t = tableFor(y1 - y0);
            for (int c = 0; c < outW; ++c)
                o[c] = t[tableAt[size_t(c)] + count[size_t(c)]];
        } else {
            for (int c = 0; c < outW; ++c)
                o[c] = shade(count[size_t(c)], uint64_t(xs[size_t(c) + 1] - xs[size_t(c)]) * uint64_t(y1 - y0));
        }
    }
    return out;
}

} // namespace

QImage scaledDown(const QImage& page, QSize size, bool smooth)
{
    if (page.isNull())
        return {};
    const int outW = std::clamp(size.width(), 1, page.width());
    const int outH = std::clamp(size.height(), 1, page.height());
    if (page.depth() == 1)
        return monoScaledDown(page, outW, outH, smooth);
    const QImage shown = page.format() == QImage::Format_RGB32 ? page : page.convertToFormat(QImage::Format_RGB32);
    return shown.scaled(outW, outH, Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
}

} // namespace imaging::detail

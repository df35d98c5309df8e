#include "platform/ocrengine/worker/Preprocess.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <vector>

namespace ocrengine::worker {

namespace {

struct BoxaDeleter {
    void operator()(Boxa* b) const { boxaDestroy(&b); }
};
struct BoxDeleter {
    void operator()(Box* b) const { boxDestroy(&b); }
};

// The engine's line recogniser scales every text line to one fixed height and then does work in
// proportion to the line's width at that height, while finding the lines costs in proportion to
// the pixels. Typical characters (the median height of the letters, with and without ascenders)
// of this height are read as well as larger ones, in far less time: at 300 dpi, 11-point print is
// read at about half the resolution, and print of 8 points or less keeps its pixels.
constexpr int kWorkingHeight = 13;

// Typical letters (the median of their width over their height) at most this wide are left as
// they are; wider ones (a broad typeface) are made narrower towards it, when the print is large
// enough to be scaled down at all. Narrow letters read as well as broad ones, and each line costs
// less at the line recogniser's fixed height. Narrower than this the reading suffers on some
// typefaces (from about 0.65 on), so no typeface is taken below it, and none by more than
// kMostSqueeze.
constexpr float kWorkingAspect = 0.75f;
constexpr float kMostSqueeze = 0.75f;

// Leptonica keeps the bytes of an 8-bit row in 32-bit words of the machine's order: pixel x of a
// row lies at byte x ^ 3 on this little-endian machine (16-bit values: at x ^ 1).
static_assert(std::endian::native == std::endian::little, "the byte order of rows is taken as little-endian");
inline int byteAt(int x)
{
    return x ^ 3;
}

inline const l_uint8* rowOf(Pix* pix, int y)
{
    return reinterpret_cast<const l_uint8*>(pixGetData(pix) + size_t(y) * size_t(pixGetWpl(pix)));
}

inline l_uint8* writableRowOf(Pix* pix, int y)
{
    return reinterpret_cast<l_uint8*>(pixGetData(pix) + size_t(y) * size_t(pixGetWpl(pix)));
}

// True when every pixel is black (0) or white (255), as on a black-and-white page handed on as grey.
bool blackAndWhite(Pix* grey)
{
    const int width = int(pixGetWidth(grey)), height = int(pixGetHeight(grey));
    const int words = width / 4;
    for (int y = 0; y < height; ++y) {
        const l_uint32* row = pixGetData(grey) + size_t(y) * size_t(pixGetWpl(grey));
        // Within each byte, every bit is the same as the one above it.
        for (int i = 0; i < words; ++i)
            if (((row[i] ^ (row[i] >> 1)) & 0x7f7f7f7fu) != 0)
                return false;
        const l_uint8* bytes = rowOf(grey, y);
        for (int x = words * 4; x < width; ++x)
            if (bytes[byteAt(x)] != 0 && bytes[byteAt(x)] != 255)
                return false;
    }
    return true;
}

// Dark pixels: Otsu's threshold from the grey histogram of every other pixel of every other row.
PixPtr ink(Pix* grey)
{
    std::array<double, 256> h{};
    {
        std::array<uint32_t, 256> counts{};
        const int width = int(pixGetWidth(grey)), height = int(pixGetHeight(grey));
        for (int y = 0; y < height; y += 2) {
            const l_uint8* row = rowOf(grey, y);
            for (int x = 0; x < width; x += 2)
                ++counts[row[byteAt(x)]];
        }
        for (size_t i = 0; i < 256; ++i)
            h[i] = counts[i];
    }
    double total = 0, sum = 0;
    for (int i = 0; i < 256; ++i) {
        total += h[size_t(i)];
        sum += i * h[size_t(i)];
    }
    double below = 0, belowSum = 0, best = -1;
    int threshold = 128;
    for (int t = 0; t < 255; ++t) {
        below += h[size_t(t)];
        belowSum += t * h[size_t(t)];
        const double above = total - below;
        if (below == 0 || above == 0)
            continue;
        const double d = belowSum / below - (sum - belowSum) / above;
        const double between = below * above * d * d;
        if (between > best) {
            best = between;
            threshold = t + 1;
        }
    }
    return PixPtr(pixThresholdToBinary(grey, threshold));
}

// How the pixels of one side of a picture make up those of the smaller side: for each new pixel,
// the old ones it covers, weighted by the part of each it covers (the weights of one new pixel
// add up to kOne).
struct Footprint {
    static constexpr uint32_t kOne = 1u << 14;
    std::vector<int> first;        // per new pixel: its first old pixel
    std::vector<int> count;        // per new pixel: how many old ones
    std::vector<uint32_t> weights; // maxCount places per new pixel, the first count of them used
    int maxCount = 0;

    Footprint(int from, int to)
        : first(size_t(to)), count(size_t(to))
    {
        const double ratio = double(from) / double(to);
        maxCount = int(std::ceil(ratio)) + 1;
        weights.assign(size_t(to) * size_t(maxCount), 0);
        for (int o = 0; o < to; ++o) {
            const double a = o * ratio, b = std::min(double(from), (o + 1) * ratio);
            const int lo = std::min(from - 1, int(a));
            const int hi = std::max(lo + 1, std::min(from, int(std::ceil(b))));
            first[size_t(o)] = lo;
            count[size_t(o)] = hi - lo;
            uint32_t* w = &weights[size_t(o) * size_t(maxCount)];
            uint32_t given = 0;
            for (int i = lo; i < hi; ++i) {
                const double part = std::max(0.0, std::min(b, i + 1.0) - std::max(a, double(i)));
                w[i - lo] = uint32_t(std::lround(part / (b - a) * kOne));
                given += w[i - lo];
            }
            // Rounding must not brighten or darken: the largest share takes the difference.
            uint32_t* largest = std::max_element(w, w + (hi - lo));
            *largest = *largest + kOne - given;
        }
    }
};

// The picture made smaller by averaging the area each new pixel covers, one direction after the
// other (the same as averaging the covered rectangle, and far fewer steps than doing so).
PixPtr scaledDown(Pix* grey, float scaleX, float scaleY)
{
    const int width = int(pixGetWidth(grey)), height = int(pixGetHeight(grey));
    const int newWidth = std::max(1, int(std::lround(scaleX * float(width))));
    const int newHeight = std::max(1, int(std::lround(scaleY * float(height))));
    PixPtr out(pixCreate(newWidth, newHeight, 8));
    if (!out)
        return nullptr;
    pixCopyResolution(out.get(), grey);
    pixScaleResolution(out.get(), scaleX, scaleY);
    const Footprint across(width, newWidth), down(height, newHeight);
    // A row of the columns' sums, kept in the old picture's byte order.
    const size_t rowBytes = size_t(pixGetWpl(grey)) * 4;
    std::vector<uint32_t> column(rowBytes);
    for (int oy = 0; oy < newHeight; ++oy) {
        std::fill(column.begin(), column.end(), 0u);
        const uint32_t* wy = &down.weights[size_t(oy) * size_t(down.maxCount)];
        for (int k = 0; k < down.count[size_t(oy)]; ++k) {
            const l_uint8* row = rowOf(grey, down.first[size_t(oy)] + k);
            const uint32_t w = wy[k];
            for (size_t p = 0; p < rowBytes; ++p)
                column[p] += w * row[p];
        }
        // Down to 8 bits of fraction, so that the second direction's sums fit 32 bits.
        for (uint32_t& c : column)
            c = (c + 32) >> 6;
        l_uint8* target = writableRowOf(out.get(), oy);
        for (int ox = 0; ox < newWidth; ++ox) {
            const uint32_t* wx = &across.weights[size_t(ox) * size_t(across.maxCount)];
            const int x0 = across.first[size_t(ox)];
            uint32_t sum = 0;
            for (int k = 0; k < across.count[size_t(ox)]; ++k)
                sum += wx[k] * column[size_t(byteAt(x0 + k))];
            target[byteAt(ox)] = l_uint8((sum + (1u << 21)) >> 22);
        }
    }
    return out;
}

// Thin straight runs of ink much longer than any letter: rules, underlines, frame lines. Found
// at half resolution, which is plenty for a line and four times less work.
PixPtr ruledLines(Pix* dark, int dpi)
{
    PixPtr half(pixReduceRankBinary2(dark, 1, nullptr));
    if (!half)
        return nullptr;
    const int length = std::max(20, dpi / 4);     // half an inch at half resolution
    const int thick = std::max(2, dpi / 50);      // a rule thicker than a millimetre is a bar
    PixPtr lines(pixCreateTemplate(half.get()));
    for (const bool horizontal : {true, false}) {
        PixPtr runs(horizontal ? pixOpenCompBrick(nullptr, half.get(), length, 1)
                               : pixOpenCompBrick(nullptr, half.get(), 1, length));
        if (!runs)
            return nullptr;
        PixPtr bars(horizontal ? pixOpenCompBrick(nullptr, runs.get(), 1, thick)
                               : pixOpenCompBrick(nullptr, runs.get(), thick, 1));
        if (bars)
            pixSubtract(runs.get(), runs.get(), bars.get());
        pixOr(lines.get(), lines.get(), runs.get());
    }
    l_int32 none = 0;
    if (pixZero(lines.get(), &none) != 0 || none)
        return nullptr;
    PixPtr full(pixExpandBinaryReplicate(lines.get(), 2, 2));
    if (!full)
        return nullptr;
    // Their anti-aliased edges go with them. (The mask may lack the last column or row of an odd
    // size; masking works on the common part.)
    return PixPtr(pixDilateBrick(nullptr, full.get(), 3, 3));
}

// True when other ink lies within reach of the piece at x, y of size w, h: then it is part of a
// mark, the detached tail of a comma or a broken stroke, not a speck on the paper.
bool besideInk(Pix* dark, int x, int y, int w, int h, int reach)
{
    std::unique_ptr<Box, BoxDeleter> own(boxCreate(x, y, w, h));
    std::unique_ptr<Box, BoxDeleter> around(boxCreate(x - reach, y - reach, w + 2 * reach, h + 2 * reach));
    l_int32 inside = 0, near = 0;
    if (!own || !around || pixCountPixelsInRect(dark, own.get(), &inside, nullptr) != 0
        || pixCountPixelsInRect(dark, around.get(), &near, nullptr) != 0)
        return false;
    return near > inside;
}

} // namespace

// The paper's brightness per tile of 10 x 15 pixels (the mean of the pixels away from ink darker
// than 60, where at least 40 of them are left), holes filled from the neighbours, then every pixel
// scaled so that the paper becomes 200. The library's two passes over every pixel go through its
// general pixel access; here they run over rows of bytes, to the same numbers in a fraction of the
// time. The small map in between is left to the library.
PixPtr deshaded(Pix* grey)
{
    constexpr int kTileWidth = 10, kTileHeight = 15, kInk = 60, kMinCount = 40, kPaper = 200;
    const int width = int(pixGetWidth(grey)), height = int(pixGetHeight(grey));
    const int across = width / kTileWidth, down = height / kTileHeight;
    if (across < 1 || down < 1)
        return PixPtr(pixBackgroundNormSimple(grey, nullptr, nullptr));

    // Ink, and a few pixels around it, is not paper.
    PixPtr dark(pixThresholdToBinary(grey, kInk));
    PixPtr near(dark ? pixMorphSequence(dark.get(), "d7.1 + d1.7", 0) : nullptr);
    PixPtr map(pixCreate((width + kTileWidth - 1) / kTileWidth, (height + kTileHeight - 1) / kTileHeight, 8));
    if (!near || !map)
        return nullptr;
    // Per tile row: the sums of each column's paper pixels (in the rows' byte order), as all of
    // them less those near ink, which are few; then the sums of the tiles' columns.
    const size_t rowBytes = size_t(pixGetWpl(grey)) * 4;
    std::vector<uint32_t> columnSums(rowBytes);
    std::vector<uint16_t> columnInk(rowBytes);
    const int maskWords = std::min(int(pixGetWpl(near.get())), int((rowBytes + 31) / 32));
    for (int ty = 0; ty < down; ++ty) {
        std::fill(columnSums.begin(), columnSums.end(), 0u);
        std::fill(columnInk.begin(), columnInk.end(), uint16_t(0));
        for (int y = ty * kTileHeight; y < (ty + 1) * kTileHeight; ++y) {
            const l_uint8* row = rowOf(grey, y);
            for (size_t p = 0; p < rowBytes; ++p)
                columnSums[p] += row[p];
            const l_uint32* mask = pixGetData(near.get()) + size_t(y) * size_t(pixGetWpl(near.get()));
            for (int k = 0; k < maskWords; ++k)
                for (l_uint32 bits = mask[k]; bits != 0; bits &= bits - 1) {
                    // Bit 31 is the word's first pixel.
                    const size_t p = size_t(byteAt(32 * k + 31 - __builtin_ctz(bits)));
                    if (p < rowBytes) {
                        columnSums[p] -= row[p];
                        ++columnInk[p];
                    }
                }
        }
        l_uint8* out = writableRowOf(map.get(), ty);
        for (int tx = 0; tx < across; ++tx) {
            uint32_t sum = 0, count = kTileWidth * kTileHeight;
            for (int x = tx * kTileWidth; x < (tx + 1) * kTileWidth; ++x) {
                sum += columnSums[size_t(byteAt(x))];
                count -= columnInk[size_t(byteAt(x))];
            }
            if (count >= uint32_t(kMinCount))
                out[byteAt(tx)] = l_uint8(sum / count);
        }
    }
    // No paper anywhere: nothing to even out.
    if (pixFillMapHoles(map.get(), across, down, L_FILL_BLACK) != 0)
        return PixPtr(pixCopy(nullptr, grey));
    PixPtr inverse(pixGetInvBackgroundMap(map.get(), kPaper, 2, 1));
    if (!inverse)
        return PixPtr(pixCopy(nullptr, grey));

    PixPtr even(pixCreateTemplate(grey));
    if (!even)
        return nullptr;
    // Each pixel's factor, in the rows' byte order; the bytes past the last pixel get none.
    const int tilesAcross = int(pixGetWidth(inverse.get()));
    std::vector<uint32_t> factor(rowBytes);
    for (int y = 0; y < height; ++y) {
        if (y % kTileHeight == 0) {
            const auto* factors = reinterpret_cast<const uint16_t*>(
                pixGetData(inverse.get()) + size_t(y / kTileHeight) * size_t(pixGetWpl(inverse.get())));
            for (size_t p = 0; p < rowBytes; ++p) {
                const int x = byteAt(int(p));
                factor[p] = x < width ? factors[std::min(x / kTileWidth, tilesAcross - 1) ^ 1] : 0u;
            }
        }
        const l_uint8* in = rowOf(grey, y);
        l_uint8* out = writableRowOf(even.get(), y);
        for (size_t p = 0; p < rowBytes; ++p)
            out[p] = l_uint8(std::min<uint32_t>(255u, (in[p] * factor[p]) >> 8));
    }
    return even;
}

PixPtr turned(Pix* grey, int quarterTurns)
{
    quarterTurns = ((quarterTurns % 4) + 4) % 4;
    return PixPtr(quarterTurns ? pixRotateOrth(grey, quarterTurns) : pixCopy(nullptr, grey));
}

float workingScale(int typicalHeight)
{
    if (typicalHeight <= kWorkingHeight * 5 / 4)
        return 1.0f;
    return std::max(0.25f, float(kWorkingHeight) / float(typicalHeight));
}

float workingSqueeze(float typicalAspect)
{
    if (!(typicalAspect > kWorkingAspect))
        return 1.0f;
    return std::max(kMostSqueeze, kWorkingAspect / typicalAspect);
}

Prepared preprocess(Pix* grey, const Steps& steps, int dpi)
{
    Prepared out;
    PixPtr pix = turned(grey, steps.quarterTurns);
    if (!pix)
        return out;
    if (steps.invert)
        pixInvert(pix.get(), pix.get());
    // Evens out shading and stains: the background becomes one light grey. A black-and-white
    // page has none to even out; its paper is one white already.
    if (steps.deshade && !blackAndWhite(pix.get())) {
        if (PixPtr even = deshaded(pix.get()))
            pix = std::move(even);
    }

    PixPtr dark = ink(pix.get());
    if (!dark) {
        out.pix = std::move(pix);
        return out;
    }
    if (steps.deskew) {
        float angle = 0, confidence = 0;
        // Below a tenth of a degree the engine copes; a weak finding is no finding.
        if (pixFindSkew(dark.get(), &angle, &confidence) == 0 && confidence >= 3.0f && std::fabs(angle) >= 0.1f) {
            const float radians = angle * float(M_PI / 180.0);
            PixPtr straight(pixRotate(pix.get(), radians, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
            if (straight) {
                pix = std::move(straight);
                out.straightened = radians;
                if (PixPtr again = ink(pix.get()))
                    dark = std::move(again);
            }
        }
    }
    if (steps.removeLines)
        if (PixPtr mask = ruledLines(dark.get(), dpi))
            pixSetMasked(pix.get(), mask.get(), 255);

    // One pass over the connected pieces of ink serves the specks and the text's size and width.
    std::unique_ptr<Boxa, BoxaDeleter> pieces(pixConnCompBB(dark.get(), 8));
    std::vector<int> heights;
    std::vector<float> aspects;
    const int speck = std::max(1, dpi / 150);   // a third of a point
    const int count = pieces ? boxaGetCount(pieces.get()) : 0;
    for (int i = 0; i < count; ++i) {
        int x, y, w, h;
        if (boxaGetBoxGeometry(pieces.get(), i, &x, &y, &w, &h) != 0)
            continue;
        if (w <= speck && h <= speck) {
            if (steps.removeNoise && !besideInk(dark.get(), x, y, w, h, speck)) {
                std::unique_ptr<Box, BoxDeleter> around(boxCreate(x - 1, y - 1, w + 2, h + 2));
                pixSetInRectArbitrary(pix.get(), around.get(), 255);
            }
        } else if (h >= 8 && w <= 4 * h) {
            heights.push_back(h);
            aspects.push_back(float(w) / float(h));
        }
    }

    // Enough pieces to speak for the text; a handful might be a picture's.
    if (heights.size() >= 20) {
        const auto middle = std::ptrdiff_t(heights.size() / 2);
        std::nth_element(heights.begin(), heights.begin() + middle, heights.end());
        std::nth_element(aspects.begin(), aspects.begin() + middle, aspects.end());
        const float scaleY = workingScale(heights[size_t(middle)]);
        // Small print keeps every pixel it has, across too.
        const float scaleX = scaleY < 1.0f ? scaleY * workingSqueeze(aspects[size_t(middle)]) : 1.0f;
        if (scaleY < 1.0f)
            if (PixPtr smaller = scaledDown(pix.get(), scaleX, scaleY)) {
                pix = std::move(smaller);
                out.scaleX = scaleX;
                out.scaleY = scaleY;
            }
    }
    out.pix = std::move(pix);
    return out;
}

} // namespace ocrengine::worker

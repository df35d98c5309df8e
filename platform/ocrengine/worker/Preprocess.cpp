#include "platform/ocrengine/worker/Preprocess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tocr::worker {

namespace {

struct BoxaDeleter {
    void operator()(Boxa* b) const { boxaDestroy(&b); }
};
struct NumaDeleter {
    void operator()(Numa* n) const { numaDestroy(&n); }
};
struct BoxDeleter {
    void operator()(Box* b) const { boxDestroy(&b); }
};

// Typical characters are about this tall (the median of letters with and without ascenders).
// The engine reads text of this size as well as larger, in less time.
constexpr int kWorkingHeight = 30;

// Dark pixels: Otsu's threshold from the grey histogram.
PixPtr ink(Pix* grey)
{
    std::array<double, 256> h{};
    {
        std::unique_ptr<Numa, NumaDeleter> histogram(pixGetGrayHistogram(grey, 2));
        if (!histogram)
            return PixPtr(pixThresholdToBinary(grey, 128));
        for (int i = 0; i < 256; ++i) {
            float v = 0;
            numaGetFValue(histogram.get(), i, &v);
            h[size_t(i)] = v;
        }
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

} // namespace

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

Prepared preprocess(Pix* grey, const Steps& steps, int dpi)
{
    Prepared out;
    PixPtr pix = turned(grey, steps.quarterTurns);
    if (!pix)
        return out;
    if (steps.invert)
        pixInvert(pix.get(), pix.get());
    if (steps.deshade) {
        // Evens out shading and stains: the background becomes one light grey.
        if (PixPtr even{pixBackgroundNormSimple(pix.get(), nullptr, nullptr)})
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
                if (PixPtr again = ink(pix.get()))
                    dark = std::move(again);
            }
        }
    }
    if (steps.removeLines)
        if (PixPtr mask = ruledLines(dark.get(), dpi))
            pixSetMasked(pix.get(), mask.get(), 255);

    // One pass over the connected pieces of ink serves the specks and the text size.
    std::unique_ptr<Boxa, BoxaDeleter> pieces(pixConnCompBB(dark.get(), 8));
    std::vector<int> heights;
    const int speck = std::max(1, dpi / 150);   // a third of a point
    const int count = pieces ? boxaGetCount(pieces.get()) : 0;
    for (int i = 0; i < count; ++i) {
        int x, y, w, h;
        if (boxaGetBoxGeometry(pieces.get(), i, &x, &y, &w, &h) != 0)
            continue;
        if (w <= speck && h <= speck) {
            if (steps.removeNoise) {
                std::unique_ptr<Box, BoxDeleter> around(boxCreate(x - 1, y - 1, w + 2, h + 2));
                pixSetInRectArbitrary(pix.get(), around.get(), 255);
            }
        } else if (h >= 8 && w <= 4 * h) {
            heights.push_back(h);
        }
    }

    // Enough pieces to speak for the text; a handful might be a picture's.
    if (heights.size() >= 20) {
        std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
        const float scale = workingScale(heights[heights.size() / 2]);
        if (scale < 1.0f)
            if (PixPtr smaller{pixScaleAreaMap(pix.get(), scale, scale)}) {
                pix = std::move(smaller);
                out.scale = scale;
            }
    }
    out.pix = std::move(pix);
    return out;
}

} // namespace tocr::worker

#include "platform/ocrengine/worker/Preprocess.h"

#include <algorithm>
#include <cmath>

namespace tocr::worker {

namespace {

// Dark pixels of a grey picture: Otsu's threshold over the whole picture.
PixPtr binary(Pix* grey)
{
    Pix* out = nullptr;
    const int w = int(pixGetWidth(grey)), h = int(pixGetHeight(grey));
    if (pixOtsuAdaptiveThreshold(grey, w, h, 0, 0, 0.1f, nullptr, &out) != 0)
        return PixPtr(pixThresholdToBinary(grey, 128));
    return PixPtr(out);
}

// Thin straight runs of ink much longer than any letter: rules, underlines, frame lines.
PixPtr ruledLines(Pix* ink, int dpi)
{
    const int length = std::max(40, dpi / 2);     // half an inch
    const int thick = std::max(3, dpi / 25);      // a rule thicker than a millimetre is a bar
    PixPtr lines(pixCreateTemplate(ink));
    for (const bool horizontal : {true, false}) {
        PixPtr runs(horizontal ? pixOpenCompBrick(nullptr, ink, length, 1) : pixOpenCompBrick(nullptr, ink, 1, length));
        if (!runs)
            return nullptr;
        PixPtr bars(horizontal ? pixOpenCompBrick(nullptr, runs.get(), 1, thick)
                               : pixOpenCompBrick(nullptr, runs.get(), thick, 1));
        if (bars)
            pixSubtract(runs.get(), runs.get(), bars.get());
        pixOr(lines.get(), lines.get(), runs.get());
    }
    // Their anti-aliased edges go with them.
    return PixPtr(pixDilateBrick(nullptr, lines.get(), 3, 3));
}

// Specks: components no larger than a third of a point in either direction.
PixPtr specks(Pix* ink, int dpi)
{
    const int size = std::max(1, dpi / 150);
    PixPtr small(pixSelectBySize(ink, size, size, 8, L_SELECT_IF_BOTH, L_SELECT_IF_LTE, nullptr));
    if (!small)
        return nullptr;
    return PixPtr(pixDilateBrick(nullptr, small.get(), 3, 3));
}

} // namespace

PixPtr turned(Pix* grey, int quarterTurns)
{
    quarterTurns = ((quarterTurns % 4) + 4) % 4;
    return PixPtr(quarterTurns ? pixRotateOrth(grey, quarterTurns) : pixCopy(nullptr, grey));
}

PixPtr preprocess(Pix* grey, const Steps& steps, int dpi)
{
    PixPtr pix = turned(grey, steps.quarterTurns);
    if (!pix)
        return nullptr;
    if (steps.invert)
        pixInvert(pix.get(), pix.get());
    if (steps.deshade) {
        // Evens out shading and stains: the background becomes one light grey.
        if (PixPtr even{pixBackgroundNormSimple(pix.get(), nullptr, nullptr)})
            pix = std::move(even);
    }
    if (!steps.deskew && !steps.removeLines && !steps.removeNoise)
        return pix;

    PixPtr ink = binary(pix.get());
    if (!ink)
        return pix;
    if (steps.deskew) {
        float angle = 0, confidence = 0;
        // Below a tenth of a degree the engine copes; a weak finding is no finding.
        if (pixFindSkew(ink.get(), &angle, &confidence) == 0 && confidence >= 3.0f && std::fabs(angle) >= 0.1f) {
            const float radians = angle * float(M_PI / 180.0);
            PixPtr straight(pixRotate(pix.get(), radians, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
            if (straight) {
                pix = std::move(straight);
                if (PixPtr again = binary(pix.get()))
                    ink = std::move(again);
            }
        }
    }
    if (steps.removeLines)
        if (PixPtr mask = ruledLines(ink.get(), dpi))
            pixSetMasked(pix.get(), mask.get(), 255);
    if (steps.removeNoise)
        if (PixPtr mask = specks(ink.get(), dpi))
            pixSetMasked(pix.get(), mask.get(), 255);
    return pix;
}

} // namespace tocr::worker

#pragma once
// The clean-up steps before recognition, on Leptonica. Each step is a switch of the processing
// options. The picture keeps its size, except a quarter turn and the working scale: print larger
// than the engine needs (or a fine scan) is scaled down to the size it reads well and fast, a broad
// typeface also made narrower, and the boxes it reports are scaled back.
#include <leptonica/allheaders.h>

#include <memory>

namespace ocrengine::worker {

struct PixDeleter {
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

struct Steps {
    int quarterTurns = 0;   // clockwise
    bool invert = false;
    bool deshade = false;
    bool deskew = false;
    bool removeLines = false;
    bool removeNoise = false;
};

struct Prepared {
    PixPtr pix;             // 8-bit grey; null only when Leptonica fails
    float scaleX = 1.0f;    // of pix against the turned input, across
    float scaleY = 1.0f;    // and down
    float straightened = 0; // radians the turned input was rotated by about its centre, clockwise
};

// grey must be 8-bit.
Prepared preprocess(Pix* grey, const Steps& steps, int dpi);

// Turns grey by quarter turns clockwise (a new picture; a copy for 0).
PixPtr turned(Pix* grey, int quarterTurns);

// Leptonica's simple background normalisation (pixBackgroundNormSimple), pixel for pixel: the
// paper evened out to one light grey. grey must be 8-bit.
PixPtr deshaded(Pix* grey);

// The scale that brings text of the given typical character height to the working size.
float workingScale(int typicalHeight);
// The factor (at most 1) by which letters of the given typical width over height are made
// narrower, besides the working scale.
float workingSqueeze(float typicalAspect);

} // namespace ocrengine::worker

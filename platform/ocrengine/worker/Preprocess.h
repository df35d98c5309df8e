#pragma once
// The clean-up steps before recognition, on Leptonica. Each step is a switch of the processing
// options; the picture keeps its size (except a quarter turn), so boxes stay in its pixels.
#include <leptonica/allheaders.h>

#include <memory>

namespace tocr::worker {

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

// Returns a new 8-bit grey picture; grey must be 8-bit. Null only when Leptonica fails.
PixPtr preprocess(Pix* grey, const Steps& steps, int dpi);

// Turns grey by quarter turns clockwise (a new picture; a copy for 0).
PixPtr turned(Pix* grey, int quarterTurns);

} // namespace tocr::worker

#pragma once
// The one in-memory form of each page type. Decoders produce it and encoders take it, so the
// writers never have to guess what a caller's QImage means:
//   black and white  Format_Mono, colour table {white, black} (bit 1 = black)
//   grey 4 and 8     Format_Grayscale8 (grey 4 holds multiples of 17)
//   palette 4 and 8  Format_Indexed8 with at most 16 or 256 colours
//   RGB and BGR      Format_RGB888
#include <QImage>
#include <cstdint>

namespace imaging::detail {

// Converts any image to the form of pageType, keeping its resolution. Throws ImageError
// InvalidPageType for an unknown type and NoImage for a null image.
QImage toPageImage(const QImage& image, int16_t pageType);

double dpiOf(int dotsPerMeter);

} // namespace imaging::detail

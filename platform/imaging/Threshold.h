#pragma once
// Two colours from a picture of many. A fixed middle grey loses the text of a dark or a faint
// scan (all black, or all white); the threshold between ink and paper is taken from the
// picture's own grey levels instead.
#include <QImage>

namespace imaging::detail {

// The grey level (0..256) below which a pixel of this picture counts as ink: the split of its
// grey histogram with the largest variance between the two classes (Otsu). A picture of one
// grey level has nothing to split and gets the middle, 128.
int inkThreshold(const QImage& grey8);

// The picture in the black-and-white page form (Format_Mono, index 0 white, 1 black), split at
// inkThreshold; transparent parts count as paper. The resolution is kept.
QImage toTwoColours(const QImage& image);

// The picture with transparent parts laid on white paper; an opaque picture is returned as it is.
QImage onWhitePaper(const QImage& image);

} // namespace imaging::detail

#pragma once
// Turning and inverting a page's pixels. Black-and-white pages are turned eight by eight pixels at
// a time on their bits, so turning every page of a scanned book costs little next to decoding it.
#include <QImage>

namespace imaging {

// The page turned clockwise by quarters × 90 degrees (negative turns left), in its own format,
// with its horizontal and vertical resolution exchanged on a quarter turn.
QImage turnedPage(const QImage& page, int quarters);

// Every pixel to its opposite; a palette page through its colours, not its indexes.
QImage invertedPage(QImage page);

} // namespace imaging

#pragma once
// Pages made smaller for the screen and for thumbnails.
#include <QImage>
#include <QSize>

namespace imaging::detail {

// The page reduced to size (at most the page's own size in each direction). A black-and-white
// page is reduced straight from its bits, without a full-size picture of bytes in between: with
// smooth, each screen pixel is the share of black in the area it covers (a scan at a fitted size
// stays readable as grey), without it the pixel at the area's corner. Other pages are scaled the
// ordinary way. The result is Format_RGB32, which the screen takes as it is.
QImage scaledDown(const QImage& page, QSize size, bool smooth);

} // namespace imaging::detail

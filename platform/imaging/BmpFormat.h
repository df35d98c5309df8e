#pragma once
// Windows bitmaps: one page. The header is read here (it decides the page type); the pixels are
// decoded by Qt and brought into the page-image form. Writing is done here for every page type,
// since Qt writes no 4-bit bitmaps.
//
// Page types of a bitmap: 1 bit is black and white; 4 and 8 bit are grey 4 / grey 8 when the
// palette is exactly the grey ramp of that depth, else palette 4 / palette 8; direct colour
// (16, 24, 32 bit) is BGR 24, the order a bitmap stores. A bitmap is uncompressed (compression 1);
// run-length bitmaps are read but report compression 0, which the family has no code for.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <cstdint>

namespace imaging::detail {

struct BmpHeader {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    QList<QRgb> palette;
    double xDpi = 0;
    double yDpi = 0;
};

// True when data starts like a bitmap.
bool looksLikeBmp(const QByteArray& start);
// Throws ImageError InvalidFile for a damaged or absurd header.
BmpHeader parseBmp(const QByteArray& file);
int16_t bmpPageType(const BmpHeader& h);
int16_t bmpCompression(const BmpHeader& h);
// Throws InvalidFile when Qt cannot decode the pixels.
QImage decodeBmp(const QByteArray& file, const BmpHeader& h);
// pageImage must be in the page-image form of pageType.
QByteArray encodeBmp(const QImage& pageImage, int16_t pageType);

} // namespace imaging::detail

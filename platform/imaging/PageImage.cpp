/*
 * Converts a picture to the in-memory form of a page type: transparency is first painted onto
 * white, then a helper per type produces black and white, grey, palette or 24-bit RGB, and the
 * result keeps the picture's resolution. dpiOf turns a QImage resolution back into dots per inch.
 */
#include "platform/imaging/PageImage.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageTypes.h"
#include "platform/imaging/Threshold.h"

#include <cmath>

namespace imaging::detail {

namespace {

// An image of another depth is reduced to two colours; a 1-bit image keeps its bits, and only its
// bit order and which index is black may change.
QImage toMono(const QImage& image)
{
    if (image.depth() != 1)
        return toTwoColours(image);
    // Already in the form pages are written from: shared, not copied.
    if (image.format() == QImage::Format_Mono && image.colorTable() == QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)})
        return image;
    QImage out(image.size(), QImage::Format_Mono);
    if (out.isNull())
        raise(status::OutOfMemory);
    out.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Keep the bits; only decide which index means black.
    QImage src = image.convertToFormat(QImage::Format_Mono);
    const auto table = src.colorTable();
    // Index 0 counts as black only when the table has exactly two entries and entry 0 is the
    // darker, so only then are the bytes inverted.
    const bool zeroIsDark = table.size() == 2 && qGray(table[0]) < qGray(table[1]);
    // Whole bytes per row, e.g. a width of 10 gives 2; the padding bits of the last byte are
    // copied or inverted with the rest.
    const int n = (image.width() + 7) / 8;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* s = src.constScanLine(y);
        uchar* d = out.scanLine(y);
        for (int i = 0; i < n; ++i)
            d[i] = zeroIsDark ? uchar(~s[i]) : s[i];
    }
    return out;
}

QImage toGrey(const QImage& image, bool fourBit)
{
    QImage out = image.convertToFormat(QImage::Format_Grayscale8);
    if (out.isNull())
        raise(status::OutOfMemory);
    // Rounds each grey to the nearest of the 16 multiples of 17, e.g. 25 becomes 17, 26 becomes 34
    // and 255 stays 255.
    if (fourBit) {
        for (int y = 0; y < out.height(); ++y) {
            uchar* d = out.scanLine(y);
            for (int x = 0; x < out.width(); ++x)
                d[x] = uchar((d[x] + 8) / 17 * 17);
        }
    }
    return out;
}

QImage toPalette(const QImage& image, int maxColours)
{
    // An 8-bit palette image with few enough colours is returned shared, palette untouched.
    if (image.format() == QImage::Format_Indexed8 && image.colorCount() <= maxColours)
        return image;
    // Only the 256-colour type gets here, and Qt picks the palette; colours are mapped without
    // dithering.
    if (maxColours > 16) {
        QImage out = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
        if (out.isNull())
            raise(status::OutOfMemory);
        return out;
    }
    // Sixteen colours: the classic fixed set, so any picture maps to something recognisable.
    static const QList<QRgb> sixteen = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    QImage out = image.convertToFormat(QImage::Format_Indexed8, sixteen, Qt::ThresholdDither | Qt::AvoidDither);
    if (out.isNull())
        raise(status::OutOfMemory);
    return out;
}

} // namespace

QImage toPageImage(const QImage& picture, int16_t pageType)
{
    if (pageType < pagetype::BlackWhite || pageType > pagetype::Bgr24)
        raise(status::InvalidPageType);
    if (picture.isNull())
        raise(status::NoImage);
    // Transparent parts of a picture are paper, not black.
    const QImage image = onWhitePaper(picture);
    QImage out;
    switch (pageType) {
    case pagetype::BlackWhite: out = toMono(image); break;
    case pagetype::Gray4: out = toGrey(image, true); break;
    case pagetype::Gray8: out = toGrey(image, false); break;
    case pagetype::Palette4: out = toPalette(image, 16); break;
    case pagetype::Palette8: out = toPalette(image, 256); break;
    // Every type above Palette8 that passes the range check, RGB and BGR alike, is held as
    // Format_RGB888.
    default:
        out = image.convertToFormat(QImage::Format_RGB888);
        if (out.isNull())
            raise(status::OutOfMemory);
        break;
    }
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    return out;
}

// Non-positive resolutions give 0. Example: 300 dpi is stored as 11811 dots per metre, which gives
// 299.9994, and rounding to hundredths brings it back to 300.
double dpiOf(int dotsPerMeter)
{
    // Whole dots per inch survive the round trip through dots per metre.
    return dotsPerMeter > 0 ? std::round(dotsPerMeter * 0.0254 * 100) / 100 : 0;
}

} // namespace imaging::detail

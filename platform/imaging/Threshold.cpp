/*
 * Turns grey or colour pictures into black-and-white pages. onWhitePaper flattens transparency
 * onto white, and toTwoColours turns that into 8-bit grey. Each pixel is then split at the
 * threshold that inkThreshold takes from the picture's own histogram.
 */
#include "platform/imaging/Threshold.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"

#include <QPainter>
#include <array>

namespace imaging::detail {

int inkThreshold(const QImage& grey8)
{
    std::array<uint64_t, 256> histogram{};
    for (int y = 0; y < grey8.height(); ++y) {
        const uchar* s = grey8.constScanLine(y);
        for (int x = 0; x < grey8.width(); ++x)
            ++histogram[s[x]];
    }
    uint64_t total = 0;
    double sum = 0;
    int levels = 0;
    for (int v = 0; v < 256; ++v) {
        total += histogram[size_t(v)];
        sum += double(v) * double(histogram[size_t(v)]);
        levels += histogram[size_t(v)] ? 1 : 0;
    }
    // With no grey level or only one present, every split would leave one class empty.
    if (levels < 2)
        return 128;
    // Class 0 holds the levels 0..t; the best t maximises w0·w1·(m0 − m1)².
    uint64_t w0 = 0;
    double sum0 = 0, best = -1;
    int bestT = 127;
    // t stops at 254, because at 255 the upper class would always be empty.
    for (int t = 0; t < 255; ++t) {
        w0 += histogram[size_t(t)];
        sum0 += double(t) * double(histogram[size_t(t)]);
        const uint64_t w1 = total - w0;
        if (w0 == 0 || w1 == 0)
            continue;
        const double m0 = sum0 / double(w0), m1 = (sum - sum0) / double(w1);
        const double between = double(w0) * double(w1) * (m0 - m1) * (m0 - m1);
        // The strict comparison keeps the lowest t among equal scores. A picture of only levels 20
        // and 200 scores the same for every t from 20 to 199, so t = 20 is kept.
        if (between > best) {
            best = between;
            bestT = t;
        }
    }
    // Adding 1 makes every level up to bestT count as ink under the below-threshold test: in that
    // example the threshold is 21, so 20 is ink and 200 is paper.
    return bestT + 1;
}

QImage onWhitePaper(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage out(image.size(), QImage::Format_RGB32);
    if (out.isNull())
        raise(status::OutOfMemory);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, image);
    p.end();
    // A newly made QImage has default resolution, so the source's resolution is copied.
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    return out;
}

QImage toTwoColours(const QImage& image)
{
    const QImage grey = onWhitePaper(image).convertToFormat(QImage::Format_Grayscale8);
    QImage out(image.size(), QImage::Format_Mono);
    if (grey.isNull() || out.isNull())
        raise(status::OutOfMemory);
    out.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const int threshold = inkThreshold(grey);
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* s = grey.constScanLine(y);
        uchar* d = out.scanLine(y);
        // Pixels are packed eight per byte, leftmost in the high bit as Format_Mono lays them out.
        // A width of 10 gives two bytes, and the second holds 2 pixels.
        for (int i = 0; i < (w + 7) / 8; ++i) {
            uchar bits = 0;
            const int n = std::min(8, w - i * 8);
            for (int b = 0; b < n; ++b)
                if (s[i * 8 + b] < threshold)
                    bits |= uchar(0x80 >> b);
            d[i] = bits;
        }
    }
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    return out;
}

} // namespace imaging::detail

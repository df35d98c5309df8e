// A picture handed to the engine as grey: a black-and-white one through the table of bytes comes
// out as Qt's own conversion has it, whatever its width and its two colours.
#include "platform/ocrengine/PictureInput.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(PictureInput, ABlackAndWhitePictureBecomesTheSameGreyAsQtMakesIt)
{
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    const struct {
        const char* what;
        int width;
        QList<QRgb> colours;
    } cases[] = {
        {"one pixel", 1, {white, black}},
        {"whole bytes", 16, {white, black}},
        {"a byte begun", 13, {white, black}},
        {"black as 0", 67, {black, white}},
        {"two greys", 29, {qRgb(200, 200, 200), qRgb(30, 40, 50)}},
    };
    std::mt19937 bits(7);
    for (const auto& c : cases) {
        QImage mono(c.width, 5, QImage::Format_Mono);
        mono.setColorTable(c.colours);
        for (int y = 0; y < mono.height(); ++y)
            for (int x = 0; x < mono.width(); ++x)
                mono.setPixel(x, y, bits() & 1);
        const QImage expected = mono.convertToFormat(QImage::Format_Grayscale8);
        const QImage grey = ocrengine::greyOf(mono);
        ASSERT_EQ(grey.format(), QImage::Format_Grayscale8) << c.what;
        ASSERT_EQ(grey.size(), mono.size()) << c.what;
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                ASSERT_EQ(grey.constScanLine(y)[x], expected.constScanLine(y)[x]) << c.what << " at " << x << "," << y;
    }
    // Anything else goes through Qt.
    QImage colour(3, 2, QImage::Format_RGB32);
    colour.fill(qRgb(10, 200, 90));
    EXPECT_EQ(ocrengine::greyOf(colour), colour.convertToFormat(QImage::Format_Grayscale8));
}

} // namespace

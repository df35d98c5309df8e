// The worker's clean-up steps on Leptonica: what each removes, and what it must leave alone.
#include "platform/ocrengine/SampleText.h"
#include "platform/ocrengine/worker/Preprocess.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using ocrengine::worker::PixPtr;

// Qt converts the picture to 8-bit grey first, and then each pixel is copied into an 8 bpp Pix
// with pixSetPixel. This way Leptonica's own packing of pixels into 32-bit words never has to
// match Qt's scan lines.
PixPtr toPix(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    PixPtr pix(pixCreate(grey.width(), grey.height(), 8));
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            pixSetPixel(pix.get(), x, y, grey.constScanLine(y)[x]);
    return pix;
}

bool dark(Pix* pix, int x, int y)
{
    l_uint32 v = 255;
    // Any value below 128, the middle of the 0 to 255 range, counts as ink.
    pixGetPixel(pix, x, y, &v);
    return v < 128;
}

int darkIn(Pix* pix, const QRect& r)
{
    // The bounds are inclusive because QRect's bottom() and right() are the last row and column.
    // QRect(20, 10, 2, 2) therefore counts the four pixels from (20,10) to (21,11).
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += dark(pix, x, y);
    return n;
}

ocrengine::sample::Rendered text(double pointSize)
{
    // The canvas grows with the print size. At 12 points it is 1440 by 480 pixels, and at 6 points
    // it is 720 by 240. The two lines carry i dots and umlauts, which the tests later check
    // survive clean-up.
    return ocrengine::sample::render({QStringLiteral("Ein Fluss, ein Iltis; die Übung."),
                                 QStringLiteral("Zwei Zeilen mit i-Punkten und Ä.")},
                                QSize(int(pointSize * 120), int(pointSize * 40)), pointSize);
}

// Text on uneven paper: darker towards the left and the top, grainy, with darker patches.
PixPtr shadedPage(int width, int height, double points = 10)
{
    const auto page = ocrengine::sample::render({QStringLiteral("Schattiges Papier, fleckig und körnig."),
                                            QStringLiteral("Die Schrift muss trotzdem bleiben.")},
                                           QSize(width, height), points);
    // The rendered page is taken as grey and then darkened pixel by pixel in place.
    PixPtr pix = toPix(page.picture);
    // A fixed seed in a plain linear congruential generator makes the grain the same on every run,
    // so the cases that compare with the library are repeatable.
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            l_uint32 v = 0;
            pixGetPixel(pix.get(), x, y, &v);
            seed = seed * 1103515245u + 12345u;
            // The grain comes from the higher bits of the seed. Taken modulo 41 and shifted by 20,
            // it lies between -20 and +20.
            const int grain = int((seed >> 16) % 41) - 20;
            // The light factor is 0.35 at the left edge. At the right edge it is 0.35 + 0.65 × 0.6
            // = 0.74 at the top and close to 1.0 at the bottom.
            const double light = 0.35 + 0.65 * x / width * (0.6 + 0.4 * y / height);
            int out = int(v * light) + grain;
            // The page is cut into cells of 97 by 53 pixels, and every seventh diagonal band of
            // cells is darkened to two thirds.
            if ((x / 97 + y / 53) % 7 == 0)
                out = out * 2 / 3;
            // Clamping is needed because the grain and the patches can push a value below 0 or
            // above 255.
            pixSetPixel(pix.get(), x, y, l_uint32(std::clamp(out, 0, 255)));
        }
    return pix;
}

TEST(Preprocess, DeshadingIsTheLibrarysNormalisationPixelForPixel)
{
    // A page of uniform level 30 has no light background for the normalisation to find.
    PixPtr dark(pixCreate(120, 90, 8));
    pixSetAllArbitrary(dark.get(), 30);
    // An 8 by 9 page is smaller than a single tile.
    PixPtr tiny(pixCreate(8, 9, 8));
    pixSetAllArbitrary(tiny.get(), 180);
    const struct {
        const char* what;
        PixPtr pix;
    } cases[] = {
        {"clean text", toPix(text(12).picture)},
        {"shaded, grainy, patchy", shadedPage(1203, 437)},
        {"tiles cut off at the edges", shadedPage(143, 61)},
        {"smaller than a tile", std::move(tiny)},
        {"no paper at all", std::move(dark)},
    };
    for (const auto& c : cases) {
        // The expected result is the library's normalisation with its default settings: no mask
        // and no grey map.
        const PixPtr expected(pixBackgroundNormSimple(c.pix.get(), nullptr, nullptr));
        const PixPtr actual = ocrengine::worker::deshaded(c.pix.get());
        ASSERT_TRUE(expected && actual) << c.what;
        l_int32 same = 0;
        // pixEqual sets same to 1 only when both Pix hold the same pixels.
        pixEqual(expected.get(), actual.get(), &same);
        EXPECT_TRUE(same) << c.what;
    }
}

TEST(Preprocess, ShadingIsEvenedOutOnAGreyPageOnly)
{
    ocrengine::worker::Steps deshade;
    deshade.deshade = true;
    // Small print, so that the picture keeps its size.
    QImage blackAndWhite = text(6).picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    const PixPtr twoLevels = toPix(blackAndWhite);
    // With only two levels on the page, deshading must hand the page back unchanged.
    const auto kept = ocrengine::worker::preprocess(twoLevels.get(), deshade, 300);
    ASSERT_TRUE(kept.pix);
    l_int32 same = 0;
    pixEqual(kept.pix.get(), twoLevels.get(), &same);
    EXPECT_TRUE(same) << "a black-and-white page has no shading to even out";

    // At 6 points no working scale is applied, so the output can be compared directly with the
    // library's normalisation of the same page.
    const PixPtr shaded = shadedPage(1203, 437, 6);
    const auto evened = ocrengine::worker::preprocess(shaded.get(), deshade, 300);
    const PixPtr expected(pixBackgroundNormSimple(shaded.get(), nullptr, nullptr));
    ASSERT_TRUE(evened.pix && expected);
    pixEqual(evened.pix.get(), expected.get(), &same);
    EXPECT_TRUE(same);
}

TEST(Preprocess, RulesAndSpecksGoTheTextStays)
{
    // Small print, so that the picture keeps its size and the places of the marks.
    auto page = text(6);
    QImage picture = page.picture;
    const QRect firstLine = page.lineInk[0];
    // The rule lies 12 pixels below the first line's ink, so it touches no letter.
    const int ruleY = firstLine.bottom() + 12;
    {
        QPainter p(&picture);
        p.fillRect(QRect(firstLine.left(), ruleY, firstLine.width(), 3), Qt::black);      // an underline
        p.fillRect(QRect(20, 10, 2, 2), Qt::black);                                         // specks
        p.fillRect(QRect(picture.width() - 30, picture.height() - 20, 1, 2), Qt::black);
        p.fillRect(QRect(60, 10, 5, 5), Qt::black);        // a comma whose tail came apart from its dot
        // This 2 by 2 piece covers rows 16 and 17. The 5 by 5 block ends at row 14, so only row 15
        // lies between them: near the block, but not touching it.
        p.fillRect(QRect(64, 16, 2, 2), Qt::black);
    }
    const PixPtr source = toPix(picture);
    const QRect rule(firstLine.left(), ruleY, firstLine.width(), 3);

    ocrengine::worker::Steps none;
    // With no steps switched on, the marks must survive. The rule holds three rows of
    // firstLine.width() pixels, so more than two thirds of it must still be ink.
    auto kept = ocrengine::worker::preprocess(source.get(), none, 300);
    ASSERT_TRUE(kept.pix);
    EXPECT_GT(darkIn(kept.pix.get(), rule), firstLine.width() * 2);
    EXPECT_TRUE(dark(kept.pix.get(), 20, 10));

    ocrengine::worker::Steps clean;
    clean.removeLines = true;
    clean.removeNoise = true;
    auto cleaned = ocrengine::worker::preprocess(source.get(), clean, 300);
    ASSERT_TRUE(cleaned.pix);
    // A scale of 1 means positions in the cleaned page match the positions where the marks were
    // painted.
    EXPECT_EQ(cleaned.scaleY, 1.0f);
    EXPECT_EQ(darkIn(cleaned.pix.get(), rule), 0);
    EXPECT_FALSE(dark(cleaned.pix.get(), 20, 10));
    // The lower speck covers rows height-20 and height-19; this checks its second row.
    EXPECT_FALSE(dark(cleaned.pix.get(), picture.width() - 30, picture.height() - 19));
    EXPECT_TRUE(dark(cleaned.pix.get(), 64, 16)) << "a piece right beside other ink is part of its mark";
    // The letters, the dots on the i and the umlaut included, are all still there.
    for (const QRect& line : page.lineInk)
        EXPECT_EQ(darkIn(cleaned.pix.get(), line.adjusted(0, 0, 0, -4)),
                  darkIn(kept.pix.get(), line.adjusted(0, 0, 0, -4)));
}

TEST(Preprocess, ASkewedPageIsStraightened)
{
    const auto page = text(12);
    const PixPtr straight = toPix(page.picture);
    // The page is turned by 2 degrees, given in radians. Area mapping is used, white is brought in
    // at the corners, and the zero width and height keep the page at its input size.
    PixPtr skewed(pixRotate(straight.get(), float(2.0 * M_PI / 180), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
    auto angleOf = [](Pix* grey) {
        // pixFindSkew needs a 1 bpp picture, so the grey page is thresholded at 128 first.
        PixPtr b(pixThresholdToBinary(grey, 128));
        float angle = 0, confidence = 0;
        pixFindSkew(b.get(), &angle, &confidence);
        return angle;
    };
    // This is a precondition: the measurement must see the 2 degrees before deskewing, whichever
    // sign it reports.
    ASSERT_NEAR(std::fabs(angleOf(skewed.get())), 2.0f, 0.3f);
    ocrengine::worker::Steps deskew;
    deskew.deskew = true;
    const auto result = ocrengine::worker::preprocess(skewed.get(), deskew, 300);
    ASSERT_TRUE(result.pix);
    EXPECT_NEAR(angleOf(result.pix.get()), 0.0f, 0.2f);
    // Straightened in place: the picture keeps its size, but for the working scale.
    EXPECT_EQ(int(pixGetWidth(result.pix.get())), int(std::lround(result.scaleX * float(pixGetWidth(skewed.get())))));
    EXPECT_EQ(int(pixGetHeight(result.pix.get())), int(std::lround(result.scaleY * float(pixGetHeight(skewed.get())))));
}

TEST(Preprocess, PrintIsReadAtTheWorkingSizeABroadTypefaceNarrowerAndTurnsAreClockwise)
{
    // The sample typeface is a broad one: above the smallest print, it is made narrower as well.
    const struct {
        double points;
        float lowest, highest;   // the scale down
    } sizes[] = {{6, 1.0f, 1.0f}, {11, 0.45f, 0.6f}, {36, 0.25f, 0.25f}};
    for (const auto& size : sizes) {
        const auto read = ocrengine::worker::preprocess(toPix(text(size.points).picture).get(), {}, 300);
        ASSERT_TRUE(read.pix) << size.points;
        EXPECT_GE(read.scaleY, size.lowest) << size.points;
        EXPECT_LE(read.scaleY, size.highest) << size.points;
        if (read.scaleY < 1.0f) {
            // When scaled down, the width is scaled by 75 to 95 per cent of the height's factor,
            // which is how the broad typeface is narrowed.
            EXPECT_LT(read.scaleX, read.scaleY * 0.95f) << size.points;
            EXPECT_GE(read.scaleX, read.scaleY * 0.75f) << size.points;
        } else {
            EXPECT_EQ(read.scaleX, 1.0f) << size.points;
        }
    }
    const struct {
        float aspect, squeeze;
    } widths[] = {{0.5f, 1.0f}, {0.75f, 1.0f}, {0.9f, 0.75f / 0.9f}, {1.2f, 0.75f}, {4.0f, 0.75f}, {NAN, 1.0f}};
    for (const auto& w : widths)
        EXPECT_FLOAT_EQ(ocrengine::worker::workingSqueeze(w.aspect), w.squeeze) << w.aspect;

    const PixPtr large = toPix(text(36).picture);
    const auto big = ocrengine::worker::preprocess(large.get(), {}, 300);
    // Each new pixel is the mean of the area it covers, as the library's area mapping has it.
    const PixPtr mapped(pixScaleAreaMap(large.get(), big.scaleX, big.scaleY));
    ASSERT_EQ(pixGetWidth(big.pix.get()), pixGetWidth(mapped.get()));
    ASSERT_EQ(pixGetHeight(big.pix.get()), pixGetHeight(mapped.get()));
    long total = 0;
    int worst = 0;
    for (int y = 0; y < int(pixGetHeight(mapped.get())); ++y)
        for (int x = 0; x < int(pixGetWidth(mapped.get())); ++x) {
            l_uint32 a = 0, b = 0;
            pixGetPixel(big.pix.get(), x, y, &a);
            pixGetPixel(mapped.get(), x, y, &b);
            total += std::abs(int(a) - int(b));
            worst = std::max(worst, std::abs(int(a) - int(b)));
        }
    // The library measures the covered area in sixteenths of a pixel; edges may differ a little.
    EXPECT_LE(worst, 8);
    // The mean difference per pixel must stay under a tenth of a level.
    EXPECT_LT(double(total) / (pixGetWidth(mapped.get()) * pixGetHeight(mapped.get())), 0.1);

    // A mark in the top left corner is in the top right corner after a quarter turn clockwise.
    PixPtr corner(pixCreate(40, 20, 8));
    pixSetAllArbitrary(corner.get(), 255);
    pixSetPixel(corner.get(), 0, 0, 0);
    ocrengine::worker::Steps turn;
    turn.quarterTurns = 1;
    const auto turned = ocrengine::worker::preprocess(corner.get(), turn, 300);
    // A quarter turn swaps the sides, so the width becomes 20. Turning clockwise carries the
    // top-left pixel to (19,0).
    ASSERT_EQ(pixGetWidth(turned.pix.get()), 20u);
    EXPECT_TRUE(dark(turned.pix.get(), 19, 0));
}

} // namespace

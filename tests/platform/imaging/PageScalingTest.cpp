// Pages reduced for the screen: black-and-white pages straight from their bits.
#include "platform/imaging/PageScaling.h"

#include <gtest/gtest.h>
#include <random>

using imaging::detail::scaledDown;

namespace {

QImage monoPage(int w, int h, bool blackIsOne = true)
{
    QImage page(w, h, QImage::Format_Mono);
    if (blackIsOne)
        page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    else
        page.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    page.fill(blackIsOne ? 0 : 1);
    return page;
}

void paintBlack(QImage& page, int x, int y)
{
    page.setPixel(x, y, qGray(page.color(0)) == 0 ? 0 : 1);
}

struct Case {
    const char* name;
    int w, h, outW, outH;
    double density; // share of black pixels on the lines that are not left blank
    bool blackIsOne;
};

// A page of the case's size with black pixels at random; with paperLines every third line stays paper.
QImage randomPage(const Case& c, std::mt19937& random, bool paperLines)
{
    QImage page = monoPage(c.w, c.h, c.blackIsOne);
    std::bernoulli_distribution black(c.density);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (!(paperLines && y % 3 == 1) && black(random))
                paintBlack(page, x, y);
    return page;
}

// The share of black in each cell, cells cut as integer fractions of the page.
QImage reference(const QImage& page, int outW, int outH)
{
    QImage out(outW, outH, QImage::Format_Grayscale8);
    for (int r = 0; r < outH; ++r) {
        const int y0 = r * page.height() / outH, y1 = (r + 1) * page.height() / outH;
        for (int c = 0; c < outW; ++c) {
            const int x0 = c * page.width() / outW, x1 = (c + 1) * page.width() / outW;
            int black = 0, area = (x1 - x0) * (y1 - y0);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    black += qGray(page.pixel(x, y)) == 0;
            out.scanLine(r)[c] = uchar(((area - black) * 255 + area / 2) / area);
        }
    }
    return out;
}

TEST(PageScaling, BlackAndWhiteIsTheShareOfBlackPerCell)
{
    std::mt19937 random(7);
    const Case cases[] = {
        {"halves", 64, 32, 32, 16, 0.5, true},
        {"uneven cells", 101, 77, 23, 19, 0.1, true},
        {"text-like sparse page", 333, 250, 70, 52, 0.04, true},
        {"black stored as zero", 90, 40, 17, 9, 0.3, false},
        {"one column of cells", 70, 30, 1, 30, 0.5, true},
        {"whole page in one cell", 400, 300, 1, 1, 0.37, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage page = randomPage(c, random, false);
        const QImage small = scaledDown(page, QSize(c.outW, c.outH), true);
        ASSERT_EQ(small.size(), QSize(c.outW, c.outH));
        EXPECT_EQ(small.convertToFormat(QImage::Format_Grayscale8), reference(page, c.outW, c.outH));
    }
}

TEST(PageScaling, WithoutSmoothingEachCellShowsThePixelAtItsCorner)
{
    std::mt19937 random(11);
    const Case cases[] = {
        {"words and a tail of bytes", 200, 40, 61, 13, 0.05, true},
        {"every pixel its own cell", 150, 9, 150, 9, 0.3, true},
        {"line shorter than a word", 45, 20, 17, 7, 0.2, true},
        {"black stored as zero", 333, 30, 70, 11, 0.1, false},
        {"dense, uneven cells", 517, 50, 101, 23, 0.6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage page = randomPage(c, random, true);
        const QImage small = scaledDown(page, QSize(c.outW, c.outH), false);
        ASSERT_EQ(small.size(), QSize(c.outW, c.outH));
        for (int r = 0; r < c.outH; ++r)
            for (int col = 0; col < c.outW; ++col)
                ASSERT_EQ(small.pixel(col, r), page.pixel(col * c.w / c.outW, r * c.h / c.outH)) << col << "," << r;
    }
}

TEST(PageScaling, PaddingBitsAndNearestPixel)
{
    // Bits beyond the page's width in the last byte of a line are not part of the page.
    QImage page = monoPage(13, 4);
    for (int y = 0; y < 4; ++y)
        page.scanLine(y)[1] = 0x07;
    EXPECT_EQ(scaledDown(page, QSize(2, 2), true).pixel(1, 1), qRgb(255, 255, 255));

    // Without smoothing a cell shows the pixel at its corner, black or white, nothing between.
    QImage marks = monoPage(8, 8);
    paintBlack(marks, 0, 0);
    paintBlack(marks, 5, 4);
    const QImage nearest = scaledDown(marks, QSize(2, 2), false);
    EXPECT_EQ(nearest.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(nearest.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(nearest.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(scaledDown(marks, QSize(2, 2), true).pixel(0, 0), qRgb(239, 239, 239));

    // Never larger than the page; colour pages keep their colour.
    EXPECT_EQ(scaledDown(marks, QSize(50, 3), true).size(), QSize(8, 3));
    QImage colour(20, 20, QImage::Format_RGB888);
    colour.fill(qRgb(200, 30, 40));
    const QImage c = scaledDown(colour, QSize(5, 5), true);
    EXPECT_EQ(c.pixel(2, 2), qRgb(200, 30, 40));
}

} // namespace

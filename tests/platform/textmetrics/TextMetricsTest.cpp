// The measuring calls agree with each other on one font.
#include "platform/textmetrics/TextMetrics.h"

#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// The surface is only the paint device the measurements are taken on; QFontMetrics is built on the
// same surface so both sides use the same resolution.
TEST(TextMetrics, ExtentsFitsAndBearingsAgree)
{
    QImage surface(10, 10, QImage::Format_RGB32);
    QFont font("DejaVu Sans");
    font.setPixelSize(20);
    textmetrics::DeviceContext dc(font, &surface);

    textmetrics::Size one, two;
    ASSERT_TRUE(textmetrics::GetTextExtentPoint32(dc, "W", &one));
    ASSERT_TRUE(textmetrics::GetTextExtentPoint32(dc, "WW", &two));
    EXPECT_GT(one.cx, 10);
    // Extents must add up: "WW" measures exactly twice "W", with nothing added between the two
    // characters.
    EXPECT_EQ(two.cx, 2 * one.cx);
    // The extent's height is the font's line height, not the height of the glyph's ink.
    EXPECT_EQ(one.cy, QFontMetrics(font, &surface).height());

    // Bearings and ink make up the advance; a blank has no ink.
    textmetrics::AbcFloat abc[2];
    // The range l..m is inclusive, so abc gets two entries; for each, a + b + c must match
    // textWidth of that one character within 0.01.
    ASSERT_TRUE(textmetrics::GetCharABCWidthsFloat(dc, U'l', U'm', abc));
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(abc[i].b, 0) << i;
        EXPECT_NEAR(abc[i].a + abc[i].b + abc[i].c, textmetrics::textWidth(dc, QString(QChar(u'l' + i))), 0.01);
    }
    textmetrics::AbcFloat blank;
    ASSERT_TRUE(textmetrics::GetCharABCWidthsFloat(dc, U' ', U' ', &blank));
    // A space still advances, but its ink width b is 0.
    EXPECT_EQ(blank.b, 0);
    // A range whose first character comes after its last is refused.
    EXPECT_FALSE(textmetrics::GetCharABCWidthsFloat(dc, U'm', U'l', abc));

    // Blanks that fit into an extent.
    const QString blanks(1000, u' ');
    textmetrics::Size space;
    textmetrics::GetTextExtentPoint32(dc, " ", &space);
    int32_t fit = -1;
    // The limit is ten and a half spaces wide, so only ten whole blanks fit; a limit of 0 fits
    // none, and a negative limit fails outright.
    ASSERT_TRUE(textmetrics::GetTextExtentExPoint(dc, blanks, 10 * space.cx + space.cx / 2, &fit));
    EXPECT_EQ(fit, 10);
    ASSERT_TRUE(textmetrics::GetTextExtentExPoint(dc, blanks, 0, &fit));
    EXPECT_EQ(fit, 0);
    EXPECT_FALSE(textmetrics::GetTextExtentExPoint(dc, blanks, -1, &fit));
    // The height ignores the glyphs: H has no descender and g has one, yet both give the same
    // value.
    EXPECT_DOUBLE_EQ(textmetrics::textHeight(dc, "H"), textmetrics::textHeight(dc, "g"));
}

} // namespace

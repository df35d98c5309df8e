/*
 * Tests picbuf::Picbuf's two-colour conversion, its clipboard input and its saving. textMask draws
 * German text in black on white as a greyscale reference. greyScan turns that reference into a
 * scan with chosen paper and ink levels plus seeded noise, and kept scores a two-colour result
 * against the reference. The first test saves each scan as PNG, loads it and converts it with the
 * last flag off. It then reloads and converts with the flag on, expecting over 90 % of both ink
 * and paper to be kept. The second test covers an empty clipboard, a clipboard picture with
 * transparency, and a blank picture saved as BMP and read back through BookFile.
 */
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/Threshold.h"
#include "platform/picbuf/Picbuf.h"
#include "tests/support/TempDir.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Black text on white, as a two-colour mask: what a conversion should give back.
QImage textMask()
{
    QImage page(600, 240, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(26);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(page.rect().adjusted(20, 20, -20, -20), Qt::TextWordWrap,
               QStringLiteral("Wer ein altes Buch aufschlägt, hört zuerst das Papier knistern. Die Seiten sind "
                              "gelblich, an den Rändern fleckig, und doch steht jede Zeile gerade da."));
    p.end();
    // Greyscale gives one byte per pixel, which is how greyScan reads the mask's scan lines.
    return page.convertToFormat(QImage::Format_Grayscale8);
}

// The mask as a grey scan: paper and ink at the given levels, with the noise of a scanner.
QImage greyScan(const QImage& mask, int paper, int ink)
{
    QImage scan(mask.size(), QImage::Format_Grayscale8);
    // The fixed seed makes every run produce the same noise.
    QRandomGenerator noise(7);
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* m = mask.constScanLine(y);
        uchar* s = scan.scanLine(y);
        for (int x = 0; x < mask.width(); ++x) {
            // The mask value blends ink into paper, and bounded(11) minus 5 adds noise from -5 to
            // +5. For the "dark" case, white gives 100 and black gives 25, while an edge value of
            // 128 gives 25 + 75*128/255 = 62, before noise.
            const int level = ink + (paper - ink) * m[x] / 255 + int(noise.bounded(11)) - 5;
            s[x] = uchar(std::clamp(level, 0, 255));
        }
    }
    return scan;
}

// How much of the mask's ink and of its paper a conversion kept: the lesser of the two shares.
double kept(const QImage& twoColours, const QImage& mask)
{
    int ink = 0, inkKept = 0, paper = 0, paperKept = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            // Index 1 counts as black; the mask is split into ink and paper at grey 128.
            const bool black = twoColours.pixelIndex(x, y) == 1;
            if (qGray(mask.pixel(x, y)) < 128) {
                ++ink;
                inkKept += black;
            } else {
                ++paper;
                paperKept += !black;
            }
        }
    // Taking the lesser share makes an all-black or all-white result score 0, since the paper or
    // ink share is then zero.
    return std::min(double(inkKept) / ink, double(paperKept) / paper);
}

} // namespace

// Scans of text that are too dark or too faint for a threshold at middle grey keep their text.
TEST(Picbuf, TwoColoursAdaptToTheScan)
{
    testing_support::TempDir dir;
    const QImage mask = textMask();
    struct Case {
        const char* name;
        int paper, ink;
        bool middleGreyFails;
    } cases[] = {{"dark", 100, 25, true}, {"faint", 250, 170, true}, {"clean", 235, 30, false}};
    for (const Case& c : cases) {
        const QString file = dir.file(QStringLiteral("%1.png").arg(c.name));
        ASSERT_TRUE(greyScan(mask, c.paper, c.ink).save(file));
        picbuf::Picbuf pic;
        pic.setPicFile(file);
        pic.picLoad();
        // The loaded grey PNG must report kind 3 and the converted picture kind 1; the test checks
        // only these values.
        EXPECT_EQ(pic.picColorKind(), 3) << c.name;
        pic.picConvert(2, false, false, false);
        const double middleGrey = kept(pic.picture(), mask);
        // Reloading means the second conversion starts from the grey scan, not from the first
        // result.
        pic.picLoad();
        pic.picConvert(2, false, false, true);
        EXPECT_EQ(pic.picColorKind(), 1) << c.name;
        EXPECT_GT(kept(pic.picture(), mask), 0.9) << c.name;
        if (c.middleGreyFails) {
            // Only "dark" and "faint" must score below 0.5 with the flag off; the score of "clean"
            // with the flag off is not checked.
            EXPECT_LT(middleGrey, 0.5) << c.name << ": the case does not show the fault";
        }
    }
}

TEST(Picbuf, ClipboardBlankAndBitmap)
{
    testing_support::TempDir dir;
    picbuf::Picbuf pic;
    // With the clipboard emptied, picFromClipboard must throw. The inner catch checks the status
    // and rethrows, so EXPECT_THROW still sees the type.
    QGuiApplication::clipboard()->clear();
    EXPECT_THROW(
        {
            try {
                pic.picFromClipboard();
            } catch (const imaging::ImageError& e) {
                EXPECT_EQ(e.status(), imaging::status::InvalidClipboard);
                throw;
            }
        },
        imaging::ImageError);

    // A colour picture with a transparent corner: the corner is paper.
    QImage colour(40, 30, QImage::Format_ARGB32);
    // The picture is red with a fully transparent 10x10 corner at the top left.
    colour.fill(qRgb(200, 30, 30));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            colour.setPixel(x, y, qRgba(0, 0, 0, 0));
    QGuiApplication::clipboard()->setImage(colour);
    pic.picFromClipboard();
    EXPECT_EQ(pic.picColorKind(), 6);
    EXPECT_EQ(pic.picWidth(), 40);
    EXPECT_EQ(pic.picHeight(), 30);
    pic.picConvert(2, false, false, true);
    EXPECT_EQ(pic.picColorKind(), 1);
    // After the conversion, the transparent corner must be index 0 and the red area index 1.
    EXPECT_EQ(pic.picture().pixelIndex(2, 2), 0);   // paper
    EXPECT_EQ(pic.picture().pixelIndex(30, 20), 1); // ink

    const QString bmp = dir.file("blank.bmp");
    pic.picNew(1, 100, 100, 1);
    // Format 0 with a .bmp path must produce a file that BookFile reads as a single 100x100 page
    // of type 1, white at its centre.
    pic.setPicFileFormat(0);
    pic.setPicFile(bmp);
    pic.picSave();
    auto book = imaging::BookFile::open(bmp);
    ASSERT_EQ(book->pageCount(), 1);
    EXPECT_EQ(book->info(1).pageType, 1);
    const QImage page = book->decode(1);
    EXPECT_EQ(page.size(), QSize(100, 100));
    EXPECT_EQ(page.convertToFormat(QImage::Format_Grayscale8).pixelColor(50, 50), QColor(Qt::white));

    pic.setPicFileFormat(1);
    // Format 1 makes saving to the same path throw ImageError.
    EXPECT_THROW(pic.picSave(), imaging::ImageError);
}

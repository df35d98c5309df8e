// The writer's text layer: words where their boxes are, copied as Unicode, never seen; and the
// document as qpdf and Poppler read it.
#include "platform/pdf/PdfWriter.h"
#include "tests/platform/pdf/PdfTools.h"
#include "tests/support/TempDir.h"

#include <QPainter>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// At 150 dpi a 1240 x 1754 picture is 595.2 x 841.92 pt (pixels times 72/150), which is the page
// size checked below.
constexpr int kDpi = 150;

// The line's box is the union of its word boxes; uniting with the initially null QRect yields the
// first word's box. Each word gets 0.9f as its third member.
imaging::TextLine line(const std::vector<std::pair<QString, QRect>>& words)
{
    imaging::TextLine l;
    for (const auto& [text, box] : words) {
        l.words.push_back({box, text, 0.9f});
        l.box = l.box.united(box);
    }
    return l;
}

// Two lines; the second's words with and without descenders, and a long s beyond Latin-1.
imaging::PageText pageText(double scale)
{
    // Takes pixel edges with exclusive right and bottom, giving QRect's inclusive corner: at scale
    // 0.5, box(100, 300, 300, 360) becomes (50, 150) to (149, 179).
    const auto box = [scale](int l, int t, int r, int b) {
        return QRect(QPoint(int(l * scale), int(t * scale)), QPoint(int(r * scale) - 1, int(b * scale) - 1));
    };
    imaging::PageText text;
    text.pageSize = QSize(int(1240 * scale), int(1754 * scale));
    imaging::TextParagraph paragraph;
    paragraph.lines.push_back(line({{QStringLiteral("Größe"), box(100, 300, 300, 360)},
                                    {QStringLiteral("Übung"), box(330, 300, 520, 360)},
                                    {QStringLiteral("straße"), box(550, 300, 800, 360)}}));
    paragraph.lines.push_back(line({{QStringLiteral("Fuß,"), box(100, 420, 220, 462)},
                                    {QStringLiteral("ſchön"), box(250, 412, 420, 470)}}));
    text.blocks.push_back({QRect(), {paragraph}});
    return text;
}

QImage framedPage()
{
    // Index 0 is white and index 1 is black, so fill(0) makes the page white and color1 draws the
    // frame in black.
    QImage page(1240, 1754, QImage::Format_Mono);
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    QPainter p(&page);
    p.setPen(Qt::color1);
    p.drawRect(50, 50, 1100, 1600);
    return page;
}

TEST(PdfText, WordsLieOnTheirBoxesCopyAsUnicodeAndStayInvisible)
{
    testing_support::TempDir dir;
    const QString path = dir.file(QStringLiteral("buch.pdf"));
    const imaging::PageText text = pageText(1.0);
    // The same words on a page whose text was read from a picture of half the size.
    const imaging::PageText halfText = pageText(0.5);
    const QImage picture = framedPage();
    {
        pdf::PdfWriter writer(path, QStringLiteral("Größe & Co"));
        // Both pages carry the same picture at 150 dpi, but the second page's text and page size
        // are at half scale. The loop below expects both pages to give the same full-scale word
        // positions, so the writer has to scale text coordinates to the picture.
        writer.addPage({picture, kDpi, kDpi, &text});
        writer.addPage({picture, kDpi, kDpi, &halfText});
        writer.finish();
    }

    EXPECT_EQ(pdftools::info(path, QStringLiteral("Title")), QStringLiteral("Größe & Co"));
    EXPECT_TRUE(pdftools::info(path, QStringLiteral("Page size")).startsWith(QStringLiteral("595.2 x 841.92 pts")));
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const std::vector<pdftools::Word> found = pdftools::words(path, page);
        std::vector<imaging::TextWord> expected;
        // Both pages are compared against the full-scale words.
        for (const auto& l : text.blocks[0].paragraphs[0].lines)
            expected.insert(expected.end(), l.words.begin(), l.words.end());
        ASSERT_EQ(found.size(), expected.size());
        for (size_t i = 0; i < found.size(); ++i) {
            const QRect& b = expected[i].box;
            // pt is 0.48 points per pixel. For "Größe", left 100 gives 48 pt and inclusive right
            // 299 plus 1 gives 144 pt, each within 1 pt.
            const double pt = 72.0 / kDpi;
            EXPECT_EQ(found[i].text, expected[i].text);
            EXPECT_NEAR(found[i].box.left(), b.left() * pt, 1.0) << found[i].text.toStdString();
            EXPECT_NEAR(found[i].box.right(), (b.right() + 1) * pt, 1.0) << found[i].text.toStdString();
            // Vertically the word covers its line.
            EXPECT_LT(found[i].box.top(), b.top() * pt + 1.5) << found[i].text.toStdString();
            EXPECT_GT(found[i].box.bottom(), (b.bottom() + 1) * pt - 1.5) << found[i].text.toStdString();
        }
    }
    // Read as plain text the lines come out whole and in order.
    const QString plain = pdftools::run(QStringLiteral("pdftotext"),
                                        {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                         path, QStringLiteral("-")});
    // The words must be separated by single spaces, the lines by a newline, and they must come out
    // in reading order.
    EXPECT_TRUE(plain.contains(QStringLiteral("Größe Übung straße\nFuß, ſchön"))) << plain.toStdString();

    const QString fonts = pdftools::run(QStringLiteral("pdffonts"), {path});
    // The three "yes" values are pdffonts' emb, sub and uni columns: the font is embedded, subset
    // and mapped to Unicode.
    EXPECT_TRUE(fonts.contains(QRegularExpression(QStringLiteral("CID TrueType +Identity-H +yes +yes +yes"))))
        << fonts.toStdString();

    // Nothing of the text shows: the page renders as its picture alone does.
    const QString bare = dir.file(QStringLiteral("bild.pdf"));
    {
        pdf::PdfWriter writer(bare, QString());
        writer.addPage({picture, kDpi, kDpi, nullptr});
        writer.finish();
    }
    const QImage rendered = pdftools::render(path, 1, kDpi);
    EXPECT_EQ(rendered.size(), picture.size());
    // The page with text must equal the picture-only page pixel for pixel; with anti-aliasing off,
    // any drawn glyph would change some pixels.
    EXPECT_EQ(rendered, pdftools::render(bare, 1, kDpi));

    int exit = -1;
    // Passing &exit takes the exit-code check away from run, so qpdf's report can go into the
    // failure message.
    const QString check = pdftools::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &exit);
    EXPECT_EQ(exit, 0) << check.toStdString();
}

} // namespace

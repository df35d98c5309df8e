/*
 * Builds a PageText from the worker's block tree by walking blocks, paragraphs, lines and words in
 * order. Filtered items are dropped, and so is any container left empty by them. The boxes are
 * then turned back to the page as stored and cut to its size.
 */
#include "platform/ocrengine/PageStructure.h"

#include "platform/imaging/PageTextGeometry.h"

#include <algorithm>

namespace ocrengine {

namespace {

QRect rectOf(const wire::Box& b)
{
    // Wire boxes have an exclusive right and bottom edge, so left 10 and right 30 give a width of
    // 20. A reversed edge gives 0 and not a negative size.
    return QRect(b.left, b.top, std::max(0, b.right - b.left), std::max(0, b.bottom - b.top));
}

// The word's text without white space: a page text word never holds a blank.
QString textOf(const Word& word)
{
    QString text;
    for (const Symbol& s : word.symbols)
        text += QString::fromUtf8(s.utf8.data(), qsizetype(s.utf8.size()));
    // A word made only of blanks or control characters ends up empty and is skipped by the caller.
    text.removeIf([](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; });
    return text;
}

bool onlyRejectedMarks(const Word& word)
{
    // all_of is true for a word without symbols, so such a word is dropped too when
    // rejectCharacters is set.
    return std::all_of(word.symbols.begin(), word.symbols.end(),
                       [](const Symbol& s) { return s.confidence < kCharacterRejectBelow; });
}

} // namespace

imaging::PageText pageTextOf(const std::vector<Block>& blocks, const ItemFilters& filters, const PageShape& shape)
{
    imaging::PageText page;
    // An odd number of turns means the page was recognised on its side. A 2480×3508 page at one
    // turn gets the size 3508×2480 until turnPageText runs.
    const bool sideways = shape.quarterTurns % 2 != 0;
    // The boxes belong to the picture as recognised; turned back at the end.
    page.pageSize = sideways ? shape.size.transposed() : shape.size;
    page.dpiX = page.dpiY = shape.dpi;
    page.languages = shape.languages;
    for (const Block& block : blocks) {
        imaging::TextBlock textBlock{rectOf(block.box), {}};
        for (const Paragraph& paragraph : block.paragraphs) {
            imaging::TextParagraph textParagraph{rectOf(paragraph.box), {}};
            for (const Line& line : paragraph.lines) {
                if (filters.rejectLines && isRubbish(line))
                    continue;
                imaging::TextLine textLine{rectOf(line.box), {}};
                for (const Word& word : line.words) {
                    if (filters.rejectCharacters && onlyRejectedMarks(word))
                        continue;
                    QString text = textOf(word);
                    if (!text.isEmpty())
                        textLine.words.push_back({rectOf(word.box), std::move(text), std::clamp(word.confidence, 0.0f, 1.0f)});
                }
                if (!textLine.words.empty())
                    textParagraph.lines.push_back(std::move(textLine));
            }
            if (!textParagraph.lines.empty())
                textBlock.paragraphs.push_back(std::move(textParagraph));
        }
        if (!textBlock.paragraphs.empty())
            page.blocks.push_back(std::move(textBlock));
    }
    // The page is turned by the negative of the turns modulo 4: five turns give -1.
    if (shape.quarterTurns % 4 != 0)
        imaging::turnPageText(page, page.pageSize, -(shape.quarterTurns % 4));
    // Straightening may reach a corner a little beyond the page.
    imaging::cropPageText(page, QRect(QPoint(0, 0), shape.size));
    return page;
}

} // namespace ocrengine

// From the worker's records to a whole page's text, without the engine: the records of blocks and
// paragraphs over the socket, the rejection filters on Unicode words, and boxes turned back onto
// the page as stored.
#include "platform/ocrengine/PageStructure.h"
#include "platform/ocrengine/Records.h"

#include <gtest/gtest.h>

namespace {

using ocrengine::Block;
using ocrengine::Line;
using ocrengine::Paragraph;
using ocrengine::Word;
using ocrengine::wire::Box;

Word word(int x, int top, const std::string& utf8, float confidence = 0.95f)
{
    Word w{Box{x, top, x + 20 * int(utf8.size()), top + 30}, confidence, {}};
    int at = x;
    for (const char c : utf8) {
        w.symbols.push_back({Box{at, top, at + 18, top + 30}, confidence, std::string(1, c)});
        at += 20;
    }
    return w;
}

Line line(std::vector<Word> words)
{
    const Box box{words.front().box.left, words.front().box.top, words.back().box.right, words.back().box.bottom};
    return {box, std::move(words)};
}

QStringList wordsOf(const imaging::PageText& text)
{
    QStringList words;
    for (const auto& b : text.blocks)
        for (const auto& p : b.paragraphs)
            for (const auto& l : p.lines)
                for (const auto& w : l.words)
                    words << w.text;
    return words;
}

TEST(PageRecords, BlocksAndParagraphsTravelWithTheirLinesAndAreRefusedOutOfOrder)
{
    std::string body;
    ocrengine::appendBlock(body, Box{0, 0, 500, 100});
    ocrengine::appendParagraph(body, Box{0, 0, 500, 40});
    ocrengine::appendLine(body, Box{0, 0, 500, 40});
    ocrengine::appendWord(body, Box{0, 0, 60, 40}, 0.9f);
    ocrengine::appendSymbol(body, Box{0, 0, 30, 40}, 0.8f, "Ä");
    ocrengine::appendParagraph(body, Box{0, 60, 500, 100});
    ocrengine::appendLine(body, Box{0, 60, 500, 100});
    ocrengine::appendWord(body, Box{0, 60, 60, 100}, 0.7f);
    ocrengine::appendSymbol(body, Box{0, 60, 30, 100}, 0.6f, "ß");
    ocrengine::appendBlock(body, Box{600, 0, 900, 40});

    std::vector<Block> blocks;
    ASSERT_TRUE(ocrengine::parseRecords(body.data(), body.size(), blocks));
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_EQ(blocks[0].paragraphs.size(), 2u);
    EXPECT_EQ(blocks[0].paragraphs[1].box.top, 60);
    EXPECT_EQ(blocks[0].paragraphs[1].lines.at(0).words.at(0).symbols.at(0).utf8, "ß");
    EXPECT_TRUE(blocks[1].paragraphs.empty());
    EXPECT_EQ(ocrengine::linesOf(blocks).size(), 2u);

    // Each level needs the one above it; a record cut short is no record.
    const struct {
        const char* what;
        std::string records;
    } broken[] = {
        {"a paragraph before any block", std::string(1, 'P') + std::string(sizeof(ocrengine::wire::ParagraphRecord), '\0')},
        {"a line straight in a block", body.substr(0, 1 + sizeof(ocrengine::wire::BlockRecord)) + 'L' +
                                           std::string(sizeof(ocrengine::wire::LineRecord), '\0')},
        {"cut short", body.substr(0, body.size() - 3)},
        {"an unknown tag", body + 'X'},
    };
    for (const auto& c : broken)
        EXPECT_FALSE(ocrengine::parseRecords(c.records.data(), c.records.size(), blocks)) << c.what;
}

TEST(PageStructure, RejectionDropsRubbishAndMarksButMakesNothingAQuestionMark)
{
    Word poor = word(200, 0, "xq", 0.9f);
    poor.symbols[1].confidence = 0.1f;                       // one doubtful letter: the word stays whole
    Line text = line({word(0, 0, "Gut"), poor, word(400, 0, ".,", 0.1f)});   // and a speck
    Line rubbish = line({word(0, 100, "~#%", 0.3f), word(100, 100, "lI", 0.35f)});
    Word spaced = word(0, 200, "a b");                       // a blank inside is no part of a word
    Line blanks = line({spaced});
    const std::vector<Block> blocks = {{Box{0, 0, 500, 240}, {Paragraph{Box{0, 0, 500, 240}, {text, rubbish, blanks}}}}};
    ocrengine::PageShape shape;
    shape.size = QSize(1000, 1000);
    shape.languages = {QStringLiteral("deu")};

    const imaging::PageText filtered = ocrengine::pageTextOf(blocks, {}, shape);
    EXPECT_EQ(wordsOf(filtered), (QStringList{QStringLiteral("Gut"), QStringLiteral("xq"), QStringLiteral("ab")}));
    ASSERT_EQ(filtered.blocks.size(), 1u);
    EXPECT_EQ(filtered.blocks[0].paragraphs[0].lines.size(), 2u);
    EXPECT_EQ(filtered.pageSize, QSize(1000, 1000));
    EXPECT_EQ(filtered.languages, QStringList{QStringLiteral("deu")});

    ocrengine::ItemFilters keepAll;
    keepAll.rejectCharacters = false;
    keepAll.rejectLines = false;
    EXPECT_EQ(wordsOf(ocrengine::pageTextOf(blocks, keepAll, shape)).size(), 6);
}

TEST(PageStructure, BoxesOfAPictureReadTurnedAreTurnedBackOntoThePage)
{
    // The page as stored is 1000 wide and 600 high; it was read turned a quarter clockwise, so
    // the picture recognised was 600 wide and 1000 high. A word at its top left stood at the
    // stored page's bottom left.
    const std::vector<Block> blocks = {{Box{0, 0, 600, 60}, {Paragraph{Box{0, 0, 600, 60}, {line({word(10, 20, "Wort")})}}}}};
    ocrengine::PageShape shape;
    shape.size = QSize(1000, 600);
    shape.quarterTurns = 1;
    const imaging::PageText text = ocrengine::pageTextOf(blocks, {}, shape);
    EXPECT_EQ(text.pageSize, QSize(1000, 600));
    const QRect box = text.blocks.at(0).paragraphs.at(0).lines.at(0).words.at(0).box;
    EXPECT_EQ(box, QRect(20, 600 - 10 - 80, 30, 80));

    // Straightening can reach a little beyond the page: what lies beyond is cut off.
    const std::vector<Block> beyond = {{Box{-5, -5, 90, 40}, {Paragraph{Box{-5, -5, 90, 40}, {line({word(-5, -5, "Rand")})}}}}};
    shape.quarterTurns = 0;
    const imaging::PageText cut = ocrengine::pageTextOf(beyond, {}, shape);
    EXPECT_EQ(cut.blocks.at(0).paragraphs.at(0).lines.at(0).words.at(0).box.topLeft(), QPoint(0, 0));
}

} // namespace

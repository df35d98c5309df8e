// A page's text built from the items today's engine returns.
#include "booktext/EngineText.h"

#include <gtest/gtest.h>

using namespace booktext;

namespace {

// Items for lines of Windows-1252 text, each character 10 pixels wide and lineHeight high,
// a line end after each line; tops gives each line's top.
std::vector<TOCRRESULTSITEM> itemsOf(const std::vector<std::pair<QByteArray, int>>& lines, int lineHeight = 30)
{
    std::vector<TOCRRESULTSITEM> items;
    for (const auto& [text, top] : lines) {
        int x = 50;
        for (char c : text) {
            TOCRRESULTSITEM item{};
            item.Code = int16_t(uint8_t(c));
            item.Confidence = c == '?' ? 0.01f : 0.9f;
            item.Left = int16_t(x);
            item.Top = int16_t(top);
            item.Width = 10;
            item.Height = int16_t(lineHeight);
            items.push_back(item);
            x += 10;
        }
        TOCRRESULTSITEM end{};
        end.Code = TOCRCHAR_LINEEND;
        end.Confidence = 1;
        end.Left = int16_t(x);
        end.Top = int16_t(top);
        end.Height = int16_t(lineHeight);
        items.push_back(end);
    }
    return items;
}

QStringList linesOf(const imaging::TextParagraph& p)
{
    QStringList out;
    for (const imaging::TextLine& l : p.lines) {
        QStringList words;
        for (const imaging::TextWord& w : l.words)
            words << w.text;
        out << words.join(u' ');
    }
    return out;
}

} // namespace

TEST(EngineText, LinesWordsAndParagraphsFromTheItems)
{
    TOCRRESULTSHEADER header{};
    header.XPixelsPerInch = 300;
    header.YPixelsPerInch = 200;
    // Lines 40 pixels apart, 30 high; a gap of 70 before the third; the last back at the top
    // (the next column). The no-break space (0xA0) parts words; 0x80 is the euro sign.
    auto items = itemsOf({{"Gr\xFC\xDF" "e aus", 100},
                          {"K\xF6ln  f\xFCr\xA0" "5 \x80", 140},
                          {"Neuer Absatz?", 240},
                          {"Spalte", 100},
                          {"   ", 140}});
    items.insert(items.begin() + 3, TOCRRESULTSITEM{0, 7, 0.5f, 0, 0, 1, 1}); // a control code: passed over
    const imaging::PageText page = pageTextFromEngine(header, items, QSize(2480, 3508), {QStringLiteral("deu")});
    EXPECT_EQ(page.pageSize, QSize(2480, 3508));
    EXPECT_EQ(page.dpiX, 300);
    EXPECT_EQ(page.dpiY, 200);
    EXPECT_EQ(page.languages, QStringList{QStringLiteral("deu")});
    ASSERT_EQ(page.blocks.size(), 1u);
    const auto& paragraphs = page.blocks[0].paragraphs;
    ASSERT_EQ(paragraphs.size(), 3u);
    EXPECT_EQ(linesOf(paragraphs[0]), (QStringList{"Grüße aus", "Köln für 5 €"}));
    EXPECT_EQ(linesOf(paragraphs[1]), QStringList{"Neuer Absatz?"});
    EXPECT_EQ(linesOf(paragraphs[2]), QStringList{"Spalte"});

    const imaging::TextWord& first = paragraphs[0].lines[0].words[0];
    EXPECT_EQ(first.box, QRect(50, 100, 50, 30));
    EXPECT_FLOAT_EQ(first.confidence, 0.9f);
    const imaging::TextWord& doubted = paragraphs[1].lines[0].words[1];
    EXPECT_FLOAT_EQ(doubted.confidence, (6 * 0.9f + 0.01f) / 7);
    EXPECT_EQ(paragraphs[0].lines[1].box, QRect(50, 140, 130, 30));
    EXPECT_EQ(paragraphs[0].box, QRect(50, 100, 130, 70));
    EXPECT_EQ(page.blocks[0].box, QRect(50, 100, 130, 170));
}

TEST(EngineText, NoCharactersNoBlocks)
{
    TOCRRESULTSHEADER header{};
    const imaging::PageText none = pageTextFromEngine(header, {}, QSize(100, 100), {});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.dpiX, 300);
    EXPECT_TRUE(pageTextFromEngine(header, itemsOf({{"  ", 10}, {"", 50}}), QSize(100, 100), {}).isEmpty());
}

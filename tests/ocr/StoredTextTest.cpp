// The text a book keeps of a page, handed to the recognition window as a run's results would be.
#include "ocr/StoredText.h"
#include "tests/support/TextPages.h"

#include <gtest/gtest.h>

namespace {

QString itemsAsText(const ocr::Results& results)
{
    QString text;
    for (int i = 0; i < results.count(); ++i)
        text += ocr::isLineEnd(results.items[size_t(i)]) ? QChar(u'\n') : ocr::itemChar(results.items[size_t(i)]);
    return text;
}

TEST(StoredText, WordsBecomeCharactersOfTheCodePageWithinTheirBoxesInReadingOrder)
{
    imaging::PageText page = testing_support::textPage(
        {{{"Daß ſie", "ﬁnden Œuvre €"}}, {{"Ω am Ende"}}});
    page.dpiX = 400;
    const ocr::Results results = ocr::resultsOf(page);
    // "ſ" and the ligature as their letters, a character the code page lacks as "?".
    EXPECT_EQ(itemsAsText(results), QStringLiteral("Daß sie\nfinden Œuvre €\n? am Ende\n"));
    EXPECT_EQ(results.header.NumItems, int32_t(results.items.size()));
    EXPECT_EQ(results.header.XPixelsPerInch, 400);

    // Each character inside its word's box, the word's width shared out without gaps.
    const imaging::TextLine& first = page.blocks[0].paragraphs[0].lines[0];
    const QRect das = first.words[0].box;
    EXPECT_EQ(results.items[0].Left, das.left());
    EXPECT_EQ(results.items[2].Left + results.items[2].Width, das.left() + das.width());
    EXPECT_EQ(results.items[1].Left, results.items[0].Left + results.items[0].Width);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(results.items[size_t(i)].Top, das.top());
    // The space spans the gap between the words; the line end sits at the line's right edge.
    const TOCRRESULTSITEM& space = results.items[3];
    EXPECT_EQ(space.Code, TOCRCHAR_SPACE);
    EXPECT_EQ(space.Left, das.right() + 1);
    EXPECT_EQ(space.Left + space.Width, first.words[1].box.left());
    const TOCRRESULTSITEM& end = results.items[7];
    EXPECT_TRUE(ocr::isLineEnd(end));
    EXPECT_EQ(end.Left, first.box.right() + 1);
    EXPECT_EQ(end.Width, 0);

    // The doubtful "?" carries the engine's low confidence.
    const auto question = std::find_if(results.items.begin(), results.items.end(),
                                       [](const TOCRRESULTSITEM& it) { return it.Code == '?'; });
    ASSERT_NE(question, results.items.end());
    EXPECT_LT(question->Confidence, 0.05f);
    EXPECT_GT(results.header.MeanConfidence, 0.0f);
}

TEST(StoredText, ColumnsSideBySideComeOneBelowTheOther)
{
    // A heading across the page, then two columns beside each other.
    imaging::PageText page = testing_support::textPage({{{"Kapitel"}}, {{"links oben", "links unten"}}});
    imaging::TextBlock right = page.blocks[1];
    for (auto& paragraph : right.paragraphs)
        for (auto& line : paragraph.lines) {
            for (auto& word : line.words) {
                word.box.translate(1200, 0);
                word.text.replace(QStringLiteral("links"), QStringLiteral("rechts"));
            }
            line.box.translate(1200, 0);
        }
    right.box.translate(1200, 0);
    page.blocks.push_back(right);
    const ocr::Results results = ocr::resultsOf(page);
    EXPECT_EQ(itemsAsText(results), QStringLiteral("Kapitel\nlinks oben\nlinks unten\nrechts oben\nrechts unten\n"));

    // Read from the top, the lines come in reading order, and the right column starts at the left.
    std::vector<int> tops;
    int rightColumnLeft = -1;
    for (int i = 0; i < results.count(); ++i) {
        const TOCRRESULTSITEM& it = results.items[size_t(i)];
        if (ocr::isLineEnd(it))
            tops.push_back(it.Top);
        else if (rightColumnLeft < 0 && ocr::itemChar(it) == QLatin1Char('r'))
            rightColumnLeft = it.Left;
    }
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
    EXPECT_EQ(std::adjacent_find(tops.begin(), tops.end()), tops.end());
    EXPECT_EQ(rightColumnLeft, page.blocks[1].box.left());
}

TEST(StoredText, APageWithoutWordsGivesNoItems)
{
    imaging::PageText page;
    page.pageSize = QSize(100, 100);
    const ocr::Results results = ocr::resultsOf(page);
    EXPECT_EQ(results.count(), 0);
    EXPECT_EQ(results.header.MeanConfidence, 0.0f);
}

} // namespace

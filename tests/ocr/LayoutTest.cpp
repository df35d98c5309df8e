// The layout of recognised text: the character stream, word mode with and without the page's
// geometry, clean-up and the red marking of doubtful characters.
#include "ocr/TextLayout.h"
#include "platform/richtext/RichTextBox.h"
#include "platform/textmetrics/TextMetrics.h"
#include "tests/ocr/OcrSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using ocr::LayoutSettings;
using ocr_testing::resultsOf;

namespace {

class Layout : public ::testing::Test {
protected:
    richtext::RichTextBox box;

    Layout() { box.setFont(ocr_testing::testFont()); }

    static LayoutSettings stream(bool absatz = true)
    {
        LayoutSettings s;
        s.Absatz = absatz;
        s.Schwelle = 0.8f;
        s.MinXSpaceFac = 1.6f;
        s.MinYSpaceFac = 1.5f;
        return s;
    }
    static LayoutSettings words(bool leftMargin = false)
    {
        LayoutSettings s = stream();
        s.Format = true;
        s.LeftMargin = leftMargin;
        return s;
    }
    QString lay(const ocr::Results& results, const LayoutSettings& s, bool append = false)
    {
        textmetrics::DeviceContext surface(box.font(), &box);
        ocr::layOut(box, surface, results, s, 11700, append);
        return box.text();
    }
};

TEST_F(Layout, CleanUpInBothModes)
{
    struct Case {
        const char* recognised;
        bool wordMode;
        bool absatz;
        bool klammern;
        bool zahlwort;
        const char* expected;
    } cases[] = {
        // A hyphen at a line end joins the word, unless paragraphs are kept as they are.
        {"a-\nb", false, true, false, false, "ab"},
        {"a-\nb", false, false, false, false, "a-\nb"},
        {"a-\nb", true, true, false, false, "ab "},
        {"Trenn-\nung ist", true, true, false, false, "Trennung ist "},
        {"a-b", false, true, false, false, "a-b"},
        {"ab-", false, true, false, false, "ab"},
        // A line ending a sentence, or in a digit or ")", keeps its break; others run together.
        {"end.\nx", false, true, false, false, "end.\nx"},
        {"end\nx", false, true, false, false, "end x"},
        {"Seite 12\nweiter", false, true, false, false, "Seite 12\nweiter"},
        {"(siehe oben)\nweiter", true, true, false, false, "(siehe oben)\nweiter "},
        {"end\nx", true, false, false, false, "end\nx"},
        {"end\nx", true, true, false, false, "end x "},
        // Brackets.
        {"[12] und {12}", false, true, true, false, "(12) und (12)"},
        {"[12] und {12}", true, true, true, false, "(12) und (12)"},
        {"[12]", false, true, false, false, "[12]"},
        // (In word mode a last line that ends no sentence is joined to what would follow.)
        // Number words, only in word mode, never for the last two items.
        {"3fach", true, true, false, true, "3-fach "},
        {"3fach", false, true, false, true, "3fach"},
        {"33 und 3. mal", true, true, false, true, "33 und 3. mal "},
        {"x 3f", true, true, false, true, "x 3f "},
        {"3fach", true, true, false, false, "3fach "},
        // Word mode drops the final line break.
        {"Ende.\n", true, true, false, false, "Ende."},
        {"Ende.\n", false, true, false, false, "Ende.\n"},
    };
    for (const Case& c : cases) {
        LayoutSettings s = c.wordMode ? words() : stream(c.absatz);
        s.Absatz = c.absatz;
        s.Klammern = c.klammern;
        s.Zahlwort = c.zahlwort;
        EXPECT_EQ(lay(resultsOf(QString::fromUtf8(c.recognised)), s), QString::fromUtf8(c.expected))
            << c.recognised << (c.wordMode ? " in word mode" : " as a stream");
    }
}

TEST_F(Layout, WordsWithoutTheMarginAreJoinedBySingleSpacesWithoutBlankLines)
{
    // Far apart on the page, with a wide vertical gap: without the margin none of it shows.
    ocr_testing::Page wide;
    wide.pitch = 400;
    ocr::Results r = resultsOf("eins      zwei.\ndrei", wide);
    EXPECT_EQ(lay(r, words(false)), "eins zwei.\ndrei ");
}

TEST_F(Layout, DoubtfulCharactersAreRed)
{
    ocr::Results r = resultsOf({{u'a', 0.0f}, {u'b', 0.49f}, {u'c', 0.5f}, {u'd', 0.9f}});
    LayoutSettings s = stream();
    s.Schwelle = 0.5f;
    EXPECT_EQ(lay(r, s), "abcd");
    EXPECT_EQ(ocr_testing::redPositions(box), std::vector<int>{1});

    // In word mode the whole word of a doubtful character is red.
    ocr::Results w = resultsOf({{u'x', 0.9f}, {u' ', 0.9f}, {u'a', 0.9f}, {u'b', 0.3f}, {u' ', 0.9f}, {u'y', 0.0f}});
    EXPECT_EQ(lay(w, words()), "x ab y ");
    EXPECT_EQ(ocr_testing::redPositions(box), (std::vector<int>{2, 3}));
}

TEST_F(Layout, AppendModeAddsALineBreakAndTheNewText)
{
    lay(resultsOf("erste."), stream());
    EXPECT_EQ(lay(resultsOf("zweite."), stream(), true), "erste.\nzweite.");
    // Nothing recognised leaves the box alone.
    EXPECT_FALSE(ocr::layOut(box, textmetrics::DeviceContext(box.font(), &box), ocr::Results{}, stream(), 11700,
                             false));
    EXPECT_EQ(box.text(), "erste.\nzweite.");
}

TEST_F(Layout, TheHeaderNeverLeadsBeyondTheItemsThatArrived)
{
    ocr::Results r = resultsOf("abc");
    r.header.NumItems = 50;
    EXPECT_EQ(lay(r, stream()), "abc");
    r.header.NumItems = 2;
    EXPECT_EQ(lay(r, words()), "ab ");
}

TEST_F(Layout, WithTheMarginIndentsGapsAndBlankLinesFollowThePage)
{
    // Line 1 at the left, line 2 one pitch lower, then five empty lines, then an indented line
    // whose second word stands far to the right.
    ocr_testing::Page page;
    page.top = 0;
    ocr::Results r = resultsOf("Oben steht.\nDarunter.\n\n\n\n\n\n          Links                              Rechts.", page);
    LayoutSettings s = words(true);
    QString text = lay(r, s);
    QStringList lines = text.split(u'\n');
    ASSERT_GE(lines.size(), 4) << text.toStdString();
    EXPECT_EQ(lines[0].trimmed(), "Oben steht.");
    EXPECT_EQ(lines[1].trimmed(), "Darunter.");
    // The empty page lines come out as blank lines, and the last line's words keep their places.
    QString last = lines.back();
    EXPECT_GE(lines.size(), 6) << text.toStdString();
    for (int i = 2; i < lines.size() - 1; ++i)
        EXPECT_TRUE(lines[i].isEmpty()) << i;
    qsizetype links = last.indexOf("Links"), rechts = last.indexOf("Rechts.");
    ASSERT_GT(links, 0);
    EXPECT_GT(rechts - links - 5, 10) << last.toStdString();
    // Words of the same page line keep one blank between them.
    EXPECT_EQ(lines[0].trimmed(), "Oben steht.");

    // Collapsed, the gap is one line break.
    s.CollapseY = true;
    lines = lay(r, s).split(u'\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_TRUE(lines[3].contains("Rechts."));
}

// Lines whose places jump about the page (a damaged or hostile result) get no more blank lines than
// the page is tall: as many as the same lines read top to bottom, give or take the height of the
// lines themselves, which the gaps between lines leave out.
TEST_F(Layout, LinesOutOfOrderNeverGetMoreBlankLinesThanThePageIsTall)
{
    auto resultsAt = [](const std::vector<int>& tops) {
        ocr::Results r;
        for (int top : tops) {
            for (int k = 0; k < 4; ++k) {
                TOCRRESULTSITEM it{};
                it.Code = int16_t(u"Wort"[k]);
                it.Confidence = 0.9f;
                it.Left = int16_t(100 + 24 * k);
                it.Top = int16_t(top);
                it.Width = 20;
                it.Height = 40;
                r.items.push_back(it);
            }
            TOCRRESULTSITEM end{};
            end.Code = TOCRCHAR_LINEEND;
            end.Left = 196;
            end.Top = int16_t(top);
            end.Height = 40;
            r.items.push_back(end);
        }
        r.header.NumItems = int32_t(r.items.size());
        return r;
    };
    std::mt19937 random(1811);
    std::vector<int> jumping, zigzag, shuffled;
    for (int i = 0; i < 76; ++i) { // 6 KB of results
        jumping.push_back(i % 2 ? 32000 : -32000);
        zigzag.push_back((i % 2 ? 1 : -1) * 420 * i);
        shuffled.push_back(int(random() % 65000) - 32500);
    }
    const struct {
        const char* what;
        std::vector<int> tops;
    } cases[] = {{"far top and bottom in turn", jumping}, {"ever wider zigzag", zigzag}, {"random", shuffled}};
    for (const auto& c : cases) {
        std::vector<int> inOrder = c.tops;
        std::sort(inOrder.begin(), inOrder.end());
        const qsizetype asRead = lay(resultsAt(c.tops), words(true)).count(u'\n');
        const qsizetype topToBottom = lay(resultsAt(inOrder), words(true)).count(u'\n');
        EXPECT_LE(asRead, topToBottom + 2 * qsizetype(c.tops.size())) << c.what;
    }
}

TEST_F(Layout, AFirstLineLowOnThePageGetsATopMargin)
{
    ocr_testing::Page low;
    low.top = 1000;
    QString text = lay(resultsOf("Tief.", low), words(true));
    EXPECT_TRUE(text.startsWith("\n\n")) << text.toStdString();
    EXPECT_EQ(text.trimmed(), "Tief.");
    LayoutSettings collapsed = words(true);
    collapsed.CollapseY = true;
    EXPECT_EQ(lay(resultsOf("Tief.", low), collapsed).trimmed(), "Tief.");
    EXPECT_FALSE(box.text().startsWith("\n"));
}

} // namespace

// The layout of recognised text: the character stream, word mode with and without the page's
// geometry, clean-up and the red marking of doubtful characters.
#include "ocr/TextLayout.h"
#include "platform/richtext/RichTextBox.h"
#include "platform/textmetrics/TextMetrics.h"
#include "tests/ocr/OcrSupport.h"

#include <gtest/gtest.h>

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

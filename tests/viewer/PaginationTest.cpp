/*
 * Checks the page-numbering helpers on their own and then through a window opened by the fixture.
 * The plain tests cover conversions between pages and book pages, reading the number at the start
 * of typed text, and the rule that yields the shown numbers in both layouts. The window tests then
 * drive the pagination offset prompt and the page fields, whose typed text is turned into a shown
 * page through the fixture's type helper.
 */
#include "tests/viewer/WindowFixture.h"
#include "viewer/Pagination.h"

using namespace viewer;

TEST(Pagination, ConversionsAndLeadingNumbers)
{
    // Both 36 and 37 give 19, so the two book pages of a spread share one Blatt; buchseite(19)
    // goes back to the even page 36 of that pair.
    EXPECT_EQ(Blatt(37), 19);
    EXPECT_EQ(Blatt(36), 19);
    EXPECT_EQ(Blatt(0), 1);
    EXPECT_EQ(Blatt(-1), 0);
    EXPECT_EQ(buchseite(19), 36);
    struct Case {
        const char* text;
        double value;
    } numbers[] = {{"75%", 75}, {"  12abc", 12}, {"abc", 0}, {"", 0}, {"-4", -4}, {"2.5", 2.5}, {"+7", 7}};
    for (const Case& c : numbers)
        EXPECT_DOUBLE_EQ(leadingNumber(c.text), c.value) << c.text;
    // Empty text, one zero and two zeros pass; three zeros or any other digit fail.
    EXPECT_TRUE(atMostDoubleZero(""));
    EXPECT_TRUE(atMostDoubleZero("0"));
    EXPECT_TRUE(atMostDoubleZero("00"));
    EXPECT_FALSE(atMostDoubleZero("000"));
    EXPECT_FALSE(atMostDoubleZero("1"));
}

TEST(Pagination, DisplayRuleInBothLayouts)
{
    struct Case {
        int filePage, shift, offset, seite, buch;
    } cases[] = {
        {1, 0, 0, 1, 0},     // double-page layout without pagination: the first page is book page 0
        {2, 0, 0, 2, 2},
        {3, 7, 0, 10, 11},   // single-page layout, page 3 numbered 10
        {2, 1, 1, 3, 4},     // double-page layout, page 2 after offset 5
        {19, 0, 0, 19, 36},
    };
    for (const Case& c : cases) {
        // In every case listed, seite is filePage plus shift, for example 3 + 7 = 10.
        PageFields f = displayRule(c.filePage, c.shift, c.offset);
        EXPECT_EQ(f.seite, c.seite);
        EXPECT_EQ(f.buchseite, c.buch);
    }
    // Entering 4 or 5 numbers the spread 4 and 5; entering 6 numbers it 6 and 7.
    for (int n : {4, 5, 6}) {
        // The shift makes file page 3 show the entered number rounded down to the even left page
        // of its spread: 5 / 2 * 2 = 4.
        int shift = shiftForNumber(n, 3, false);
        EXPECT_EQ(displayRule(3, shift, 1).buchseite, n / 2 * 2) << n;
    }
    // With the last argument true, the shift is simply number minus page, 10 - 3 = 7, the same
    // shift as the single-page case above.
    EXPECT_EQ(shiftForNumber(10, 3, true), 7);
}

TEST_F(Window, SinglePageOffsetNumbersTheDisplayedPage)
{
    open(10);
    w->GehZuSeite("3");
    prompts.answerInput("10");
    w->navigation().paginationOffset();
    EXPECT_EQ(prompts.asked().back().text, "Geben Sie die Nummer der ersten bzw. linken Seite ein");
    EXPECT_EQ(prompts.asked().back().title, "Offset für Paginierung einstellen");
    EXPECT_EQ(w->panel().seite()->text(), "10");
    w->navigation().nextPage();
    EXPECT_EQ(w->panel().seite()->text(), "11");
    type(w->panel().seite(), "15");
    // Page 3 is numbered 10, a shift of 7, so typing 15 maps back to file page 15 - 7 = 8.
    EXPECT_EQ(page(), 8);
    type(w->panel().seite(), "+1");   // "+" and a number sets the offset straight from the field
    EXPECT_EQ(w->panel().seite()->text(), "1");
    // The shown file page 8 gets the number 1, so the shift becomes 1 - 8 = -7.
    EXPECT_EQ(w->state().pageShift, -7);
}

TEST_F(Window, DoublePageLayoutNumbersSpreads)
{
    open(10);
    w->panel().Doppel()->click();
    EXPECT_FALSE(w->panel().buchseite()->isHidden());
    EXPECT_TRUE(w->panel().seite()->isHidden());
    EXPECT_EQ(w->panel().buchseite()->text(), "0");
    w->navigation().nextPage();
    EXPECT_EQ(w->panel().buchseite()->text(), "2");
    prompts.answerInput("5");
    w->navigation().paginationOffset();
    EXPECT_EQ(w->panel().buchseite()->text(), "4");
    type(w->panel().buchseite(), "9");
    // The odd 9 lands on file page 4, and the field then shows that spread's even number 8.
    EXPECT_EQ(page(), 4);
    EXPECT_EQ(w->panel().buchseite()->text(), "8");
    type(w->panel().buchseite(), "2");   // below the first spread: the first page
    EXPECT_EQ(page(), 1);
}

TEST_F(Window, FieldEntriesBeyondTheBookShowFirstOrLast)
{
    open(6);
    struct Case {
        const char* text;
        int page;
    } cases[] = {{"0", 6}, {"", 6}, {"99", 6}, {"1", 1}, {"-3", 6}, {"abc", 1}, {"4", 4}};
    for (const Case& c : cases) {
        type(w->panel().seite(), c.text);
        EXPECT_EQ(page(), c.page) << c.text;
    }
    EXPECT_TRUE(prompts.messages().isEmpty());
    w->GehZuSeite("9");
    EXPECT_EQ(prompts.messages().last(), "Diese Datei enthält 6 Seiten");
}

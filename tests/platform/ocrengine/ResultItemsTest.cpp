// From the engine's recognised symbols to result items: code page, spaces, line ends and the
// rejection filters, without the engine.
#include "platform/ocrengine/OptionMapping.h"
#include "platform/ocrengine/ResultItems.h"
#include "platform/ocrengine/Windows1252.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

using ocrengine::Line;
using ocrengine::Symbol;
using ocrengine::Word;
using ocrengine::wire::Box;

// A word of one-byte-wide symbols laid out from x at 20 pixels each; confidence for all.
Word word(int x, int top, const QString& text, float confidence = 0.95f)
{
    Word w;
    w.confidence = confidence;
    int at = x;
    for (const QChar c : text) {
        w.symbols.push_back({Box{at, top, at + 18, top + 30}, confidence, QString(c).toStdString()});
        at += 20;
    }
    w.box = Box{x, top, at - 2, top + 30};
    return w;
}

Line line(std::vector<Word> words)
{
    Line l;
    l.box = Box{words.front().box.left, words.front().box.top - 5, words.back().box.right, words.front().box.bottom + 5};
    l.words = std::move(words);
    return l;
}

std::string codesOf(const std::vector<TOCRRESULTSITEM>& items)
{
    std::string s;
    for (const auto& it : items)
        s.push_back(it.Code == TOCRCHAR_LINEEND ? '|' : char(it.Code));
    return s;
}

TEST(Windows1252, OwnCodeNearestEquivalentOrNothing)
{
    const struct {
        const char* utf8;
        std::string expected;
    } cases[] = {
        {"a", "a"},
        {"ä", "\xE4"},
        {"ß", "\xDF"},
        {"€", "\x80"},
        {"„", "\x84"},
        {"“", "\x93"},
        {"–", "\x96"},
        {"ﬁ", "fi"},           // ligature: its letters
        {"ă", "a"},            // accent the code page lacks: the base letter
        {"ł", "l"},            // no decomposition: a stand-in
        {"a\u0308", "\xE4"},   // base letter plus combining mark: the composed letter
        {"−", "-"},            // minus sign
        {"字", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ocrengine::nearestWindows1252(QString::fromUtf8(c.utf8)), c.expected) << c.utf8;
    for (int code = 0; code < 256; ++code) {
        if (const auto u = ocrengine::fromWindows1252(uint8_t(code))) {
            EXPECT_EQ(ocrengine::toWindows1252(*u), uint8_t(code)) << code;
        }
    }
}

TEST(ResultItems, SpacesBetweenWordsAndALineEndWhereEachLineEnds)
{
    const std::vector<Line> lines = {line({word(10, 100, "Ein"), word(100, 100, "Wort")}),
                                     line({word(10, 200, "Ende.")})};
    const auto items = ocrengine::buildItems(lines, {});
    EXPECT_EQ(codesOf(items), "Ein Wort|Ende.|");
    const TOCRRESULTSITEM& space = items[3];
    EXPECT_EQ(space.Left, 10 + 3 * 20 - 2);           // from the end of "Ein"
    EXPECT_EQ(space.Left + space.Width, 100);         // to the start of "Wort"
    const TOCRRESULTSITEM& end = items[8];
    EXPECT_EQ(end.Left, 100 + 4 * 20 - 2);            // the right edge of the line's last character
    EXPECT_EQ(end.Width, 0);
    EXPECT_EQ(end.Top, 95);
    EXPECT_EQ(end.Height, 40);
    for (const auto& it : items)
        EXPECT_EQ(it.StructId, 0);
}

TEST(ResultItems, LigaturesSplitAndUnshowableCharactersMarked)
{
    Word w = word(0, 0, "xx");
    w.symbols[0].utf8 = "ﬁ";
    w.symbols[0].box = Box{0, 0, 40, 30};
    w.symbols[1].utf8 = "字";
    const auto items = ocrengine::buildItems({line({w})}, {});
    ASSERT_EQ(codesOf(items), "fi?|");
    EXPECT_EQ(items[0].Left, 0);
    EXPECT_EQ(items[0].Width, 20);
    EXPECT_EQ(items[1].Left, 20);
    EXPECT_EQ(items[1].Width, 20);
    EXPECT_FLOAT_EQ(items[2].Confidence, ocrengine::kStandInConfidence);
    EXPECT_GT(items[2].Confidence, 0.0f);
}

TEST(ResultItems, RejectionFiltersAndTheirSwitches)
{
    Line doubtful = line({word(0, 0, "gut"), word(100, 0, "xq", 0.9f)});
    doubtful.words[1].symbols[1].confidence = 0.1f;          // one poor character in a word
    Line speck = line({word(0, 50, "gut"), word(100, 50, ".,", 0.1f)});   // a word of nothing but poor marks
    Line rubbish = line({word(0, 100, "~#%", 0.3f), word(100, 100, "lI", 0.35f)});
    Line doubtedWords = line({word(0, 150, "Bibliothkarin", 0.3f)});   // letters: kept
    for (Word& w : rubbish.words)        // each mark read with confidence, the words they make not
        for (Symbol& s : w.symbols)
            s.confidence = 0.9f;

    ocrengine::ItemFilters on;
    EXPECT_EQ(codesOf(ocrengine::buildItems({doubtful, speck, rubbish, doubtedWords}, on)), "gut x?|gut|Bibliothkarin|");

    ocrengine::ItemFilters off;
    off.rejectCharacters = false;
    off.rejectLines = false;
    EXPECT_EQ(codesOf(ocrengine::buildItems({doubtful, speck, rubbish, doubtedWords}, off)),
              "gut xq|gut .,|~#% lI|Bibliothkarin|");
}

TEST(OptionMapping, DisabledCharactersBecomeTheBlacklistAndAreNeverOutput)
{
    TOCRPROCESSOPTIONS o{};
    o.DisableCharacter['e'] = TOCRTRUE;
    o.DisableCharacter[0x80] = TOCRTRUE;   // €
    o.DisableCharacter[0xE4] = TOCRTRUE;   // ä
    o.DisableCharacter[13] = TOCRTRUE;     // structure, not a character
    EXPECT_EQ(QString::fromStdString(ocrengine::blacklistFor(o)), QStringLiteral("e€ä"));

    // What the engine gives despite the list (a decomposed ä) does not slip through.
    Word w = word(0, 0, "xy");
    w.symbols[0].utf8 = "a\u0308";
    w.symbols[1].utf8 = "e";
    EXPECT_EQ(codesOf(ocrengine::buildItems({line({w})}, ocrengine::filtersFor(o))), "??|");
}

TEST(OptionMapping, SwitchesAndOrientation)
{
    TOCRPROCESSOPTIONS o{};
    auto r = ocrengine::requestFor(o);   // factory defaults: every step on, orientation found
    EXPECT_TRUE(r.autoOrient && r.deskew && r.removeNoise && r.removeLines && r.deshade && r.tryInverted &&
                r.useDictionary);
    EXPECT_FALSE(r.invertPage || r.autoSegment || r.quarterTurns);

    o.InvertWholePage = o.DeskewOff = o.NoiseRemoveOff = o.LineRemoveOff = o.DeshadeOff = o.InvertOff =
        o.SectioningOn = o.LexOff = TOCRTRUE;
    o.Orientation = TOCRORIENT_270;
    r = ocrengine::requestFor(o);
    EXPECT_FALSE(r.autoOrient || r.deskew || r.removeNoise || r.removeLines || r.deshade || r.tryInverted ||
                 r.useDictionary);
    EXPECT_TRUE(r.invertPage && r.autoSegment);
    EXPECT_EQ(r.quarterTurns, 3);

    o.Orientation = TOCRORIENT_OFF;
    r = ocrengine::requestFor(o);
    EXPECT_FALSE(r.autoOrient);
    EXPECT_EQ(r.quarterTurns, 0);

    EXPECT_EQ(ocrengine::checkOptions(o), TOCR_OK);
    o.Orientation = 4;
    EXPECT_EQ(ocrengine::checkOptions(o), TOCRERR_BADOPTIONS);
    o.Orientation = 0;
    o.StructId = 1;
    EXPECT_EQ(ocrengine::checkOptions(o), TOCRERR_BADSTRUCTID);
}

} // namespace

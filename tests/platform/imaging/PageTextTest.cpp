// The recognised text of a page: its record in the book (kept exactly, small, and never trusted
// when damaged or forged) and its geometry following the page.
#include "platform/imaging/PageTextGeometry.h"
#include "platform/imaging/PageTextRecord.h"
#include "tests/support/TextPages.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <zlib.h>

using namespace imaging;
using testing_support::textPage;

namespace {

// Builds a page of two blocks with German words, a hyphenated line end, letters outside ASCII,
// unequal resolutions and two languages, then moves three boxes to awkward places. The record,
// random-damage and bound tests all start from it. Split on blanks, it holds 16 words.
PageText sample()
{
    PageText page = textPage({{{"Wer ein altes", "Buch aufge-", "schlagen hat,"}, {"hört das Papier knistern."}},
                              {{"Fußnote: Grüße ẞ ſ €"}}});
    // The two resolutions differ, so a swap or mix-up of the axes changes the result.
    page.dpiX = 300;
    page.dpiY = 600;
    page.languages = {QStringLiteral("deu"), QStringLiteral("frk")};
    // A word above its line, one wider than the line, a box at the far corner of the bound.
    page.blocks[0].paragraphs[0].lines[0].words[1].box.translate(0, -7);
    page.blocks[0].paragraphs[0].lines[0].words[2].box.setWidth(900);
    // The edges land exactly on the bound: left K-5 plus width 5 gives K, and top -K plus height
    // 2K gives K. withinBound must therefore accept equality, and a drift of one fails.
    page.blocks[1].paragraphs[0].lines[0].words[0].box =
        QRect(kMaxTextCoordinate - 5, -kMaxTextCoordinate, 5, 2 * kMaxTextCoordinate);
    return page;
}

// Confidences as the record keeps them: to 1/255.
PageText rounded(PageText page)
{
    // Each confidence goes to the nearest step of 1/255: 0.9 gives 229.5, lround makes 230, and
    // that reads back as 230/255 ≈ 0.902. Comparing a decoded page against this result, not the
    // raw page, lets a round trip be checked with ==.
    for (TextBlock& b : page.blocks)
        for (TextParagraph& p : b.paragraphs)
            for (TextLine& l : p.lines)
                for (TextWord& w : l.words)
                    w.confidence = float(std::lround(w.confidence * 255)) / 255.0f;
    return page;
}

// Collects word texts depth first, block by block. Two pages compare equal only when both their
// words and their reading order match.
std::vector<QString> wordsOf(const PageText& page)
{
    std::vector<QString> out;
    for (const TextBlock& b : page.blocks)
        for (const TextParagraph& p : b.paragraphs)
            for (const TextLine& l : p.lines)
                for (const TextWord& w : l.words)
                    out.push_back(w.text);
    return out;
}

// Lists boxes in pre-order, each container before its children. For a page whose first block
// starts with a paragraph, a line and a word, index 0 is the block, 1 the paragraph, 2 the line
// and 3 the first word.
std::vector<QRect> boxesOf(const PageText& page)
{
    std::vector<QRect> out;
    for (const TextBlock& b : page.blocks) {
        out.push_back(b.box);
        for (const TextParagraph& p : b.paragraphs) {
            out.push_back(p.box);
            for (const TextLine& l : p.lines) {
                out.push_back(l.box);
                for (const TextWord& w : l.words)
                    out.push_back(w.box);
            }
        }
    }
    return out;
}

// A body written field by field, as another writer may have made it.
struct Body {
    // The body bytes written so far. Each writer appends to them and returns *this, so fields
    // chain in the order the reader takes them.
    QByteArray bytes;
    // Unsigned variable-length integer: seven bits per byte, low bits first, and the high bit set
    // while more bytes follow. 300 becomes 0xAC then 0x02. Zero still writes one byte, because the
    // loop body runs before the test.
    Body& var(uint64_t v)
    {
        do {
            bytes.append(char(uint8_t((v & 0x7F) | (v >= 0x80 ? 0x80 : 0))));
            v >>= 7;
        } while (v);
        return *this;
    }
    // Zigzag mapping keeps small magnitudes short: 0, -1, 1, -2 become 0, 1, 2, 3, and -7 becomes
    // 13. Only the low 32 bits of the mapped value reach var.
    Body& svar(int64_t v) { return var(uint32_t((uint64_t(v) << 1) ^ uint64_t(v >> 63))); }
    Body& byte(uint8_t b)
    {
        bytes.append(char(b));
        return *this;
    }
    // A length as a variable integer, then the raw bytes, with no terminator.
    Body& str(const QByteArray& s)
    {
        var(uint64_t(s.size()));
        bytes.append(s);
        return *this;
    }
    // Position in zigzag form, extent unsigned, in the order x, y, width, height.
    Body& box(int64_t x, int64_t y, int64_t w, int64_t h) { return svar(x).svar(y).var(uint64_t(w)).var(uint64_t(h)); }
};

// One block, paragraph and line with one word; fields can be changed through the members.
struct OneWord {
    // The defaults make a body the reader accepts. Each refusal case below changes one member, so
    // only that change can cause the refusal.
    int64_t pageWidth = 100, dpi = 300;
    std::vector<QByteArray> languages = {"deu"};
    uint64_t blocks = 1, words = 1;
    int64_t wordX = 2, wordWidth = 10, wordBottom = 0;
    QByteArray text = "Wort";
    // When set, this length is written ahead of the text, so it can disagree with the bytes that
    // actually follow.
    std::optional<uint64_t> textLength;
    QByteArray body() const
    {
        Body b;
        // Header fields in order: page width, then 80, the dpi, then 300, and the count of
        // languages. Each language follows with its length.
        b.var(uint64_t(pageWidth)).var(80).var(uint64_t(dpi)).var(300).var(languages.size());
        for (const QByteArray& l : languages)
            b.str(l);
        // A block, its paragraph (no width expected of a character) and its line, all alike.
        b.var(blocks).box(10, 10, 60, 20).var(1).box(0, 0, 60, 20).var(0).var(1).box(0, 0, 60, 20).var(words);
        b.var(textLength.value_or(uint64_t(text.size())));
        b.bytes.append(text);
        // The word's fields, each in its run.
        b.svar(wordX).svar(0).svar(wordWidth).svar(wordBottom).byte(200);
        return b.bytes;
    }
};

// Overwrites four bytes starting at 'at' with v, lowest byte first. The array must already reach
// at+4.
void putU32(QByteArray& r, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        r[at + i] = char(uint8_t(v >> (8 * i)));
}

// Stores the CRC-32 of everything after the 16-byte header in bytes 12 to 15. A case that alters
// the stream on purpose then gets past the checksum and reaches the checks behind it.
void reseal(QByteArray& record)
{
    putU32(record, 12, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(record.constData() + 16), uInt(record.size() - 16))));
}

// A record around body: deflated, its length and checksum as the header wants them.
QByteArray sealed(const QByteArray& body, uint16_t minor = 0)
{
    // Header as built here: "FTXT", major 1 in bytes 4-5, the minor's low byte at 6, zero at 7,
    // body length in 8-11 and checksum in 12-15, both little-endian. The zlib stream at level 9
    // follows. compressBound gives room for the worst case, and the buffer is then cut to the real
    // size.
    uLongf size = compressBound(uLong(body.size()));
    QByteArray packed(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(body.constData()),
              uLong(body.size()), 9);
    packed.truncate(qsizetype(size));
    QByteArray r("FTXT\x01\x00", 6);
    r.append(char(minor)).append(char(0));
    r.append(QByteArray(8, '\0'));
    putU32(r, 8, uint32_t(body.size()));
    r.append(packed);
    reseal(r);
    return r;
}

// Reads the body length from bytes 8-11, least significant first. The record must hold at least 12
// bytes.
uint32_t claimed(const QByteArray& record)
{
    return uint32_t(uint8_t(record[8]) | uint8_t(record[9]) << 8 | uint8_t(record[10]) << 16 | uint8_t(record[11]) << 24);
}

// Inflates into a buffer of the claimed size. The return of uncompress is not looked at, so the
// tests call this only on records the encoder made.
QByteArray inflatedBody(const QByteArray& record)
{
    QByteArray body(qsizetype(claimed(record)), '\0');
    uLongf size = uLongf(body.size());
    uncompress(reinterpret_cast<Bytef*>(body.data()), &size, reinterpret_cast<const Bytef*>(record.constData() + 16),
               uLong(record.size() - 16));
    return body;
}

// Edges are summed in 64 bits, so a box near INT_MAX cannot wrap before the comparison. An edge
// exactly at the bound passes.
bool withinBound(const PageText& page)
{
    for (const QRect& r : boxesOf(page))
        for (int64_t v : {int64_t(r.left()), int64_t(r.top()), int64_t(r.left()) + r.width(), int64_t(r.top()) + r.height()})
            if (std::abs(v) > kMaxTextCoordinate)
                return false;
    return true;
}

} // namespace

TEST(PageTextRecord, WhatIsStoredComesBack)
{
    const PageText page = sample();
    const QByteArray record = encodePageText(page);
    // The decoded page equals the sample except for confidences, which come back in steps of
    // 1/255.
    EXPECT_EQ(decodePageText(record), rounded(page));
    // A page recognised without any text is not a page without a record.
    const auto blank = decodePageText(encodePageText(PageText{QSize(10, 20), 200, 200, {}, {}}));
    ASSERT_TRUE(blank.has_value());
    EXPECT_TRUE(blank->isEmpty());
    EXPECT_EQ(blank->pageSize, QSize(10, 20));
    // Dense text costs a few bytes a word, not the fields' full width.
    const QByteArray body = inflatedBody(record);
    // The sample's 16 words allow at most 14*16+120 = 344 body bytes, which only variable-length
    // fields can meet.
    EXPECT_LT(body.size(), 14 * qsizetype(wordsOf(page).size()) + 120);
}

// Whatever a change left in memory, what is stored reads again, tidied.
TEST(PageTextRecord, UntidyTextIsStoredReadably)
{
    // Three words, each then spoiled in its own way. Only two come back, so back.words[1] is the
    // third word here.
    PageText page = textPage({{{"eins zwei drei"}}});
    TextLine& line = page.blocks[0].paragraphs[0].lines[0];
    // A blank inside a word and a trailing tab are removed, joining the pieces into one word.
    line.words[0].text = QStringLiteral("ge trennt\t");
    // A NaN confidence is stored as 0.
    line.words[0].confidence = std::numeric_limits<float>::quiet_NaN();
    // Only blanks, one of them a no-break space. Tidying leaves nothing, so the word is dropped.
    line.words[1].text = QStringLiteral(" \u00A0");
    // A box at the int extremes must come back clamped inside the bound.
    line.words[2].box = QRect(std::numeric_limits<int>::max() - 10, std::numeric_limits<int>::min(), 5, 5);
    // A confidence above 1 is stored as 1.
    line.words[2].confidence = 7;
    // The resolution comes back capped at 1<<20.
    page.dpiX = std::numeric_limits<int>::max();
    // An empty language and one of 100 characters are both dropped, leaving only "deu". The reader
    // refuses names over 64 bytes, as a refusal case below shows.
    page.languages << QString() << QString(100, u'x');
    const auto read = decodePageText(encodePageText(page));
    ASSERT_TRUE(read.has_value());
    const TextLine& back = read->blocks[0].paragraphs[0].lines[0];
    ASSERT_EQ(back.words.size(), 2u);
    EXPECT_EQ(back.words[0].text, QStringLiteral("getrennt"));
    EXPECT_EQ(back.words[0].confidence, 0.0f);
    EXPECT_EQ(back.words[1].confidence, 1.0f);
    EXPECT_TRUE(withinBound(*read));
    EXPECT_EQ(read->languages, QStringList{QStringLiteral("deu")});
    EXPECT_EQ(read->dpiX, 1 << 20);
}

TEST(PageTextRecord, DamagedForgedOrForeignRecordsAreRefused)
{
    const QByteArray good = encodePageText(sample());
    const QByteArray oneWord = OneWord{}.body();
    // The unchanged hand-made body is accepted. Each case below is therefore refused for its own
    // change, not for a flaw they all share.
    ASSERT_TRUE(decodePageText(sealed(oneWord)).has_value());
    // withBody ignores the record it is given and seals a new one with a correct length and
    // checksum. Only the body's contents can then cause a refusal.
    auto withBody = [](const QByteArray& body) { return [body](QByteArray& r) { r = sealed(body); }; };
    auto changed = [](auto change) {
        OneWord w;
        change(w);
        return w.body();
    };
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
    };
    // Cases that cut or extend the stream call reseal, so the checksum holds and the inflater or
    // the length check must catch them. "a byte changed" keeps the old checksum, and the header
    // cases touch bytes the checksum does not cover.
    const std::vector<Case> cases = {
        {"empty", [](QByteArray& r) { r.clear(); }},
        {"cut in the header", [](QByteArray& r) { r.truncate(12); }},
        {"cut in the stream", [](QByteArray& r) { r.chop(1); reseal(r); }},
        {"a byte changed", [](QByteArray& r) { r[30] = char(r[30] ^ 0x08); }},
        {"another magic", [](QByteArray& r) { r[1] = 'X'; }},
        {"next major version", [](QByteArray& r) { r[4] = 2; }},
        {"a body longer than claimed", [](QByteArray& r) { putU32(r, 8, claimed(r) - 1); }},
        {"a body shorter than claimed", [](QByteArray& r) { putU32(r, 8, claimed(r) + 1); }},
        {"a claimed length past the bound", [](QByteArray& r) { putU32(r, 8, kMaxPageTextBody + 1); }},
        {"bytes after the stream", [](QByteArray& r) { r.append("zz"); reseal(r); }},
        {"bytes after the words' text", withBody(oneWord + QByteArray(1, '\0'))},
        {"a body cut in the fields", withBody(oneWord.chopped(2))},
        {"more blocks than bytes", withBody(changed([](OneWord& w) { w.blocks = 1'000'000; }))},
        {"a count beyond 32 bits", withBody(changed([](OneWord& w) { w.words = uint64_t(1) << 33; }))},
        {"more words than bytes", withBody(changed([](OneWord& w) { w.words = 3; }))},
        {"a page wider than the bound", withBody(changed([](OneWord& w) { w.pageWidth = kMaxTextCoordinate + 1; }))},
        {"an absurd resolution", withBody(changed([](OneWord& w) { w.dpi = int64_t(1) << 21; }))},
        {"too many languages", withBody(changed([](OneWord& w) { w.languages.assign(65, "deu"); }))},
        {"an empty language", withBody(changed([](OneWord& w) { w.languages = {""}; }))},
        {"a language too long", withBody(changed([](OneWord& w) { w.languages = {QByteArray(65, 'x')}; }))},
        {"a word past the bound", withBody(changed([](OneWord& w) { w.wordX = kMaxTextCoordinate; }))},
        {"a word wider than the bound", withBody(changed([](OneWord& w) { w.wordWidth = 2 * int64_t(kMaxTextCoordinate); }))},
        {"a word of negative height", withBody(changed([](OneWord& w) { w.wordBottom = 21; }))},
        {"an empty word", withBody(changed([](OneWord& w) { w.text = ""; }))},
        {"a word with a blank", withBody(changed([](OneWord& w) { w.text = "zwei Worte"; }))},
        {"a word with a NUL", withBody(changed([](OneWord& w) { w.text = QByteArray("a\0b", 3); }))},
        {"a word not in UTF-8", withBody(changed([](OneWord& w) { w.text = "Gr\xFC\xDF"; }))},
        {"a text longer than the body", withBody(changed([](OneWord& w) { w.textLength = 100; }))},
        {"a word fewer than counted", withBody(changed([](OneWord& w) { w.words = 2; w.text = "Einzigeswortohneblank"; }))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an intact copy, so damage never carries over from one case to the
        // next.
        QByteArray r = good;
        c.damage(r);
        EXPECT_FALSE(decodePageText(r).has_value());
    }
}

// A later minor version appends to the body; this reader reads what it knows.
TEST(PageTextRecord, LaterMinorVersionIsReadWithoutItsAdditions)
{
    const QByteArray body = OneWord{}.body();
    const auto plain = decodePageText(sealed(body));
    ASSERT_TRUE(plain.has_value());
    // Under minor 1, bytes after the known fields are skipped, and the result equals the plain
    // read.
    EXPECT_EQ(decodePageText(sealed(body + "neue Felder", 1)), plain);
    // Under minor 0, the same trailing bytes count as damage.
    EXPECT_FALSE(decodePageText(sealed(body + "neue Felder", 0)).has_value());
}

// Records changed at random, before and after deflating: each reads as nothing or as a text
// within the bound, never past the bytes (the sanitizers watch).
TEST(PageTextRecord, RandomDamageNeverReadsOutsideTheRecord)
{
    const QByteArray good = encodePageText(sample());
    const QByteArray body = inflatedBody(good);
    // A fixed seed gives the same 3000 records on every run, so a failure can be reproduced.
    std::mt19937 random(20240);
    int readable = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        // Even trials damage the inflated body and seal it anew, so the damage gets past zlib and
        // the checksum to the field parser. Odd trials damage the sealed record itself.
        const bool inBody = trial % 2 == 0;
        QByteArray r = inBody ? body : good;
        // One to four changes per trial.
        const int changes = 1 + int(random() % 4);
        for (int k = 0; k < changes; ++k) {
            const qsizetype at = qsizetype(random() % uint32_t(r.size()));
            switch (random() % 3) {
            case 0: r[at] = char(random()); break;
            // For a record, truncation keeps at least the 16 header bytes so it can still be
            // resealed. A body may be cut to nothing.
            case 1: r.truncate(std::max<qsizetype>(at, inBody ? 0 : 16)); break;
            default: r.insert(at, char(random())); break;
            }
            // Stops once the array is empty, because the next position would be taken modulo a
            // size of zero.
            if (r.isEmpty())
                break;
        }
        if (inBody) {
            r = sealed(r);
        } else if (r.size() >= 16) {
            reseal(r);
        }
        const auto read = decodePageText(r);
        if (read) {
            ++readable;
            EXPECT_TRUE(withinBound(*read));
            // Whatever is read still keeps the word rules: no empty word and no blank.
            for (const QString& w : wordsOf(*read))
                EXPECT_FALSE(w.isEmpty() || w.contains(u' '));
        }
    }
    // Most damage is found; some (a changed confidence or coordinate) is a text all the same.
    EXPECT_LT(readable, 3000);
}

TEST(PageTextGeometry, TurningFollowsThePageAndKeepsTheOrder)
{
    const PageText page = textPage({{{"eins zwei", "drei"}}}, QSize(200, 120));
    // 5 is one more than a full turn. -1 % 2 is -1, which is nonzero, so both -1 and 5 expect a
    // transposed size, like 1 and 3.
    for (int q : {1, 2, 3, -1, 5}) {
        SCOPED_TRACE(q);
        PageText turned = page;
        turnPageText(turned, page.pageSize, q);
        EXPECT_EQ(wordsOf(turned), wordsOf(page));
        EXPECT_EQ(turned.pageSize, (q % 2 ? page.pageSize.transposed() : page.pageSize));
        // Turning back by -q from the turned size must restore the page exactly, boxes and
        // resolutions included.
        turnPageText(turned, turned.pageSize, -q);
        EXPECT_EQ(turned, page);
    }
    PageText once = page;
    once.dpiX = 200;
    turnPageText(once, once.pageSize, 1);
    const QRect word = page.blocks[0].paragraphs[0].lines[0].words[0].box; // 100, 100, 80 x 40
    // One quarter turn on a page 120 high maps a box (x, y, w, h) to (120 - (y + h), x, h, w).
    // With y + h = 140 that gives -20, 100, 40 x 80.
    EXPECT_EQ(once.blocks[0].paragraphs[0].lines[0].words[0].box,
              QRect(120 - word.bottom() - 1, word.left(), word.height(), word.width()));
    // Resolutions swap with the axes: the 200 moves to dpiY, and dpiY's 300 moves to dpiX.
    EXPECT_EQ(once.dpiX, 300);
    EXPECT_EQ(once.dpiY, 200);
}

TEST(PageTextGeometry, CroppingDropsWhatIsOutsideAndClipsTheRest)
{
    // Words 100..180, 200..280 and 300..380 wide on the first line, one word on the second.
    PageText page = textPage({{{"eins zwei drei", "vier"}}, {{"fünf"}}}, QSize(1000, 1000));
    // The window spans x 150..330 and y 90..150. "eins" keeps 150..180 (x 0, width 30), "zwei"
    // lies inside (x 50), and "drei" keeps 300..330 (x 150, width 30). "vier" and the block with
    // "fünf" fall outside, and their empty line and block are removed.
    cropPageText(page, QRect(150, 90, 180, 60));
    EXPECT_EQ(page.pageSize, QSize(180, 60));
    ASSERT_EQ(page.blocks.size(), 1u);
    ASSERT_EQ(page.blocks[0].paragraphs[0].lines.size(), 1u);
    const auto& words = page.blocks[0].paragraphs[0].lines[0].words;
    EXPECT_EQ(wordsOf(page), (std::vector<QString>{"eins", "zwei", "drei"}));
    // Word tops 100, 101 and 102, less the window's 90, give 10, 11 and 12.
    EXPECT_EQ(words[0].box, QRect(0, 10, 30, 40));
    EXPECT_EQ(words[1].box, QRect(50, 11, 80, 40));
    EXPECT_EQ(words[2].box, QRect(150, 12, 30, 40));
    for (const QRect& r : boxesOf(page))
        EXPECT_TRUE(QRect(0, 0, 180, 60).contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();

    PageText gone = textPage({{{"eins"}}});
    // A window that misses the page removes everything, leaving an empty page.
    cropPageText(gone, QRect(2000, 2000, 10, 10));
    EXPECT_TRUE(gone.isEmpty());
}

TEST(PageTextGeometry, ScalingFollowsAPageStoredAtAnotherSize)
{
    PageText page = textPage({{{"eins zwei"}}}, QSize(1000, 2000));
    const PageText before = page;
    // Halving both sides halves the resolution from 300 to 150. "zwei" at 200, 101, 80 x 40
    // becomes 100, 50.5 rounded to 51, 40 x 20.
    scalePageText(page, QSize(500, 1000));
    EXPECT_EQ(page.pageSize, QSize(500, 1000));
    EXPECT_EQ(page.dpiX, 150);
    EXPECT_EQ(page.blocks[0].paragraphs[0].lines[0].words[1].box, QRect(100, 51, 40, 20));
    scalePageText(page, QSize(1000, 2000));
    // Only index 3, the first word, is compared after scaling back. Its even coordinates halve
    // exactly, while the second word's 51 would double to 102, not 101.
    EXPECT_EQ(boxesOf(page)[3], boxesOf(before)[3]);
    PageText unknown = before;
    // An invalid target size leaves the page untouched.
    scalePageText(unknown, QSize());
    EXPECT_EQ(unknown, before);
}

// Boxes at the edge of the bound, on pages as large as int allows: turned, cut and scaled without
// overflowing, and stored again.
TEST(PageTextGeometry, BoxesAtTheBoundStayWithinIt)
{
    const PageText page = sample();
    constexpr int most = std::numeric_limits<int>::max();
    // One small page and one of INT_MAX per side. Each turn is given the size the previous turn
    // produced.
    for (QSize size : {QSize(120, 90), QSize(most, most)}) {
        PageText t = page;
        for (int q : {1, 2, 3, -1}) {
            turnPageText(t, size, q);
            EXPECT_TRUE(withinBound(t));
            size = t.pageSize;
        }
        // Scaling to INT_MAX by 1 stretches one axis and crushes the other. The boxes must still
        // stay within the bound and encode again.
        scalePageText(t, QSize(most, 1));
        EXPECT_TRUE(withinBound(t));
        EXPECT_TRUE(decodePageText(encodePageText(t)).has_value());
        // A window from minus the bound across the whole int range, whose edges must be computed
        // without overflow.
        cropPageText(t, QRect(-kMaxTextCoordinate, -kMaxTextCoordinate, most, most));
    }
}

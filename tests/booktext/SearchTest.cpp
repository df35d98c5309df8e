// Finding words in the text of a whole book: spelled as the user types them or as the book
// prints them, split at line ends, on pages turned since they were read.
#include "booktext/SearchFolding.h"
#include "booktext/TextSearch.h"
#include "platform/imaging/PageTextGeometry.h"
#include "tests/support/TextPages.h"

#include <gtest/gtest.h>

using namespace booktext;
using testing_support::textPage;

namespace {

// Page 1 has no text yet; page 3 was read and holds none.
std::vector<std::optional<imaging::PageText>> book()
{
    return {
        std::nullopt,
        textPage({{{"Wer ein altes", "Buch aufge-", "schlagen hat, hört", "das Papier."},
                   {"Die Straße heißt", "Müllerweg und", "liegt am Wörter¬", "buch vorbei."}},
                  {{"Anmerkung: Ein-"}, {"und Ausgang", "Soft\u00ADhyphen und Ge\u00AD", "trennt –", "weiter."}}}),
        imaging::PageText{QSize(2480, 3508), 300, 300, {}, {}},
        textPage({{{"Ein zweites BUCH von", "Herrn Mueller aus der", "Strasse ſeines Vaters."}}}),
    };
}

struct Found {
    int32_t page;
    std::vector<QString> words; // what the hit's boxes cover, as the context shows it
};

std::vector<Found> found(const TextSearch& search, const QString& query)
{
    std::vector<Found> out;
    for (const SearchHit& hit : search.find(query).hits) {
        Found f{hit.page, {}};
        f.words.push_back(hit.context.mid(hit.contextStart, hit.contextLength));
        f.words.push_back(QString::number(hit.boxes.size()));
        out.push_back(f);
    }
    return out;
}

} // namespace

TEST(SearchFolding, QueryAndTextFoldAlike)
{
    const struct {
        const char* text;
        const char* folded;
    } cases[] = {
        {"Straße", "strasse"},
        {"STRASSE", "strasse"},
        {"GROẞ", "gross"},
        {"Müller", "mueller"},
        {"MÜLLER", "mueller"},
        {"Mu\u0308ller", "mueller"},      // the diaeresis as a mark of its own
        {"u\u0364ber", "ueber"},          // the small e above of old print
        {"ſeines", "seines"},
        {"Café", "cafe"},
        {"ﬁnden", "finden"},
        {"Wer’s", "wer's"},
        {"  zwei \t Wörter\n", "zwei woerter"},
        {"Silben\u00ADtrennung", "silbentrennung"},
        {"Ε𝔄", "ε𝔄"},                     // Greek folds; a letter beyond 16 bits passes whole
        {"x-ray, 5%", "x-ray, 5%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folded(QString::fromUtf8(c.text)), QString::fromUtf8(c.folded)) << c.text;
}

TEST(TextSearch, FindsWordsHoweverTheyAreSpelledOrSplit)
{
    const TextSearch search(book());
    const struct {
        const char* query;
        std::vector<Found> hits;
    } cases[] = {
        // Inside a word joined at a line end, only the part that holds the hit is marked.
        {"buch", {{2, {"Buch", "1"}}, {2, {"buch", "1"}}, {4, {"BUCH", "1"}}}},
        {"aufgeschlagen", {{2, {"aufgeschlagen", "2"}}}},
        {"geschlagen", {{2, {"aufgeschlagen", "2"}}}},
        {"aufge", {{2, {"aufge", "1"}}}},
        {"Wörterbuch", {{2, {"Wörterbuch", "2"}}}},
        {"Softhyphen", {{2, {"Soft\u00ADhyphen", "1"}}}},
        {"Getrennt", {{2, {"Getrennt", "2"}}}},
        {"Strasse", {{2, {"Straße", "1"}}, {4, {"Strasse", "1"}}}},
        {"straße", {{2, {"Straße", "1"}}, {4, {"Strasse", "1"}}}},
        {"Müller", {{2, {"Müllerweg", "1"}}, {4, {"Mueller", "1"}}}},
        {"mueller", {{2, {"Müllerweg", "1"}}, {4, {"Mueller", "1"}}}},
        {"seines", {{4, {"ſeines", "1"}}}},
        {"altes Buch", {{2, {"altes Buch", "2"}}}},
        {"  ALTES \n buch ", {{2, {"altes Buch", "2"}}}},
        {"hat, hört das", {{2, {"hat, hört das", "3"}}}},
        // A hyphen at the end of a paragraph, or a dash standing alone, joins nothing.
        {"Ein-", {{2, {"Ein-", "1"}}}},
        {"Einund", {}},
        {"trennt – weiter", {{2, {"trennt – weiter.", "3"}}}},
        {"trenntweiter", {}},
        {"Kapitel", {}},
        {" \t ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto hits = found(search, QString::fromUtf8(c.query));
        ASSERT_EQ(hits.size(), c.hits.size());
        for (size_t i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(hits[i].page, c.hits[i].page);
            EXPECT_EQ(hits[i].words, c.hits[i].words);
        }
    }
}

TEST(TextSearch, HitsTellTheirWordsAndTheirLine)
{
    const auto pages = book();
    const TextSearch search(pages);
    const SearchResult result = search.find(QStringLiteral("geschlagen"));
    ASSERT_EQ(result.hits.size(), 1u);
    const SearchHit& hit = result.hits[0];
    const auto& lines = pages[1]->blocks[0].paragraphs[0].lines;
    EXPECT_EQ(hit.boxes, (std::vector<QRect>{lines[1].words[1].box, lines[2].words[0].box}));
    // Both lines, as they read with the split word joined.
    EXPECT_EQ(hit.context, QStringLiteral("Buch aufgeschlagen hat, hört"));
    // A hit on the line after a split word shows that word whole.
    const SearchHit after = search.find(QStringLiteral("hört")).hits.at(0);
    EXPECT_EQ(after.context, QStringLiteral("aufgeschlagen hat, hört"));
    EXPECT_EQ(after.context.mid(after.contextStart, after.contextLength), QStringLiteral("hört"));
}

TEST(TextSearch, HitsComeInPageAndReadingOrderUpToTheLimit)
{
    const TextSearch search(book());
    const SearchResult all = search.find(QStringLiteral("e"));
    ASSERT_GT(all.hits.size(), 10u);
    EXPECT_FALSE(all.truncated);
    for (size_t i = 1; i < all.hits.size(); ++i) {
        const SearchHit &a = all.hits[i - 1], &b = all.hits[i];
        EXPECT_TRUE(a.page < b.page || (a.page == b.page && (a.boxes[0].top() < b.boxes[0].top() + 30)));
    }
    const SearchResult some = search.find(QStringLiteral("e"), 4);
    EXPECT_EQ(some.hits.size(), 4u);
    EXPECT_TRUE(some.truncated);
    const SearchResult exactly = search.find(QStringLiteral("Buch"), 3);
    EXPECT_EQ(exactly.hits.size(), 3u);
    EXPECT_FALSE(exactly.truncated);
}

// The text of a turned page turns with it: the hit is the same words, in their new place.
TEST(TextSearch, TurnedPagesAreFoundWhereTheWordsNowAre)
{
    auto pages = book();
    const std::vector<QRect> upright = TextSearch(pages).find(QStringLiteral("aufgeschlagen hat")).hits.at(0).boxes;
    const QSize size = pages[1]->pageSize;
    imaging::turnPageText(*pages[1], size, 1);
    const SearchResult turned = TextSearch(pages).find(QStringLiteral("aufgeschlagen hat"));
    ASSERT_EQ(turned.hits.size(), 1u);
    ASSERT_EQ(turned.hits[0].boxes.size(), upright.size());
    for (size_t i = 0; i < upright.size(); ++i) {
        const QRect& r = upright[i];
        EXPECT_EQ(turned.hits[0].boxes[i], QRect(size.height() - r.top() - r.height(), r.left(), r.height(), r.width()));
    }
    EXPECT_EQ(turned.hits[0].context, QStringLiteral("Buch aufgeschlagen hat, hört"));
}

TEST(TextSearch, PagesWithoutTextAreNamedUntilTheyAreRead)
{
    TextSearch search(book());
    EXPECT_EQ(search.pageCount(), 4);
    // Page 3 was read and is blank: it has no text, but it is no longer waiting for it.
    EXPECT_EQ(search.pagesWithoutText(), std::vector<int32_t>{1});
    search.setPage(1, textPage({{{"Titelblatt"}}}));
    search.setPage(4, std::nullopt);
    EXPECT_EQ(search.pagesWithoutText(), std::vector<int32_t>{4});
    ASSERT_EQ(search.find(QStringLiteral("titelblatt")).hits.size(), 1u);
    EXPECT_EQ(search.find(QStringLiteral("titelblatt")).hits[0].page, 1);
    EXPECT_TRUE(search.find(QStringLiteral("Mueller")).hits.size() == 1);
    EXPECT_TRUE(TextSearch().find(QStringLiteral("Buch")).hits.empty());
}

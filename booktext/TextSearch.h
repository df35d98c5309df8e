#pragma once
// Finding words in the recognised text of a whole book. The index is built once from the pages'
// text and answers each query by one pass over the folded text of every page (SearchFolding.h),
// so that a book of a thousand pages answers while the user types.
//
// A query matches wherever its folded form stands in a page's folded text, also inside longer
// words ("Buch" finds "Buchstabe" and "Wörterbuch"). Words are read as TextFlow.h reads them: a
// word split by a hyphen at the end of a line is found whole ("aufge-" "schlagen" as
// "aufgeschlagen"), and the words of a query match across blanks and line ends. A word split at
// the end of a page is not joined with the next page.
#include "platform/imaging/PageText.h"

#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace booktext {

struct SearchHit {
    int32_t page = 0;           // 1-based, as BookFile counts pages
    std::vector<QRect> boxes;   // the boxes of the words the hit covers, in reading order
    // The lines the hit stands in, as they read (a word split at a line end joined), and where
    // the words of the hit stand in it, for showing the hit in a list.
    QString context;
    int32_t contextStart = 0;
    int32_t contextLength = 0;
};

struct SearchResult {
    std::vector<SearchHit> hits; // in page order, and in reading order within a page
    bool truncated = false;      // there were more than the hits asked for
};

class TextSearch {
public:
    // The most hits a query returns unless asked otherwise: more than anyone reads in a list.
    static constexpr size_t kDefaultMaxHits = 10'000;

    TextSearch() = default;
    // pages[i] is the text of page i + 1; nullopt for a page not recognised (or whose stored
    // text cannot be read). An empty PageText is a page recognised without text.
    explicit TextSearch(const std::vector<std::optional<imaging::PageText>>& pages);

    int32_t pageCount() const { return int32_t(pages_.size()); }
    // A page recognised since, or whose text was dropped (page is 1-based, within pageCount()).
    void setPage(int32_t page, const std::optional<imaging::PageText>& text);

    // The pages without text, 1-based and in order: a search cannot look into them.
    std::vector<int32_t> pagesWithoutText() const;

    // No hits for a query that folds to nothing.
    SearchResult find(const QString& query, size_t maxHits = kDefaultMaxHits) const;

private:
    struct Word {
        QRect box;
        QString text;           // as recognised (shared with the PageText it came from)
        int32_t line = 0;
        bool hyphenBreak = false;
    };
    struct Page {
        bool hasText = false;
        QString folded;                  // the words folded, separated by one blank
        std::vector<int32_t> wordStart;  // where each word begins in folded
        std::vector<Word> words;         // in reading order
    };
    static Page indexed(const std::optional<imaging::PageText>& text);
    static SearchHit hitOf(const Page& page, int32_t pageNumber, size_t first, size_t last);

    std::vector<Page> pages_;
};

} // namespace booktext

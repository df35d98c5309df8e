/*
 * Builds one index entry per page and searches it. indexed reads the page's flow and folds each
 * word into one string, recording where each word starts; find scans that string for the folded
 * query and maps each match's first and last character back to word indices by binary search;
 * hitOf turns those indices into boxes and a context string from the stored words. Pages are kept
 * in page order, so hits come in page and reading order.
 */
#include "booktext/TextSearch.h"
#include "booktext/SearchFolding.h"
#include "booktext/TextFlow.h"

#include <algorithm>

namespace booktext {

TextSearch::TextSearch(const std::vector<std::optional<imaging::PageText>>& pages)
{
    pages_.reserve(pages.size());
    for (const auto& text : pages)
        pages_.push_back(indexed(text));
}

void TextSearch::setPage(int32_t page, const std::optional<imaging::PageText>& text)
{
    // A page outside 1..pageCount() is ignored.
    if (page >= 1 && page <= pageCount())
        pages_[size_t(page - 1)] = indexed(text);
}

std::vector<int32_t> TextSearch::pagesWithoutText() const
{
    std::vector<int32_t> out;
    for (size_t i = 0; i < pages_.size(); ++i)
        if (!pages_[i].hasText)
            out.push_back(int32_t(i + 1));
    return out;
}

TextSearch::Page TextSearch::indexed(const std::optional<imaging::PageText>& text)
{
    Page p;
    p.hasText = text.has_value();
    if (!text)
        return p;
    const std::vector<FlowWord> flow = flowOf(*text);
    p.wordStart.reserve(flow.size());
    p.words.reserve(flow.size());
    for (const FlowWord& w : flow) {
        // The offset is taken before the word is appended, so wordStart never decreases.
        p.wordStart.push_back(int32_t(p.folded.size()));
        appendFolded(readPart(w), p.folded);
        // A word split by a hyphen gets no blank, so its part joins the next word: "aufge-" and
        // "schlagen" give "aufgeschlagen " with two entries in wordStart.
        if (!w.hyphenBreak)
            p.folded += u' ';
        p.words.push_back({w.word->box, w.word->text, w.line, w.hyphenBreak});
    }
    // Gives back the room reserved but not used.
    p.folded.squeeze();
    return p;
}

SearchResult TextSearch::find(const QString& query, size_t maxHits) const
{
    SearchResult result;
    // The query is folded the same way as the text, so it has no blank at either end.
    const QString q = folded(query);
    if (q.isEmpty())
        return result;
    for (size_t i = 0; i < pages_.size(); ++i) {
        const Page& page = pages_[i];
        // The next search starts after the match, so overlapping matches count once: "aa" in "aaa"
        // is one hit.
        for (qsizetype at = page.folded.indexOf(q); at >= 0; at = page.folded.indexOf(q, at + q.size())) {
            // Checked only when another hit is found, so truncated means there was at least one
            // more; maxHits 0 gives no hits and truncated on the first match.
            if (result.hits.size() == maxHits) {
                result.truncated = true;
                return result;
            }
            auto wordAt = [&](qsizetype offset) {
                // The last word starting at or before offset: with starts {0, 4, 9}, offset 6
                // gives word 1; a blank after a word belongs to that word. Offset 0 is never
                // before wordStart[0], so the minus one cannot underflow.
                const auto it = std::upper_bound(page.wordStart.begin(), page.wordStart.end(), int32_t(offset));
                return size_t(it - page.wordStart.begin()) - 1;
            };
            result.hits.push_back(hitOf(page, int32_t(i + 1), wordAt(at), wordAt(at + q.size() - 1)));
        }
    }
    return result;
}

SearchHit TextSearch::hitOf(const Page& page, int32_t pageNumber, size_t first, size_t last)
{
    SearchHit hit;
    hit.page = pageNumber;
    for (size_t i = first; i <= last; ++i)
        hit.boxes.push_back(page.words[i].box);
    // Whole lines, widened so that a word split at either end reads whole.
    size_t from = first, to = last;
    // Back to the first word of the hit's line, then one word more when the line before ends in a
    // hyphen break.
    while (from > 0 && page.words[from - 1].line == page.words[first].line)
        --from;
    if (from > 0 && page.words[from - 1].hyphenBreak)
        --from;
    // On to the end of the last word's line, then the next line's first word when this line ends
    // in a hyphen break.
    while (to + 1 < page.words.size() && page.words[to + 1].line == page.words[last].line)
        ++to;
    if (to + 1 < page.words.size() && page.words[to].hyphenBreak)
        ++to;
    for (size_t i = from; i <= to; ++i) {
        const Word& w = page.words[i];
        if (i == first)
            hit.contextStart = int32_t(hit.context.size());
        hit.context += w.hyphenBreak ? QStringView(w.text).chopped(1) : QStringView(w.text);
        if (i == last)
            hit.contextLength = int32_t(hit.context.size()) - hit.contextStart;
        // A blank between words, but none after a split word's part and none at the end.
        if (!w.hyphenBreak && i < to)
            hit.context += u' ';
    }
    return hit;
}

} // namespace booktext

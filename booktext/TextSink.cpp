/*
 * Keeps each page's text under its number, a later batch replacing an earlier one, and never
 * fails.
 */
#include "booktext/TextSink.h"

namespace booktext {

bool CollectingSink::store(const std::vector<RecognisedPage>& batch, QString&)
{
    std::vector<int32_t>& numbers = batches.emplace_back();
    for (const RecognisedPage& p : batch) {
        pages[p.page] = p.text;
        numbers.push_back(p.page);
    }
    return true;
}

} // namespace booktext

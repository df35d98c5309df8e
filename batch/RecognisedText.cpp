/*
 * Passes each recognised batch to the book store first, when one was given, and keeps the pages'
 * text in memory only once that succeeded.
 */
#include "batch/RecognisedText.h"

#include "booktext/BookTextStore.h"

namespace batch {

RecognisedText::RecognisedText(const QString& storeIn)
{
    if (!storeIn.isEmpty())
        book_ = std::make_unique<booktext::BookTextStore>(storeIn);
}

RecognisedText::~RecognisedText() = default;

bool RecognisedText::store(const std::vector<booktext::RecognisedPage>& batch, QString& error)
{
    if (book_ && !book_->store(batch, error))
        return false;
    for (const booktext::RecognisedPage& page : batch)
        pages[page.page] = page.text;
    return true;
}

} // namespace batch

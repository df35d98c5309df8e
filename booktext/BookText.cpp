/*
 * Fetches each page's text record in page order and decodes it into pages[page - 1]; an absent
 * record, or one that cannot be fetched, leaves the slot nullopt.
 */
#include "booktext/BookText.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/PageTextRecord.h"

namespace booktext {

BookText loadBookText(const imaging::BookFile& book)
{
    BookText out;
    const int32_t count = book.pageCount();
    out.pages.resize(size_t(count));
    for (int32_t page = 1; page <= count; ++page) {
        std::optional<QByteArray> record;
        try {
            record = imaging::pageTextRecord(book, page);
        } catch (const imaging::ImageError&) {
            continue;
        }
        if (!record)
            continue;
        out.pages[size_t(page - 1)] = imaging::decodePageText(*record);
        // Only a record that exists but does not decode is listed as unreadable, so that list is
        // in ascending page order.
        if (!out.pages[size_t(page - 1)])
            out.unreadable.push_back(page);
    }
    return out;
}

} // namespace booktext

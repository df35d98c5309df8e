#pragma once
// The recognised text of every page of a book, read from the book file in one pass.
#include "platform/imaging/PageText.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace imaging {
class BookFile;
}

namespace booktext {

struct BookText {
    // pages[i] is the text of page i + 1; nullopt where the page has none that can be read.
    std::vector<std::optional<imaging::PageText>> pages;
    // The pages whose stored text is damaged, foreign or of a newer version: they count as
    // without text, and their record must be left as it is.
    std::vector<int32_t> unreadable;
};

// Reads each page's directory once. A page that cannot be read now counts as without text (its
// pixels will say so when it is shown), as does every page of a bitmap.
BookText loadBookText(const imaging::BookFile& book);

} // namespace booktext

#pragma once
// A whole page's text as the book keeps it, from what the worker recognised: blocks, paragraphs,
// lines and words in reading order, the words in Unicode as recognised, every box in pixels of the
// page as stored.
#include "platform/imaging/PageText.h"
#include "platform/ocrengine/Records.h"
#include "platform/ocrengine/ResultItems.h"

namespace ocrengine {

struct PageShape {
    QSize size;                 // the page as stored, pixels
    int dpi = 300;
    int quarterTurns = 0;       // clockwise turns the picture was recognised at
    QStringList languages;
};

// The rejection filters act as on a marked rectangle, but nothing becomes "?": lines of rubbish
// are dropped, and so are words of nothing but rejected marks; a doubtful word keeps its letters
// and says so by its confidence. (Disabled characters never come: the engine does not read them.)
// Boxes are turned back from the picture recognised to the page, and cut to the page.
imaging::PageText pageTextOf(const std::vector<Block>& blocks, const ItemFilters& filters, const PageShape& shape);

} // namespace ocrengine

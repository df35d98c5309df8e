#pragma once
// A page's text from the results of today's recognition engine (platform/ocrengine/TOCRDll.h):
// characters in Windows-1252 with their boxes, a space item between words and a line-end item
// after each line. The engine gives no blocks or paragraphs, so the page becomes one block,
// split into paragraphs where the gap above a line is large against the page's lines (more than
// three quarters of their usual height, and more than twice their usual gap), or where a line
// starts above the one before it (the next column).
//
// The boxes must be pixels of the page as stored: the page read without turning (Orientation
// TOCRORIENT_OFF), or the results turned back by the caller.
#include "platform/imaging/PageText.h"
#include "platform/ocrengine/TOCRDll.h"

#include <span>

namespace booktext {

// A word's confidence is the mean of its characters'; its box spans theirs. Items whose code is
// no character (below 32 but for the line end, above 255) are passed over.
imaging::PageText pageTextFromEngine(const TOCRRESULTSHEADER& header, std::span<const TOCRRESULTSITEM> items,
                                 QSize pageSize, const QStringList& languages);

} // namespace booktext

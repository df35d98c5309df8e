#pragma once
// The text a book keeps of a page, as the engine would have reported it: so that the recognition
// window lays it out, and the user corrects, copies and saves it, as after a run of its own.
#include "ocr/Results.h"
#include "platform/imaging/PageText.h"

namespace ocr {

// Characters in Windows-1252 (one the code page lacks as its nearest form, "ſ" as "s" and a
// ligature as its letters, else "?" with the engine's confidence of a doubtful character),
// each word's box shared out among its characters, a space between the words of a line and a
// line end after each line, in the text's reading order. Blocks side by side on the page
// (columns) are placed one below the other, so that the window's layout, which reads lines from
// the top, keeps them apart. The resolution is the page's.
Results resultsOf(const imaging::PageText& text);

} // namespace ocr

#pragma once
// The one place where an export hands the pages without kept text to the recognition of whole
// books before it writes them.
#include <cstdint>

namespace viewer {

class frmSample;

// Recognises the pages first..last of the window's book that have no kept text and keeps their
// text in the book, waiting until that is done. True when the export goes on, with whatever text
// the pages have then; false stops the export.
bool recogniseFirst(frmSample& window, int32_t first, int32_t last);

} // namespace viewer

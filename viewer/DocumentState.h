#pragma once
// What the document window's commands share besides its controls: where paging came from, how the
// book is numbered, and the marked rectangle. One per window, owned by it and handed to its parts;
// the page on view and the page count are the viewer's, read from there.
#include <QPointF>
#include <algorithm>
#include <cstdint>

namespace viewer {

// A page number as the window keeps it, in 16 bits: a larger number saturates.
inline int16_t shortPage(int32_t page)
{
    return int16_t(std::clamp<int32_t>(page, INT16_MIN, INT16_MAX));
}

// The rectangle the user drew on the page. Only the marking commands write it: clearing the flag
// also takes the rectangle off the page and disables trimming.
struct MarkedRectangle {
    bool selected = false;                    // the selection flag
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;   // the last mouse down and up, in twips of the viewer
    QPointF firstOnPage, secondOnPage;        // where the two corners lie on the page, in its pixels
};

struct DocumentState {
    // The page shown before the last First, Next, Previous, Last or Go-to command.
    int16_t previousPage = 1;
    // The page count after the last open or page change of the book; Next stops there.
    int16_t openedPageTotal = 1;
    // The page fields show file pages shifted by this (the pagination).
    int16_t pageShift = 0;
    // 1 once the user set a pagination, else 0: the book-page field counts from there.
    int bookOffset = 0;
    // Bits per pixel of the screen, read when the window starts.
    int16_t screenBits = 24;
    MarkedRectangle marked;

    void rememberPageTotal(int32_t total) { openedPageTotal = int16_t(std::min(total, int32_t(INT16_MAX))); }
};

} // namespace viewer

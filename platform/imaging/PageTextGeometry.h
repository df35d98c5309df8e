#pragma once
// The recognised text follows its page through turning, trimming and scaling, as annotations do.
// The words keep their order: a turned page still reads as it was recognised.
#include "platform/imaging/PageText.h"

namespace imaging {

// The page of size (pixels, before the turn) was turned clockwise by quarter turns (negative:
// counter-clockwise). Boxes, page size and resolution turn with it.
void turnPageText(PageText& text, QSize size, int clockwiseQuarterTurns);
// The page was cut to area: words wholly outside it are dropped, boxes clipped to it and moved
// with it, lines, paragraphs and blocks left empty dropped; the page size becomes the area's.
void cropPageText(PageText& text, const QRect& area);
// The page is stored at size instead of text.pageSize: boxes and resolution scale with it.
// Nothing changes when either size is empty.
void scalePageText(PageText& text, QSize size);

} // namespace imaging

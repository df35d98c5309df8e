/*
 * Keeps the boxes of recognised text in step with the page when it is turned, cropped or scaled.
 * Each box is handled as a continuous span from its left and top to left plus width and top plus
 * height. forEachBox applies one change to every block, paragraph, line and word box. Results are
 * clamped and rounded by bounded so that no coordinate goes beyond kMaxTextCoordinate.
 */
#include "platform/imaging/PageTextGeometry.h"

#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

// Clamps to the coordinate bound on either side and rounds to the nearest integer, with halves
// rounded away from zero.
int bounded(double v)
{
    return int(std::lround(std::clamp<double>(v, -kMaxTextCoordinate, kMaxTextCoordinate)));
}

// The box spanned by two corners given as continuous coordinates (the far edge is left + width).
QRect spanned(int64_t x1, int64_t y1, int64_t x2, int64_t y2)
{
    // The corners are sorted, so a turn that swaps near and far edges still gives a positive width
    // and height.
    const int left = bounded(double(std::min(x1, x2))), top = bounded(double(std::min(y1, y2)));
    const int right = bounded(double(std::max(x1, x2))), bottom = bounded(double(std::max(y1, y2)));
    return QRect(left, top, right - left, bottom - top);
}

// Containers are visited before their children; the order does not matter, since each box is
// changed on its own.
template <typename Fn>
void forEachBox(PageText& text, Fn fn)
{
    for (TextBlock& block : text.blocks) {
        fn(block.box);
        for (TextParagraph& paragraph : block.paragraphs) {
            fn(paragraph.box);
            for (TextLine& line : paragraph.lines) {
                fn(line.box);
                for (TextWord& word : line.words)
                    fn(word.box);
            }
        }
    }
}

// A box of no size is a point: it lies inside the area or not.
bool meets(const QRect& box, const QRect& area)
{
    return box.isEmpty() ? area.contains(box.topLeft()) : box.intersects(area);
}

// Boxes of no size are moved but not intersected, because intersecting would turn them into null
// rectangles.
QRect clipped(const QRect& box, const QRect& area, QPoint by)
{
    return (box.isEmpty() ? box : box.intersected(area)).translated(by);
}

// A container box the cut left empty gets the extent of what it still holds.
template <typename Children, typename BoxOf>
QRect containerBox(const QRect& box, const QRect& area, QPoint by, const Children& children, BoxOf boxOf)
{
    // A container whose own box missed the area takes the union of its remaining children, which
    // have already been moved. A container with no children gets a null QRect and is removed by
    // its caller.
    if (box.intersects(area))
        return clipped(box, area, by);
    QRect r;
    for (const auto& child : children)
        r = r.united(boxOf(child));
    return r;
}

} // namespace

void turnPageText(PageText& text, QSize size, int clockwiseQuarterTurns)
{
    // Brings any count into 0..3: -1 becomes 3, a single counter-clockwise turn, and 5 becomes 1.
    const int q = ((clockwiseQuarterTurns % 4) + 4) % 4;
    if (q == 0)
        return;
    const int64_t w = size.width(), h = size.height();
    forEachBox(text, [&](QRect& r) {
        const int64_t x1 = r.left(), y1 = r.top(), x2 = x1 + r.width(), y2 = y1 + r.height();
        switch (q) {
        // Clockwise: new x is h - y and new y is x. On a 100 by 200 page, box (10, 20, 30, 40) has
        // corners 10,20 and 40,60, which map to (140, 10, 40, 30).
        case 1: r = spanned(h - y1, x1, h - y2, x2); break;
        case 2: r = spanned(w - x1, h - y1, w - x2, h - y2); break;
        default: r = spanned(y1, w - x1, y2, w - x2); break;
        }
    });
    // An odd number of turns swaps the page's width and height, and the horizontal and vertical
    // resolutions with them.
    text.pageSize = q % 2 ? size.transposed() : size;
    if (q % 2)
        std::swap(text.dpiX, text.dpiY);
}

void cropPageText(PageText& text, const QRect& area)
{
    // Moving by the area's negated top left makes the area's corner the new origin.
    const QPoint by = -area.topLeft();
    auto boxOf = [](const auto& element) { return element.box; };
    for (TextBlock& block : text.blocks) {
        for (TextParagraph& paragraph : block.paragraphs) {
            for (TextLine& line : paragraph.lines) {
                // Work goes from words up, so each container's box and emptiness are decided from
                // children that have already been filtered.
                std::erase_if(line.words, [&](const TextWord& word) { return !meets(word.box, area); });
                for (TextWord& word : line.words)
                    word.box = clipped(word.box, area, by);
                line.box = containerBox(line.box, area, by, line.words, boxOf);
            }
            std::erase_if(paragraph.lines, [](const TextLine& line) { return line.words.empty(); });
            paragraph.box = containerBox(paragraph.box, area, by, paragraph.lines, boxOf);
        }
        std::erase_if(block.paragraphs, [](const TextParagraph& paragraph) { return paragraph.lines.empty(); });
        block.box = containerBox(block.box, area, by, block.paragraphs, boxOf);
    }
    std::erase_if(text.blocks, [](const TextBlock& block) { return block.paragraphs.empty(); });
    // The area is taken as given and is not clipped to the old page size.
    text.pageSize = area.size();
}

void scalePageText(PageText& text, QSize size)
{
    // An empty size would give a zero or infinite factor; an unchanged size needs no work.
    if (text.pageSize.isEmpty() || size.isEmpty() || text.pageSize == size)
        return;
    const double sx = double(size.width()) / text.pageSize.width();
    const double sy = double(size.height()) / text.pageSize.height();
    forEachBox(text, [&](QRect& r) {
        // Both edges are scaled, then the width is taken from them. At 0.5, left 101 and width 51
        // give left 51 and right 76, so width 25.
        const int left = bounded(r.left() * sx), top = bounded(r.top() * sy);
        const int right = bounded((double(r.left()) + r.width()) * sx);
        const int bottom = bounded((double(r.top()) + r.height()) * sy);
        r = QRect(left, top, right - left, bottom - top);
    });
    // Held to what a stored record keeps.
    text.dpiX = int(std::clamp<double>(std::round(text.dpiX * sx), 0, 1 << 20));
    text.dpiY = int(std::clamp<double>(std::round(text.dpiY * sy), 0, 1 << 20));
    text.pageSize = size;
}

} // namespace imaging

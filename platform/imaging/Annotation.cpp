/*
 * Keeps annotation geometry in step with the page: quarter turns, crops, moves and resizes, plus
 * hit testing and the area an annotation covers. Turning and resizing round every computed
 * coordinate and clamp it through bounded, so results stay within kMaxAnnotationCoordinate.
 * turnAnnotations maps each box's corners and points through turned and adds the turn to
 * quarterTurns. cropAnnotations uses coveredArea to decide what to drop, then shifts the rest with
 * moveAnnotation.
 */
#include "platform/imaging/Annotation.h"

#include <QLineF>
#include <QPolygon>
#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

bool blackOrWhite(const QColor& c)
{
    // Only the RGB bits are compared, so alpha is ignored: a see-through black still counts as
    // black.
    const QRgb v = c.rgb();
    return (v & 0xFFFFFF) == 0 || (v & 0xFFFFFF) == 0xFFFFFF;
}

// Rounded, and held within the bound the stored record keeps.
int bounded(double v)
{
    // Clamped before rounding so the result always fits int; 2e7 becomes 16777216.
    return int(std::lround(std::clamp<double>(v, -kMaxAnnotationCoordinate, kMaxAnnotationCoordinate)));
}

// Worked out wide: a page may be far larger than the bound, a point far outside the page.
QPoint turned(QPoint p, QSize size, int quarters)
{
    // Turning about the page: on a 100x50 page, one quarter maps (10,5) to (50-5, 10) = (45,10),
    // the new page being 50 wide.
    const int64_t x = p.x(), y = p.y(), w = size.width(), h = size.height();
    switch (quarters) {
    case 1: return QPoint(bounded(double(h - y)), bounded(double(x)));
    case 2: return QPoint(bounded(double(w - x)), bounded(double(h - y)));
    case 3: return QPoint(bounded(double(y)), bounded(double(w - x)));
    default: return p;
    }
}

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double len2 = QPointF::dotProduct(d, d);
    // A zero-length segment is measured as the point a; t is clamped so the nearest point stays on
    // the segment.
    double t = len2 > 0 ? QPointF::dotProduct(p - a, d) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF q = a + t * d;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

} // namespace

bool Annotation::hasColour() const
{
    if (isPicture() || kind == AnnotationKind::Highlighter)
        return true;
    if (kind == AnnotationKind::Note && !blackOrWhite(background))
        return true;
    return !blackOrWhite(colour);
}

void turnAnnotations(Annotations& list, QSize size, int clockwiseQuarterTurns)
{
    // Any count is brought into 0..3: -1 becomes 3, 5 becomes 1.
    const int q = ((clockwiseQuarterTurns % 4) + 4) % 4;
    if (q == 0)
        return;
    for (Annotation& a : list) {
        // Corners as continuous coordinates: the box's far edge is left + width.
        const QPoint p1 = turned(a.bounds.topLeft(), size, q);
        // Box (10,5) 20x10 on a 100x50 page, one quarter: corners (45,10) and (35,30) give
        // (35,10)..(44,29), a box 10 wide and 20 high.
        const QPoint p2 = turned(QPoint(a.bounds.right() + 1, a.bounds.bottom() + 1), size, q);
        a.bounds = QRect(QPoint(std::min(p1.x(), p2.x()), std::min(p1.y(), p2.y())),
                         QPoint(std::max(p1.x(), p2.x()) - 1, std::max(p1.y(), p2.y()) - 1));
        for (QPoint& p : a.points)
            p = turned(p, size, q);
        // The painter turns text and pictures by this, so they keep reading upright after the page
        // turns.
        a.quarterTurns = (a.quarterTurns + q) % 4;
    }
}

void cropAnnotations(Annotations& list, const QRect& area)
{
    // The test uses the covered area, line width included, so a stroke that only touches the kept
    // area stays; kept annotations are moved, not cut.
    std::erase_if(list, [&](const Annotation& a) { return !coveredArea(a).intersects(area); });
    for (Annotation& a : list)
        moveAnnotation(a, -area.topLeft());
}

void moveAnnotation(Annotation& a, QPoint by)
{
    a.bounds.translate(by);
    for (QPoint& p : a.points)
        p += by;
}

void resizeAnnotation(Annotation& a, const QRect& bounds)
{
    const QRect old = a.bounds;
    const QRect now = bounds.normalized();
    // With an empty old side the factor is 1. Old left 10 width 10, new left 0 width 20: x 15
    // becomes 0 + 5*2 = 10.
    if (!a.points.isEmpty()) {
        const double sx = old.width() > 0 ? double(now.width()) / old.width() : 1.0;
        const double sy = old.height() > 0 ? double(now.height()) / old.height() : 1.0;
        for (QPoint& p : a.points)
            p = QPoint(bounded(now.left() + (double(p.x()) - old.left()) * sx),
                       bounded(now.top() + (double(p.y()) - old.top()) * sy));
    }
    // Normalised first, so a box dragged backwards still gets a positive size.
    a.bounds = now;
}

QRect coveredArea(const Annotation& a)
{
    QRect r = a.bounds;
    if (!a.points.isEmpty())
        r = r.united(QPolygon(a.points).boundingRect());
    // Half the line width plus one, at least 1: width 4 pads by 3, width 0 or 1 by 1.
    const int half = std::max(1, a.lineWidth / 2 + 1);
    return r.adjusted(-half, -half, half, half);
}

bool hitsAnnotation(const Annotation& a, QPointF p, double tolerance)
{
    switch (a.kind) {
    case AnnotationKind::FreeHand:
    case AnnotationKind::Line: {
        const double reach = tolerance + a.lineWidth / 2.0;
        // With no points the loop does not run and nothing is hit.
        if (a.points.size() == 1)
            return std::hypot(p.x() - a.points[0].x(), p.y() - a.points[0].y()) <= reach;
        for (qsizetype i = 1; i < a.points.size(); ++i)
            if (distanceToSegment(p, a.points[i - 1], a.points[i]) <= reach)
                return true;
        return false;
    }
    case AnnotationKind::HollowRect: {
        const QRectF outer = QRectF(a.bounds).adjusted(-tolerance, -tolerance, tolerance, tolerance);
        // Only the frame's band counts; when the box is too small for an inner rectangle, the
        // whole box does.
        const double in = tolerance + a.lineWidth;
        const QRectF inner = QRectF(a.bounds).adjusted(in, in, -in, -in);
        return outer.contains(p) && !(inner.isValid() && inner.contains(p));
    }
    default:
        // Every other kind, highlighter and pictures included, is hit anywhere inside its box.
        return QRectF(a.bounds).adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(p);
    }
}

} // namespace imaging

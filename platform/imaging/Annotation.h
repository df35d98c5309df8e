#pragma once
// Annotations: what the user draws or places on a page, kept apart from the page's pixels until
// they are fixed into it. Coordinates are page pixels, so an annotation stays where it was put at
// every magnification; sizes of text follow the page's resolution.
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>
#include <cstdint>
#include <vector>

namespace imaging {

// The kinds as they are stored (see AnnotationRecord.h): never renumber.
enum class AnnotationKind : uint16_t {
    FreeHand = 1,
    Highlighter = 2,
    Line = 3,
    HollowRect = 4,
    FilledRect = 5,
    Text = 6,
    Note = 7,
    TextFromFile = 8,
    Stamp = 9,
    EmbeddedPicture = 10,
    LinkedPicture = 11,
};

struct Annotation {
    AnnotationKind kind = AnnotationKind::FreeHand;
    QRect bounds;               // the box the annotation is drawn in
    QVector<QPoint> points;     // free-hand and straight lines: the points drawn through
    QColor colour = Qt::black;  // line, fill or text colour; alpha carries the highlighter's transparency
    QColor background = Qt::yellow; // an attached note's paper
    int lineWidth = 1;          // page pixels
    QString font;               // QFont::toString(); point size is measured against the page's resolution
    QString text;
    int quarterTurns = 0;       // text and pictures turn with the page: 0..3 clockwise
    QString picturePath;        // a linked picture's file, its only source; empty for every other kind
    QByteArray picture;         // an embedded picture, as PNG

    bool operator==(const Annotation&) const = default;

    bool isText() const
    {
        return kind == AnnotationKind::Text || kind == AnnotationKind::Note || kind == AnnotationKind::TextFromFile
               || kind == AnnotationKind::Stamp;
    }
    bool isPicture() const
    {
        return kind == AnnotationKind::EmbeddedPicture || kind == AnnotationKind::LinkedPicture;
    }
    // Drawn in a colour other than black or white: fixing it into a black-and-white page would lose it.
    bool hasColour() const;
};

using Annotations = std::vector<Annotation>;

// No coordinate of an annotation (box corners, far edges, points; page pixels) lies beyond this on
// either side: far beyond any page, and small enough that a far edge, a line's width, a turn about
// the page and a view's magnification all stay inside int. A stored record beyond it is damaged.
constexpr int kMaxAnnotationCoordinate = 1 << 24;

// Geometry that follows the page. size is the page's pixel size before the change.
void turnAnnotations(Annotations& list, QSize size, int clockwiseQuarterTurns);
// The page was cut to area: annotations move with it; those wholly outside are dropped.
void cropAnnotations(Annotations& list, const QRect& area);
void moveAnnotation(Annotation& a, QPoint by);
// New bounds for a and its points scaled into them.
void resizeAnnotation(Annotation& a, const QRect& bounds);
// The area the annotation covers, lines with their width.
QRect coveredArea(const Annotation& a);
// True when p (page pixels) is on the annotation; tolerance widens thin lines.
bool hitsAnnotation(const Annotation& a, QPointF p, double tolerance);

} // namespace imaging

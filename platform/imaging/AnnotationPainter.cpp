#include "platform/imaging/AnnotationPainter.h"
#include "platform/imaging/PageTypes.h"

#include <QCache>
#include <QFileInfo>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>
#include <QTextLayout>
#include <QVarLengthArray>
#include <memory>
#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

bool greyOnly(const QColor& c)
{
    return c.red() == c.green() && c.green() == c.blue();
}

// Linked pictures are read once per file state, not on every paint.
QImage linkedPicture(const QString& path)
{
    static QCache<QString, QImage> cache(64 * 1024); // cost in KB
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    const QString key = path + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch());
    if (QImage* hit = cache.object(key))
        return *hit;
    QImage image(path);
    if (!image.isNull())
        cache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

QImage pictureOf(const Annotation& a)
{
    if (a.kind == AnnotationKind::EmbeddedPicture)
        return QImage::fromData(a.picture);
    return linkedPicture(a.picturePath);
}

// Text sizes are points of the printed page: measured against the page's resolution.
QFont fontFor(const Annotation& a, double pageDpi)
{
    // Parsed once per description: a page of notes is drawn again on every scroll.
    thread_local QHash<QString, QFont> parsed;
    auto known = parsed.constFind(a.font);
    if (known == parsed.constEnd()) {
        QFont f;
        if (!a.font.isEmpty())
            f.fromString(a.font);
        if (parsed.size() > 256)
            parsed.clear();
        known = parsed.insert(a.font, f);
    }
    QFont font = *known;
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 12.0;
    font.setPixelSize(std::max(1, int(std::lround(points * (pageDpi > 0 ? pageDpi : 300.0) / 72.0))));
    return font;
}

// Runs draw with the painter turned so that the box reads upright after the page was turned.
template <typename F> void upright(QPainter& painter, const Annotation& a, F&& draw)
{
    const QRectF box(a.bounds);
    if (a.quarterTurns % 4 == 0) {
        draw(box);
        return;
    }
    const QTransform before = painter.worldTransform();
    painter.translate(box.center());
    painter.rotate(90.0 * a.quarterTurns);
    const bool across = a.quarterTurns % 2 == 1;
    const QSizeF size = across ? QSizeF(box.height(), box.width()) : box.size();
    draw(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size));
    painter.setWorldTransform(before);
}

// Text laid out into a box as the painter's own boxed text drawing does it (word wrap, lines on
// whole pixels, the font's leading between them, clipped to the box when it overflows), kept by
// text, font and box size: laying out is most of the cost of a page of notes, and every scroll
// draws the same notes again. A changed annotation makes a new key.
struct LaidOutText {
    QTextLayout layout;
    double width = 0;
    double height = 0;
};

// Looked up for every note on every draw: compared field by field rather than through a
// description built as text each time.
struct LayoutKey {
    QString text;
    QFont font;
    double width, height;
    Qt::LayoutDirection direction;
    int dpi;
    bool operator==(const LayoutKey&) const = default;
};

size_t qHash(const LayoutKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font, k.width, k.height, int(k.direction), k.dpi);
}

const LaidOutText& laidOut(const QString& text, const QFont& font, const QSizeF& box, Qt::LayoutDirection direction,
                           int dpi)
{
    thread_local QCache<LayoutKey, LaidOutText> cache(512);
    LayoutKey key {text, font, box.width(), box.height(), direction, dpi};
    if (const LaidOutText* hit = cache.object(key))
        return *hit;
    QString lines = text;
    for (QChar& c : lines) {
        if (c == u'\r' || c == u'\t')
            c = u' ';
        else if (c == u'\n')
            c = QChar::LineSeparator;
    }
    auto entry = std::make_unique<LaidOutText>();
    QTextLayout& layout = entry->layout;
    layout.setText(lines);
    layout.setFont(font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const double leading = QFontMetricsF(font).leading();
    double height = -leading, width = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(0.0, box.width()));
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        width = std::max(width, line.naturalTextWidth());
        if (height >= box.height())
            break;
    }
    layout.endLayout();
    entry->width = width;
    entry->height = height;
    const LaidOutText* kept = entry.get();
    cache.insert(key, entry.release());
    return *kept;
}

// The width on the device of a pen under the painter's transform.
double deviceWidth(const QPen& pen, const QTransform& device)
{
    return pen.widthF() * std::sqrt(std::abs(device.determinant()));
}

// A line a few device pixels wide looks the same with square ends and corners as with round ones.
bool thinOnDevice(const QPen& pen, const QTransform& device)
{
    return deviceWidth(pen, device) < 3.0;
}

// Under a scaling transform (the page at a zoom) the painter outlines every stroke as a path and
// fills it, which is most of the cost of a page of notes. Thin opaque strokes are therefore handed
// to the device as straight lines of the scaled width, which it draws directly. Only opaque ones:
// separate lines cover their joints twice, which a see-through colour would show.
class DeviceStrokes {
public:
    DeviceStrokes(QPainter& painter, const QPen& pen)
        : painter_(painter), pen_(pen), device_(painter.worldTransform()),
          on_(thinOnDevice(pen, device_) && pen.color().alpha() == 255 && device_.type() == QTransform::TxScale)
    {
    }

    // Segments in page coordinates; with on() false they are drawn as they are.
    void draw(const QLineF* lines, qsizetype count)
    {
        if (!on_) {
            painter_.setPen(pen_);
            painter_.drawLines(lines, int(count));
            return;
        }
        QVarLengthArray<QLineF, 64> mapped(count);
        for (qsizetype i = 0; i < count; ++i)
            mapped[i] = device_.map(lines[i]);
        QPen pen = pen_;
        pen.setWidthF(deviceWidth(pen_, device_));
        pen.setCapStyle(Qt::SquareCap);
        painter_.setWorldTransform(QTransform());
        painter_.setPen(pen);
        painter_.drawLines(mapped.constData(), int(count));
        painter_.setWorldTransform(device_);
    }

    // A frame with mitred corners. On the device it is four filled strips: a pen thinner than a
    // pixel would otherwise be drawn pixel by pixel as a faint hairline, which costs far more and
    // looks the same as a strip of that width.
    void frame(const QRectF& r)
    {
        if (!on_) {
            painter_.setPen(pen_);
            painter_.setBrush(Qt::NoBrush);
            painter_.drawRect(r);
            return;
        }
        const QRectF d = device_.mapRect(r);
        const double t = deviceWidth(pen_, device_);
        const QRectF strips[] = {{d.left() - t / 2, d.top() - t / 2, d.width() + t, t},
                                 {d.left() - t / 2, d.bottom() - t / 2, d.width() + t, t},
                                 {d.left() - t / 2, d.top() + t / 2, t, d.height() - t},
                                 {d.right() - t / 2, d.top() + t / 2, t, d.height() - t}};
        painter_.setWorldTransform(QTransform());
        for (const QRectF& strip : strips)
            if (strip.width() > 0 && strip.height() > 0)
                painter_.fillRect(strip, pen_.color());
        painter_.setWorldTransform(device_);
    }

private:
    QPainter& painter_;
    QPen pen_;
    QTransform device_;
    bool on_;
};

void placeholder(QPainter& painter, const QRect& box)
{
    QPen pen(Qt::darkGray, std::max(1, std::min(box.width(), box.height()) / 50), Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
}

} // namespace

void drawBoxedText(QPainter& painter, const QRectF& box, Qt::Alignment align, const QString& text)
{
    const QFont& font = painter.font();
    if (text.isEmpty())
        return;
    // Rare cases the cached layout does not reproduce are left to the painter.
    if (painter.layoutDirection() == Qt::RightToLeft || font.underline() || font.strikeOut() || font.overline()
        || text.contains(QChar(0x9c))) {
        painter.drawText(box, int(align) | Qt::TextWordWrap, text);
        return;
    }
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 0;
    const LaidOutText& laid = laidOut(text, font, box.size(), painter.layoutDirection(), dpi);
    const double yoff = align & Qt::AlignVCenter ? (box.height() - laid.height) / 2 : 0.0;
    const bool centred = align & Qt::AlignHCenter;
    const QRectF bounds(box.x() + (centred ? (box.width() - laid.width) / 2 : 0.0), box.y() + yoff, laid.width,
                        laid.height);
    const bool clip = !box.contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    for (int i = 0; i < laid.layout.lineCount(); ++i) {
        const QTextLine line = laid.layout.lineAt(i);
        const double xoff = centred ? (box.width() - line.horizontalAdvance()) / 2 : 0.0;
        line.draw(&painter, QPointF(box.x() + xoff, box.y() + yoff));
    }
    if (clip)
        painter.restore();
}

void paintAnnotation(QPainter& painter, const Annotation& a, double pageDpi)
{
    // Saving the whole painter state for each of hundreds of notes costs more than drawing most of
    // them: only what is changed here is put back.
    const QPen penBefore = painter.pen();
    const QBrush brushBefore = painter.brush();
    const QFont fontBefore = painter.font();
    QPen pen(a.colour, std::max(1, a.lineWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Square ends and corners cost far less to outline than round ones: an overview of a page with
    // many lines stays quick to draw.
    const bool thin = thinOnDevice(pen, painter.worldTransform());
    if (thin) {
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::MiterJoin);
    }
    switch (a.kind) {
    case AnnotationKind::FreeHand:
        if (a.points.size() == 1) {
            painter.setPen(pen);
            painter.drawPoint(a.points[0]);
        } else if (thin) {
            // As separate strokes the painter draws each directly instead of outlining the whole line.
            QVarLengthArray<QLineF, 64> segments;
            segments.reserve(a.points.size() - 1);
            for (qsizetype i = 1; i < a.points.size(); ++i)
                segments.append(QLineF(a.points[i - 1], a.points[i]));
            DeviceStrokes(painter, pen).draw(segments.constData(), segments.size());
        } else {
            painter.setPen(pen);
            painter.drawPolyline(a.points.constData(), int(a.points.size()));
        }
        break;
    case AnnotationKind::Line:
        if (a.points.size() >= 2) {
            const QLineF line(a.points.front(), a.points.back());
            DeviceStrokes(painter, pen).draw(&line, 1);
        }
        break;
    case AnnotationKind::Highlighter:
        painter.fillRect(a.bounds, a.colour);
        break;
    case AnnotationKind::HollowRect:
        pen.setJoinStyle(Qt::MiterJoin);
        DeviceStrokes(painter, pen).frame(QRectF(a.bounds));
        break;
    case AnnotationKind::FilledRect:
        painter.fillRect(a.bounds, a.colour);
        break;
    case AnnotationKind::Text:
    case AnnotationKind::TextFromFile:
    case AnnotationKind::Stamp:
    case AnnotationKind::Note:
        painter.setFont(fontFor(a, pageDpi));
        upright(painter, a, [&](const QRectF& box) {
            if (a.kind == AnnotationKind::Note) {
                painter.fillRect(box, QBrush(a.background));
                DeviceStrokes(painter, QPen(a.colour, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin)).frame(box);
            } else if (a.kind == AnnotationKind::Stamp) {
                DeviceStrokes(painter, QPen(a.colour, std::max(1, a.lineWidth), Qt::SolidLine, Qt::SquareCap,
                                            Qt::MiterJoin))
                    .frame(box);
            }
            painter.setPen(a.colour);
            const int pad = a.kind == AnnotationKind::Text || a.kind == AnnotationKind::TextFromFile ? 0 : 4;
            const Qt::Alignment align = a.kind == AnnotationKind::Stamp ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop;
            drawBoxedText(painter, box.adjusted(pad, pad, -pad, -pad), align, a.text);
        });
        break;
    case AnnotationKind::EmbeddedPicture:
    case AnnotationKind::LinkedPicture: {
        const QImage picture = pictureOf(a);
        if (picture.isNull()) {
            placeholder(painter, a.bounds);
            break;
        }
        upright(painter, a, [&](const QRectF& box) { painter.drawImage(box, picture); });
        break;
    }
    }
    painter.setPen(penBefore);
    painter.setBrush(brushBefore);
    painter.setFont(fontBefore);
}

void paintAnnotations(QPainter& painter, const Annotations& list, double pageDpi)
{
    for (const Annotation& a : list)
        paintAnnotation(painter, a, pageDpi);
}

QImage burnAnnotations(const QImage& page, const Annotations& list, int16_t& pageType)
{
    if (list.empty() || page.isNull())
        return page;
    const bool coloured = std::any_of(list.begin(), list.end(), [](const Annotation& a) { return a.hasColour(); });
    const bool greyish = std::all_of(list.begin(), list.end(), [](const Annotation& a) {
        return !a.isPicture() && greyOnly(a.colour) && greyOnly(a.background);
    });
    int16_t type = pageType;
    if ((type == pagetype::BlackWhite && coloured) || ((type == pagetype::Gray4 || type == pagetype::Gray8) && !greyish)
        || type == pagetype::Palette4 || type == pagetype::Palette8)
        type = pagetype::Rgb24;

    QImage canvas = page.convertToFormat(type == pagetype::Gray4 || type == pagetype::Gray8 ? QImage::Format_Grayscale8
                                                                                             : QImage::Format_RGB32);
    {
        QPainter painter(&canvas);
        // A black-and-white page stays sharp: no grey edges that would turn into stray dots.
        painter.setRenderHint(QPainter::Antialiasing, type != pagetype::BlackWhite);
        painter.setRenderHint(QPainter::TextAntialiasing, type != pagetype::BlackWhite);
        const double dpi = page.dotsPerMeterX() > 0 ? page.dotsPerMeterX() * 0.0254 : 300.0;
        paintAnnotations(painter, list, dpi);
    }
    QImage result;
    switch (type) {
    case pagetype::BlackWhite:
        result = canvas.convertToFormat(QImage::Format_Mono, {qRgb(255, 255, 255), qRgb(0, 0, 0)}, Qt::ThresholdDither);
        break;
    case pagetype::Rgb24:
    case pagetype::Bgr24:
        result = canvas.convertToFormat(QImage::Format_RGB888);
        break;
    default:
        result = canvas;
        break;
    }
    result.setDotsPerMeterX(page.dotsPerMeterX());
    result.setDotsPerMeterY(page.dotsPerMeterY());
    pageType = type;
    return result;
}

} // namespace imaging

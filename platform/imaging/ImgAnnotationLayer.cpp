/*
 * Draws the bound page's annotations over the viewer's page and turns the viewer's mouse events
 * into tool work. The layer is a child of the viewport that lets mouse events through; the viewer
 * hands them to press, move and release. With a drawing tool, press starts draft_ and release
 * passes it to finishDrawing, which may ask for text and then appends it to the page's list as one
 * edit. With the pointer, press takes a corner handle, an annotation or empty space. While an
 * annotation is moved or resized the change lives in dragged_, which becomes one edit on release.
 * Painting reuses a cached picture of the list while the list and the view stay unchanged.
 */
#include "platform/imaging/ImgAnnotationLayer.h"
#include "platform/imaging/AnnotationPainter.h"
#include "platform/imaging/BoundPage.h"
#include "platform/imaging/ImgAnnotationTools.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/prompt/Prompt.h"

#include <QEvent>
#include <QFile>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

// A press within this many screen pixels of a marked corner, in x and in y, grabs that corner; the
// drawn handle is a square of this side centred on the corner.
constexpr double kHandle = 8.0;      // screen pixels
constexpr double kReach = 4.0;       // screen pixels a click may miss a thin line by
// Only the first 1 << 20 bytes of a text file become annotation text; the rest is not read.
constexpr qint64 kMaxTextFile = 1 << 20;

// The box between two points, each on the nearest pixel corner.
QRect spanned(QPointF a, QPointF b)
{
    // std::lround rounds halves away from zero: points (1.5, 2.4) and (4.6, 0.5) give left 2,
    // right 5, top 1, bottom 2, so QRect(2, 1, 3, 1). Two equal points give an empty box.
    const int left = int(std::lround(std::min(a.x(), b.x()))), right = int(std::lround(std::max(a.x(), b.x())));
    const int top = int(std::lround(std::min(a.y(), b.y()))), bottom = int(std::lround(std::max(a.y(), b.y())));
    return QRect(left, top, right - left, bottom - top);
}

// Sets *ok to whether the file opened, so an opened empty file gives ok with empty text; bytes
// that are not valid UTF-8 are decoded again as Latin-1.
QString readText(const QString& path, bool* ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    if (!*ok)
        return {};
    const QByteArray bytes = f.read(kMaxTextFile);
    auto utf8 = QStringDecoder(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes); // older text files are Latin-1
    return text;
}

} // namespace

// Covers the whole viewport. The viewport's mouse events reach the viewer, which passes them on
// here, and the event filter keeps the layer the viewport's size.
AnnotationLayer::AnnotationLayer(ImgEdit* viewer, BoundPage* page)
    : QWidget(viewer->viewport()), viewer_(viewer), page_(page)
{
    setObjectName(QStringLiteral("annotationLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(viewer->viewport()->rect());
    viewer->viewport()->installEventFilter(this);
    // A new list from the page drops marking and drags; an edit of the same list only redraws.
    connect(page, &BoundPage::annotationsReplaced, this, &AnnotationLayer::listReplaced);
    connect(page, &BoundPage::annotationsEdited, this, [this] {
        listShown_ = !page_->annotations().empty();
        update();
    });
    show();
}

// Always returns false, so the viewport still handles every event it gets.
bool AnnotationLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(viewer_->viewport()->rect());
    return false;
}

const Annotations& AnnotationLayer::list() const
{
    return dragged_ ? *dragged_ : page_->annotations();
}

void AnnotationLayer::listReplaced()
{
    // A page without annotations after another without (paging through a plain book) changes
    // nothing on the layer: updating it would draw the whole view beneath it once more.
    const bool unchanged = !listShown_ && page_->annotations().empty() && !draft_ && drag_ != Drag::Select;
    // marked_ holds places in the old list and cannot stay; markingChanged is emitted even when
    // nothing was marked.
    listShown_ = !page_->annotations().empty();
    marked_.clear();
    drag_ = Drag::None;
    draft_.reset();
    dragged_.reset();
    if (!unchanged)
        update();
    emit markingChanged();
}

void AnnotationLayer::setHidden(bool hidden)
{
    hidden_ = hidden;
    // Hidden annotations cannot be pressed on, so the marking goes with them.
    if (hidden)
        marked_.clear();
    update();
}

void AnnotationLayer::setTool(int16_t tool)
{
    // Switching tools ends any draw or drag without an edit; the marking survives only a switch to
    // the pointer.
    tool_ = tool;
    drag_ = Drag::None;
    draft_.reset();
    dragged_.reset();
    if (tool != tool::Pointer && !marked_.empty()) {
        marked_.clear();
        emit markingChanged();
    }
    update();
}

// Hands the page one edit with the marked places left out, then clears marked_, whose indexes
// would name other annotations afterwards. Example: a list of 4 with {1, 3} marked keeps 0 and 2.
void AnnotationLayer::deleteMarked()
{
    if (marked_.empty())
        return;
    const Annotations& all = page_->annotations();
    Annotations kept;
    for (size_t i = 0; i < all.size(); ++i)
        if (!marked_.count(i))
            kept.push_back(all[i]);
    page_->editAnnotations(std::move(kept));
    marked_.clear();
    update();
    emit markingChanged();
}

QPointF AnnotationLayer::toPage(const QPointF& p) const
{
    // At 200 % with the page's corner at viewport (10, 20), viewport point (30, 40) is page point
    // (10, 10).
    return viewer_->pageToView().inverted().map(p);
}

QRectF AnnotationLayer::onScreen(const QRect& r) const
{
    return viewer_->pageToView().mapRect(QRectF(r));
}

// Searches from the end of the list, so where annotations overlap the last drawn, the one on top,
// is hit.
std::optional<size_t> AnnotationLayer::hit(QPointF page) const
{
    // Four screen pixels in page pixels: 2 at 200 %, 8 at 50 %.
    const double reach = kReach * 100.0 / viewer_->zoomPercent();
    const Annotations& all = list();
    for (size_t i = all.size(); i-- > 0;)
        if (hitsAnnotation(all[i], page, reach))
            return i;
    return std::nullopt;
}

// Corners are numbered 0 top left, 1 top right, 2 bottom right, 3 bottom left, the order the
// opposite table in move relies on. marked_ is a set, so the lowest marked place with a corner in
// reach wins.
int AnnotationLayer::handleAt(QPointF p, size_t* which) const
{
    for (size_t i : marked_) {
        const QRectF r = onScreen(list()[i].bounds);
        const QPointF corners[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
        for (int c = 0; c < 4; ++c) {
            if (std::abs(p.x() - corners[c].x()) <= kHandle && std::abs(p.y() - corners[c].y()) <= kHandle) {
                *which = i;
                return c;
            }
        }
    }
    return -1;
}

// Returns false when the press is not for the layer, so the viewer may start its own marking
// rectangle.
bool AnnotationLayer::press(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || hidden_ || !viewer_->hasImage())
        return false;
    const QPointF p = toPage(event->position());
    start_ = last_ = p;
    dragChanged_ = false;
    // A drawing tool starts a draft at the press point with an empty box; free-hand and line begin
    // with that one point.
    if (drawsAnnotations(tool_)) {
        draft_ = styledAnnotation(tool_);
        draft_->bounds = spanned(p, p);
        if (draft_->kind == AnnotationKind::FreeHand || draft_->kind == AnnotationKind::Line)
            draft_->points = {p.toPoint()};
        drag_ = Drag::Draw;
        return true;
    }
    // Any other tool that draws nothing leaves the press to the viewer.
    if (tool_ != tool::Pointer)
        return false;
    // hit and handleAt below must read the page's own list.
    dragged_.reset();
    size_t which = 0;
    // A corner handle is tried before the annotations, so a marked annotation lying under another
    // can still be resized.
    if ((corner_ = handleAt(event->position(), &which)) >= 0) {
        resizing_ = which;
        drag_ = Drag::Resize;
        return true;
    }
    if (auto i = hit(p)) {
        // Shift flips the hit annotation's marking: erase returns 0 when it was not marked, and it
        // is added then.
        if (event->modifiers() & Qt::ShiftModifier) {
            if (!marked_.erase(*i))
                marked_.insert(*i);
        } else if (!marked_.count(*i)) {
            marked_ = {*i};
        }
        drag_ = Drag::Move;
    } else {
        // A press on empty space starts a selection rectangle; without Shift the old marking is
        // dropped first.
        if (!(event->modifiers() & Qt::ShiftModifier))
            marked_.clear();
        drag_ = Drag::Select;
    }
    update();
    emit markingChanged();
    return true;
}

bool AnnotationLayer::move(QMouseEvent* event)
{
    // Outside a drag, mouse movement over the view is left to the viewer.
    if (drag_ == Drag::None)
        return false;
    const QPointF p = toPage(event->position());
    last_ = p;
    switch (drag_) {
    case Drag::Draw:
        if (draft_->kind == AnnotationKind::FreeHand) {
            // A point equal to the last one is skipped, so a slow drag does not pile up repeats on
            // one pixel.
            if (draft_->points.isEmpty() || draft_->points.back() != p.toPoint())
                draft_->points << p.toPoint();
            draft_->bounds = QPolygon(draft_->points).boundingRect();
        } else if (draft_->kind == AnnotationKind::Line) {
            // A line always has just two points: the press point and the current one.
            draft_->points = {start_.toPoint(), p.toPoint()};
            draft_->bounds = spanned(start_, p);
        } else {
            draft_->bounds = spanned(start_, p);
        }
        break;
    case Drag::Move: {
        // The offset is measured from the press point and applied to the page's unchanged list
        // each time, so rounding does not add up over the steps.
        const QPoint by = (p - start_).toPoint();
        dragged_ = page_->annotations();
        for (size_t i : marked_)
            moveAnnotation((*dragged_)[i], by);
        // A drag back to the start gives a zero offset, and release then makes no edit.
        dragChanged_ = !by.isNull();
        break;
    }
    case Drag::Resize: {
        dragged_ = page_->annotations();
        // QRect's right() and bottom() are one less than left + width and top + height, hence the
        // +1 in the table below. For bounds (10, 10, 20, 30) with corner 0 held, the fixed point
        // is (30, 40).
        const QRect r = page_->annotations()[resizing_].bounds;
        // The corner opposite the one held stays where it is.
        const QPointF opposite[4] = {r.bottomRight() + QPoint(1, 1), QPointF(r.left(), r.bottom() + 1),
                                     r.topLeft(), QPointF(r.right() + 1, r.top())};
        resizeAnnotation((*dragged_)[resizing_], spanned(opposite[corner_], p));
        // Set even when the size stayed, so any movement with a handle held is written back on
        // release.
        dragChanged_ = true;
        break;
    }
    default: break;
    }
    update();
    return true;
}

// drag_ is None before finishDrawing opens any dialog, so moves that arrive meanwhile are ignored.
bool AnnotationLayer::release(QMouseEvent* event)
{
    if (drag_ == Drag::None || event->button() != Qt::LeftButton)
        return false;
    const Drag was = drag_;
    drag_ = Drag::None;
    switch (was) {
    case Drag::Draw: finishDrawing(); break;
    case Drag::Move:
    case Drag::Resize:
        // A press and release without movement changed only the marking: no edit.
        if (dragChanged_ && dragged_) {
            // One step for the whole drag.
            Annotations moved = std::move(*dragged_);
            // Reset before the edit, so list() does not return the moved-from copy while the page
            // reports the change.
            dragged_.reset();
            page_->editAnnotations(std::move(moved));
        }
        dragged_.reset();
        break;
    case Drag::Select: {
        // Marks each annotation whose covered area lies wholly inside the rectangle; a click
        // without a drag gives an empty rectangle and marks nothing more.
        const QRect area = spanned(start_, last_);
        const Annotations& all = list();
        for (size_t i = 0; i < all.size(); ++i)
            if (!area.isEmpty() && area.contains(coveredArea(all[i])))
                marked_.insert(i);
        emit markingChanged();
        break;
    }
    default: break;
    }
    update();
    return true;
}

// Fills a.text for the kinds that carry text; false on Cancel or an empty answer, and
// finishDrawing then drops the annotation. A stamp already has its text from styledAnnotation.
bool AnnotationLayer::askText(Annotation& a)
{
    if (a.kind == AnnotationKind::TextFromFile) {
        prompt::FileRequest request;
        request.filters = {QStringLiteral("Textdateien (*.txt)"), QStringLiteral("Alle Dateien (*.*)")};
        request.patterns = {QStringLiteral("*.txt"), QStringLiteral("*")};
        const prompt::FileAnswer answer = prompt::current().file(viewer_, request);
        if (!answer.accepted)
            return false;
        bool ok = false;
        a.text = readText(answer.path, &ok);
        // A file that cannot be opened is reported and the drawing dropped; an empty file still
        // gives an annotation without text.
        if (!ok) {
            prompt::current().message(viewer_,
                                      QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(answer.path),
                                      prompt::Buttons::Ok, prompt::Icon::Warning);
            return false;
        }
        return true;
    }
    if (a.kind == AnnotationKind::Stamp)
        return true;
    const auto text = prompt::current().input(viewer_, QStringLiteral("Text der Anmerkung:"),
                                              a.kind == AnnotationKind::Note ? QStringLiteral("Notiz")
                                                                             : QStringLiteral("Text"),
                                              QString());
    if (!text || text->isEmpty())
        return false;
    a.text = *text;
    return true;
}

void AnnotationLayer::finishDrawing()
{
    // The draft is dropped before any dialog, so the layer stops painting it while askText waits.
    // A line with both ends on one point, or a box under 2 pixels either way, is dropped without
    // an edit.
    Annotation a = *draft_;
    draft_.reset();
    update();
    // Page pixels per inch for sizing text; 300 when the page reports no horizontal resolution.
    const double dpi = viewer_->xResolution() > 0 ? viewer_->xResolution() : 300.0;
    switch (a.kind) {
    case AnnotationKind::Line:
        if (a.points.size() < 2 || a.points.front() == a.points.back())
            return;
        // Only the two ends count for a line, so its box is built from them alone.
        a.bounds = spanned(a.points.front(), a.points.back());
        break;
    case AnnotationKind::FreeHand: break;
    case AnnotationKind::Highlighter:
    case AnnotationKind::HollowRect:
    case AnnotationKind::FilledRect:
        if (a.bounds.width() < 2 || a.bounds.height() < 2)
            return;
        break;
    default: {
        if (!askText(a))
            return;
        // A click instead of a drag: a box that fits the text.
        if (a.bounds.width() < 8 || a.bounds.height() < 8) {
            QFont font;
            if (!a.font.isEmpty())
                font.fromString(a.font);
            // Point size in page pixels: 12 pt at 300 dpi is 12 × 300 / 72 = 50 pixels, and never
            // less than 1.
            font.setPixelSize(std::max(1, int(std::lround(font.pointSizeF() * dpi / 72.0))));
            const QFontMetricsF metrics(font);
            const double pad = a.kind == AnnotationKind::Text || a.kind == AnnotationKind::TextFromFile ? 2 : 10;
            // The text wraps at four inches of page, dpi × 4 pixels, with almost no height limit.
            // The box then gets pad on each side: 2 pixels for text, 10 for a note or stamp.
            QSizeF size = metrics.boundingRect(QRectF(0, 0, dpi * 4, 1e6), Qt::TextWordWrap, a.text).size();
            a.bounds = QRectF(start_, size + QSizeF(2 * pad, 2 * pad)).toAlignedRect();
        }
        break;
    }
    }
    // Appended last, so it is drawn on top and hit first.
    Annotations list = page_->annotations();
    list.push_back(a);
    page_->editAnnotations(std::move(list));
}

// The annotations are drawn once into a picture of the visible part of the page, and that picture
// is drawn again for as long as the list, the view and the page stay as they were: uncovering the
// window, marking, or drawing a new annotation over a page of hundreds then costs a copy instead of
// drawing them all again. A linked picture may change on disk: such a list is always drawn anew.
void AnnotationLayer::paintList(QPainter& painter, const QTransform& toScreen, const QRectF& page, double dpi)
{
    const Annotations& shown = list();
    const QRect area = page.toAlignedRect() & rect();
    const qreal ratio = devicePixelRatioF();
    const bool linked = std::any_of(shown.begin(), shown.end(),
                                    [](const Annotation& a) { return a.kind == AnnotationKind::LinkedPicture; });
    // Drawn directly, without the picture, when there is nothing to draw, the page is out of view,
    // a linked picture is present, or the device pixel ratio is fractional; int(ratio) below would
    // cut such a ratio.
    if (shown.empty() || area.isEmpty() || linked || ratio != std::floor(ratio)) {
        // The picture's memory is kept for the next page with annotations.
        picturedArea_ = QRect();
        pictured_.clear();
        painter.setTransform(toScreen);
        paintAnnotations(painter, shown, dpi);
        painter.resetTransform();
        return;
    }
    // picturedArea_ is empty until something is drawn into the picture, and area is not.
    if (picturedArea_ != area || picturedView_ != toScreen || picturedDpi_ != dpi
        || picture_.devicePixelRatio() != ratio || pictured_ != shown) {
        // The picture covers only the visible part of the page at the device's pixel density: an
        // 800×600 area at ratio 2 is 1600×1200 pixels.
        const QSize pixels = area.size() * int(ratio);
        // Memory is allocated again only when the size changes; otherwise the same picture is
        // cleared and reused.
        if (picture_.size() != pixels)
            picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture_.setDevicePixelRatio(ratio);
        // The picture gets the widget's logical dpi, so text drawn into it has the size it would
        // have on the widget: 96 dpi is 3780 dots per metre.
        picture_.setDotsPerMeterX(int(std::lround(logicalDpiX() / 0.0254)));
        picture_.setDotsPerMeterY(int(std::lround(logicalDpiY() / 0.0254)));
        picture_.fill(Qt::transparent);
        QPainter onPicture(&picture_);
        onPicture.setRenderHints(painter.renderHints());
        // The picture's origin becomes the area's corner, and the page transform is combined after
        // it. The clip is in the same viewport terms, so drawing stays inside the page.
        onPicture.translate(-area.topLeft());
        onPicture.setClipRect(page);
        onPicture.setTransform(toScreen, true);
        paintAnnotations(onPicture, shown, dpi);
        // A copy of the list, which the next paint compares with what shows.
        pictured_ = shown;
        picturedView_ = toScreen;
        picturedArea_ = area;
        picturedDpi_ = dpi;
    }
    painter.drawImage(area.topLeft(), picture_);
}

// Draws the list, then the draft, then marking frames, handles and the selection rectangle in
// plain viewport coordinates. Hiding stops the list being drawn, but a draft in progress is still
// drawn.
void AnnotationLayer::paintEvent(QPaintEvent*)
{
    if (!viewer_->hasImage() || (hidden_ && !draft_))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QTransform toScreen = viewer_->pageToView();
    // The page's rectangle in the viewport; as the clip it keeps everything inside the page.
    const QRectF page = toScreen.mapRect(QRectF(0, 0, viewer_->imageWidth(), viewer_->imageHeight()));
    painter.setClipRect(page);
    const double dpi = viewer_->xResolution();
    if (!hidden_)
        paintList(painter, toScreen, page, dpi);
    if (draft_) {
        painter.setTransform(toScreen);
        paintAnnotation(painter, *draft_, dpi);
    }
    painter.resetTransform();
    // Frames and handles are drawn without antialiasing, so the dashed 1-pixel lines stay sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    const Annotations& all = list();
    for (size_t i : marked_) {
        // The dashed frame follows coveredArea; the handles sit on the corners of bounds, the ones
        // handleAt tests.
        const QRectF r = onScreen(coveredArea(all[i]));
        painter.drawRect(r);
        const QRectF b = onScreen(all[i].bounds);
        for (QPointF c : {b.topLeft(), b.topRight(), b.bottomRight(), b.bottomLeft()})
            painter.fillRect(QRectF(c - QPointF(kHandle / 2, kHandle / 2), QSizeF(kHandle, kHandle)),
                             palette().color(QPalette::Highlight));
    }
    if (drag_ == Drag::Select)
        painter.drawRect(onScreen(spanned(start_, last_)));
}

} // namespace imaging

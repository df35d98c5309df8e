#pragma once
// The annotations of the displayed page, drawn as a layer over the viewer's page drawing, and the
// mouse work of the tools: drawing with a drawing tool, and marking, moving and resizing with the
// pointer. The list is the bound page's; a drawn, moved or resized annotation is one edit of it.
// Coordinates are page pixels; the viewer says where the page is on the screen.
#include "platform/imaging/Annotation.h"

#include <QImage>
#include <QTransform>
#include <QWidget>
#include <optional>
#include <set>

class QMouseEvent;

namespace imaging {

class BoundPage;
class ImgEdit;

class AnnotationLayer : public QWidget {
    Q_OBJECT
public:
    AnnotationLayer(ImgEdit* viewer, BoundPage* page);

    bool hidden() const { return hidden_; }
    void setHidden(bool hidden);
    int16_t tool() const { return tool_; }
    void setTool(int16_t tool);

    // Places in the bound page's list.
    const std::set<size_t>& marked() const { return marked_; }
    void deleteMarked();

    // The viewer's mouse events; true when a tool used it.
    bool press(QMouseEvent* event);
    bool move(QMouseEvent* event);
    bool release(QMouseEvent* event);

signals:
    void markingChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { None, Draw, Move, Resize, Select };
    // Another list: nothing of the last one is marked or dragged.
    void listReplaced();
    // The list as it shows: while an annotation is moved or resized, the list it will become.
    const Annotations& list() const;
    QPointF toPage(const QPointF& viewportPoint) const;
    std::optional<size_t> hit(QPointF page) const;
    // The corner handle of a marked annotation under p (viewport), 0..3, or -1.
    int handleAt(QPointF viewportPoint, size_t* which) const;
    QRectF onScreen(const QRect& pageRect) const;
    void finishDrawing();
    bool askText(Annotation& a);
    void paintList(QPainter& painter, const QTransform& toScreen, const QRectF& page, double dpi);

    ImgEdit* viewer_;
    BoundPage* page_;
    bool listShown_ = false; // the list had annotations when it last changed
    std::set<size_t> marked_;
    bool hidden_ = false;
    int16_t tool_ = 0;

    Drag drag_ = Drag::None;
    QPointF start_;          // page pixels where the drag began
    QPointF last_;
    std::optional<Annotation> draft_;
    std::optional<Annotations> dragged_; // the list being moved or resized, until the drag ends
    size_t resizing_ = 0;
    int corner_ = -1;
    bool dragChanged_ = false;

    // The list as last drawn into picture_, and the view it was drawn for.
    QImage picture_;
    Annotations pictured_;
    QTransform picturedView_;
    QRect picturedArea_;
    double picturedDpi_ = 0;
};

} // namespace imaging

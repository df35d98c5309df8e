// The marking and hand modes of the viewer, and the rectangle they leave for later commands.
#include "viewer/Marking.h"
#include "platform/imaging/ImgEdit.h"
#include "viewer/DocumentState.h"
#include "viewer/edit/AnnotationCommands.h"
#include "viewer/edit/PageTransforms.h"
#include "viewer/frmSample.h"

#include <QTransform>
#include <cmath>

namespace viewer {
namespace {
constexpr int16_t kHandPointer = 23;
}

Marking::Marking(frmSample& window) : w_(window), marked_(window.state().marked), edit_(window.viewer()) {}

void Marking::recordCorner(bool first, double x, double y)
{
    (first ? marked_.x1 : marked_.x2) = int32_t(std::lround(x));
    (first ? marked_.y1 : marked_.y2) = int32_t(std::lround(y));
    const QPointF onView = QPointF(x, y) / edit_->twipsPerPixel();
    (first ? marked_.firstOnPage : marked_.secondOnPage) = edit_->pageToView().inverted().map(onView);
}

void Marking::setFirstCorner(int32_t x, int32_t y)
{
    marked_.x1 = x;
    marked_.y1 = y;
}

void Marking::followMarking()
{
    // Trimming reads the corners: after a zoom, a scroll or a new window size they must still
    // frame the part of the page that the rectangle shows, as if it had been drawn now.
    if (!marked_.selected)
        return;
    const QTransform toView = edit_->pageToView();
    const double twips = edit_->twipsPerPixel();
    const QPointF first = toView.map(marked_.firstOnPage) * twips;
    const QPointF second = toView.map(marked_.secondOnPage) * twips;
    marked_.x1 = int32_t(std::lround(first.x()));
    marked_.y1 = int32_t(std::lround(first.y()));
    marked_.x2 = int32_t(std::lround(second.x()));
    marked_.y2 = int32_t(std::lround(second.y()));
}

void Marking::setSelectionFlag(bool on)
{
    marked_.selected = on;
    // A rectangle that no longer counts must not stay drawn either.
    if (!on)
        edit_->setMarkedRect(QRect());
    if (PageTransforms* transforms = w_.transforms())
        transforms->enableTrim(on);
}

void Marking::handMode()
{
    edit_->setDragScroll(false);
    w_.annotationCommands()->noTool();
    edit_->setPointerShape(kHandPointer);
    setSelectionFlag(false);
}

void Marking::markMode()
{
    w_.annotationCommands()->noTool();
    edit_->setDragScroll(true);
}

} // namespace viewer

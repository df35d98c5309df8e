// The marking and hand modes of the viewer, and the rectangle they leave for later commands.
#include "platform/imaging/ImgEdit.h"
#include "viewer/edit/AnnotationCommands.h"
#include "viewer/edit/PageTransforms.h"
#include "viewer/frmSample.h"

#include <QTransform>
#include <cmath>

namespace viewer {
namespace {
constexpr int16_t kHandPointer = 23;
}

void frmSample::recordCorner(bool first, double x, double y)
{
    (first ? x1_ : x2_) = int32_t(std::lround(x));
    (first ? y1_ : y2_) = int32_t(std::lround(y));
    const QPointF onView = QPointF(x, y) / edit_->twipsPerPixel();
    (first ? firstOnPage_ : secondOnPage_) = edit_->pageToView().inverted().map(onView);
}

void frmSample::followMarking()
{
    // Trimming reads the corners: after a zoom, a scroll or a new window size they must still
    // frame the part of the page that the rectangle shows, as if it had been drawn now.
    if (!selectionFlag_)
        return;
    const QTransform toView = edit_->pageToView();
    const double twips = edit_->twipsPerPixel();
    const QPointF first = toView.map(firstOnPage_) * twips;
    const QPointF second = toView.map(secondOnPage_) * twips;
    x1_ = int32_t(std::lround(first.x()));
    y1_ = int32_t(std::lround(first.y()));
    x2_ = int32_t(std::lround(second.x()));
    y2_ = int32_t(std::lround(second.y()));
}

void frmSample::setSelectionFlag(bool on)
{
    selectionFlag_ = on;
    // A rectangle that no longer counts must not stay drawn either.
    if (!on)
        edit_->setMarkedRect(QRect());
    if (transforms_)
        transforms_->enableTrim(on);
}

void frmSample::handMode()
{
    edit_->setDragScroll(false);
    annotations_->noTool();
    edit_->setPointerShape(kHandPointer);
    setSelectionFlag(false);
}

void frmSample::markMode()
{
    annotations_->noTool();
    edit_->setDragScroll(true);
}

} // namespace viewer

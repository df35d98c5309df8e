// The marking and hand modes of the viewer, and the rectangle they leave for later commands.
#include "platform/imaging/ImgEdit.h"
#include "viewer/edit/AnnotationCommands.h"
#include "viewer/edit/PageTransforms.h"
#include "viewer/frmSample.h"

namespace viewer {
namespace {
constexpr int16_t kHandPointer = 23;
}

void frmSample::handMode()
{
    edit_->setDragScroll(false);
    annotations_->noTool();
    edit_->setPointerShape(kHandPointer);
    selectionFlag_ = false;
    transforms_->enableTrim(false);
}

void frmSample::markMode()
{
    annotations_->noTool();
    edit_->setDragScroll(true);
}

} // namespace viewer

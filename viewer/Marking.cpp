// The marking and hand modes of the viewer, and the rectangle they leave for later commands.
#include "platform/imaging/ImgEdit.h"
#include "viewer/frmSample.h"

namespace viewer {
namespace {
constexpr int16_t kHandPointer = 23;
}

void frmSample::handMode()
{
    edit_->setDragScroll(false);
    edit_->setPointerShape(kHandPointer);
    selectionFlag_ = false;
}

void frmSample::markMode()
{
    edit_->setPointerShape(0);
    edit_->setDragScroll(true);
}

} // namespace viewer

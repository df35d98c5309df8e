/*
 * Holds the picture and type of the next picture annotation and has the viewer that owns it place
 * the picture in a view rectangle.
 */
#include "platform/imaging/ImgAnnTool.h"
#include "platform/imaging/ImgEdit.h"

namespace imaging {

ImgAnnTool::ImgAnnTool(ImgEdit* viewer) : QObject(viewer), viewer_(viewer)
{
    setObjectName(QStringLiteral("ImgAnnTool1"));
}

void ImgAnnTool::annToolPlace(int32_t left, int32_t top, int32_t width, int32_t height)
{
    viewer_->placePicture(type_, image_, QRect(left, top, width, height));
}

} // namespace imaging

#pragma once
// "&Eigenschaften" of the page menu: the properties of the displayed page, to look at only.
class QWidget;

namespace imaging {
class ImgEdit;
}

namespace viewer {

// Nothing happens while no file is bound to the viewer; a page that could not be shown says why.
void pageInfo(QWidget* owner, imaging::ImgEdit& viewer);

} // namespace viewer

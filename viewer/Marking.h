#pragma once
// The marking and hand modes of the viewer ("Markieren", "Verschieben"), and the rectangle they
// leave for later commands: the selection flag and the corners of the last mouse down and up.
#include <cstdint>

namespace imaging {
class ImgEdit;
}

namespace viewer {

struct MarkedRectangle;
class frmSample;

class Marking {
public:
    explicit Marking(frmSample& window);

    void handMode();
    void markMode();

    // The flag, the rectangle drawn on the page and the trim commands go together: clearing the
    // flag takes the rectangle off the page and disables trimming.
    void setSelectionFlag(bool on);
    // The corners of a mouse down (first) or up, in twips of the viewer.
    void recordCorner(bool first, double x, double y);
    // During hand scrolling the first corner follows the mouse.
    void setFirstCorner(int32_t x, int32_t y);
    // The corners follow the page on the screen (after a zoom, a scroll or a new window size).
    void followMarking();

private:
    frmSample& w_;
    MarkedRectangle& marked_;
    imaging::ImgEdit* edit_;
};

} // namespace viewer

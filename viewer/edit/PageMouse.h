#pragma once
// The viewer's mouse events in the document window: dragging the page with the hand and turning
// pages with the right mouse button.
#include <QObject>
#include <cstdint>
#include <utility>
#include <vector>

namespace viewer {

class frmSample;

// One scrollView call: direction (0 up, 1 down, 2 left, 3 right) and amount.
using Scroll = std::pair<int16_t, int32_t>;
// The scrolls that follow the hand from (x1, y1) to (x, y), in twips: a tenth of the way, rounded
// half to even as the viewer's numbers are.
std::vector<Scroll> handScroll(int32_t x1, int32_t y1, double x, double y);
// Which way a right click at x (twips) turns the page: -1 back, 1 on, 0 not at all.
int rightClickTurn(double x, double viewerWidth, int32_t shownPage, int32_t pageTotal);

class PageMouse : public QObject {
    Q_OBJECT
public:
    explicit PageMouse(frmSample* window);

    void mouseDown(int button, double x, double y);
    void mouseMoved(int button, double x, double y);
    void mouseUp(int button, double x, double y);

private:
    bool handTool(int button) const;
    frmSample* w_;
};

} // namespace viewer

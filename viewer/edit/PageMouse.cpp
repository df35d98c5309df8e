// The viewer's mouse events: "verschieben" (hand scrolling) and paging with the right mouse button.
#include "viewer/edit/PageMouse.h"
#include "platform/imaging/ImgEdit.h"
#include "viewer/DocumentState.h"
#include "viewer/Marking.h"
#include "viewer/Navigation.h"
#include "viewer/edit/AnnotationCommands.h"
#include "viewer/frmSample.h"

#include <QToolButton>
#include <cmath>

namespace viewer {

namespace {

// The viewer's pointer shape for the hand tool; handTool compares the viewer's pointerShape
// against it.
constexpr int16_t kHandPointer = 23;
// Button values as the viewer reports them. handTool tests the left one as a bit, while mouseUp
// needs the button to equal the right one exactly, so a right click with another button held turns
// no page.
constexpr int kLeft = 1, kRight = 2;

// Rounds twips / 10 half to even. For example, 27 gives 2.7, which is 3; 25 gives 2.5, which is 2
// because 2 is even; 35 gives 3.5, which is 4 because 3 is odd. Callers pass only positive
// differences.
int32_t tenthRoundedToEven(double twips)
{
    const double tenth = twips / 10.0;
    const double down = std::floor(tenth);
    const double rest = tenth - down;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(down, 2.0) != 0.0))
        return int32_t(down + 1);
    return int32_t(down);
}

} // namespace

// Gives at most two scrolls, the horizontal one first, and none when the pointer has not moved.
// For example, from (100, 50) to (60, 80) it gives {2, 4} then {1, 3}. A small move can still
// produce an amount of 0, as 5 twips gives 0.5, which rounds to 0.
std::vector<Scroll> handScroll(int32_t x1, int32_t y1, double x, double y)
{
    std::vector<Scroll> out;
    if (x < x1)
        out.push_back({2, tenthRoundedToEven(x1 - x)});
    else if (x > x1)
        out.push_back({3, tenthRoundedToEven(x - x1)});
    if (y < y1)
        out.push_back({0, tenthRoundedToEven(y1 - y)});
    else if (y > y1)
        out.push_back({1, tenthRoundedToEven(y - y1)});
    return out;
}

// The left half, including the exact middle, turns back. With a width of 6000, x = 3000 on page 1
// gives 0 and on page 2 gives -1. A click on the right half of the last page gives 0.
int rightClickTurn(double x, double viewerWidth, int32_t shownPage, int32_t pageTotal)
{
    if (x <= viewerWidth / 2)
        return shownPage > 1 ? -1 : 0;
    return shownPage < pageTotal ? 1 : 0;
}

// Each of the viewer's three mouse signals goes to the handler of the same name; the second int
// argument of each signal is dropped.
PageMouse::PageMouse(frmSample* window) : QObject(window), w_(window)
{
    imaging::ImgEdit* viewer = w_->viewer();
    connect(viewer, &imaging::ImgEdit::mouseDown, this, [this](int b, int, double x, double y) { mouseDown(b, x, y); });
    connect(viewer, &imaging::ImgEdit::mouseMoved, this, [this](int b, int, double x, double y) { mouseMoved(b, x, y); });
    connect(viewer, &imaging::ImgEdit::mouseUp, this, [this](int b, int, double x, double y) { mouseUp(b, x, y); });
}

bool PageMouse::handTool(int button) const
{
    return w_->viewer()->pointerShape() == kHandPointer && (button & kLeft);
}

// Any press that does not start a hand drag disables the annotation commands' loesch button, when
// those commands exist.
void PageMouse::mouseDown(int button, double x, double y)
{
    // The window has recorded the first corner already.
    if (!handTool(button) && w_->annotationCommands())
        w_->annotationCommands()->loesch->setEnabled(false);
    (void)x;
    (void)y;
}

void PageMouse::mouseMoved(int button, double x, double y)
{
    if (!handTool(button))
        return;
    // The viewer scrolls by the distance from the stored first corner to the pointer.
    for (const auto& [direction, amount] : handScroll(w_->state().marked.x1, w_->state().marked.y1, x, y))
        w_->viewer()->scrollView(direction, amount);
    // The pointer then becomes the new first corner, so the next move scrolls only by its own
    // distance; without this the scrolls would grow with every move of one drag.
    w_->marking().setFirstCorner(int32_t(std::lround(x)), int32_t(std::lround(y)));
}

void PageMouse::mouseUp(int button, double x, double)
{
    if (button != kRight)
        return;
    imaging::ImgEdit* viewer = w_->viewer();
    // The viewer's width in pixels is turned into twips to match x.
    const double width = viewer->width() * viewer->twipsPerPixel();
    switch (rightClickTurn(x, width, viewer->shownPage(), viewer->pageTotal())) {
    case -1: w_->navigation().previousPage(); break;
    case 1: w_->navigation().nextPage(); break;
    default: break;
    }
}

} // namespace viewer

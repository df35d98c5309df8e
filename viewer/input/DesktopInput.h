#pragma once
// Keys and mouse as on every desktop, where the menus assign nothing else: the standard
// shortcuts on the menu entries (shown in the menus), Home/End, Space/Right and Backspace/Left
// for paging beside the page keys of the page menu, and the mouse wheel, which turns pages while
// the whole page is in view, scrolls otherwise, and zooms around the mouse with Ctrl held.
// Owned by the document window.
#include <QObject>

namespace viewer {

class frmSample;

class DesktopInput : public QObject {
    Q_OBJECT
public:
    explicit DesktopInput(frmSample& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyShortcuts();

    frmSample& w_;
    int pagingAngle_ = 0;   // wheel turns not yet taken, in eighths of a degree
    int zoomAngle_ = 0;
};

} // namespace viewer

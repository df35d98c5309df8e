#include "viewer/input/DesktopInput.h"
#include "platform/imaging/ImgEdit.h"
#include "viewer/Navigation.h"
#include "viewer/Zoom.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>

namespace viewer {
namespace {

// One notch of a common wheel.
constexpr int kNotch = 120;

struct Keys {
    const char* entry;
    QList<QKeySequence> keys;   // the first one is shown in the menu
};

const QList<Keys>& shortcuts()
{
    // The page menu's own keys (Page Up first, Page Down last, Down next, Up previous) come first.
    static const QList<Keys> table = {
        {"mnuFirst", {Qt::Key_PageUp, Qt::Key_Home}},
        {"mnuLast", {Qt::Key_PageDown, Qt::Key_End}},
        {"mnuNext", {Qt::Key_Down, Qt::Key_Space, Qt::Key_Right}},
        {"mnuPrevious", {Qt::Key_Up, Qt::Key_Backspace, Qt::Key_Left}},
        {"mnuGoTo", {QKeySequence(Qt::CTRL | Qt::Key_G)}},
        {"mnuOpen", {QKeySequence::Open}},
        {"mnuSave", {QKeySequence::Save}},
        {"mnuSaveAs", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}},
        {"mnuPrint", {QKeySequence::Print}},
        {"mnuQuit", {QKeySequence(Qt::CTRL | Qt::Key_W)}},
        {"mnuExit", {QKeySequence(Qt::CTRL | Qt::Key_Q)}},
        {"mnuFullScreen", {Qt::Key_F11}},
        {"mnuZoomIn", {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}},
        {"mnuZoomOut", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}},
        {"mnuBestFit", {QKeySequence(Qt::CTRL | Qt::Key_0)}},
    };
    return table;
}

} // namespace

DesktopInput::DesktopInput(frmSample& window) : QObject(&window), w_(window)
{
    setObjectName(QStringLiteral("desktopInput"));
    applyShortcuts();
    w_.viewer()->viewport()->installEventFilter(this);
}

void DesktopInput::applyShortcuts()
{
    // The entries live in the menus: their keys act while the menus are the frame's, that is
    // while this window is the active book, and never beside a text field's own editing keys.
    for (const Keys& k : shortcuts())
        if (QAction* a = w_.action(QString::fromLatin1(k.entry)))
            a->setShortcuts(k.keys);
}

bool DesktopInput::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return QObject::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    imaging::ImgEdit* view = w_.viewer();
    const int angle = wheel->angleDelta().y();
    if (angle == 0 || !view->hasImage())
        return false;

    if (wheel->modifiers() & Qt::ControlModifier) {
        zoomAngle_ += angle;
        while (std::abs(zoomAngle_) >= kNotch) {
            const bool in = zoomAngle_ > 0;
            zoomAngle_ -= in ? kNotch : -kNotch;
            w_.zoom().zoomAt(in, wheel->position());
        }
        return true;
    }
    // Zoomed in, the wheel scrolls the page as everywhere else.
    // Judged from the room the viewer has, not from its scroll bars, which follow a little later.
    const double zoom = view->zoomPercent() / 100.0;
    const QSize room = view->maximumViewportSize();
    const bool wholePageInView = std::lround(view->imageWidth() * zoom) <= room.width() &&
                                 std::lround(view->imageHeight() * zoom) <= room.height();
    if (!wholePageInView) {
        pagingAngle_ = 0;
        return false;
    }
    if ((pagingAngle_ > 0) != (angle > 0))
        pagingAngle_ = 0;
    pagingAngle_ += angle;
    while (std::abs(pagingAngle_) >= kNotch) {
        const bool back = pagingAngle_ > 0;   // the wheel turned away from the user
        pagingAngle_ -= back ? kNotch : -kNotch;
        if (back)
            w_.navigation().previousPage();
        else
            w_.navigation().nextPage();
    }
    return true;
}

} // namespace viewer

/*
 * Saves and restores the main frame's normal geometry and its maximised state as integer settings.
 * storePlacement always writes State, but writes the four geometry values only when the normal
 * geometry is valid. restorePlacement reads them back through stored, which folds every failed
 * parse into one shared ok flag, and applies geometry and state independently.
 */
#include "app/FramePlacement.h"
#include "platform/profile/SettingsStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace app {
namespace {
const QString kApplication = QStringLiteral("Folianta");
const QString kSection = QStringLiteral("Window");
constexpr int kMaximised = 2;
constexpr int kSmallest = 200;

int stored(const QString& key, bool* ok)
{
    bool read = false;
    int value = profile::getSetting(kApplication, kSection, key).toInt(&read);
    *ok = *ok && read;
    return value;
}
} // namespace

void storePlacement(const QWidget& frame)
{
    const QRect normal = frame.normalGeometry();
    // Full screen is stored as maximised.
    const bool maximised = frame.isMaximized() || frame.isFullScreen();
    profile::saveSetting(kApplication, kSection, QStringLiteral("State"), QString::number(maximised ? kMaximised : 0));
    if (!normal.isValid())
        return;
    profile::saveSetting(kApplication, kSection, QStringLiteral("Left"), QString::number(normal.x()));
    profile::saveSetting(kApplication, kSection, QStringLiteral("Top"), QString::number(normal.y()));
    profile::saveSetting(kApplication, kSection, QStringLiteral("Width"), QString::number(normal.width()));
    profile::saveSetting(kApplication, kSection, QStringLiteral("Height"), QString::number(normal.height()));
}

void restorePlacement(QWidget& frame)
{
    bool ok = true;
    QRect place(stored(QStringLiteral("Left"), &ok), stored(QStringLiteral("Top"), &ok),
                stored(QStringLiteral("Width"), &ok), stored(QStringLiteral("Height"), &ok));
    // A stored side under 200 pixels is ignored and the frame keeps its current geometry.
    if (ok && place.width() >= kSmallest && place.height() >= kSmallest) {
        // The screen it stood on may be gone, or smaller now.
        QScreen* screen = QGuiApplication::screenAt(place.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            // The rectangle is first shrunk to the screen's free area, then centred on it when it
            // lies outside or its centre does.
            place.setSize(place.size().boundedTo(area.size()));
            if (!area.intersects(place) || !area.contains(place.center()))
                place.moveCenter(area.center());
        }
        frame.setGeometry(place);
    }
    bool stateOk = true;
    if (stored(QStringLiteral("State"), &stateOk) == kMaximised && stateOk)
        frame.setWindowState(frame.windowState() | Qt::WindowMaximized);
}

} // namespace app

#pragma once
// The program's own icon, drawn from the SVG that is also installed for the desktop.
#include <QIcon>

namespace app {

QIcon programIcon();

} // namespace app

/*
 * Loads the program icon from an SVG in the Qt resources.
 */
#include "app/ProgramIcon.h"

namespace app {

QIcon programIcon()
{
    return QIcon(QStringLiteral(":/folianta/folianta.svg"));
}

} // namespace app

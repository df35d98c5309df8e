#pragma once
// File names in the order a file manager shows them: numbers inside names are compared as
// numbers ("seite2" before "seite10"), letters without regard to case.
#include <QString>
#include <QStringList>

namespace os {

bool nameBefore(const QString& a, const QString& b);
void sortNames(QStringList& names);

} // namespace os

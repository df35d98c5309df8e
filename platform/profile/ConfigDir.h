#pragma once
#include <QString>

namespace profile {

// The folder that holds all of the program's settings files:
// $XDG_CONFIG_HOME/folianta, else ~/.config/folianta. Created on demand by the writers.
QString configDir();

// Writes data to path atomically: a temporary file beside it, flushed, then renamed over it,
// so a crash never leaves a torn file. Returns false when the file could not be written.
bool writeFileAtomically(const QString& path, const QByteArray& data);

} // namespace profile

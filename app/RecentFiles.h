#pragma once
// The list of the last five opened books, newest first, in the per-user settings store.
#include <QStringList>

namespace app {

constexpr int kRecentFiles = 5;

// Puts path at the top of the stored list; the others move down, none is listed twice.
// False when the list could not be stored.
bool storeRecentFile(const QString& path);
// The stored paths in stored order; empty when the first entry is missing or empty.
QStringList recentFiles();
// The caption of recent-file menu item i (0-based) for path.
QString recentCaption(int index, const QString& path);
// The path a recent-file menu caption stands for.
QString pathOfRecentCaption(const QString& caption);

} // namespace app

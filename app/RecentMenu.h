#pragma once
// The group of recent-file items that every File menu carries: six items after the scanning and
// import entries, the first one a separator until a path takes its place.
#include <QStringList>
#include <QVector>
#include <functional>

class QAction;
class QMenu;

namespace app {

// Adds the items to menu; choosing one calls open with the item's caption.
QVector<QAction*> addRecentItems(QMenu* menu, const std::function<void(const QString& caption)>& open);
// Shows the paths in the items from the first on; items without a path keep how they were made.
void showRecentFiles(const QVector<QAction*>& items, const QStringList& paths);

} // namespace app

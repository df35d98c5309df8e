/*
 * Creates a menu's recent-file actions and fills them with captions built from stored paths.
 */
#include "app/RecentMenu.h"
#include "app/RecentFiles.h"

#include <QAction>
#include <QMenu>

namespace app {

QVector<QAction*> addRecentItems(QMenu* menu, const std::function<void(const QString& caption)>& open)
{
    QVector<QAction*> items;
    // kRecentFiles + 1 items: item 0 starts as a separator, items 1 to 5 hidden.
    for (int i = 0; i <= kRecentFiles; ++i) {
        auto* a = new QAction(menu);
        a->setObjectName(QStringLiteral("mnuRecent") + QString::number(i));
        if (i == 0)
            a->setSeparator(true);
        else
            a->setVisible(false);
        // The text is read when triggered, so the latest setText decides what opens.
        QObject::connect(a, &QAction::triggered, menu, [a, open] { open(a->text()); });
        menu->addAction(a);
        items << a;
    }
    return items;
}

void showRecentFiles(const QVector<QAction*>& items, const QStringList& paths)
{
    // More stored entries than menu items: the extra ones are not shown.
    for (int i = 0; i < paths.size() && i < items.size(); ++i) {
        // Item i shows path i, so the first path turns the separator into an entry.
        items[i]->setSeparator(false);
        items[i]->setText(recentCaption(i, paths[i]));
        items[i]->setVisible(true);
    }
}

} // namespace app

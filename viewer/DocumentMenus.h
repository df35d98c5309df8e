#pragma once
// The document window's menus, as the frame's menu bar shows them while the window is in front:
// "&Datei", "&Bearbeiten", "&Ansicht", "&Seite", "&Vergrößerung", "&Texterkennung" and "&Hilfe",
// and the menus that command groups insert. Entries carry the program's names as object names;
// the window wires them to the commands.
#include <QString>
#include <QVector>

class QAction;
class QMenu;
class QWidget;

namespace viewer {

class DocumentFrame;

// A new entry at the end of menu, named as the program names it.
QAction* menuEntry(QMenu* menu, const char* name, const QString& caption);

class DocumentMenus {
public:
    // The menus are children of owner; the File menu carries the frame's recent-file items.
    DocumentMenus(QWidget* owner, DocumentFrame& frame);

    QVector<QMenu*> menus() const { return menus_; }
    QVector<QAction*> recentActions() const { return recentActions_; }
    // The entry (or the submenu's entry) of that name; nullptr when there is none.
    QAction* action(const QString& name) const;
    // A command group's own menu, before the menu named beforeName (at the end when there is none).
    void insertMenu(QMenu* menu, const QString& beforeName);

private:
    QMenu* menu(const char* name, const QString& caption);
    void buildFile(DocumentFrame& frame);
    void buildEdit();
    void buildView();
    void buildPage();
    void buildZoom();

    QWidget* owner_;
    QVector<QMenu*> menus_;
    QVector<QAction*> recentActions_;
};

} // namespace viewer

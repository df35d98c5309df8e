// The document window's menus and their entries, named and captioned; the window wires them.
#include "viewer/DocumentMenus.h"
#include "viewer/DocumentFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QWidget>

namespace viewer {

// The action is owned by its menu, and its object name is what action() later searches for.
QAction* menuEntry(QMenu* menu, const char* name, const QString& caption)
{
    auto* a = new QAction(caption, menu);
    a->setObjectName(QString::fromLatin1(name));
    menu->addAction(a);
    return a;
}

namespace {

// The submenu comes from addMenu, so it is a child of menu and is reached through findChildren; it
// is not added to menus_.
QMenu* submenu(QMenu* menu, const char* name, const QString& caption)
{
    QMenu* sub = menu->addMenu(caption);
    sub->setObjectName(QString::fromLatin1(name));
    return sub;
}

} // namespace

// The menus enter menus_ in the order they are built here: file, edit, view, page, zoom, text
// recognition, help.
DocumentMenus::DocumentMenus(QWidget* owner, DocumentFrame& frame) : owner_(owner)
{
    buildFile(frame);
    buildEdit();
    buildView();
    buildPage();
    buildZoom();
    QMenu* recognition = menu("mnuTexterkennung", QStringLiteral("&Texterkennung"));
    menuEntry(recognition, "mnuOCR", QStringLiteral("Markierten Bereich &erkennen"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    menuEntry(recognition, "mnuOcrSeite", QStringLiteral("Seite &erkennen"));
    menuEntry(recognition, "mnuOcrBuch", QStringLiteral("&Buch erkennen..."));
    recognition->addSeparator();
    menuEntry(recognition, "mnuSuchen", QStringLiteral("&Suchen..."))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    menuEntry(recognition, "mnuSeitentext", QStringLiteral("&Text der Seite"));
    menuEntry(menu("mnuHelp", QStringLiteral("&Hilfe")), "mnuHelpAbout", QStringLiteral("&Info"));
}

// Every top-level menu is parented to owner_ and recorded in menus_; action() and insertMenu()
// work only on that list.
QMenu* DocumentMenus::menu(const char* name, const QString& caption)
{
    auto* m = new QMenu(caption, owner_);
    m->setObjectName(QString::fromLatin1(name));
    menus_ << m;
    return m;
}

void DocumentMenus::buildFile(DocumentFrame& frame)
{
    QMenu* file = menu("mnuFile", QStringLiteral("&Datei"));
    QMenu* neu = submenu(file, "mnuNeu", QStringLiteral("&Neu"));
    const QString kinds[] = {QStringLiteral("Schwarz-Weiß"), QStringLiteral("Grau 4"),    QStringLiteral("Grau 8"),
                             QStringLiteral("Palette 4"),    QStringLiteral("Palette 8"), QStringLiteral("RGB 24"),
                             QStringLiteral("BGR 24")};
    // The entry is made with an empty name and named afterwards. Kind 3, for example, becomes
    // "mnuNeu3" with the caption "Grau 8", from kinds[2].
    for (int kind = 1; kind <= 7; ++kind)
        menuEntry(neu, "", kinds[kind - 1])->setObjectName(QStringLiteral("mnuNeu") + QString::number(kind));
    menuEntry(file, "mnuOpen", QStringLiteral("&Öffnen..."));
    // Starts disabled, with the caption "leer".
    menuEntry(file, "mnuAktuell", QStringLiteral("leer"))->setEnabled(false);
    file->addSeparator();
    menuEntry(file, "mnuSave", QStringLiteral("&Speichern"));
    menuEntry(file, "mnuSaveAs", QStringLiteral("Speichern &als..."));
    menuEntry(file, "mnuResave", QStringLiteral("alle &neu speichern"));
    menuEntry(file, "mnuMaxComp", QStringLiteral("&Max. Kompression (S/W)"));
    menuEntry(file, "mnuSearchablePdf", QStringLiteral("Als durchsuchbares &PDF speichern..."));
    menuEntry(file, "mnuTextExport", QStringLiteral("&Text exportieren..."));
    file->addSeparator();
    menuEntry(file, "mnuQuelle", QStringLiteral("Twain-&Quelle wählen"));
    menuEntry(file, "mnuErfassen", QStringLiteral("Er&fassung beginnen"));
    menuEntry(file, "mnuScanPeferences", QStringLiteral("Ein&stellungen"));
    menuEntry(file, "mnuVerketten", QStringLiteral("&Bilder verketten"));
    menuEntry(file, "mnuWebsite", QStringLiteral("&Website einlesen"));
    // The frame adds its recent items between "Website einlesen" and the separator before "Quit".
    // The actions it returns are kept in recentActions_.
    recentActions_ = frame.addRecentItems(file);
    file->addSeparator();
    menuEntry(file, "mnuQuit", QStringLiteral("&Quit"));
    menuEntry(file, "mnuExit", QStringLiteral("Programm beenden"));
}

void DocumentMenus::buildEdit()
{
    QMenu* edit = menu("mnuEdit", QStringLiteral("&Bearbeiten"));
    menuEntry(edit, "mnuCut", QStringLiteral("&Ausschneiden"));
    menuEntry(edit, "mnuCopy", QStringLiteral("&Kopieren"));
    menuEntry(edit, "mnuCopyPage", QStringLiteral("&Seite kopieren"));
    menuEntry(edit, "mnuPaste", QStringLiteral("&Einfügen"));
}

void DocumentMenus::buildView()
{
    QMenu* view = menu("mnuView", QStringLiteral("&Ansicht"));
    // Exactly one of the three views is checked at any time.
    auto* views = new QActionGroup(owner_);
    views->setExclusive(true);
    const std::pair<const char*, QString> entries[] = {{"mnuOnePage", QStringLiteral("&Eine Seite")},
                                                       {"mnuThumbnail", QStringLiteral("&Kleinbild")},
                                                       {"mnuPageThumbnail", QStringLiteral("&Seite und Kleinbild")}};
    for (const auto& [name, caption] : entries) {
        QAction* a = menuEntry(view, name, caption);
        a->setCheckable(true);
        views->addAction(a);
    }
    // The lookup finds the entry because the loop above has already created it; the view starts as
    // a single page.
    action(QStringLiteral("mnuOnePage"))->setChecked(true);
    view->addSeparator();
    menuEntry(view, "mnuFullScreen", QStringLiteral("ganzer &Bildschirm"))->setCheckable(true);
    menuEntry(view, "mnuToolbar", QStringLiteral("&Werkzeugleiste"));
    menuEntry(view, "mnuOptions", QStringLiteral("Optionen..."));
}

void DocumentMenus::buildPage()
{
    QMenu* page = menu("mnuPage", QStringLiteral("&Seite"));
    menuEntry(page, "mnuFirst", QStringLiteral("&Erste"));
    menuEntry(page, "mnuLast", QStringLiteral("&Letzte"));
    menuEntry(page, "mnuNext", QStringLiteral("&Nächste"));
    menuEntry(page, "mnuPrevious", QStringLiteral("&Vorige"));
    menuEntry(page, "mnuBack", QStringLiteral("&Zurück"));
    menuEntry(page, "mnuGoTo", QStringLiteral("&Gehe zu ..."));
    menuEntry(page, "mnuPaginierung", QStringLiteral("Beginn Paginierung ..."));
    QMenu* move = submenu(page, "mnuVersetzen", QStringLiteral("&Versetzen"));
    menuEntry(move, "mnuVersetzenAnfang", QStringLiteral("&Anfang"));
    menuEntry(move, "mnuVersetzenSeite", QStringLiteral("&Seite..."));
    menuEntry(move, "mnuVersetzenEnde", QStringLiteral("&Ende"));
    page->addSeparator();
    QMenu* insert = submenu(page, "mnuInsert", QStringLiteral("&Einfügen..."));
    menuEntry(insert, "mnuInsertFile", QStringLiteral("aus &Datei"));
    menuEntry(insert, "mnuInsertClip", QStringLiteral("aus &Zwischenablage"));
    menuEntry(insert, "mnuInsertLeer", QStringLiteral("&Leerseite"));
    menuEntry(insert, "mnuInsertTwain", QStringLiteral("&Twain-Schnittstelle"));
    QMenu* append = submenu(page, "mnuAppend", QStringLiteral("&Anfügen..."));
    menuEntry(append, "mnuAppendFile", QStringLiteral("aus &Datei"));
    menuEntry(append, "mnuAppendClip", QStringLiteral("aus &Zwischenablage"));
    menuEntry(append, "mnuAppendTwain", QStringLiteral("&Twain-Schnittstelle"));
    QMenu* rescan = submenu(page, "mnuRescan", QStringLiteral("&Seite neu einlesen"));
    menuEntry(rescan, "mnuRescanFile", QStringLiteral("&aus &Datei"));
    menuEntry(rescan, "mnuRescanClip", QStringLiteral("aus &Zwischenablage"));
    menuEntry(rescan, "mnuRescanTwain", QStringLiteral("&Twain-Schnittstelle"));
    menuEntry(page, "mnuDeletePage", QStringLiteral("Seite l&öschen"));
    page->addSeparator();
    menuEntry(page, "mnuInfo", QStringLiteral("&Eigenschaften"));
}

void DocumentMenus::buildZoom()
{
    QMenu* zoom = menu("mnuZoom", QStringLiteral("&Vergrößerung"));
    // The magnification entries carry a check mark: the one in force, or none.
    const std::pair<const char*, QString> checked[] = {
        {"mnuFitHeight", QStringLiteral("an &Höhe anpassen")}, {"mnuFitWidth", QStringLiteral("an &Breite anpassen")},
        {"mnuBestFit", QStringLiteral("Beste &Anpassung")},    {"mnuActual", QStringLiteral("Akt&uellle Größe")},
        {"mnu25", QStringLiteral("&25%")},                     {"mnu50", QStringLiteral("&50%")},
        {"mnu75", QStringLiteral("&75%")},                     {"mnu100", QStringLiteral("&100%")},
        {"mnu200", QStringLiteral("2&00%")},                   {"mnu400", QStringLiteral("&400%")}};
    // These entries are checkable but are in no action group, so nothing here clears one check
    // when another is set.
    for (const auto& [name, caption] : checked)
        menuEntry(zoom, name, caption)->setCheckable(true);
    zoom->addSeparator();
    menuEntry(zoom, "mnuZoomIn", QStringLiteral("Ver&größern"));
    menuEntry(zoom, "mnuZoomOut", QStringLiteral("Ver&kleinern"));
    menuEntry(zoom, "mnuZoomToSelection", QStringLiteral("&Auswahl vergrößern"));
}

// Searches the menus in the order of menus_. A top-level menu of that name returns its menu
// action; otherwise the first matching action, then the first matching submenu, anywhere beneath
// it is returned. Each loop returns on its first hit, and the result is nullptr when no menu has
// the name.
QAction* DocumentMenus::action(const QString& name) const
{
    for (QMenu* m : menus_) {
        if (m->objectName() == name)
            return m->menuAction();
        for (QAction* a : m->findChildren<QAction*>(name))
            return a;
        for (QMenu* sub : m->findChildren<QMenu*>(name))
            return sub->menuAction();
    }
    return nullptr;
}

// Places menu in front of the first menu with the name beforeName, or at the end when no menu has
// that name. Only the list changes; nothing is shown or reparented.
void DocumentMenus::insertMenu(QMenu* menu, const QString& beforeName)
{
    for (qsizetype i = 0; i < menus_.size(); ++i) {
        if (menus_[i]->objectName() == beforeName) {
            menus_.insert(i, menu);
            return;
        }
    }
    menus_ << menu;
}

} // namespace viewer

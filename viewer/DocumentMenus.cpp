#include "viewer/DocumentMenus.h"
#include "viewer/DocumentFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QWidget>

namespace viewer {
namespace {

QAction* entry(QMenu* menu, const char* name, const QString& caption)
{
    auto* a = new QAction(caption, menu);
    a->setObjectName(QString::fromLatin1(name));
    menu->addAction(a);
    return a;
}

QMenu* submenu(QMenu* menu, const char* name, const QString& caption)
{
    QMenu* sub = menu->addMenu(caption);
    sub->setObjectName(QString::fromLatin1(name));
    return sub;
}

} // namespace

DocumentMenus::DocumentMenus(QWidget* owner, DocumentFrame& frame) : owner_(owner)
{
    buildFile(frame);
    buildEdit();
    buildView();
    buildPage();
    buildZoom();
    QMenu* recognition = menu("mnuTexterkennung", QStringLiteral("&Texterkennung"));
    entry(recognition, "mnuOCR", QStringLiteral("Markierten Bereich &erkennen"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    entry(menu("mnuHelp", QStringLiteral("&Hilfe")), "mnuHelpAbout", QStringLiteral("&Info"));
}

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
    for (int kind = 1; kind <= 7; ++kind)
        entry(neu, "", kinds[kind - 1])->setObjectName(QStringLiteral("mnuNeu") + QString::number(kind));
    entry(file, "mnuOpen", QStringLiteral("&Öffnen..."));
    entry(file, "mnuAktuell", QStringLiteral("leer"))->setEnabled(false);
    file->addSeparator();
    entry(file, "mnuSave", QStringLiteral("&Speichern"));
    entry(file, "mnuSaveAs", QStringLiteral("Speichern &als..."));
    entry(file, "mnuResave", QStringLiteral("alle &neu speichern"));
    entry(file, "mnuMaxComp", QStringLiteral("&Max. Kompression (S/W)"));
    file->addSeparator();
    entry(file, "mnuQuelle", QStringLiteral("Twain-&Quelle wählen"));
    entry(file, "mnuErfassen", QStringLiteral("Er&fassung beginnen"));
    entry(file, "mnuScanPeferences", QStringLiteral("Ein&stellungen"));
    entry(file, "mnuVerketten", QStringLiteral("&Bilder verketten"));
    entry(file, "mnuWebsite", QStringLiteral("&Website einlesen"));
    recentActions_ = frame.addRecentItems(file);
    file->addSeparator();
    entry(file, "mnuQuit", QStringLiteral("&Quit"));
    entry(file, "mnuExit", QStringLiteral("Programm beenden"));
}

void DocumentMenus::buildEdit()
{
    QMenu* edit = menu("mnuEdit", QStringLiteral("&Bearbeiten"));
    entry(edit, "mnuCut", QStringLiteral("&Ausschneiden"));
    entry(edit, "mnuCopy", QStringLiteral("&Kopieren"));
    entry(edit, "mnuCopyPage", QStringLiteral("&Seite kopieren"));
    entry(edit, "mnuPaste", QStringLiteral("&Einfügen"));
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
        QAction* a = entry(view, name, caption);
        a->setCheckable(true);
        views->addAction(a);
    }
    action(QStringLiteral("mnuOnePage"))->setChecked(true);
    view->addSeparator();
    entry(view, "mnuFullScreen", QStringLiteral("ganzer &Bildschirm"))->setCheckable(true);
    entry(view, "mnuToolbar", QStringLiteral("&Werkzeugleiste"));
    entry(view, "mnuOptions", QStringLiteral("Optionen..."));
}

void DocumentMenus::buildPage()
{
    QMenu* page = menu("mnuPage", QStringLiteral("&Seite"));
    entry(page, "mnuFirst", QStringLiteral("&Erste"));
    entry(page, "mnuLast", QStringLiteral("&Letzte"));
    entry(page, "mnuNext", QStringLiteral("&Nächste"));
    entry(page, "mnuPrevious", QStringLiteral("&Vorige"));
    entry(page, "mnuBack", QStringLiteral("&Zurück"));
    entry(page, "mnuGoTo", QStringLiteral("&Gehe zu ..."));
    entry(page, "mnuPaginierung", QStringLiteral("Beginn Paginierung ..."));
    QMenu* move = submenu(page, "mnuVersetzen", QStringLiteral("&Versetzen"));
    entry(move, "mnuVersetzenAnfang", QStringLiteral("&Anfang"));
    entry(move, "mnuVersetzenSeite", QStringLiteral("&Seite..."));
    entry(move, "mnuVersetzenEnde", QStringLiteral("&Ende"));
    page->addSeparator();
    QMenu* insert = submenu(page, "mnuInsert", QStringLiteral("&Einfügen..."));
    entry(insert, "mnuInsertFile", QStringLiteral("aus &Datei"));
    entry(insert, "mnuInsertClip", QStringLiteral("aus &Zwischenablage"));
    entry(insert, "mnuInsertLeer", QStringLiteral("&Leerseite"));
    entry(insert, "mnuInsertTwain", QStringLiteral("&Twain-Schnittstelle"));
    QMenu* append = submenu(page, "mnuAppend", QStringLiteral("&Anfügen..."));
    entry(append, "mnuAppendFile", QStringLiteral("aus &Datei"));
    entry(append, "mnuAppendClip", QStringLiteral("aus &Zwischenablage"));
    entry(append, "mnuAppendTwain", QStringLiteral("&Twain-Schnittstelle"));
    QMenu* rescan = submenu(page, "mnuRescan", QStringLiteral("&Seite neu einlesen"));
    entry(rescan, "mnuRescanFile", QStringLiteral("&aus &Datei"));
    entry(rescan, "mnuRescanClip", QStringLiteral("aus &Zwischenablage"));
    entry(rescan, "mnuRescanTwain", QStringLiteral("&Twain-Schnittstelle"));
    entry(page, "mnuDeletePage", QStringLiteral("Seite l&öschen"));
    page->addSeparator();
    entry(page, "mnuInfo", QStringLiteral("&Eigenschaften"));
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
    for (const auto& [name, caption] : checked)
        entry(zoom, name, caption)->setCheckable(true);
    zoom->addSeparator();
    entry(zoom, "mnuZoomIn", QStringLiteral("Ver&größern"));
    entry(zoom, "mnuZoomOut", QStringLiteral("Ver&kleinern"));
    entry(zoom, "mnuZoomToSelection", QStringLiteral("&Auswahl vergrößern"));
}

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

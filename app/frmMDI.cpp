#include "app/frmMDI.h"
#include "app/FramePlacement.h"
#include "app/ProgramIcon.h"
#include "app/RecentFiles.h"
#include "app/RecentMenu.h"
#include "app/Request.h"
#include "app/Settings.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/ImgThumbnail.h"
#include "platform/instance/SingleInstance.h"
#include "platform/os/OsVersion.h"
#include "platform/profile/ConfigDir.h"
#include "platform/prompt/Prompt.h"
#include "viewer/OpenBook.h"
#include "platform/prompt/RunGuard.h"
#include "viewer/frmSample.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QMdiArea>
#include <QMenu>
#include <QSignalBlocker>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

namespace app {

namespace {
const QString kNewBookKinds[] = {QStringLiteral("Schwarz-Weiß"), QStringLiteral("Grau 4"), QStringLiteral("Grau 8"),
                                 QStringLiteral("Palette 4"),    QStringLiteral("Palette 8"), QStringLiteral("RGB 24"),
                                 QStringLiteral("BGR 24")};

QString frameCaption()
{
    return prompt::programTitle() + QStringLiteral(" ") + QString::number(1) + QStringLiteral(".") +
           QString::number(0);
}
} // namespace

frmMDI::frmMDI(const QString& commandLine, QWidget* parent) : QMainWindow(parent), commandLine_(commandLine)
{
    setObjectName(QStringLiteral("frmMDI"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabs_ = new QTabBar(central);
    tabs_->setObjectName(QStringLiteral("SSTab"));
    tabs_->setToolTip(QStringLiteral("Buch auswählen"));
    tabs_->setExpanding(false);
    tabs_->setVisible(false);
    tabs_->installEventFilter(this);
    mdi_ = new QMdiArea(central);
    mdi_->setObjectName(QStringLiteral("mdiArea"));
    layout->addWidget(tabs_);
    layout->addWidget(mdi_, 1);
    setCentralWidget(central);
    // A click with any button chooses the tab under the mouse (the close gesture then closes that
    // one); the keys and the wheel of the tab strip choose as well.
    connect(tabs_, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0)
            selectTab(index);
    });
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0)
            selectTab(index);
    });
    connect(mdi_, &QMdiArea::subWindowActivated, this, &frmMDI::onSubWindowActivated);
    buildMenus();
    setWindowTitle(frameCaption());
    setWindowIcon(programIcon());
    setAcceptDrops(true);
    resize(1200, 850);
}

frmMDI::~frmMDI()
{
    // The children outlive this part of the object: their signals must not reach it any more.
    disconnect(mdi_, nullptr, this, nullptr);
    disconnect(tabs_, nullptr, this, nullptr);
}

void frmMDI::buildMenus()
{
    fileMenu_ = new QMenu(QStringLiteral("&Datei"), this);
    fileMenu_->setObjectName(QStringLiteral("mnuFile"));
    QMenu* neu = fileMenu_->addMenu(QStringLiteral("&Neu"));
    neu->setObjectName(QStringLiteral("mnuNeu"));
    for (int kind = 1; kind <= 7; ++kind) {
        QAction* a = neu->addAction(kNewBookKinds[kind - 1]);
        a->setObjectName(QStringLiteral("mnuNeu") + QString::number(kind));
        connect(a, &QAction::triggered, this, [this, kind] { newBook(kind); });
    }
    QAction* openAction = fileMenu_->addAction(QStringLiteral("&Öffnen..."));
    openAction->setObjectName(QStringLiteral("mnuOpen"));
    openAction->setShortcut(QKeySequence::Open);
    connect(openAction, &QAction::triggered, this, [this] { open(); });
    fileMenu_->addSeparator();
    // Scanning and import act in a document window; the frame only offers them.
    const std::pair<const char*, QString> acquisition[] = {
        {"mnuQuelle", QStringLiteral("Twain-&Quelle wählen")},
        {"mnuErfassen", QStringLiteral("Er&fassung beginnen")},
        {"mnuScanPeferences", QStringLiteral("Ein&stellungen")},
        {"mnuVerketten", QStringLiteral("&Bilder verketten")},
        {"mnuWebsite", QStringLiteral("&Website einlesen")},
    };
    for (const auto& [name, caption] : acquisition)
        fileMenu_->addAction(caption)->setObjectName(QString::fromLatin1(name));
    recentActions_ = app::addRecentItems(fileMenu_, [this](const QString& caption) { openRecent(caption); });
    fileMenu_->addSeparator();
    QAction* quit = fileMenu_->addAction(QStringLiteral("&Beenden"));
    quit->setObjectName(QStringLiteral("mnuExit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, [this] { exitProgram(); });
    menuBar()->addMenu(fileMenu_);
}

bool frmMDI::load(instance::SingleInstance* instance)
{
    if (!commandLine_.isEmpty())
        startbefehl_ = unquoted(commandLine_);
    prompt::RunGuard::letEventsRun();
    if (instance && instance->anotherRunning()) {
        prompt::Answer a = prompt::current().message(this, QStringLiteral("Neue Instanz des Programms starten ?"),
                                                     prompt::Buttons::YesNo, prompt::Icon::Question,
                                                     prompt::programTitle());
        if (a != prompt::Answer::Yes) {
            if (!commandLine_.isEmpty())
                writeSetting(kMailboxSection, kMailboxKey, absoluteRequest(commandLine_));
            instance->bringRunningToFront();
            return false;
        }
        setWindowTitle(prompt::programTitle());
    } else {
        setWindowTitle(frameCaption());
        if (instance) {
            instance->listen();
            connect(instance, &instance::SingleInstance::raiseRequested, this, &frmMDI::bringToFront);
        }
    }
    win9xLate_ = os::win9xLate(os::query());
    restorePlacement(*this);
    loadRecentFiles();
    if (!startbefehl_.trimmed().isEmpty())
        open();
    return true;
}

void frmMDI::bringToFront()
{
    showMaximized();
    raise();
    activateWindow();
    // The document windows look at the mailbox when they repaint.
    for (viewer::frmSample* w : documentWindows_)
        w->update();
}

void frmMDI::addBook(const QString& path, const QString& name, const QString& request)
{
    BookRecord record;
    bool withFile = !name.isEmpty() && name != kNewBookName;
    if (withFile) {
        record.shortName = name;
        record.path = absolutePath(path);
        qsizetype slash = record.path.lastIndexOf('/');
        record.folder = slash >= 0 ? record.path.left(slash + 1) : QString();
    } else {
        record.shortName = kNoName;
        record.path = kNoName;
        record.createdAt = QDateTime::currentDateTime();
    }
    record.openRequest = request;
    record.hasFile = withFile;
    bookTable_.push_back(record);
    int index = bookCount();

    // The tab is chosen here for a window that is not in the window area yet; the window comes to
    // the front below, and the tab follows it there.
    QSignalBlocker quietTabs(tabs_);
    tabs_->addTab(QString());
    tabs_->setVisible(true);

    auto* window = new viewer::frmSample(*this);
    documentWindows_.push_back(window);
    window->setTag(QString::number(index));
    activeBook_ = int16_t(window->tag().toInt());

    if (record.hasFile) {
        int16_t highest = 0;
        for (int i = bookCount(); i >= 1; --i)
            if (book(i).path == book(index).path)
                highest = std::max(highest, book(i).copyNumber);
        book(index).copyNumber = int16_t(highest + 1);
    }
    tabs_->setCurrentIndex(index - 1);
    window->setWindowTitle(addedWindowCaption(book(index), index));
    bool setTab = false;
    QString tabCaption = addedTabCaption(book(index), index, &setTab);
    if (setTab)
        tabs_->setTabText(index - 1, tabCaption);
    quietTabs.unblock();

    QMdiSubWindow* sub = mdi_->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->resize(documentWindowSize());
    leaveKeysToTheBook(sub, window);
    if (name != kNewBookName)
        window->oeffnen();
    // Every book fills the frame's document area, fully visible and active; the tabs switch
    // between the books.
    sub->showMaximized();
    window->show();
    mdi_->setActiveSubWindow(sub);
}

void frmMDI::leaveKeysToTheBook(QMdiSubWindow* sub, viewer::frmSample* window)
{
    // The window area gives each window a menu of its own whose close entry claims Ctrl+W too.
    // A key claimed twice does nothing at all, so the book's own entries keep their keys alone.
    QMenu* system = sub->systemMenu();
    if (!system)
        return;
    QList<QKeySequence> taken;
    for (const QAction* a : window->findChildren<QAction*>())
        taken << a->shortcuts();
    for (QAction* a : system->actions()) {
        QList<QKeySequence> keys = a->shortcuts();
        if (keys.removeIf([&](const QKeySequence& k) { return taken.contains(k); }) > 0)
            a->setShortcuts(keys);
    }
}

QSize frmMDI::documentWindowSize() const
{
    // Before the frame is first shown its area has no size yet: the window gets a usable one
    // to open its book in, and the area's size once it is shown.
    if (!mdi_->isVisible() || mdi_->width() < 200 || mdi_->height() < 200)
        return QSize(900, 700);
    return mdi_->viewport()->size();
}

void frmMDI::setFullScreen(bool on)
{
    if (on && !isFullScreen()) {
        maximisedBeforeFullScreen_ = isMaximized();
        showFullScreen();
    } else if (!on && isFullScreen()) {
        if (maximisedBeforeFullScreen_)
            showMaximized();
        else
            showNormal();
    }
    // The entry belongs to the frame's state, whichever window it was chosen in.
    for (viewer::frmSample* w : documentWindows_)
        if (QAction* entry = w->action(QStringLiteral("mnuFullScreen")))
            entry->setChecked(on);
}

void frmMDI::dragEnterEvent(QDragEnterEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void frmMDI::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            files << url.toLocalFile();
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop is over: opening may ask the user, which must not happen inside it.
    QTimer::singleShot(0, this, [this, files] {
        for (const QString& file : files) {
            startbefehl_ = file;
            open();
        }
    });
}

void frmMDI::open()
{
    if (!startbefehl_.isEmpty()) {
        Request r = splitRequest(startbefehl_);
        addBook(r.path, shortNameOf(r.path), startbefehl_);
    } else {
        addBook(QString(), QString(), QString());
    }
    startbefehl_.clear();
    if (viewer::frmSample* w = documentWindows_.isEmpty() ? nullptr : documentWindows_.last())
        w->opening().resetAdminDialog();
}

void frmMDI::openRecent(const QString& caption)
{
    startbefehl_ = pathOfRecentCaption(caption);
    open();
    loadRecentFiles();
}

void frmMDI::newBook(int kind)
{
    addBook(QDir::currentPath(), kNewBookName, QString());
    documentWindows_.last()->Neustart(int16_t(kind));
}

void frmMDI::removeBook(viewer::frmSample* window)
{
    int index = int(documentWindows_.indexOf(window)) + 1;
    if (index < 1)
        return;
    // The window may still be asked for its book until it is gone: it has none any more.
    window->setTag(QString());
    // The tabs are renumbered in passing; only the book that ends up in front is brought there.
    const QSignalBlocker quietTabs(tabs_);
    if (bookCount() < 2) {
        bookTable_.clear();
        documentWindows_.clear();
        while (tabs_->count() > 0)
            tabs_->removeTab(0);
        tabs_->setVisible(false);
        activeBook_ = 0;
        return;
    }
    bookTable_.remove(index - 1);
    documentWindows_.remove(index - 1);
    tabs_->removeTab(index - 1);
    for (int i = 1; i <= bookCount(); ++i) {
        documentWindow(i)->setTag(QString::number(i));
        tabs_->setCurrentIndex(i - 1);
        documentWindow(i)->setWindowTitle(renumberedWindowCaption(book(i), i));
        if (book(i).hasFile) {
            bool hasDot = false;
            QString stem = nameBeforeDot(book(i).shortName, &hasDot);
            if (hasDot)
                tabs_->setTabText(i - 1, capitalise(stem));
        }
    }
    // The last tab is selected now, and its window comes to the front with it. It does so while
    // the closing window is still there: the window area then has no reason to bring a window of
    // its own choice forward when that one goes.
    activeBook_ = bookCount();
    if (QMdiSubWindow* sub = subWindowOf(documentWindow(bookCount())))
        mdi_->setActiveSubWindow(sub);
}

void frmMDI::setBookPath(int index, const QString& path)
{
    if (index < 1 || index > bookCount())
        return;
    BookRecord& record = book(index);
    if (!record.hasFile || record.path != path) {
        int16_t highest = 0;
        for (int i = 1; i <= bookCount(); ++i)
            if (i != index && book(i).hasFile && book(i).path == path)
                highest = std::max(highest, book(i).copyNumber);
        record.copyNumber = int16_t(highest + 1);
    }
    record.hasFile = true;
    record.path = path;
    record.shortName = shortNameOf(path);
    record.folder = path.left(path.lastIndexOf('/') + 1);
    bool hasDot = false;
    QString stem = nameBeforeDot(record.shortName, &hasDot);
    if (hasDot)
        tabs_->setTabText(index - 1, stem);
}

QString frmMDI::openRequest(int index) const
{
    return index >= 1 && index <= bookCount() ? book(index).openRequest : QString();
}

void frmMDI::clearOpenRequest(int index)
{
    if (index >= 1 && index <= bookCount())
        book(index).openRequest.clear();
}

viewer::frmSample* frmMDI::activeDocument() const
{
    return activeBook_ >= 1 && activeBook_ <= bookCount() ? documentWindow(activeBook_) : nullptr;
}

void frmMDI::closeBook(viewer::frmSample& window)
{
    if (commandLine_.startsWith(QStringLiteral("NEU:"), Qt::CaseInsensitive)) {
        QString file = commandLine_.mid(4);
        if (prompt::current().message(&window, QStringLiteral("Datei ") + file + QStringLiteral(" löschen ?"),
                                      prompt::Buttons::YesNo, prompt::Icon::Question,
                                      QStringLiteral("Scan-Programm beenden")) == prompt::Answer::Yes)
            QFile::remove(file);
    }
    writeSetting(kMailboxSection, kMailboxKey, QString());
    if (!window.tag().isEmpty())
        removeBook(&window);
}

void frmMDI::addRecentFile(const QString& path)
{
    if (!storeRecentFile(path) && !recentFilesWarned_) {
        // Said once: the list simply stays as it is for the rest of the run.
        recentFilesWarned_ = true;
        prompt::current().message(this,
                                  QStringLiteral("Die Liste der zuletzt geöffneten Dateien kann nicht gespeichert "
                                                 "werden, weil der Ordner ") +
                                      profile::configDir() + QStringLiteral(" nicht beschreibbar ist."),
                                  prompt::Buttons::Ok, prompt::Icon::Warning);
    }
    loadRecentFiles();
}

QVector<QAction*> frmMDI::addRecentItems(QMenu* menu)
{
    QVector<QAction*> items = app::addRecentItems(menu, [this](const QString& caption) { openRecent(caption); });
    showRecentFiles(items, recentFiles());
    return items;
}

void frmMDI::loadRecentFiles()
{
    QStringList paths = recentFiles();
    if (paths.isEmpty())
        return;
    showRecentFiles(recentActions_, paths);
    for (viewer::frmSample* w : documentWindows_)
        showRecentFiles(w->recentActions(), paths);
}

void frmMDI::selectTab(int index)
{
    if (index < 0 || index >= documentWindows_.size())
        return;
    tabs_->setCurrentIndex(index);
    activeBook_ = int16_t(index + 1);
    if (QMdiSubWindow* sub = subWindowOf(documentWindows_[index]))
        mdi_->setActiveSubWindow(sub);
}

QMdiSubWindow* frmMDI::subWindowOf(viewer::frmSample* window) const
{
    for (QMdiSubWindow* sub : mdi_->subWindowList())
        if (sub->widget() == window)
            return sub;
    return nullptr;
}

void frmMDI::onSubWindowActivated(QMdiSubWindow* sub)
{
    auto* window = sub ? qobject_cast<viewer::frmSample*>(sub->widget()) : nullptr;
    showMenusOf(window);
    // Whatever brought a window to the front (the tabs, the window area's own keys, a window
    // that took the keyboard focus), the tab and activeBook name its book.
    const int index = int(documentWindows_.indexOf(window)) + 1;
    if (index < 1)
        return;
    const QSignalBlocker quietTabs(tabs_);
    tabs_->setCurrentIndex(index - 1);
    activeBook_ = int16_t(index);
}

void frmMDI::keepFocusInFrontBook()
{
    // The frame comes to the front again (a dialog or another program's window went away) and
    // gives the keyboard focus back to the control that had it. When that control went away
    // meanwhile (a run that ended behind its progress display hid its Start button), the focus
    // would go to the first control of the frame that takes it, in whatever book that is, and
    // that book's window would come to the front instead of the chosen one.
    const int index = tabs_->currentIndex();
    if (index < 0 || index >= documentWindows_.size())
        return;
    viewer::frmSample* front = documentWindows_[index];
    QMdiSubWindow* sub = subWindowOf(front);
    if (!sub || !sub->isVisible())
        return;
    auto usable = [](QWidget* w) {
        return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
    };
    QWidget* focus = focusWidget();
    const bool inOtherBook = focus && !front->isAncestorOf(focus) &&
                             std::any_of(documentWindows_.begin(), documentWindows_.end(),
                                         [focus](viewer::frmSample* w) { return w->isAncestorOf(focus); });
    if (usable(focus) && !inOtherBook)
        return;
    for (QWidget* target : {front->focusWidget(), static_cast<QWidget*>(front->viewer()),
                            static_cast<QWidget*>(front->strip()), static_cast<QWidget*>(sub)}) {
        if (usable(target)) {
            target->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
}

void frmMDI::showMenusOf(viewer::frmSample* window)
{
    // A multiple-document program shows the active document's menus in the frame's menu bar.
    menuBar()->clear();
    if (window) {
        for (QMenu* m : window->menus())
            menuBar()->addMenu(m);
    } else {
        menuBar()->addMenu(fileMenu_);
    }
}

bool frmMDI::exitProgram()
{
    return close();
}

void frmMDI::closeEvent(QCloseEvent* event)
{
    // Each document window runs its own close sequence first; one that stays open stops the exit.
    const QVector<viewer::frmSample*> windows = documentWindows_;
    for (viewer::frmSample* w : windows) {
        QMdiSubWindow* sub = subWindowOf(w);
        bool closed = sub ? sub->close() : w->close();
        if (!closed) {
            event->ignore();
            return;
        }
    }
    storePlacement(*this);
    event->accept();
}

bool frmMDI::event(QEvent* event)
{
    // Before the focus is given back, which happens right after this event.
    if (event->type() == QEvent::WindowActivate)
        keepFocusInFrontBook();
    return QMainWindow::event(event);
}

bool frmMDI::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tabs_ && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        bool closeRequest = me->button() == Qt::RightButton ||
                            (me->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
        if (closeRequest) {
            int index = tabs_->currentIndex();
            if (index >= 0 && index < documentWindows_.size()) {
                viewer::frmSample* w = documentWindows_[index];
                if (QMdiSubWindow* sub = subWindowOf(w))
                    sub->close();
                else
                    w->close();
            }
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace app

#include "viewer/acquire/WebImport.h"
#include "platform/prompt/Prompt.h"
#include "viewer/acquire/ImageJoin.h"
#include "viewer/acquire/WebLinks.h"
#include "viewer/frmSample.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QListWidget>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QWindow>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace viewer {

namespace {

const QString kPictureTypes = QStringLiteral(".jpg.gif.png.tif");

// While the import waits for the network, events run so that the window is drawn and the
// request progresses; but the only thing the user can do is cancel. Input to anything but the
// progress dialog is held back, Escape cancels, and no window closes under the running command.
class RunGuard : public QObject {
public:
    RunGuard(QWidget* window, const QString& label, int steps, std::function<void()> cancel)
        : cancel_(std::move(cancel))
    {
        dialog_ = new QProgressDialog(label, QStringLiteral("Abbrechen"), 0, steps, window);
        dialog_->setWindowTitle(prompt::programTitle());
        dialog_->setAutoReset(false);
        dialog_->setAutoClose(false);
        // Quick runs go by without a dialog.
        dialog_->setMinimumDuration(800);
        connect(dialog_, &QProgressDialog::canceled, this, [this] { cancel_(); });
        dialog_->setValue(0);
        qApp->installEventFilter(this);
    }
    ~RunGuard() override
    {
        qApp->removeEventFilter(this);
        delete dialog_;
    }
    void step(int done) { dialog_->setValue(std::min(done, dialog_->maximum())); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                cancel_();
                return true;
            }
            return !inDialog(watched);
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Drop:
            return !inDialog(watched);
        case QEvent::Close:
            // Tool tips and pop-ups come and go as usual.
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow() && widget != dialog_
                && widget->windowType() != Qt::ToolTip && widget->windowType() != Qt::Popup) {
                event->ignore();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    bool inDialog(QObject* watched) const
    {
        if (auto* window = qobject_cast<QWindow*>(watched))
            return window == dialog_->windowHandle();
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && (widget == dialog_ || dialog_->isAncestorOf(widget));
    }

    QProgressDialog* dialog_;
    std::function<void()> cancel_;
};

void waitFor(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A file that is already there keeps its place: the move fails instead.
bool moveWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that rename: a hard link refuses an existing name just as well.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

// A stored picture is the user's file like any other: the cache was private while it was one.
void giveUsualPermissions(const QString& path)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(path).constData(), 0666 & ~mask);
}

bool readableAsPicture(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return reader.canRead();
}

// The value of a typed number: leading digits with an optional sign, 0 when there are none,
// kept within 16 bits.
int16_t numericValue(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype end = (t.startsWith(u'-') || t.startsWith(u'+')) ? 1 : 0;
    while (end < t.size() && t[end].isDigit() && t[end].unicode() < 128)
        ++end;
    bool ok = false;
    const qlonglong value = t.left(std::min<qsizetype>(end, 12)).toLongLong(&ok);
    if (!ok)
        return 0;
    return int16_t(std::clamp<qlonglong>(value, std::numeric_limits<int16_t>::min(),
                                         std::numeric_limits<int16_t>::max()));
}

} // namespace

WebImport::WebImport(frmSample& window, ImageJoin& join)
    : QObject(&window), w_(window), join_(join), cacheFolder_(QDir::tempPath())
{
    connect(&Inet0, &inet::Inet::inetState, this, [this](int state) { inetState(state); });
}

WebImport::~WebImport() = default;

void WebImport::website()
{
    prompt::Prompt& ask = prompt::current();
    const auto address = ask.input(&w_, QStringLiteral("Web-Adresse des Quellverzeichnisses angeben (als http://)"),
                                   QStringLiteral("Web Adresse"), QStringLiteral("HTTP://"));
    if (!address)
        return;
    const auto extension = ask.input(&w_, QStringLiteral("Datei-Typ der Quelle angeben (Extension mit Punkt z.B.  .jpg)"),
                                     QStringLiteral("Bildtyp"), QString());
    if (!extension)
        return;
    join_.extensionField = *extension;
    join_.targetFolderField.clear();
    const auto target = ask.input(
        &w_,
        QStringLiteral("Geben Sie ein Zielverzeichnis an, wenn die Dateien einzeln gespeichert werden sollen\n"
                       "Geben Sie nichts ein, wenn Sie Bilddateien verketten wollen bzw. von einer CD oder aus einem "
                       "Verzeichnis einlesen wollen\nDas aktuelle Verzeichnis ist ")
            + QDir::currentPath(),
        QStringLiteral("Verzeichnis"), QString());
    if (!target)
        return;
    join_.targetFolderField = *target;
    if (!kPictureTypes.contains(*extension, Qt::CaseInsensitive) && target->isEmpty()) {
        ask.message(&w_,
                    QStringLiteral("Nur Bilder können verkettet werden; geben Sie einen Bildtyp (.jpg .gif .png .tif) an "
                                   "oder wählen Sie ein Verzeichnis zum Speichern aus\n"
                                   "Sie müssen den Befehl 'Website einlesen' wiederholen"),
                    prompt::Buttons::Ok, prompt::Icon::None);
        return;
    }
    join_.sourceField = address->endsWith(u'/') ? *address : *address + u'/';
    join_.stemField = QStringLiteral("cache") + *extension;
    getliste(join_.sourceField, join_.extensionField);
    if (cancelled_)
        return;

    if (!target->isEmpty()) {
        join_.stemField.clear();
        // A cancelled question counts as an empty answer: no stem, number 0.
        join_.stemField = ask.input(&w_,
                                    QStringLiteral("Wenn die Dateien mit Fortlaufender Nummer gespeichert werden "
                                                   "sollen, geben Sie einen Stammnamen ein"),
                                    QStringLiteral("Stammname"), QString())
                              .value_or(QString());
        if (!join_.stemField.isEmpty())
            startNumber = numericValue(ask.input(&w_, QStringLiteral("Beginnen mit Nummer:"),
                                                 QStringLiteral("Startnummer"), QString())
                                           .value_or(QString()));
    } else {
        if (!join_.startBook())
            return;
        if (join_.List1->count() > 0) {
            bool fetched = false;
            {
                RunGuard guard(&w_, QStringLiteral("Das erste Bild wird geladen ..."), 0, [this] { cancel(); });
                fetched = Datei_holen(addressOf(0), join_.extensionField);
            }
            if (fetched)
                join_.takeAsFirstPage(cacheFile());
            cache_.reset();
        }
    }
    join_.showList();
}

void WebImport::getliste(const QString& source, const QString& extension)
{
    cancelled_ = false;
    if (!isWebAddress(source)) {
        join_.getliste(source, extension);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        RunGuard guard(&w_, QStringLiteral("Die Web-Seite wird gelesen ..."), 0, [this] { cancel(); });
        Inet0.setInetUrl(source);
        Inet0.inetCancel();
        requestDone = false;
        // A page that cannot be read lists nothing, rather than the links of the page before.
        pageText.clear();
        Inet0.inetExecute(source, QStringLiteral("GET"));
        waitFor([this] { return requestDone || cancelled_; });
    }
    join_.List1->clear();
    // Links are relative to where the page really is, after redirects.
    const QUrl base = Inet0.effectiveUrl().isValid() ? Inet0.effectiveUrl() : QUrl(source);
    for (const WebLink& link : pictureLinks(pageText, extension, base)) {
        auto* item = new QListWidgetItem(link.entry, join_.List1);
        item->setData(Qt::UserRole, link.url.toString(QUrl::FullyEncoded));
        item->setToolTip(link.url.toDisplayString());
    }
    QApplication::restoreOverrideCursor();
}

void WebImport::inetState(int state)
{
    if (state == 11)
        requestDone = true;
    if (state == 12 && !requestDone) {
        pageText.clear();
        for (QString part; !(part = Inet0.inetChunk(1024)).isEmpty();)
            pageText += part;
        requestDone = true;
    }
    w_.Status->showMessage(inet::Inet::stateText(state));
}

QUrl WebImport::addressOf(int row) const
{
    const QListWidgetItem* item = join_.List1->item(row);
    const QString resolved = item->data(Qt::UserRole).toString();
    if (!resolved.isEmpty())
        return QUrl::fromEncoded(resolved.toLatin1(), QUrl::StrictMode);
    const QString path = join_.sourceField + item->text();
    return isWebAddress(path) ? QUrl(path, QUrl::TolerantMode) : QUrl::fromLocalFile(path);
}

QUrl WebImport::addressAfter(int row) const
{
    for (int i = row + 1; i < join_.List1->count(); ++i) {
        const QListWidgetItem* item = join_.List1->item(i);
        if (item->isSelected() && !item->text().isEmpty())
            return addressOf(i);
    }
    return {};
}

QByteArray WebImport::readAnswer(const QUrl& address, const QUrl& next)
{
    if (address.isLocalFile()) {
        // A folder or a CD instead of a web page.
        QFile file(address.toLocalFile());
        if (!file.open(QIODevice::ReadOnly) || file.size() > Inet0.limits().maxBytes)
            return {};
        return file.readAll();
    }
    QElapsedTimer waited;
    waited.start();
    if (ahead_ != address) {
        dropAhead();
        waitFor([this] { return !Inet0.inetBusy(); });
        Inet0.setInetUrl(address.toString(QUrl::FullyEncoded));
        Inet0.inetExecute(address.toString(QUrl::FullyEncoded), QStringLiteral("GET"));
    }
    ahead_.clear();
    waitFor([this] { return !Inet0.inetBusy(); });
    waitedNs_ += waited.nsecsElapsed();
    // An error page is no picture, even one that does not say HTML.
    QByteArray bytes;
    if (Inet0.completed() && Inet0.responseCode() / 100 == 2)
        bytes = Inet0.body();
    // The next picture travels while this one is converted or stored.
    if (!cancelled_ && next.isValid() && !next.isLocalFile()) {
        Inet0.setInetUrl(next.toString(QUrl::FullyEncoded));
        Inet0.inetExecute(next.toString(QUrl::FullyEncoded), QStringLiteral("GET"));
        ahead_ = next;
    }
    return bytes;
}

void WebImport::dropAhead()
{
    if (ahead_.isEmpty())
        return;
    ahead_.clear();
    Inet0.inetCancel();
}

bool WebImport::Datei_holen(const QUrl& address, const QString& extension, const QUrl& next)
{
    cache_.reset();
    QCoreApplication::processEvents();
    if (cancelled_)
        return false;
    const QByteArray bytes = readAnswer(address, next);
    if (bytes.isEmpty() || cancelled_)
        return false;
    // The server sent a web page instead of a picture.
    const QByteArray start = bytes.size() >= 2550 ? bytes.left(255) : bytes;
    if (start.toLower().contains("html") && !extension.contains(QStringLiteral(".htm"), Qt::CaseInsensitive))
        return false;
    // Nor may anything else that is no picture become a page, or be stored as one.
    if (!extension.isEmpty() && kPictureTypes.contains(extension, Qt::CaseInsensitive) && !readableAsPicture(bytes))
        return false;
    cache_ = std::make_unique<QTemporaryFile>(cacheFolder_ + QStringLiteral("/.folianta-web-XXXXXX"));
    if (!cache_->open() || cache_->write(bytes) != bytes.size() || !cache_->flush()) {
        cache_.reset();
        return false;
    }
    cache_->close();
    return true;
}

QString WebImport::cacheFile() const
{
    return cache_ ? cache_->fileName() : QString();
}

void WebImport::cancel()
{
    cancelled_ = true;
    ahead_.clear();
    Inet0.inetCancel();
}

void WebImport::start()
{
    cancelled_ = false;
    waitedNs_ = 0;
    join_.beginRun();
    if (!join_.targetFolderField.isEmpty()) {
        QString folder = join_.targetFolderField;
        while (folder.endsWith(u' '))
            folder.chop(1);
        // Blanks alone name no folder; the current one is meant rather than the root.
        storeInFolder(folder.isEmpty() ? QStringLiteral(".") : folder);
    } else if (isWebAddress(join_.sourceField)) {
        int marked = int(join_.List1->selectedItems().size());
        int done = 0;
        RunGuard guard(&w_, QStringLiteral("Die Bilder werden geladen ..."), marked, [this] { cancel(); });
        join_.joinMarked([&](int row) {
            guard.step(++done);
            if (cancelled_ || !Datei_holen(addressOf(row), join_.extensionField, addressAfter(row)))
                return QString();
            return cacheFile();
        });
        dropAhead();
        cache_.reset();
    }
    join_.endRun();
}

void WebImport::storeInFolder(const QString& folder)
{
    const QDir target(folder);
    QDir().mkpath(folder);
    cacheFolder_ = target.absolutePath();
    const QString stem = join_.stemField;
    const QString extension = join_.extensionField;
    QListWidget* list = join_.List1;
    int done = 0;
    RunGuard guard(&w_, QStringLiteral("Die Bilder werden geladen ..."), int(list->selectedItems().size()),
                   [this] { cancel(); });
    // Every failure (a folder that is there, a download that fails, a name that is taken) only
    // leaves this entry out.
    for (int i = 0; i < list->count() && !cancelled_; ++i) {
        QListWidgetItem* item = list->item(i);
        if (!item->isSelected())
            continue;
        if (Datei_holen(addressOf(i), extension, addressAfter(i))) {
            const QString name = stem.isEmpty() ? storedName(item->text())
                                                : stem + QString::number(startNumber) + extension;
            const QString path = target.filePath(name);
            if (!name.isEmpty() && moveWithoutReplacing(cacheFile(), path)) {
                cache_->setAutoRemove(false);
                giveUsualPermissions(path);
            }
            if (!stem.isEmpty() && startNumber < std::numeric_limits<int16_t>::max())
                ++startNumber;
        }
        item->setSelected(false);
        guard.step(++done);
    }
    dropAhead();
    cache_.reset();
    cacheFolder_ = QDir::tempPath();
}

} // namespace viewer

#include "viewer/BookRecognition.h"
#include "viewer/acquire/WebImport.h"
#include "platform/prompt/Prompt.h"
#include "platform/prompt/RunGuard.h"
#include "viewer/acquire/ImageJoin.h"
#include "viewer/acquire/WebLinks.h"
#include "viewer/frmSample.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QImageReader>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QToolTip>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace viewer {

namespace {

const QString kPictureTypes = QStringLiteral(".jpg.gif.png.tif");

// The transfer control ends every request within its own time limit; the wait for its report
// gives it this much more before the import stops waiting itself.
constexpr std::chrono::milliseconds kReportMargin{5'000};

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

// The process's file mode mask, as the kernel reports it. Setting the mask to read it back would
// change it for every thread for a moment: a file another thread creates meanwhile would be open
// to everyone. Nothing when the kernel does not say.
std::optional<mode_t> fileModeMask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) != 0)
            continue;
        try {
            return mode_t(std::stoul(line.substr(6), nullptr, 8) & 0777);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A stored picture is the user's file like any other: the cache was private while it was one.
// When the mask is unknown it stays private rather than open to more than the user meant.
void giveUsualPermissions(const QString& path, std::optional<mode_t> mask)
{
    if (mask)
        ::chmod(QFile::encodeName(path).constData(), 0666 & ~*mask);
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

QString largerThan(qint64 limit)
{
    constexpr qint64 kMegabyte = 1024 * 1024;
    return limit % kMegabyte == 0 ? QStringLiteral("größer als %1 MB").arg(limit / kMegabyte)
                                  : QStringLiteral("größer als %1 Bytes").arg(limit);
}

// Why a request brought nothing, as the user reads it.
QString failureText(const inet::Inet& inet)
{
    switch (inet.failure()) {
    case inet::Failure::NoConnection:
        return QStringLiteral("keine Verbindung zum Server");
    case inet::Failure::TimedOut:
        return QStringLiteral("Zeitüberschreitung");
    case inet::Failure::TooLarge:
        return largerThan(inet.limits().maxBytes);
    case inet::Failure::TooManyRedirects:
        return QStringLiteral("zu viele Weiterleitungen");
    case inet::Failure::OtherScheme:
        return QStringLiteral("Weiterleitung auf eine Adresse ohne http oder https");
    case inet::Failure::Refused:
        return QStringLiteral("keine http- oder https-Adresse");
    case inet::Failure::None:
    case inet::Failure::Other:
        break;
    }
    return QStringLiteral("Übertragungsfehler");
}

} // namespace

void WebImport::Failures::note(const QUrl& address, const QString& reason)
{
    // The first few by address: enough to find the fault, few enough for one message.
    constexpr int kNamed = 5;
    ++failed;
    if (named.size() < kNamed)
        named << (address.isLocalFile() ? address.toLocalFile() : address.toDisplayString()) + QStringLiteral(" (")
                + reason + u')';
}

QString WebImport::Failures::report() const
{
    QString text = tried == 1 ? QStringLiteral("Das Bild konnte nicht geladen werden:")
        : failed == 1         ? QStringLiteral("1 von %1 Bildern konnte nicht geladen werden:").arg(tried)
                              : QStringLiteral("%1 von %2 Bildern konnten nicht geladen werden:").arg(failed).arg(tried);
    for (const QString& line : named)
        text += u'\n' + line;
    const qsizetype more = failed - named.size();
    if (more == 1)
        text += QStringLiteral("\nund 1 weiteres");
    else if (more > 1)
        text += QStringLiteral("\nund %1 weitere").arg(more);
    return text;
}

WebImport::WebImport(frmSample& window, ImageJoin& join)
    : QObject(&window), w_(window), join_(join), cacheFolder_(QDir::tempPath())
{
    connect(&Inet0, &inet::Inet::inetState, this, [this](int state) { inetState(state); });
    join_.List1->viewport()->installEventFilter(this);
}

WebImport::~WebImport() = default;

void WebImport::website()
{
    if (w_.bookRecognition().refuseWhileRunning())
        return;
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
                prompt::RunGuard guard(&w_, QStringLiteral("Das erste Bild wird geladen ..."), 0, [this] { cancel(); });
                const QScopedValueRollback running(guard_, &guard);
                fetched = Datei_holen(addressOf(0), join_.extensionField);
            }
            if (fetched) {
                join_.takeAsFirstPage(cacheFile(), addressOf(0).toDisplayString());
            } else if (!cancelled_) {
                Failures first;
                first.tried = 1;
                first.note(addressOf(0), failure_);
                report(first);
            }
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
        prompt::RunGuard guard(&w_, QStringLiteral("Die Web-Seite wird gelesen ..."), 0, [this] { cancel(); });
        const QScopedValueRollback running(guard_, &guard);
        Inet0.setInetUrl(source);
        Inet0.inetCancel();
        requestDone = false;
        // A page that cannot be read lists nothing, rather than the links of the page before.
        pageText.clear();
        Inet0.inetExecute(source, QStringLiteral("GET"));
        waitForNetwork([this] { return requestDone || cancelled_; });
    }
    join_.List1->clear();
    // Links are relative to where the page really is, after redirects.
    const QUrl base = Inet0.effectiveUrl().isValid() ? Inet0.effectiveUrl() : QUrl(source);
    const QVector<WebLink> links = pictureLinks(pageText, extension, base);
    QStringList entries;
    entries.reserve(links.size());
    for (const WebLink& link : links)
        entries << link.entry;
    // In one insertion: a page may link a hundred thousand pictures, and the list takes them all
    // at once many times faster than one by one. A tool tip is made when it is asked for.
    join_.List1->addItems(entries);
    for (qsizetype i = 0; i < links.size(); ++i)
        join_.List1->item(int(i))->setData(Qt::UserRole, links[i].url);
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
    w_.statusBar()->showMessage(inet::Inet::stateText(state));
}

QUrl WebImport::addressOf(int row) const
{
    const QListWidgetItem* item = join_.List1->item(row);
    QUrl resolved = item->data(Qt::UserRole).toUrl();
    if (resolved.isValid())
        return resolved;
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
        if (!file.open(QIODevice::ReadOnly))
            failure_ = QStringLiteral("nicht lesbar");
        else if (file.size() > Inet0.limits().maxBytes)
            failure_ = largerThan(Inet0.limits().maxBytes);
        return failure_.isEmpty() ? file.readAll() : QByteArray();
    }
    QElapsedTimer waited;
    waited.start();
    if (ahead_ != address) {
        dropAhead();
        waitForNetwork([this] { return !Inet0.inetBusy(); });
        Inet0.setInetUrl(address.toString(QUrl::FullyEncoded));
        Inet0.inetExecute(address.toString(QUrl::FullyEncoded), QStringLiteral("GET"));
    }
    ahead_.clear();
    waitForNetwork([this] { return !Inet0.inetBusy(); });
    waitedNs_ += waited.nsecsElapsed();
    // An error page is no picture, even one that does not say HTML.
    QByteArray bytes;
    if (!Inet0.completed())
        failure_ = failureText(Inet0);
    else if (Inet0.responseCode() / 100 != 2)
        failure_ = QStringLiteral("Antwort des Servers: %1").arg(Inet0.responseCode());
    else
        bytes = Inet0.body();
    // The next picture travels while this one is converted or stored.
    if (!cancelled_ && next.isValid() && !next.isLocalFile()) {
        Inet0.setInetUrl(next.toString(QUrl::FullyEncoded));
        Inet0.inetExecute(next.toString(QUrl::FullyEncoded), QStringLiteral("GET"));
        ahead_ = next;
    }
    return bytes;
}

void WebImport::waitForNetwork(const std::function<bool()>& done)
{
    if (guard_->waitUntil(done, std::chrono::milliseconds(Inet0.limits().totalMs) + kReportMargin) || cancelled_)
        return;
    // The control did not report within its own limit: the request ends here all the same.
    Inet0.inetCancel();
    failure_ = QStringLiteral("Zeitüberschreitung");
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
    failure_.clear();
    guard_->runPending();
    if (cancelled_)
        return false;
    const QByteArray bytes = readAnswer(address, next);
    // A cancelled request failed for nobody.
    if (cancelled_)
        failure_.clear();
    if (cancelled_ || !failure_.isEmpty())
        return false;
    if (bytes.isEmpty())
        return failWith(QStringLiteral("leere Antwort"));
    // The server sent a web page instead of a picture.
    const QByteArray start = bytes.size() >= 2550 ? bytes.left(255) : bytes;
    if (start.toLower().contains("html") && !extension.contains(QStringLiteral(".htm"), Qt::CaseInsensitive))
        return failWith(QStringLiteral("eine Web-Seite statt eines Bildes"));
    // Nor may anything else that is no picture become a page, or be stored as one.
    if (!extension.isEmpty() && kPictureTypes.contains(extension, Qt::CaseInsensitive) && !readableAsPicture(bytes))
        return failWith(QStringLiteral("kein lesbares Bild"));
    cache_ = std::make_unique<QTemporaryFile>(cacheFolder_ + QStringLiteral("/.folianta-web-XXXXXX"));
    if (!cache_->open() || cache_->write(bytes) != bytes.size() || !cache_->flush()) {
        cache_.reset();
        return failWith(QStringLiteral("konnte nicht zwischengespeichert werden"));
    }
    cache_->close();
    return true;
}

bool WebImport::failWith(const QString& reason)
{
    failure_ = reason;
    return false;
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
    failures_ = {};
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
        prompt::RunGuard guard(&w_, QStringLiteral("Die Bilder werden geladen ..."), marked, [this] { cancel(); });
        const QScopedValueRollback running(guard_, &guard);
        join_.joinMarked([&](int row) {
            guard.step(++done);
            if (cancelled_)
                return QString();
            const QUrl address = addressOf(row);
            const bool fetched = Datei_holen(address, join_.extensionField, addressAfter(row));
            if (cancelled_)
                return QString();
            ++failures_.tried;
            if (!fetched) {
                failures_.note(address, failure_);
                return QString();
            }
            return cacheFile();
        });
        dropAhead();
        cache_.reset();
    }
    join_.endRun();
    if (failures_.failed > 0)
        report(failures_);
}

void WebImport::report(const Failures& failures)
{
    prompt::current().message(&w_, failures.report(), prompt::Buttons::Ok, prompt::Icon::Warning);
}

bool WebImport::eventFilter(QObject* watched, QEvent* event)
{
    // A list entry's tool tip is the whole address it is fetched from.
    if (event->type() != QEvent::ToolTip || watched != join_.List1->viewport())
        return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    const QListWidgetItem* item = join_.List1->itemAt(help->pos());
    const QUrl address = item ? item->data(Qt::UserRole).toUrl() : QUrl();
    if (!address.isValid())
        return false;
    QToolTip::showText(help->globalPos(), address.toDisplayString(), join_.List1->viewport());
    return true;
}

void WebImport::storeInFolder(const QString& folder)
{
    const QDir target(folder);
    QDir().mkpath(folder);
    cacheFolder_ = target.absolutePath();
    const std::optional<mode_t> mask = fileModeMask();
    const QString stem = join_.stemField;
    const QString extension = join_.extensionField;
    QListWidget* list = join_.List1;
    int done = 0;
    prompt::RunGuard guard(&w_, QStringLiteral("Die Bilder werden geladen ..."), int(list->selectedItems().size()),
                           [this] { cancel(); });
    const QScopedValueRollback running(guard_, &guard);
    // A failure (a download that fails, a name that is taken) leaves this entry out; the user
    // learns of it at the end.
    for (int i = 0; i < list->count() && !cancelled_; ++i) {
        QListWidgetItem* item = list->item(i);
        if (!item->isSelected())
            continue;
        const QUrl address = addressOf(i);
        const bool fetched = Datei_holen(address, extension, addressAfter(i));
        if (cancelled_)
            break;
        ++failures_.tried;
        if (fetched) {
            const QString name = stem.isEmpty() ? storedName(item->text())
                                                : stem + QString::number(startNumber) + extension;
            const QString path = target.filePath(name);
            if (name.isEmpty()) {
                failures_.note(address, QStringLiteral("kein zulässiger Dateiname"));
            } else if (moveWithoutReplacing(cacheFile(), path)) {
                cache_->setAutoRemove(false);
                giveUsualPermissions(path, mask);
            } else {
                failures_.note(address, errno == EEXIST
                                            ? QStringLiteral("„%1“ gibt es im Zielverzeichnis schon").arg(name)
                                            : QStringLiteral("konnte nicht im Zielverzeichnis gespeichert werden"));
            }
            if (!stem.isEmpty() && startNumber < std::numeric_limits<int16_t>::max())
                ++startNumber;
        } else {
            failures_.note(address, failure_);
        }
        item->setSelected(false);
        guard.step(++done);
    }
    dropAhead();
    cache_.reset();
    cacheFolder_ = QDir::tempPath();
}

} // namespace viewer

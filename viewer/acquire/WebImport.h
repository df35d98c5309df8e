#pragma once
// "&Website einlesen": the pictures a web page links to, joined into one black-and-white book like
// the pictures of a folder, or stored one by one in a target folder under their own names or as a
// stem with a running number. The list, the Start button and the joining loop are those of
// "&Bilder verketten" (ImageJoin), whose fields hold the run's settings.
//
// While the page or a picture is fetched, events run but the user can do nothing except cancel
// the run (Escape, or the progress dialog's button): the window cannot be closed and no other
// command can start under the running one. What a server sends is checked before it is used: an
// answer that is not a success, a web page where a picture was asked for, or (for picture types)
// anything Qt cannot read as a picture is dropped, and a picture is only ever stored under a plain
// name inside the target folder, never over a file that is there already. A run goes on past a
// picture that does not come and names such pictures at its end.
#include "platform/inet/Inet.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class QTemporaryFile;

namespace prompt {
class RunGuard;
}

namespace viewer {

class frmSample;
class ImageJoin;

class WebImport : public QObject {
public:
    WebImport(frmSample& window, ImageJoin& join);
    ~WebImport() override;

    // The internet transfer control of the window.
    inet::Inet Inet0;

    // Body of the fetched page.
    QString pageText;
    // Set when the page request completed or failed.
    bool requestDone = false;
    // Number of the next numbered file.
    int16_t startNumber = 0;

    // The menu command.
    void website();
    // Fills the list from the page at source (or, for a folder, from the folder).
    void getliste(const QString& source, const QString& extension);
    // The web forms of Start.
    void start();
    // Fetches address into the private cache file; true when it holds what was asked for. A valid
    // next is requested at once, so that it arrives while this picture is converted or stored.
    bool Datei_holen(const QUrl& address, const QString& extension, const QUrl& next = QUrl());
    // The cache file of the last successful Datei_holen.
    QString cacheFile() const;
    // Stops the running request and the run; what is done so far stays.
    void cancel();
    bool cancelled() const { return cancelled_; }
    // How long the last Start waited for answers from the network, in milliseconds: what an
    // infinitely fast network would have saved it.
    double networkWaitMs() const { return double(waitedNs_) / 1e6; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The pictures of a run that did not come, for one word at its end.
    struct Failures {
        int tried = 0;    // pictures whose fetch ended, well or not (a cancelled one did not)
        int failed = 0;
        QStringList named;
        void note(const QUrl& address, const QString& reason);
        QString report() const;
    };

    void inetState(int state);
    bool failWith(const QString& reason);
    void report(const Failures& failures);
    // Where list entry row is fetched from.
    QUrl addressOf(int row) const;
    // Where the next marked entry after row is fetched from; empty when there is none.
    QUrl addressAfter(int row) const;
    QByteArray readAnswer(const QUrl& address, const QUrl& next);
    // Waits through the run's guard until done() holds or the run is cancelled; a request the
    // control does not end within its own limit is ended and counts as timed out.
    void waitForNetwork(const std::function<bool()>& done);
    // Stops a request made ahead that nobody will ask for.
    void dropAhead();
    void storeInFolder(const QString& folder);

    frmSample& w_;
    ImageJoin& join_;
    std::unique_ptr<QTemporaryFile> cache_;
    // Where the cache file is made: the target folder, so that storing it there is a rename.
    QString cacheFolder_;
    bool cancelled_ = false;
    // Why the last Datei_holen brought nothing, as the user reads it; empty after a success or a
    // cancel.
    QString failure_;
    Failures failures_;
    // The address requested ahead of its turn, while the picture before it was used.
    QUrl ahead_;
    qint64 waitedNs_ = 0;
    // The guard of the run under way: every wait of the run goes through it.
    prompt::RunGuard* guard_ = nullptr;
};

} // namespace viewer

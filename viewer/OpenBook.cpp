// Opening a book in the document window ("&Öffnen...", the command line, recent files, hand-over).
#include "viewer/OpenBook.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/prompt/Prompt.h"
#include "platform/prompt/RunGuard.h"
#include "viewer/DamagedBook.h"
#include "viewer/DocumentFrame.h"
#include "viewer/DocumentState.h"
#include "viewer/Layouts.h"
#include "viewer/Marking.h"
#include "viewer/Navigation.h"
#include "viewer/OpenRequest.h"
#include "viewer/Saving.h"
#include "viewer/ToolPanel.h"
#include "viewer/Zoom.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <functional>

namespace viewer {
namespace {

// The name a fax document is converted to: up to and including the "." of its first ".awd", then "tif".
QString convertedFaxName(const QString& faxPath)
{
    qsizetype at = faxPath.indexOf(QStringLiteral(".awd"), 0, Qt::CaseInsensitive);
    return faxPath.left(at + 1) + QStringLiteral("tif");
}

// Fax documents are converted by an outside program, started without waiting for it.
void startFaxConverter(const QString& faxPath, const QString& target)
{
    QString converter = QStandardPaths::findExecutable(QStringLiteral("awdvstub"));
    if (converter.isEmpty())
        return;
    QProcess::startDetached(converter, {QStringLiteral("/c"), faxPath, target});
}

// Runs the last steps of an open once the viewer has counted every page of the book: a big book
// shows its first page before its pages are counted, and the count follows while the window
// waits for events. A later open in the same window, or a count of another book, drops it.
class WhenCounted final : public QObject {
public:
    static void dropPending(frmSample* window)
    {
        for (QObject* pending : window->findChildren<QObject*>(name(), Qt::FindDirectChildrenOnly))
            delete pending;
    }

    WhenCounted(frmSample* window, const QString& path, std::function<void()> then)
        : QObject(window), path_(path), then_(std::move(then))
    {
        setObjectName(name());
        imaging::ImgEdit* viewer = window->viewer();
        connect(viewer, &imaging::ImgEdit::pagesCounted, this, [this, viewer] {
            const auto then = std::move(then_);
            const bool same = viewer->fileName() == path_;
            deleteLater();
            if (same)
                then();
        });
    }

private:
    static QString name() { return QStringLiteral("whenCounted"); }
    QString path_;
    std::function<void()> then_;
};

} // namespace

OpenBook::OpenBook(frmSample& window)
    : w_(window), state_(window.state()), panel_(window.panel()), edit_(window.viewer()), admin_(window.admin())
{
}

void OpenBook::resetAdminDialog()
{
    admin_->setAdminDialogFlags(0);
    admin_->setAdminFilter(QString());
}

void OpenBook::open()
{
    DocumentFrame& frame = w_.frame();
    const QString request = frame.openRequest(w_.bookIndex());
    Request r = splitRequest(request);
    QString path = absolutePath(r.path);
    bool sameFile = !request.trimmed().isEmpty() && edit_->fileName() == path && !path.isEmpty();

    if (!sameFile) {
        resetAdminDialog();
        if (request.trimmed().isEmpty() && !w_.saving().saveQuestion())
            return;
        try {
            QFileInfo requested(path);
            if (!request.trimmed().isEmpty() && requested.isFile()) {
                admin_->setAdminFile(path);
            } else {
                // A folder named on the command line is where the user wants to choose a book.
                if (!request.trimmed().isEmpty() && requested.isDir())
                    admin_->setAdminFile(path + '/');
                admin_->fileDialog(0, &w_);
            }
        } catch (const imaging::ImageError& e) {
            if (e.number() == imaging::kCancelNumber)
                return;
        }
        QString chosen = admin_->adminFile();
        if (chosen.endsWith(QStringLiteral(".awd"), Qt::CaseInsensitive) && !frame.win9xLate()) {
            QString target = convertedFaxName(chosen);
            if (!QFileInfo::exists(target))
                startFaxConverter(chosen, target);
            admin_->setAdminFile(target);
        }
        if (admin_->adminStatus() != 0) {
            w_.showFailure(imaging::errorFor(admin_->adminStatus()).description(), admin_->adminStatus());
            return;
        }

        path = absolutePath(admin_->adminFile());
        // Only a book that opened gets a name, a copy number and a place in the recent-file list.
        try {
            edit_->setFileName(path);
        } catch (const imaging::ImageError& e) {
            w_.showFailure(e.description(), e.status());
            return;
        }
        frame.addRecentFile(path);
        w_.showBookName(path);
        w_.bindStrip(path);
        if (state_.screenBits > 8)
            edit_->setDisplayQuality(3);
    }

    state_.pageShift = 0;
    state_.bookOffset = 0;

    int page = 1;
    bool withPage = !r.page.isEmpty();
    if (withPage) {
        page = int(std::clamp<qint64>(r.page.toLongLong(), 0, INT32_MAX));
        if (!edit_->hasPage(page))
            page = 1;
    }
    frame.clearOpenRequest(w_.bookIndex());
    if (withPage) {
        panel_.Doppel()->setChecked(true);
        w_.layouts().doublePageLayout();
        panel_.Hoch()->setChecked(true);
        w_.zoom().fitHeight();
    }

    edit_->setShownPage(page);
    w_.showCurrentPage();
    w_.navigation().applyDisplayRule();
    w_.navigation().markInStrip(edit_->shownPage());
    QAction* gray = w_.action(QStringLiteral("mnuScaleToGray"));
    edit_->setGrayScaleMode(gray && gray->isChecked() ? 2 : 4);
    edit_->repaint();
    w_.Bild_vorhanden();
    prompt::RunGuard::letEventsRun();
    panel_.mark()->setChecked(true);
    w_.marking().markMode();
    w_.zoom().refit();
    // The rest needs every page counted: at once for most books, a moment later for a big one,
    // whose first page is on view meanwhile. Until then the page keys do not stop before the end.
    auto counted = [this, path, tell = !sameFile] {
        state_.rememberPageTotal(edit_->pageTotal());
        w_.navigation().showPosition();
        // A partly damaged book is on view with the pages that could be read; the user learns
        // how many could not, with the book on screen.
        if (tell && edit_->unreadablePages() > 0)
            damaged::tellOnOpen(&w_, path, edit_->unreadablePages(), edit_->unreadableAtLeast(), edit_->pageTotal());
    };
    WhenCounted::dropPending(&w_);
    if (edit_->pageTotalKnown()) {
        counted();
    } else {
        state_.openedPageTotal = 0;
        new WhenCounted(&w_, edit_->fileName(), counted);
    }
}

} // namespace viewer

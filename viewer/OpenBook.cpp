// Opening a book in the document window ("&Öffnen...", the command line, recent files, hand-over).
#include "app/Request.h"
#include "app/frmMDI.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/ImgThumbnail.h"
#include "platform/prompt/Prompt.h"
#include "platform/prompt/RunGuard.h"
#include "viewer/DamagedBook.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabBar>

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

} // namespace

void frmSample::oeffnen()
{
    app::BookRecord& record = frame_->book(bookIndex());
    const QString request = record.openRequest;
    app::Request r = app::splitRequest(request);
    QString path = app::absolutePath(r.path);
    bool sameFile = !request.trimmed().isEmpty() && edit_->fileName() == path && !path.isEmpty();

    if (!sameFile) {
        admin_->setAdminDialogFlags(0);
        admin_->setAdminFilter(QString());
        if (request.trimmed().isEmpty() && !saveQuestion())
            return;
        try {
            QFileInfo requested(path);
            if (!request.trimmed().isEmpty() && requested.isFile()) {
                admin_->setAdminFile(path);
            } else {
                // A folder named on the command line is where the user wants to choose a book.
                if (!request.trimmed().isEmpty() && requested.isDir())
                    admin_->setAdminFile(path + '/');
                admin_->fileDialog(0, this);
            }
        } catch (const img::ImageError& e) {
            if (e.number() == img::kCancelNumber)
                return;
        }
        QString chosen = admin_->adminFile();
        if (chosen.endsWith(QStringLiteral(".awd"), Qt::CaseInsensitive) && !frame_->win9xLate()) {
            QString target = convertedFaxName(chosen);
            if (!QFileInfo::exists(target))
                startFaxConverter(chosen, target);
            admin_->setAdminFile(target);
        }
        if (admin_->adminStatus() != 0) {
            showFailure(img::errorFor(admin_->adminStatus()).description(), admin_->adminStatus());
            return;
        }

        path = app::absolutePath(admin_->adminFile());
        // Only a book that opened gets a name, a copy number and a place in the recent-file list.
        try {
            edit_->setFileName(path);
        } catch (const img::ImageError& e) {
            showFailure(e.description(), e.status());
            return;
        }
        frame_->addRecentFile(path);
        showBookName(path);
        bindStrip(path);
        if (screenBits > 8)
            edit_->setDisplayQuality(3);
    }

    pageShift = 0;
    buchseite->tag = QStringLiteral("0");

    int page = 1;
    bool withPage = !r.page.isEmpty();
    if (withPage) {
        page = int(std::min<qint64>(r.page.toLongLong(), INT32_MAX));
        if (page > edit_->pageTotal() || page < 1)
            page = 1;
    }
    record.openRequest.clear();
    if (withPage) {
        Doppel->setChecked(true);
        doublePageLayout();
        Hoch->setChecked(true);
        fitHeight();
    }

    edit_->setShownPage(page);
    showCurrentPage();
    applyDisplayRule();
    openedPageTotal = int16_t(std::min(edit_->pageTotal(), int32_t(INT16_MAX)));
    thumbs_->unmarkThumbs();
    thumbs_->setThumbMarked(edit_->shownPage(), true);
    QAction* gray = action(QStringLiteral("mnuScaleToGray"));
    edit_->setGrayScaleMode(gray && gray->isChecked() ? 2 : 4);
    edit_->repaint();
    Bild_vorhanden();
    prompt::RunGuard::letEventsRun();
    mark->setChecked(true);
    markMode();
    refit();
    // A partly damaged book is on view with the pages that could be read; the user learns how
    // many could not, with the book on screen.
    if (!sameFile && edit_->unreadablePages() > 0)
        damaged::tellOnOpen(this, path, edit_->unreadablePages(), edit_->unreadableAtLeast(), edit_->pageTotal());
}

} // namespace viewer

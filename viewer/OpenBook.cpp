// Opening a book in the document window ("&Öffnen...", the command line, recent files, hand-over).
#include "viewer/OpenBook.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/prompt/Prompt.h"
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
        } catch (const img::ImageError& e) {
            if (e.number() == img::kCancelNumber)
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
            w_.showFailure(img::errorFor(admin_->adminStatus()).description(), admin_->adminStatus());
            return;
        }

        path = absolutePath(admin_->adminFile());
        // Only a book that opened gets a name, a copy number and a place in the recent-file list.
        try {
            edit_->setFileName(path);
        } catch (const img::ImageError& e) {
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
        page = int(std::min<qint64>(r.page.toLongLong(), INT32_MAX));
        if (page > edit_->pageTotal() || page < 1)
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
    state_.rememberPageTotal(edit_->pageTotal());
    w_.navigation().markInStrip(edit_->shownPage());
    QAction* gray = w_.action(QStringLiteral("mnuScaleToGray"));
    edit_->setGrayScaleMode(gray && gray->isChecked() ? 2 : 4);
    edit_->repaint();
    w_.Bild_vorhanden();
    QApplication::processEvents();
    panel_.mark()->setChecked(true);
    w_.marking().markMode();
    w_.zoom().refit();
    // A partly damaged book is on view with the pages that could be read; the user learns how
    // many could not, with the book on screen.
    if (!sameFile && edit_->unreadablePages() > 0)
        damaged::tellOnOpen(&w_, path, edit_->unreadablePages(), edit_->unreadableAtLeast(), edit_->pageTotal());
}

} // namespace viewer

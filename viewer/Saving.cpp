// "&Speichern", "Speichern &als...", "alle &neu speichern" and "&Max. Kompression (S/W)".
#include "viewer/BookRecognition.h"
#include "viewer/Saving.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageTypes.h"
#include "platform/imaging/PageWriter.h"
#include "platform/prompt/Prompt.h"
#include "viewer/BookOnDisk.h"
#include "viewer/DamagedBook.h"
#include "viewer/DocumentFrame.h"
#include "viewer/DocumentState.h"
#include "viewer/Navigation.h"
#include "viewer/OpenRequest.h"
#include "viewer/SaveAsName.h"
#include "viewer/frmSample.h"

#include <QApplication>
#include <QFileInfo>

namespace viewer {
namespace {

const QString kFilterWithFax = QStringLiteral(
    "TIFF-Dateien (*.tif)|*.tif|Windows Bitmap (*.bmp)|*.bmp|AWD-Dateien(*.awd)|*.awd|");
const QString kFilter = QStringLiteral("TIFF-Dateien (*.tif)|*.tif|Windows Bitmap (*.bmp)|*.bmp|");

struct ChosenType {
    int16_t code = 0;     // 0: no allowed type
    QString extension;
};

ChosenType typeOfFilterEntry(int32_t index, bool faxAllowed)
{
    switch (index) {
    case 1: return {imaging::filetype::Tiff, QStringLiteral(".tif")};
    case 2: return {imaging::filetype::Bmp, QStringLiteral(".bmp")};
    default:
        if (faxAllowed)
            return {imaging::filetype::Fax, QStringLiteral(".awd")};
        return {};
    }
}

// A book with pages that could not be read is written in place only when the user agrees that it
// keeps its readable pages alone.
bool mayWriteInPlace(QWidget* owner, imaging::ImgEdit* edit)
{
    const int32_t unreadable = edit->unreadablePages();
    if (unreadable == 0)
        return true;
    if (!damaged::mayKeepReadableOnly(owner, edit->fileName(), unreadable, edit->unreadableAtLeast(), edit->pageTotal()))
        return false;
    edit->setDropUnreadablePages(true);
    return true;
}

// "Seite 3 kann nicht gespeichert werden: ..." and that the file stays as it was.
QString pageFailureText(const imaging::PageError& e, const QString& book)
{
    const QString why = e.compression().isEmpty()
                            ? imaging::failureMessage(e.description(), e.status())
                            : QStringLiteral("ihre Komprimierung (%1) kann hier nicht gelesen oder geschrieben werden")
                                  .arg(e.compression());
    return QStringLiteral("Seite %1 von %2 kann nicht gespeichert werden: %3. Die Datei bleibt unverändert.")
        .arg(e.page())
        .arg(book, why);
}

} // namespace

// The path with the type's extension: an extension within the last four characters is replaced.
QString withExtension(const QString& path, const QString& extension)
{
    if (path.endsWith(extension, Qt::CaseInsensitive))
        return path;
    QString base = path;
    qsizetype dot = base.lastIndexOf('.');
    if (dot >= 0 && dot >= base.size() - 4 && base.indexOf('/', dot) < 0)
        base.truncate(dot);
    return base + extension;
}

bool mayReplace(const QString& path, const QString& book, QWidget* owner)
{
    QFileInfo target(path);
    if (!target.exists() || target.isDir())
        return true;   // nothing to replace; a folder is refused by the write itself
    if (!book.isEmpty() && target.canonicalFilePath() == QFileInfo(book).canonicalFilePath())
        return true;
    return prompt::current().message(owner,
                                     QStringLiteral("Die Datei ") + path +
                                         QStringLiteral(" ist bereits vorhanden. Ersetzen?"),
                                     prompt::Buttons::YesNoDefaultNo, prompt::Icon::Warning) == prompt::Answer::Yes;
}

Saving::Saving(frmSample& window)
    : w_(window), state_(window.state()), edit_(window.viewer()), admin_(window.admin())
{
}

bool Saving::save()
{
    if (!w_.bookBound())
        return saveAs();
    if (w_.bookRecognition().refuseWhileRunning() || !w_.bookOnDisk().follow() || !mayWriteInPlace(&w_, edit_))
        return false;
    const int16_t pageType = edit_->pageType();
    try {
        if (pageType == imaging::pagetype::BlackWhite)
            edit_->saveImage(edit_->fileName(), edit_->fileType(), pageType, imaging::compression::Group4,
                             imaging::kGroup4Options, false, edit_->shownPage());
        else
            edit_->saveImage(edit_->fileName(), edit_->fileType(), pageType, std::nullopt, std::nullopt, false,
                             edit_->shownPage());
    } catch (const imaging::ImageError& e) {
        // The changes stay in the viewer; the command that asked for the save must not go on
        // as if they were on disk.
        showWriteFailure(e, edit_->imageStatus());
        return false;
    }
    w_.frame().addRecentFile(edit_->fileName());
    return true;
}

bool Saving::saveAs()
{
    const bool faxAllowed = w_.frame().win9xLate();
    const QString request = w_.frame().openRequest(w_.bookIndex());
    auto endDialog = [this] {
        admin_->setAdminFilterIndex(0);
        admin_->setAdminFilter(QString());
    };
    // The book's open request names the file without a dialog; the dialog asks otherwise, and
    // again after every "Nein" to replacing an existing file, until the user names a file to
    // write or cancels.
    bool ask = request.isEmpty();
    QString path;
    ChosenType type;
    bool inPlace = false;
    for (;;) {
        try {
            admin_->setAdminFilter(faxAllowed ? kFilterWithFax : kFilter);
            if (ask) {
                admin_->fileDialog(1, &w_);
            } else {
                admin_->setAdminFile(splitRequest(request).path);
                QString ending = request.right(4).toUpper();
                if (ending == QStringLiteral(".TIF"))
                    admin_->setAdminFilterIndex(1);
                else if (ending == QStringLiteral(".BMP"))
                    admin_->setAdminFilterIndex(2);
                else if (faxAllowed)
                    admin_->setAdminFilterIndex(3);
            }
        } catch (const imaging::ImageError& e) {
            endDialog();
            if (e.number() != imaging::kCancelNumber)
                w_.showFailure(e.description(), e.status());
            return false;
        }
        path = admin_->adminFile();
        if (path == edit_->fileName()) {
            inPlace = true;
            break;
        }
        type = typeOfFilterEntry(admin_->adminFilterIndex(), faxAllowed);
        if (type.code != 0)
            path = withExtension(path, type.extension);
        else
            type.code = edit_->fileType() ? edit_->fileType() : imaging::filetype::Tiff;
        // The dialog cannot know the name the extension rule makes of what was typed, so the
        // question comes here, for the name that will actually be written.
        if (mayReplace(path, edit_->fileName(), &w_))
            break;
        ask = true;
    }

    bool failed = false;
    if (inPlace) {
        if (!w_.bookOnDisk().follow() || !mayWriteInPlace(&w_, edit_)) {
            endDialog();
            return false;
        }
        try {
            edit_->saveImageAs(false);
        } catch (const imaging::ImageError& e) {
            showWriteFailure(e, edit_->imageStatus());
            failed = true;
        }
    } else {
        try {
            edit_->saveImageAsTyped(path, type.code);
        } catch (const imaging::ImageError& e) {
            showWriteFailure(e, edit_->imageStatus());
            failed = true;
        }
        // After a failed write the window stays on the book it had: the new path holds nothing.
        if (!failed) {
            if (edit_->skippedPages() > 0)
                damaged::tellLeftOut(&w_, path, edit_->skippedPages());
            w_.frame().addRecentFile(path);
            int32_t page = edit_->hasImage() ? std::max<int32_t>(1, edit_->shownPage()) : 1;
            try {
                edit_->setFileName(path);
                edit_->setShownPage(std::min(page, edit_->pageTotal()));
                edit_->showPage();
            } catch (const imaging::ImageError& e) {
                w_.showFailure(e.description(), e.status());
            }
            w_.showBookName(path);
            w_.bindStrip(path);
            admin_->setAdminFile(path);
        }
    }
    endDialog();
    return !failed;
}

void Saving::walkPages(bool onlyUncompressedBlackWhite)
{
    if (!w_.bookBound() || w_.bookRecognition().refuseWhileRunning() || !w_.bookOnDisk().follow())
        return;
    w_.navigation().firstPage();
    if (edit_->dirty())
        return;   // the user kept changes on the first page unsaved: they are not written over
    // One write for the whole book instead of one per page: on a thousand pages that is the
    // difference between a copy of the book and a thousand copies of it.
    imaging::PageRewrite choose = [onlyUncompressedBlackWhite](int32_t, const imaging::PageInfo& now)
        -> std::optional<imaging::PageStorage> {
        if (now.pageType == imaging::pagetype::BlackWhite) {
            if (onlyUncompressedBlackWhite && now.compressionType == imaging::compression::Group4)
                return std::nullopt;
            return imaging::PageStorage{imaging::compression::Group4, imaging::kGroup4Options};
        }
        if (onlyUncompressedBlackWhite)
            return std::nullopt;
        return imaging::PageStorage{now.compressionType, now.compressionInfo};
    };
    // Long work on a big book: how far it is, and "Abbrechen", which leaves the book as it was.
    const int32_t total = edit_->pageTotal();
    auto progress = prompt::current().progress(
        &w_,
        onlyUncompressedBlackWhite ? QStringLiteral("Schwarzweiß-Seiten werden komprimiert ...")
                                   : QStringLiteral("Alle Seiten werden neu gespeichert ..."),
        total);
    QString problem; // said once the progress is gone; a cancelled run says nothing
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        imaging::rewritePages(edit_->fileName(), choose,
                          [&progress](int32_t done, int32_t) { return progress->advance(done); });
    } catch (const imaging::PageError& e) {
        problem = pageFailureText(e, edit_->fileName());
    } catch (const imaging::ImageError& e) {
        if (e.number() != imaging::kCancelNumber)
            problem = imaging::failureMessage(e.description(), e.status());
    }
    QApplication::restoreOverrideCursor();
    progress.reset();
    if (!problem.isEmpty())
        prompt::current().message(&w_, problem, prompt::Buttons::Ok, prompt::Icon::Critical);
    w_.bindStrip(edit_->fileName());
    state_.rememberPageTotal(edit_->pageTotal());
    w_.navigation().firstPage();
}

void Saving::showWriteFailure(const imaging::ImageError& e, int32_t status)
{
    if (const auto* page = dynamic_cast<const imaging::PageError*>(&e)) {
        prompt::current().message(&w_, pageFailureText(*page, edit_->fileName()), prompt::Buttons::Ok,
                                  prompt::Icon::Critical);
        return;
    }
    w_.showFailure(e.description(), status);
}

void Saving::resaveAll()
{
    walkPages(false);
}

void Saving::maxCompression()
{
    walkPages(true);
}

} // namespace viewer

/*
 * Runs the window's scan commands through one scanning control that it creates. capture scans a
 * new, unnamed document. appendScan, insertScan and rescan place pages at the end of the shown
 * book, before its shown page, or over it. Each command sets the control's placement, file, page,
 * setup and target fields before scanning. The control's signals keep the window in step:
 * pageReading shows progress and the cancel button, and pageScanned moves to each placed page and
 * may rewrite it. Errors that leave pages unstored go to offerUnstoredScans.
 */
#include "viewer/BookRecognition.h"
#include "viewer/acquire/Scanning.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageTypes.h"
#include "platform/prompt/Prompt.h"
#include "viewer/DocumentState.h"
#include "viewer/Navigation.h"
#include "viewer/Saving.h"
#include "viewer/ToolPanel.h"
#include "viewer/Zoom.h"
#include "viewer/acquire/ScanningUnstored.h"
#include "platform/prompt/RunGuard.h"
#include "platform/scanning/ImgScan.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

namespace viewer {
namespace {

// Lets pending events run through RunGuard before a command goes on after scanning.
void letEventsRun()
{
    prompt::RunGuard::letEventsRun();
}

// Navigation commands that capture disables once a newly scanned document has been saved under a
// name.
constexpr const char* kNavigation[] = {"mnuFirst", "mnuLast", "mnuNext", "mnuPrevious", "mnuGoTo", "mnuBack",
                                       "vor",      "rueck"};

} // namespace

// The cancel button stays hidden until pageReading reports a page above 0, and a click on it goes
// straight to the control's cancelScan.
Scanning::Scanning(frmSample& window) : QObject(&window), w_(window)
{
    scan_ = new scanning::ImgScan(&window, window.viewer());
    scan_->setObjectName(QStringLiteral("ImgScan1"));
    cancel_ = new QPushButton(QStringLiteral("Abbrechen"), &window);
    cancel_->setObjectName(QStringLiteral("ScanAbbrechen"));
    window.statusBar()->addPermanentWidget(cancel_);
    cancel_->hide();
    connect(cancel_, &QPushButton::clicked, scan_, &scanning::ImgScan::cancelScan);
    connect(scan_, &scanning::ImgScan::pageScanned, this, &Scanning::pageScanned);
    connect(scan_, &scanning::ImgScan::pageReading, this, &Scanning::pageReading);

    // Source and capture wait for device discovery, which runs once per program in the
    // background: a book is shown meanwhile, however long the devices take to answer.
    w_.enableCommand("mnuQuelle", false);
    w_.enableCommand("mnuErfassen", false);
    connect(scan_, &scanning::ImgScan::presenceKnown, this, [this](bool present) {
        w_.enableCommand("mnuQuelle", present);
        w_.enableCommand("mnuErfassen", present);
    });
    // The question is asked only after presenceKnown is connected, so an answer cannot arrive
    // before the slot exists.
    scan_->askPresence();
}

void Scanning::pageReading(int32_t page)
{
    // For example, pageReading(3) shows the message for page 3 and the cancel button, while
    // pageReading(0) clears the message and hides the button.
    if (page > 0) {
        w_.statusBar()->showMessage(QStringLiteral("Seite %1 wird eingelesen ...").arg(page));
        cancel_->show();
    } else {
        // The book's own page count again, once reading is over.
        w_.statusBar()->clearMessage();
        w_.navigation().applyDisplayRule();
        cancel_->hide();
    }
}

void Scanning::chooseSource()
{
    // Choosing a source is followed at once by the settings dialog for that source.
    scan_->chooseSource();
    scan_->scanSettingsDialog();
}

void Scanning::settings()
{
    scan_->scanSettingsDialog();
}

void Scanning::capture()
{
    imaging::ImgEdit* edit = w_.viewer();
    w_.admin()->setAdminDialogFlags(0);
    // If saveQuestion returns false, the shown document is left as it is and nothing is scanned.
    if (edit->dirty() && !w_.saving().saveQuestion())
        return;
    // The old document gives way to a blank image with no file name and no bound strip, so the
    // scan fills a new, unnamed document.
    edit->blankImage(500, 400, 200, 200);
    edit->setFileName(QString());
    w_.bindStrip(QString());
    scan_->scanPlacement = scanning::ImgScan::NewDocument;
    scan_->scanShowSetup = true;
    scan_->scanTarget = 0;
    try {
        // A nonzero result from openScanner ends the command before anything is scanned.
        if (scan_->openScanner() != 0)
            return;
        const int32_t status = scan_->startScan();
        letEventsRun();
        // The pages are in: the connection goes, or it would hold the device and every later
        // scan in this run, in any window, would find the scanner taken.
        scan_->closeScanner();
        // Only a scan with status 0 is saved through saveAs and turns on the picture commands.
        if (status != 0)
            return;
        w_.saving().saveAs();
        w_.Bild_vorhanden();
        for (const char* name : kNavigation)
            w_.enableCommand(name, false);
    } catch (const imaging::ImageError& e) {
        // The connection is closed on the error path too. Pages scanned but not stored are offered
        // for another file; otherwise only the error number is shown.
        scan_->closeScanner();
        if (scan_->unstoredPages() > 0)
            offerUnstoredScans(&w_, *scan_, e, QString());
        else
            prompt::current().message(&w_, QString::number(e.number()), prompt::Buttons::Ok, prompt::Icon::Critical);
    }
}

void Scanning::enableAppend(bool on)
{
    // Both append commands are off while appendScan runs, so neither can start a second append
    // while the first lets events run.
    w_.enableCommand("AddScan", on);
    w_.enableCommand("mnuAppendTwain", on);
}

void Scanning::appendScan()
{
    if (w_.bookRecognition().refuseWhileRunning())
        return;
    imaging::ImgEdit* edit = w_.viewer();
    if (!edit->fileName().isEmpty())
        w_.navigation().lastPage();
    enableAppend(false);
    scan_->scanPlacement = scanning::ImgScan::Append;
    scan_->scanMultiPage = true;
    scan_->scanFile = edit->fileName();
    scan_->scanPage = 0;
    scan_->scanShowSetup = true;
    // scanTarget is 0 for a book with no file name and 1 otherwise; addScan reads it afterwards.
    scan_->scanTarget = edit->fileName().isEmpty() ? 0 : 1;
    try {
        if (scan_->openScanner() == 0) {
            scan_->scanPages(true);
            letEventsRun();
            w_.zoom().fitWhole();
        }
    } catch (const imaging::ImageError& e) {
        // The pages placed before the error stay; a fault of the scanner has been told by the
        // control. Pages the book could not take are not dropped without a word.
        keepUnstored(e, scan_->scanFile);
    }
    // This is reached after success, after a failed open and after an ImageError alike.
    enableAppend(true);
    scan_->closeScanner();
}

void Scanning::keepUnstored(const imaging::ImageError& e, const QString& book)
{
    if (scan_->unstoredPages() > 0)
        offerUnstoredScans(&w_, *scan_, e, book);
}

void Scanning::insertScan()
{
    if (w_.bookRecognition().refuseWhileRunning())
        return;
    imaging::ImgEdit* edit = w_.viewer();
    scan_->scanPlacement = scanning::ImgScan::InsertBefore;
    scan_->scanMultiPage = true;
    scan_->scanFile = edit->fileName();
    scan_->scanPage = edit->shownPage();
    scan_->scanShowSetup = true;
    scan_->scanTarget = 1;
    // The scanner is closed below whether it opened, scanned or threw an ImageError.
    if (scan_->openScanner() == 0) {
        try {
            scan_->scanPages(true);
            letEventsRun();
            letEventsRun();
            w_.zoom().fitWhole();
        } catch (const imaging::ImageError& e) {
            keepUnstored(e, scan_->scanFile);
        }
    }
    scan_->closeScanner();
}

void Scanning::rescan()
{
    if (w_.bookRecognition().refuseWhileRunning())
        return;
    imaging::ImgEdit* edit = w_.viewer();
    scan_->scanPlacement = scanning::ImgScan::Replace;
    scan_->scanMultiPage = true;
    scan_->scanFile = edit->fileName();
    scan_->scanPage = edit->shownPage();
    scan_->scanShowSetup = true;
    scan_->scanTarget = 1;
    try {
        scan_->startScan();
    } catch (const imaging::ImageError& e) {
        if (scan_->unstoredPages() > 0)
            offerUnstoredScans(&w_, *scan_, e, scan_->scanFile);
        else
            w_.showFailure(e.description(), e.status());
    }
    // After success or error, the strip is bound to the book's file name again.
    w_.bindStrip(edit->fileName());
}

void Scanning::addScan()
{
    if (w_.viewer()->fileName().isEmpty()) {
        prompt::Answer a = prompt::current().message(&w_, QStringLiteral("Soll die angezeigte Seite gespeichert werden?"),
                                                     prompt::Buttons::YesNo, prompt::Icon::Question);
        // Answering No goes on to scan without saving; only a save that fails stops the command.
        if (a == prompt::Answer::Yes && !w_.saving().save())
            return;
    }
    appendScan();
    // A scanTarget of 0 means appendScan scanned into a book with no file name, so the result is
    // saved now.
    if (scan_->scanTarget == 0)
        w_.saving().save();
}

void Scanning::pageScanned(int32_t page)
{
    imaging::ImgEdit* edit = w_.viewer();
    const QString file = edit->fileName();
    // A grown page total is recorded and the strip rebound. For example, if 3 pages were recorded
    // and the viewer now has 4, this block runs; for a named book it also enables vor.
    if (w_.state().openedPageTotal < edit->pageTotal()) {
        w_.state().rememberPageTotal(edit->pageTotal());
        w_.bindStrip(file);
        if (!file.isEmpty())
            w_.panel().vor()->setEnabled(true);
    }
    edit->setShownPage(page);
    w_.navigation().applyDisplayRule();
    w_.showCurrentPage();
    w_.zoom().refreshMagnification();
    // A black-and-white page of a named book is rewritten in place with Group 4 compression, but
    // only when the scan status is 0 and the page is not Group 4 yet. A failure is shown and not
    // passed on.
    if (!file.isEmpty() && scan_->scanStatus() == 0 && edit->pageType() == imaging::pagetype::BlackWhite &&
        edit->compressionType() != imaging::compression::Group4) {
        try {
            edit->saveImage(file, edit->fileType(), edit->pageType(), imaging::compression::Group4, imaging::kGroup4Options,
                            false, page);
        } catch (const imaging::ImageError& e) {
            w_.showFailure(e.description(), e.status());
        }
    }
}

} // namespace viewer

/*
 * mnuOCR_Click opens the recognition window. With a marked rectangle, it copies the rectangle to a
 * cleared clipboard, passes on the viewer's resolution and runs recognition on the clipboard
 * image. runOnActiveDocument finds the frame's active document window and calls that same command.
 */
#include "ocr/DocumentRecognition.h"
#include "app/frmMDI.h"
#include "ocr/RecognitionRun.h"
#include "ocr/frmOCR.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/prompt/RunGuard.h"
#include "viewer/frmSample.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace ocr {

DocumentRecognition::DocumentRecognition(viewer::frmSample* window) : QObject(window), window_(window) {}

void DocumentRecognition::mnuOCR_Click()
{
    // Two runs would write into the same results.
    if (recognitionRunning())
        return;
    prompt::RunGuard::letEventsRun();
    frmOCR* ocr = frmOCR::open(window_->frame(), window_);
    if (!window_->selectionFlag()) {
        ocr->show();
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard is cleared first, so an image left there earlier is not recognised when
    // copyRect fails.
    clipboard->clear();
    try {
        window_->viewer()->copyRect();
    } catch (const img::ImageError&) {
        // Nothing reaches the clipboard, and nothing is recognised.
    }
    window_->clearSelectionFlag();
    // Dots per inch become pixels per metre.
    ocr->setPageResolution(float(window_->viewer()->xResolution() * 39));
    if (!ocr->isVisible()) {
        ocr->setWindowState(Qt::WindowNoState);
        ocr->show();
    }
    const QMimeData* data = clipboard->mimeData();
    if (data && data->hasImage())
        runOnClipboard(*ocr);
}

void DocumentRecognition::runOnActiveDocument(QWidget* frame)
{
    auto* mdi = qobject_cast<app::frmMDI*>(frame);
    // Books are counted from 1, and an index outside 1 to bookCount means there is no active
    // document.
    if (!mdi || mdi->activeBook() < 1 || mdi->activeBook() > mdi->bookCount())
        return;
    if (viewer::frmSample* document = mdi->documentWindow(mdi->activeBook()))
        document->recognition()->mnuOCR_Click();
}

} // namespace ocr

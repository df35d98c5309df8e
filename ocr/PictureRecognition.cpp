// A picture handed over for recognition: onto the clipboard, to the engine, into the window.
#include "ocr/PictureRecognition.h"
#include "ocr/LanguageChoice.h"
#include "ocr/RecognitionRun.h"
#include "ocr/StoredText.h"
#include "ocr/frmOCR.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ocr {
namespace {

// Every entry point calls this, so the recognise-again command of the latest source replaces the
// one set before.
frmOCR* windowFor(const RecognitionSource& source)
{
    frmOCR* window = frmOCR::open(source.frame, source.anchor);
    window->setRecogniseAgain(source.recogniseAgain);
    return window;
}

} // namespace

void showRecognitionWindow(const RecognitionSource& source)
{
    windowFor(source)->show();
}

void recognise(const RecognitionSource& source, const QImage& picture, double dotsPerInch)
{
    frmOCR* window = windowFor(source);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Cleared first, so that a null picture leaves no earlier image for the run to read.
    clipboard->clear();
    if (!picture.isNull())
        clipboard->setImage(picture);
    // Dots per inch become pixels per metre.
    window->setPageResolution(float(dotsPerInch * 39));
    // A window that is not visible is reset to its normal state and shown before anything is
    // recognised.
    if (!window->isVisible()) {
        window->setWindowState(Qt::WindowNoState);
        window->show();
    }
    const QMimeData* data = clipboard->mimeData();
    if (!data || !data->hasImage())
        return;
    // Languages are set for each recognition, so a choice changed in the options takes effect on
    // the next picture.
    applyKeptLanguages(window);
    runOnClipboard(*window);
}

void showStoredText(const RecognitionSource& source, const imaging::PageText& text)
{
    // A waiting run collects into the same window's results, so nothing is replaced meanwhile.
    if (recognitionRunning())
        return;
    frmOCR* window = windowFor(source);
    window->setPageResolution(float(text.dpiX * 39));
    if (!window->isVisible()) {
        window->setWindowState(Qt::WindowNoState);
        window->show();
    }
    window->results() = resultsOf(text);
    window->takeMeasuringFont();
    window->layOut();
}

} // namespace ocr

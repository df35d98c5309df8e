// "Markierten Bereich &erkennen" of the "&Texterkennung" menu.
#include "viewer/Recognition.h"
#include "ocr/PictureRecognition.h"
#include "ocr/RecognitionRun.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/prompt/RunGuard.h"
#include "viewer/DocumentFrame.h"
#include "viewer/DocumentState.h"
#include "viewer/Marking.h"
#include "viewer/frmSample.h"

#include <QCoreApplication>

namespace viewer {
namespace {

// The marked part of the page as the viewer holds it; null when nothing of the page is marked.
QImage markedPart(const imaging::ImgEdit& viewer)
{
    const QRect part = viewer.markedRect().intersected(viewer.image().rect());
    return part.isEmpty() ? QImage() : viewer.image().copy(part);
}

} // namespace

Recognition::Recognition(frmSample& window) : w_(window) {}

ocr::RecognitionSource Recognition::source() const
{
    DocumentFrame& frame = w_.frame();
    return {frame.frameWidget(), &w_, [&frame] {
                if (frmSample* front = frame.activeDocument())
                    front->recognition().mnuOCR_Click();
            }};
}

void Recognition::mnuOCR_Click()
{
    // Two runs would write into the same results.
    if (ocr::recognitionRunning())
        return;
    prompt::RunGuard::letEventsRun();
    const ocr::RecognitionSource source = this->source();
    if (!w_.state().marked.selected) {
        ocr::showRecognitionWindow(source);
        return;
    }
    const QImage picture = markedPart(*w_.viewer());
    w_.marking().setSelectionFlag(false);
    ocr::recognise(source, picture, w_.viewer()->xResolution());
}

} // namespace viewer

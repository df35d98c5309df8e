#pragma once
// A recognition run: the picture on the clipboard goes to the engine, the window waits for the job
// while both windows stay usable, and the results are laid out into the window's text box.
#include "ocr/Engine.h"
#include "ocr/Results.h"

#include <QByteArray>

class QWidget;

namespace ocr {

class frmOCR;

// Runs recognition on the clipboard into window.
void runOnClipboard(frmOCR& window);

// True while a run waits for the engine: a second run is not started meanwhile.
bool recognitionRunning();

// Fetches the results of job jobNo into results: false unless the engine reports a positive size.
// A wrong header or item id is reported to the user.
bool readResults(const EngineCalls& engine, int32_t jobNo, Results& results, QWidget* parent);

} // namespace ocr

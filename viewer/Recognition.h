#pragma once
// "Markierten Bereich &erkennen": the marked part of the page goes to the recognition, which reads
// it into the recognition window.
#include "ocr/PictureRecognition.h"

namespace viewer {

class frmSample;

class Recognition {
public:
    explicit Recognition(frmSample& window);

    // Without a marked rectangle it only shows the recognition window. While a run waits for the
    // engine it does nothing.
    void mnuOCR_Click();

    // The recognition window as this window hands it anything: its place, and its "&Neu" and
    // "&Anfügen", which recognise in the window in front.
    ocr::RecognitionSource source() const;

private:
    frmSample& w_;
};

} // namespace viewer

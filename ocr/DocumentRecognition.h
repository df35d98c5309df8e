#pragma once
// The document window's text-recognition command: the marked rectangle goes to the clipboard and
// from there through the engine into the recognition window.
#include <QObject>

namespace viewer {
class frmSample;
}

namespace ocr {

class DocumentRecognition : public QObject {
    Q_OBJECT
public:
    explicit DocumentRecognition(viewer::frmSample* window);

    // The recognition command. Without a marked rectangle it only shows the recognition window.
    // While a run waits for the engine it does nothing.
    void mnuOCR_Click();

    // The command of the frame's active document window, when there is one.
    static void runOnActiveDocument(QWidget* frame);

private:
    viewer::frmSample* window_;
};

} // namespace ocr

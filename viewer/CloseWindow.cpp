// Closing a document window ("&Quit", the window's close box, the tab strip, the program's end).
#include "viewer/BookRecognition.h"
#include "viewer/DocumentFrame.h"
#include "viewer/Saving.h"
#include "viewer/frmSample.h"

#include <QCloseEvent>

namespace viewer {

void frmSample::closeEvent(QCloseEvent* event)
{
    if (closing_) {
        event->accept();
        return;
    }
    // A run left working would write into a book no window shows; what came back is kept.
    bookRecognition_->cancel();
    if (!saving_->saveQuestion()) {
        event->ignore();
        return;
    }
    frame_.closeBook(*this);
    closing_ = true;
    event->accept();
}

} // namespace viewer

// The question asked before a command leaves a page or a book with unsaved changes.
#include "platform/imaging/ImgEdit.h"
#include "platform/prompt/Prompt.h"
#include "viewer/BookOnDisk.h"
#include "viewer/Saving.h"
#include "viewer/frmSample.h"

namespace viewer {

bool Saving::saveQuestion()
{
    // The commands that ask first act on the book next: it must be the book as it is on disk.
    if (!w_.bookOnDisk().follow())
        return false;
    if (!edit_->dirty())
        return true;
    switch (prompt::current().message(&w_, QStringLiteral("Sollen die Änderungen gespeichert werden?"),
                                      prompt::Buttons::YesNoCancel, prompt::Icon::Question)) {
    case prompt::Answer::Yes: return save();
    case prompt::Answer::No: return true;
    default: return false;
    }
}

} // namespace viewer

// "&Bearbeiten": "&Ausschneiden", "&Kopieren", "&Seite kopieren", "&Einfügen".
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgEdit.h"
#include "viewer/edit/PageEdit.h"
#include "viewer/frmSample.h"

namespace viewer {

void PageEdit::copy()
{
    if (!w_.selectionFlag())
        return;
    try {
        w_.viewer()->copyRect();
    } catch (const img::ImageError& e) {
        w_.showFailure(e.description(), e.status());
    }
}

void PageEdit::cut()
{
    if (!w_.selectionFlag())
        return;
    try {
        w_.viewer()->cutSelection();
        w_.clearSelectionFlag(); // the rectangle went with what was cut
    } catch (const img::ImageError& e) {
        w_.showFailure(e.description(), e.status());
    }
}

void PageEdit::copyPage()
{
    w_.notYetAvailable();
}

void PageEdit::paste()
{
    img::ImgEdit* edit = w_.viewer();
    if (edit->canPaste()) {
        try {
            edit->pasteClipboard();
        } catch (const img::ImageError& e) {
            w_.showFailure(e.description(), e.status());
        }
    }
    w_.clearSelectionFlag();
    for (const char* name : {"Zuschnitt", "mnuTrimPage", "mnuTrimPage180"})
        w_.enableCommand(name, false);
}

} // namespace viewer

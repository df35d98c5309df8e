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
        // The rectangle went with what was cut, and the trim commands go with it.
        w_.clearSelectionFlag();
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
    // The trim commands go with the rectangle.
    w_.clearSelectionFlag();
}

} // namespace viewer

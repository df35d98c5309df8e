// "&Bearbeiten": "&Ausschneiden", "&Kopieren", "&Seite kopieren", "&Einfügen".
#include "viewer/edit/CutCopyPaste.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgEdit.h"
#include "viewer/DocumentState.h"
#include "viewer/Marking.h"
#include "viewer/frmSample.h"

namespace viewer {

CutCopyPaste::CutCopyPaste(frmSample& window) : w_(window) {}

void CutCopyPaste::copy()
{
    if (!w_.state().marked.selected)
        return;
    try {
        w_.viewer()->copyRect();
    } catch (const imaging::ImageError& e) {
        w_.showFailure(e.description(), e.status());
    }
}

void CutCopyPaste::cut()
{
    if (!w_.state().marked.selected)
        return;
    try {
        w_.viewer()->cutSelection();
        // The rectangle went with what was cut, and the trim commands go with it.
        w_.marking().setSelectionFlag(false);
    } catch (const imaging::ImageError& e) {
        w_.showFailure(e.description(), e.status());
    }
}

void CutCopyPaste::copyPage()
{
    w_.notYetAvailable();
}

void CutCopyPaste::paste()
{
    imaging::ImgEdit* edit = w_.viewer();
    if (edit->canPaste()) {
        try {
            edit->pasteClipboard();
        } catch (const imaging::ImageError& e) {
            w_.showFailure(e.description(), e.status());
        }
    }
    // The trim commands go with the rectangle.
    w_.marking().setSelectionFlag(false);
}

} // namespace viewer

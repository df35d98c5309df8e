// "&Neu": a new book of one blank page of the chosen colour type, named at once through Save as.
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgEdit.h"
#include "viewer/Marking.h"
#include "viewer/OpenBook.h"
#include "viewer/PageField.h"
#include "viewer/Saving.h"
#include "viewer/ToolPanel.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QToolButton>

namespace viewer {

void OpenBook::newBook(int16_t format)
{
    // Declining the save question leaves the current book in place.
    if (!w_.saving().saveQuestion())
        return;
    try {
        edit_->blankImage(500, 400, 200, 200, format);
        // With an empty name, Save as has to ask for one. The strip below is bound to whatever
        // name it gives.
        edit_->setFileName(QString());
    } catch (const imaging::ImageError& e) {
        w_.showFailure(e.description(), e.status());
        return;
    }
    w_.saving().saveAs();
    w_.bindStrip(edit_->fileName());
    w_.marking().markMode();
    edit_->setDragScroll(true);
    w_.Bild_vorhanden();
    panel_.buchseite()->setText(QStringLiteral("1"));
    // A one-page book has nowhere to go, so these actions and the buttons are disabled. Names
    // without an action are skipped.
    for (const char* name : {"mnuBack", "mnuFirst", "mnuGoTo", "mnuLast", "mnuNext", "mnuPrevious"})
        if (QAction* a = w_.action(QString::fromLatin1(name)))
            a->setEnabled(false);
    panel_.rueck()->setEnabled(false);
    panel_.vor()->setEnabled(false);
}

} // namespace viewer

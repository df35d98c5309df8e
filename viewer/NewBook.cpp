// "&Neu": a new book of one blank page of the chosen colour type, named at once through Save as.
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/ImgThumbnail.h"
#include "platform/prompt/Prompt.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QToolButton>

namespace viewer {

void frmSample::Neustart(int16_t format)
{
    if (!saveQuestion())
        return;
    try {
        edit_->blankImage(500, 400, 200, 200, format);
        edit_->setFileName(QString());
    } catch (const img::ImageError& e) {
        showFailure(e.description(), e.status());
        return;
    }
    saveAs();
    bindStrip(edit_->fileName());
    markMode();
    edit_->setDragScroll(true);
    Bild_vorhanden();
    buchseite->setText(QStringLiteral("1"));
    for (const char* name : {"mnuBack", "mnuFirst", "mnuGoTo", "mnuLast", "mnuNext", "mnuPrevious"})
        if (QAction* a = action(QString::fromLatin1(name)))
            a->setEnabled(false);
    rueck->setEnabled(false);
    vor->setEnabled(false);
}

} // namespace viewer

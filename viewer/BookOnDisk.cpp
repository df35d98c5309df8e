// Following a book that changed on disk before a command acts on it.
#include "viewer/BookOnDisk.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/prompt/Prompt.h"
#include "viewer/DocumentState.h"
#include "viewer/Navigation.h"
#include "viewer/ToolPanel.h"
#include "viewer/frmSample.h"

#include <QToolButton>

namespace viewer {

BookOnDisk::BookOnDisk(frmSample& window) : w_(window), edit_(window.viewer()) {}

bool BookOnDisk::follow()
{
    if (!w_.bookBound())
        return true;
    Navigation& navigation = w_.navigation();
    const imaging::ImgEdit::FileChange change = edit_->followFile();
    if (change == imaging::ImgEdit::FileChange::None || change == imaging::ImgEdit::FileChange::Unreadable)
        return true;   // unreadable: reading goes on from what was read, writing says why it cannot

    // The window shows the file as it is now: page count, strip, fields and buttons.
    const int32_t total = edit_->pageTotal();
    w_.state().rememberPageTotal(total);
    w_.bindStrip(edit_->fileName());
    w_.Bild_vorhanden();
    if (change == imaging::ImgEdit::FileChange::Followed || !edit_->dirty()) {
        navigation.markInStrip(edit_->shownPage());
        navigation.applyDisplayRule();
        w_.panel().vor()->setEnabled(edit_->shownPage() < total);
        w_.panel().rueck()->setEnabled(edit_->shownPage() > 1);
    }
    if (change == imaging::ImgEdit::FileChange::Followed)
        return true;

    const QString changedElsewhere =
        QStringLiteral("Die Datei wurde außerhalb dieses Fensters geändert und neu gelesen. ");
    if (!edit_->dirty()) {
        prompt::current().message(&w_,
                                  changedElsewhere + QStringLiteral("Die angezeigte Seite ist darin nicht mehr "
                                                                    "vorhanden; jetzt wird Seite %1 angezeigt.")
                                                         .arg(edit_->shownPage()),
                                  prompt::Buttons::Ok, prompt::Icon::Information);
        return false;
    }
    // The changed page can still go to a new file with the book as it was read.
    if (prompt::current().message(&w_,
                                  changedElsewhere + QStringLiteral(
                                      "Die geänderte Seite ist darin nicht mehr vorhanden; die Änderungen können nur "
                                      "noch mit „Speichern als...“ in eine andere Datei gespeichert werden. "
                                      "Änderungen verwerfen?"),
                                  prompt::Buttons::YesNoDefaultNo, prompt::Icon::Warning) == prompt::Answer::Yes) {
        edit_->setShownPage(std::clamp(edit_->shownPage(), 1, std::max(1, total)));
        w_.showCurrentPage();
        navigation.markInStrip(edit_->shownPage());
        navigation.applyDisplayRule();
    }
    return false;
}

} // namespace viewer

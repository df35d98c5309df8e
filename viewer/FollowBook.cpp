// A book changed on disk while it is open: through another window on the same file (copy 1 and
// copy 2 of a book) or another program. Before a command acts on the book the window reads the
// file again and finds the page on view in it, so no command ever acts on a page number that
// meant another page when it was read.
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/ImgThumbnail.h"
#include "platform/prompt/Prompt.h"
#include "viewer/frmSample.h"

#include <QToolButton>

namespace viewer {

bool frmSample::followBook()
{
    if (!bookBound())
        return true;
    const img::ImgEdit::FileChange change = edit_->followFile();
    if (change == img::ImgEdit::FileChange::None || change == img::ImgEdit::FileChange::Unreadable)
        return true;   // unreadable: reading goes on from what was read, writing says why it cannot

    // The window shows the file as it is now: page count, strip, fields and buttons.
    const int32_t total = edit_->pageTotal();
    openedPageTotal = int16_t(std::min(total, int32_t(INT16_MAX)));
    bindStrip(edit_->fileName());
    Bild_vorhanden();
    if (change == img::ImgEdit::FileChange::Followed || !edit_->dirty()) {
        thumbs_->unmarkThumbs();
        thumbs_->setThumbMarked(edit_->shownPage(), true);
        applyDisplayRule();
        vor->setEnabled(edit_->shownPage() < total);
        rueck->setEnabled(edit_->shownPage() > 1);
    }
    if (change == img::ImgEdit::FileChange::Followed)
        return true;

    const QString changedElsewhere =
        QStringLiteral("Die Datei wurde außerhalb dieses Fensters geändert und neu gelesen. ");
    if (!edit_->dirty()) {
        prompt::current().message(this,
                                  changedElsewhere + QStringLiteral("Die angezeigte Seite ist darin nicht mehr "
                                                                    "vorhanden; jetzt wird Seite %1 angezeigt.")
                                                         .arg(edit_->shownPage()),
                                  prompt::Buttons::Ok, prompt::Icon::Information);
        return false;
    }
    // The changed page can still go to a new file with the book as it was read.
    if (prompt::current().message(this,
                                  changedElsewhere + QStringLiteral(
                                      "Die geänderte Seite ist darin nicht mehr vorhanden; die Änderungen können nur "
                                      "noch mit „Speichern als...“ in eine andere Datei gespeichert werden. "
                                      "Änderungen verwerfen?"),
                                  prompt::Buttons::YesNoDefaultNo, prompt::Icon::Warning) == prompt::Answer::Yes) {
        edit_->setShownPage(std::clamp(edit_->shownPage(), 1, std::max(1, total)));
        showCurrentPage();
        thumbs_->unmarkThumbs();
        thumbs_->setThumbMarked(edit_->shownPage(), true);
        applyDisplayRule();
    }
    return false;
}

} // namespace viewer

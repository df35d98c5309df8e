// "&Text der Seite" of the "&Texterkennung" menu.
#include "viewer/TextOfPage.h"
#include "ocr/PictureRecognition.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageTextRecord.h"
#include "platform/prompt/Prompt.h"
#include "viewer/Recognition.h"
#include "viewer/frmSample.h"

namespace viewer {

TextOfPage::TextOfPage(frmSample& window) : w_(window) {}

void TextOfPage::show()
{
    // Returns silently when no book is bound, so none of the checks below are reached.
    imaging::ImgEdit* viewer = w_.viewer();
    if (!w_.bookBound())
        return;
    const int32_t page = viewer->shownPage();
    QString why;
    std::optional<imaging::PageText> text;
    // Opening the book or reading its record can throw ImageError. That ends up as a message
    // naming the error's description, with text left empty.
    try {
        const auto book = imaging::BookFile::open(viewer->fileName());
        // No record means the page was never recognised. A record that decodes to nothing means it
        // is unreadable, and the book is left untouched.
        if (const auto record = imaging::pageTextRecord(*book, page)) {
            text = imaging::decodePageText(*record);
            if (!text)
                why = QStringLiteral("Der gespeicherte Text von Seite %1 kann nicht gelesen werden (beschädigt oder "
                                     "von einer neueren Programmversion). Er bleibt im Buch, wie er ist.")
                          .arg(page);
        } else {
            why = QStringLiteral("Seite %1 hat noch keinen erkannten Text. Mit „Seite erkennen“ wird er erkannt.")
                      .arg(page);
        }
    } catch (const imaging::ImageError& e) {
        why = QStringLiteral("Der Text von Seite %1 kann nicht gelesen werden: %2").arg(page).arg(e.description());
    }
    // Only reached with a decoded text, so this replaces no earlier reason.
    if (text && text->isEmpty())
        why = QStringLiteral("Auf Seite %1 wurde kein Text erkannt.").arg(page);
    // Every path that leaves text empty sets why, so past this return *text always holds a value.
    if (!why.isEmpty()) {
        prompt::current().message(&w_, why, prompt::Buttons::Ok, prompt::Icon::Information);
        return;
    }
    ocr::showStoredText(w_.recognition().source(), *text);
}

} // namespace viewer

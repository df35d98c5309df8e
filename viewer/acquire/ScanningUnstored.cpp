/*
 * Tells the user why scanned pages could not be written and lets them keep the pages the control
 * still holds in a new TIFF file. notStored and cannotWrite build the two lines of the message,
 * and askForBook asks for the new file. offerUnstoredScans repeats its question for as long as the
 * control keeps pages, calling storeKeptPages with the chosen name. When that call throws, the
 * message text is replaced with the new error.
 */
#include "viewer/acquire/ScanningUnstored.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/scanning/ImgScan.h"
#include "platform/prompt/Prompt.h"
#include "viewer/SaveAsName.h"

#include <QDir>
#include <optional>

namespace viewer {
namespace {

QString notStored(int32_t pages)
{
    // For example, 1 gives the singular sentence and 3 gives the plural one with 3 in it.
    return pages == 1 ? QStringLiteral("1 gescannte Seite wurde nicht gespeichert.")
                      : QStringLiteral("%1 gescannte Seiten wurden nicht gespeichert.").arg(pages);
}

QString cannotWrite(const QString& book, const imaging::ImageError& error)
{
    const QString why = imaging::failureMessage(error.description(), error.status());
    // An empty book means the pages had no file yet, so no book is named.
    return book.isEmpty() ? QStringLiteral("Die gescannten Seiten können nicht gespeichert werden: %1.").arg(why)
                          : QStringLiteral("Das Buch %1 kann nicht geschrieben werden: %2.").arg(book, why);
}

// The name of the new book, or nothing when the user cancelled the dialog.
std::optional<QString> askForBook(QWidget* owner)
{
    prompt::FileRequest request;
    request.save = true;
    request.title = QStringLiteral("Gescannte Seiten speichern unter");
    request.filters = {QStringLiteral("TIFF-Dateien (*.tif)")};
    request.patterns = {QStringLiteral("*.tif")};
    request.filterIndex = 1;
    // The book's own folder is the one that failed.
    request.directory = QDir::homePath();
    const prompt::FileAnswer answer = prompt::current().file(owner, request);
    // A cancelled dialog and an empty path are both treated as no choice.
    if (!answer.accepted || answer.path.isEmpty())
        return std::nullopt;
    // The path goes through withExtension with .tif, the only filter offered.
    return withExtension(answer.path, QStringLiteral(".tif"));
}

} // namespace

void offerUnstoredScans(QWidget* owner, scanning::ImgScan& scan, const imaging::ImageError& error, const QString& book)
{
    prompt::Prompt& ask = prompt::current();
    QString text = cannotWrite(book, error) + u'\n' + notStored(scan.unstoredPages());
    // With no kept pages there is nothing to store elsewhere, so only the error and the count are
    // shown.
    if (scan.keptPages() == 0) {
        ask.message(owner, text, prompt::Buttons::Ok, prompt::Icon::Critical);
        return;
    }
    // Until they are stored or the user lets them go: a dialog cancelled or a second failed
    // write brings the question back.
    while (scan.keptPages() > 0) {
        const QString question = text + QStringLiteral("\n\nSollen die gescannten Seiten als neues Buch an einem "
                                                       "anderen Ort gespeichert werden?");
        // Any answer other than Yes drops the kept pages and ends the offer.
        if (ask.message(owner, question, prompt::Buttons::YesNo, prompt::Icon::Warning) != prompt::Answer::Yes) {
            scan.dropKeptPages();
            return;
        }
        const std::optional<QString> chosen = askForBook(owner);
        // A cancelled file dialog brings back the Yes/No question with the same text.
        if (!chosen)
            continue;
        try {
            scan.storeKeptPages(*chosen);
        } catch (const imaging::ImageError& e) {
            // A name that is already taken gets its own sentence, and any other error gets its
            // cannotWrite text. The current count of unstored pages follows, and the loop asks
            // again.
            text = e.status() == imaging::status::FileExists
                       ? QStringLiteral("Die Datei %1 ist bereits vorhanden; die gescannten Seiten werden nur in "
                                        "ein neues Buch gespeichert.")
                             .arg(*chosen)
                       : cannotWrite(*chosen, e);
            text += u'\n' + notStored(scan.unstoredPages());
        }
    }
}

} // namespace viewer

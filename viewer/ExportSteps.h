#pragma once
// What "Als durchsuchbares &PDF speichern..." and "&Text exportieren..." share: the book as it is
// stored, the pages and the file the user chooses, the offer to recognise the pages that have no
// kept text, and the run with its progress, "Abbrechen" and messages.
#include "booktext/BookText.h"
#include "platform/imaging/BookFile.h"
#include "platform/prompt/Prompt.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace viewer {

class frmSample;

// A file type the save dialog offers: its entry ("PDF-Dateien (*.pdf)") and its extension (".pdf").
struct ExportType {
    QString filter;
    QString extension;
};

struct ExportTarget {
    QString path;
    int type = 0;   // index into the types offered
};

// The book as the export reads it, and its kept text.
struct ExportSource {
    std::unique_ptr<imaging::BookFile> book;
    booktext::BookText text;
};

class ExportSteps {
public:
    explicit ExportSteps(frmSample& window);

    // The export reads the book as it is on disk: unsaved changes are offered for saving, a book
    // never saved must be saved first. False: the command stops.
    bool bookReady();

    // The pages to export (and, where offered, whether annotations go along); nothing when the
    // user cancels.
    std::optional<prompt::PageRangeAnswer> pages(const QString& title, bool offerAnnotations);

    // The file to write, proposed as the book's name in the book's folder with the first type's
    // extension. An extension of one of the types typed by the user chooses that type; otherwise
    // the type chosen in the dialog adds its extension. The book itself is refused, an existing
    // file is replaced only when the user says so. Nothing when the user cancels.
    std::optional<ExportTarget> target(const QString& title, const std::vector<ExportType>& types);

    // Opens the book and reads its kept text. When pages first..last have some without text,
    // asks whether to recognise them first; `withoutText` is the sentence that says what becomes
    // of them ("Seiten ohne Text kommen nur als Bild ins PDF."). Nothing when the command stops.
    std::optional<ExportSource> source(int32_t first, int32_t last, const QString& withoutText);

    // Runs the export under a progress display of total steps; work gets the progress function
    // the exporters call. A failure is shown, a cancel is not. True when the file was written.
    using Work = std::function<void(const std::function<bool(int32_t done, int32_t total)>& progress)>;
    bool run(const QString& progressText, int total, const QString& target, const Work& work);

private:
    frmSample& w_;
};

} // namespace viewer

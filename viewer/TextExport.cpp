/*
 * Exports the text of a range of pages to a file, through the same `ExportSteps` sequence as the
 * PDF export: check the book, ask for the range, ask for the target file, read the source book and
 * text, and run with progress. If any step returns nothing, the export is abandoned without
 * further output. The chosen file type decides between plain text and hOCR, and the book's file
 * name without its suffixes becomes the title.
 */
#include "viewer/TextExport.h"
#include "booktext/TextFileExport.h"
#include "viewer/ExportSteps.h"
#include "viewer/frmSample.h"

#include <QFileInfo>

namespace viewer {

TextExport::TextExport(frmSample& window) : w_(window) {}

void TextExport::exportText()
{
    const QString title = QStringLiteral("Text exportieren");
    ExportSteps steps(w_);
    if (!steps.bookReady())
        return;
    const auto range = steps.pages(title, false);
    if (!range)
        return;
    // The types in the dialog's order; hOCR's is also known by the ending of HTML.
    const auto target = steps.target(title, {{QStringLiteral("Text (*.txt)"), QStringLiteral(".txt")},
                                             {QStringLiteral("hOCR (*.hocr)"), QStringLiteral(".hocr")},
                                             {QStringLiteral("hOCR als HTML (*.html)"), QStringLiteral(".html")}});
    if (!target)
        return;
    auto source = steps.source(range->first, range->last, QStringLiteral("Seiten ohne Text bleiben in der Ausgabe leer."));
    if (!source)
        return;
    booktext::TextFileExport options;
    options.first = range->first;
    options.last = range->last;
    // `type` is the position of the chosen entry in the list above. Only 0 (`.txt`) gives plain
    // text; both 1 (`.hocr`) and 2 (`.html`) write hOCR.
    options.format = target->type == 0 ? booktext::TextFormat::Plain : booktext::TextFormat::Hocr;
    options.title = QFileInfo(source->book->path()).completeBaseName();
    // This is the number of pages for the progress. For example, pages 3 to 7 give 7 − 3 + 1 = 5.
    steps.run(QStringLiteral("Text wird exportiert ..."), range->last - range->first + 1, target->path,
              [&](const auto& progress) {
                  options.progress = progress;
                  booktext::exportTextFile(*source->book, source->text, target->path, options);
              });
}

} // namespace viewer

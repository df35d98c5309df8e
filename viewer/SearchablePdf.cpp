/*
 * Writes a searchable PDF through `ExportSteps`, in this order: check the book, ask for the page
 * range, ask for the target file, read the source book and its text, then run the export with
 * progress. If any step returns nothing, the command ends without a further message. The options
 * hand the exporter the text of each page through a callback.
 */
#include "viewer/SearchablePdf.h"
#include "platform/pdf/BookPdf.h"
#include "viewer/ExportSteps.h"
#include "viewer/frmSample.h"

#include <QFileInfo>

namespace viewer {

SearchablePdf::SearchablePdf(frmSample& window) : w_(window) {}

void SearchablePdf::save()
{
    const QString title = QStringLiteral("Als durchsuchbares PDF speichern");
    ExportSteps steps(w_);
    if (!steps.bookReady())
        return;
    const auto range = steps.pages(title, true);
    if (!range)
        return;
    const auto target = steps.target(title, {{QStringLiteral("PDF-Dateien (*.pdf)"), QStringLiteral(".pdf")}});
    if (!target)
        return;
    auto source = steps.source(range->first, range->last, QStringLiteral("Seiten ohne Text kommen nur als Bild ins PDF."));
    if (!source)
        return;
    pdf::BookExport options;
    options.first = range->first;
    options.last = range->last;
    options.withAnnotations = range->withAnnotations;
    options.title = QFileInfo(source->book->path()).completeBaseName();
    const booktext::BookText& text = source->text;
    // Page numbers start at 1. A page beyond the read text gives no text, and so does page 0,
    // because `page - 1` wraps to a huge `size_t`. With 5 pages of text, page 6 gives index 5,
    // which is not below 5, so the result is nullopt.
    options.text = [&text](int32_t page) -> std::optional<imaging::PageText> {
        return size_t(page - 1) < text.pages.size() ? text.pages[size_t(page - 1)] : std::nullopt;
    };
    steps.run(QStringLiteral("Durchsuchbares PDF wird gespeichert ..."), range->last - range->first + 1, target->path,
              [&](const auto& progress) {
                  // The progress only exists once `run` supplies it, so it is placed into the
                  // options inside the callback.
                  options.progress = progress;
                  pdf::exportPdf(*source->book, target->path, options);
              });
}

} // namespace viewer

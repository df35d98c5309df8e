#pragma once
// A book, or a range of its pages, saved as a searchable PDF: each page's picture as the book
// stores it and, where the caller has it, the page's recognised text as an invisible layer.
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/PageWriter.h"
#include "platform/imaging/PageText.h"

#include <QString>
#include <functional>
#include <optional>

namespace pdf {

struct BookExport {
    int32_t first = 1;              // the pages first..last (1-based); last 0: to the end of the book
    int32_t last = 0;
    // With annotations a page that has any is drawn with them and written without loss; without,
    // or on a page that has none, the picture goes in as stored (see PassThrough.h).
    bool withAnnotations = false;
    QString title;                  // the document's title; empty: the book's file name without suffix
    // The text kept for a page, nothing when it has none. Called once for each page, in order, on
    // the exporting thread.
    std::function<std::optional<imaging::PageText>(int32_t page)> text;
    // Called before each page with the pages written so far and the pages in all, and once more
    // when all are written, before the file takes its name; false cancels.
    std::function<bool(int32_t done, int32_t total)> progress;
};

// Writes the PDF to path. Throws imaging::ImageError: InvalidPage for a range outside the book, the
// writer's errors (PdfWriter.h), imaging::PageError (the page's number and the book's or the writer's
// error) for a page that cannot be read or written, and the cancel error (imaging::raiseCancelled)
// when progress says stop. Whatever ends it, nothing is left under path but a complete PDF, and a
// file that was there stays as it was unless the export succeeds. The book is read by the export
// alone while it runs.
void exportPdf(const imaging::BookFile& book, const QString& path, const BookExport& options);

} // namespace pdf

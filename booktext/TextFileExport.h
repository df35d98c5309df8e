#pragma once
// The kept text of a book, or of a range of its pages, written to a file as plain UTF-8 text
// (PlainTextExport.h) or as hOCR (HocrExport.h). The file is written beside its target and takes
// its name only when every page is in: a cancelled or failed export leaves the target as it was.
#include "booktext/BookText.h"

#include <QString>
#include <functional>
#include <optional>

namespace imaging {
class BookFile;
}

namespace booktext {

enum class TextFormat { Plain, Hocr };

struct TextFileExport {
    int32_t first = 1;   // the pages first..last (1-based); last 0: to the end of the book
    int32_t last = 0;
    TextFormat format = TextFormat::Plain;
    QString title;       // hOCR's title; empty: the book's file name without suffix
    // Called before each page with the pages written so far and the pages in all, and once more
    // when all are written, before the file takes its name; false cancels.
    std::function<bool(int32_t done, int32_t total)> progress;
};

// Writes the text of the pages of book that text holds (loadBookText of the same book) to path.
// Throws imaging::ImageError: InvalidPage for a range outside the book, the atomic file's errors
// (AtomicFile.h), DiskFull or the disk's own error when a write fails, imaging::PageError for a page
// whose size cannot be read, and the cancel error (imaging::raiseCancelled) when progress says stop.
void exportTextFile(const imaging::BookFile& book, const BookText& text, const QString& path,
                    const TextFileExport& options);

// The same with each page's text asked for in turn (nothing when the page has none): for text that
// is not, or not yet, kept in the book.
using PageTextLookup = std::function<std::optional<imaging::PageText>(int32_t page)>;
void exportTextFile(const imaging::BookFile& book, const PageTextLookup& text, const QString& path,
                    const TextFileExport& options);

} // namespace booktext

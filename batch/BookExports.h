#pragma once
// The files a book gives: a searchable PDF, plain text, hOCR. Each is written beside its target
// under a temporary name and takes the name only when it is complete, so that a failure (a page
// that cannot be decoded, a full disk) leaves nothing under it; a file already there is replaced
// only when asked to.
#include "platform/imaging/PageText.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace imaging {
class BookFile;
}

namespace batch {

enum class Format { Pdf, Txt, Hocr };

// "PDF", "Text", "hOCR": how progress and messages name a format.
QString formatName(Format format);

// Why target cannot take the output of book (German), empty when it can: it exists and force is
// off, it is the book itself, or its folder is missing or cannot be written.
QString outputProblem(const QString& target, const QString& book, bool force);

struct ExportJob {
    const imaging::BookFile* book = nullptr;
    int32_t first = 1;
    int32_t last = 1;
    bool force = false;
    // The text of a page, nothing when it has none.
    std::function<std::optional<imaging::PageText>(int32_t page)> text;
    // Before each page, and once with done == total.
    std::function<void(int32_t done, int32_t total)> progress;
    // Asked before each page: true ends the output without a file.
    std::function<bool()> cancelled;
};

// Writes one output; empty when it succeeded, else a German message that names the book and,
// where one is to blame, the page.
QString writeOutput(Format format, const QString& target, const ExportJob& job);

} // namespace batch

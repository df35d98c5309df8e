#pragma once
// The text of a range of pages as plain UTF-8, written page by page to a device (the caller
// writes into a temporary file and renames it when every page is in). Pages are separated by a
// form feed, blocks and paragraphs by a blank line, lines by a line end ("\n"); a word split by a
// hyphen at a line end is joined on the line where it begins. A page without text is empty, so
// that the form feeds still count the pages.
#include "platform/imaging/PageText.h"

class QIODevice;

namespace booktext {

class PlainTextExport {
public:
    explicit PlainTextExport(QIODevice& out) : out_(out) {}
    // The next page of the range; null when it has no text. False when the device refused the
    // bytes (its errorString() tells why).
    bool addPage(const imaging::PageText* text);

private:
    QIODevice& out_;
    bool first_ = true;
};

// The page as addPage writes it, without a separator.
QString plainText(const imaging::PageText& text);

} // namespace booktext

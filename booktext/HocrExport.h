#pragma once
// The text of a range of pages as hOCR: an XHTML document in UTF-8 with one ocr_page per page
// and in it ocr_carea (a block), ocr_par, ocr_line and ocrx_word, each with its box ("bbox left
// top right bottom", page pixels, right and bottom exclusive) and the words with their
// confidence ("x_wconf", 0 to 100). Written page by page to a device (the caller writes into a
// temporary file and renames it when finish() succeeded).
#include "platform/imaging/PageText.h"

#include <QSize>
#include <QString>

class QIODevice;

namespace booktext {

class HocrExport {
public:
    // title: the document's title, the book's name; image: how the pages name their picture
    // (the book file's name).
    HocrExport(QIODevice& out, const QString& title, const QString& image);
    // The next page of the range: its number in the book (1-based), its text (null when it has
    // none: the page stands empty) and its size in pixels (when empty, the text's own).
    // False when the device refused the bytes (its errorString() tells why).
    bool addPage(int32_t page, const imaging::PageText* text, QSize size = {});
    // Closes the document; nothing may be added after it.
    bool finish();

private:
    void start();
    bool write(const QString& s);

    QIODevice& out_;
    QString title_;
    QString image_;
    bool started_ = false;
    bool ok_ = true;
};

// Text for XML content and attribute values: &, <, >, " and ' escaped, and characters that XML
// does not allow (control characters, unpaired surrogates, U+FFFE and U+FFFF) left out.
QString xmlEscaped(QStringView text);

} // namespace booktext

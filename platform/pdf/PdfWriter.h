#pragma once
// A PDF written page by page: each page shows one picture over the whole page, sized by its
// resolution, and may carry the page's recognised text as an invisible layer placed word by word,
// so that a PDF reader selects, searches and copies the words where they stand on the scan.
//
// The PDF itself is made by PoDoFo (libpodofo 0.9.8, Debian's libpodofo-dev). Of the libraries
// Debian offers it is the one that does all of what this needs through its own calls:
// - a picture's coded data goes in untouched as an image stream whose filter and parameters we
//   set as dictionary entries (CCITTFaxDecode with its DecodeParms, DCTDecode), and pixels go in
//   Flate-compressed;
// - its painter writes the content streams, text render mode 3 (invisible) and horizontal scaling
//   included, and it embeds a TrueType font as a subset under Identity-H with a ToUnicode map, so
//   umlauts and "ß" copy as themselves;
// - its streamed document writes every object as soon as it is complete, so a book of a thousand
//   colour pages never sits in memory;
// - what it writes passes qpdf --check.
// qpdf's library would have us write content streams and the font's objects as PDF text of our
// own; cairo cannot set text render mode 3 (invisible text is dropped as drawing nothing);
// libharu keeps the whole document in memory until it is saved, offers CCITT data only through
// its internal structures, and its ToUnicode maps draw warnings from Poppler.
//
// The file is written beside its target under a temporary name and renamed over it by finish():
// a writer destroyed without finish(), or whose writing failed, leaves nothing under the name.
#include "platform/imaging/PageText.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>
#include <variant>

namespace pdf {

// A picture in a coding that PDF readers decode themselves, given as it is stored.
struct CodedPicture {
    enum class Coding {
        Group4, // one CCITT group 4 stream (no end-of-line codes), most significant bit first
        Jpeg,   // one complete baseline or progressive JPEG stream, tables included
    };
    Coding coding = Coding::Group4;
    int width = 0;
    int height = 0;
    QByteArray data;
    // Group4: the coded black runs are what the page shows as white (a page stored white on black),
    // so the picture is shown inverted.
    bool whiteIsCodedBlack = false;
    // Jpeg: 1 (grey) or 3 (colour) components, and for 3 whether they are YCbCr (turned into RGB by
    // the reader) or RGB as they are.
    int components = 3;
    bool ycc = true;
};

struct Page {
    // A coded picture is written as it is; pixels (QImage) are written without loss: a two-colour
    // black-and-white page as group 4 coded by our own coder, grey as 8-bit grey, anything else as
    // 8-bit RGB, both Flate-compressed.
    std::variant<CodedPicture, QImage> picture;
    // The page's resolution; outside 50..2400 dots per inch the page is taken at 300.
    double dpiX = 300;
    double dpiY = 300;
    // The page's recognised text, or null. Its boxes are pixels of a page of text->pageSize; when
    // that differs from the picture's size they are scaled onto the picture.
    const imaging::PageText* text = nullptr;
};

class PdfWriter {
public:
    // Creates the temporary file beside path. Throws imaging::ImageError as the page writers do:
    // AccessDenied (read-only file or folder), PathNotFound, InvalidFormat (a folder), DiskFull,
    // TempFileFailed.
    PdfWriter(const QString& path, const QString& title);
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Writes one page. Throws imaging::ImageError: DiskFull and the like when writing fails,
    // InvalidPageType for an empty picture, InternalError when the PDF library fails.
    void addPage(const Page& page);
    int pageCount() const;

    // Ends the document and renames it over the target. Throws imaging::ImageError; the target is then
    // as it was.
    void finish();

    // The points a page of this many pixels at this resolution measures (72 to the inch).
    static double points(int pixels, double dpi);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace pdf

#pragma once
// A page's picture as the book stores it, read without decoding: its coded strips with everything
// a reader needs to make sense of them, for writers that pass coded data on (the PDF export).
#include "platform/imaging/BookFile.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

namespace pdf {

struct StoredPage {
    uint32_t width = 0;
    uint32_t height = 0;
    double xDpi = 0;                 // as stored; 0 when the page has none
    double yDpi = 0;
    uint16_t compression = 1;        // libtiff's COMPRESSION_*
    uint16_t photometric = 0;        // libtiff's PHOTOMETRIC_*
    uint16_t fillOrder = 1;          // 1: most significant bit first; 2: least
    uint32_t group4Options = 0;      // T6Options (bit 1: uncompressed mode may occur)
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t planar = 1;
    bool tiled = false;
    uint32_t rowsPerStrip = 0;       // rows of every strip but the last; 0 when tiled
    std::vector<QByteArray> strips;  // the strips (or tiles) as stored, in their order
    QByteArray jpegTables;           // the JPEG tables the strips share (JPEGTables), when any
};

// Page (1-based) of book as stored; nothing for a book that is no TIFF (a bitmap). Throws
// imaging::ImageError: InvalidPage, InvalidFile when the page's data cannot be read (cut off, or more
// than a page may hold: see imaging::detail::kMaxDecodedBytes).
std::optional<StoredPage> storedPage(const imaging::BookFile& book, int32_t page);

} // namespace pdf

/*
 * Opens a TIFF file with libtiff's messages silenced, reads the compression and fill order of its
 * first directory, and maps them to the sheet's compression code and the fileBits flags described
 * with FileCompression.
 */
#include "imgopts/ImageFileOptions.h"

#include "imgopts/SheetRules.h"

#include <QFile>
#include <tiffio.h>

namespace ambrel::sheet {
namespace {

// A file the sheet merely looks at is no reason for messages on the terminal.
int quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

int16_t typeFor(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return comp::None;
    case COMPRESSION_CCITTRLE: return comp::Group3Huffman;
    case COMPRESSION_CCITTFAX3: return comp::Group3Fax;
    case COMPRESSION_CCITTFAX4: return comp::Group4;
    case COMPRESSION_PACKBITS: return comp::PackBits;
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG: return comp::Jpeg;
    case COMPRESSION_LZW: return comp::Lzw;
    // Any other compression gives 0, which the header names unknown to the sheet.
    default: return 0;
    }
}

} // namespace

std::optional<FileCompression> readFileCompression(const QString& path)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    TIFF* tif = TIFFOpenExt(QFile::encodeName(path).constData(), "r", options);
    TIFFOpenOptionsFree(options);
    if (!tif)
        return std::nullopt;

    // The values used when neither tag nor libtiff's default supplies one.
    uint16_t compression = COMPRESSION_NONE;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint32_t t4 = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);

    FileCompression result;
    result.type = typeFor(compression);
    const bool fax = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3
        || compression == COMPRESSION_CCITTFAX4;
    // Group 3 always sets 0x100; 2-D coding and fill bits come only from the options tag when it
    // is there: both set give 0xB00.
    if (compression == COMPRESSION_CCITTFAX3) {
        result.fileBits |= 0x100;
        if (TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &t4)) {
            if (t4 & GROUP3OPT_2DENCODING)
                result.fileBits |= 0x800;
            if (t4 & GROUP3OPT_FILLBITS)
                result.fileBits |= 0x200;
        }
    }
    // Modified Huffman and group 4 always start lines on byte boundaries.
    if (compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX4)
        result.fileBits |= 0x200;
    // Only fax data gets the bit-order flag.
    if (fax && fillOrder == FILLORDER_MSB2LSB)
        result.fileBits |= 0x2000;
    TIFFClose(tif);
    return result;
}

} // namespace ambrel::sheet

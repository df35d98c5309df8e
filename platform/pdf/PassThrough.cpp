/*
 * Decides whether a stored page's coded data can go into the PDF without decoding, and prepares
 * it. Group 4 pages pass in their single strip, and 8-bit grey, YCbCr or RGB JPEG pages pass with
 * their tables merged in or their strips joined. Any other page gives nullopt, which makes the
 * caller decode the page.
 */
#include "platform/pdf/PassThrough.h"
#include "platform/pdf/JpegJoin.h"

#include <tiffio.h>

namespace pdf {

namespace {

// Needs exactly one untiled, non-empty strip of 1-bit, single-sample data stored as min-is-white
// or min-is-black.
std::optional<CodedPicture> group4(const StoredPage& page)
{
    // Uncompressed mode is an extension that PDF readers need not know.
    if (page.tiled || page.strips.size() != 1 || page.bitsPerSample != 1 || page.samplesPerPixel != 1
        || (page.photometric != PHOTOMETRIC_MINISWHITE && page.photometric != PHOTOMETRIC_MINISBLACK)
        || (page.group4Options & GROUP4OPT_UNCOMPRESSED) || page.strips[0].isEmpty())
        return std::nullopt;
    CodedPicture out;
    out.coding = CodedPicture::Coding::Group4;
    out.width = int(page.width);
    out.height = int(page.height);
    out.data = page.strips[0];
    // Strips stored low bit first are reversed within each byte, so the data reads high bit first.
    if (page.fillOrder == FILLORDER_LSB2MSB)
        TIFFReverseBits(reinterpret_cast<uint8_t*>(out.data.data()), tmsize_t(out.data.size()));
    // The coder's black runs are the pixels whose bit is set, which a page stored white on black
    // (photometric 1) shows white.
    out.whiteIsCodedBlack = page.photometric == PHOTOMETRIC_MINISBLACK;
    return out;
}

std::optional<CodedPicture> jpeg(const StoredPage& page)
{
    if (page.tiled || page.strips.empty() || page.bitsPerSample != 8 || page.planar != PLANARCONFIG_CONTIG)
        return std::nullopt;
    JpegColours colours;
    if (page.samplesPerPixel == 1 && page.photometric == PHOTOMETRIC_MINISBLACK)
        colours = JpegColours::Grey;
    else if (page.samplesPerPixel == 3 && page.photometric == PHOTOMETRIC_YCBCR)
        colours = JpegColours::YCbCr;
    else if (page.samplesPerPixel == 3 && page.photometric == PHOTOMETRIC_RGB)
        colours = JpegColours::Rgb;
    else
        return std::nullopt;
    CodedPicture out;
    out.coding = CodedPicture::Coding::Jpeg;
    out.width = int(page.width);
    out.height = int(page.height);
    out.components = page.samplesPerPixel;
    out.ycc = colours == JpegColours::YCbCr;
    // A single strip only needs the shared tables put in; several strips are joined at the
    // coefficient level, which needs the same coding in every strip.
    out.data = page.strips.size() == 1
                   ? withTables(page.jpegTables, page.strips[0])
                   : joinJpegStrips(page.jpegTables, page.strips, page.width, page.height, page.rowsPerStrip, colours);
    // Either helper returns empty when the data does not fit, and the page is then decoded
    // instead.
    if (out.data.isEmpty())
        return std::nullopt;
    return out;
}

} // namespace

std::optional<CodedPicture> codedPicture(const StoredPage& page)
{
    if (page.width == 0 || page.height == 0)
        return std::nullopt;
    switch (page.compression) {
    case COMPRESSION_CCITTFAX4: return group4(page);
    case COMPRESSION_JPEG: return jpeg(page);
    default: return std::nullopt;
    }
}

} // namespace pdf

/*
 * Reads one page of a TIFF book as its stored bytes: the tags that describe its coding and every
 * strip or tile, undecoded. Any other kind of book gives nothing. The tags and strips all come
 * from the handle that select returns for the page. Every byte count is checked against the file
 * before any strip is read.
 */
#include "platform/pdf/StoredPage.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/TiffBook.h"

namespace pdf {

std::optional<StoredPage> storedPage(const imaging::BookFile& book, int32_t page)
{
    const auto* tiff = dynamic_cast<const imaging::detail::TiffBookFile*>(&book);
    if (!tiff)
        return std::nullopt;
    const imaging::PageInfo info = tiff->info(page);
    TIFF* tif = tiff->select(page);
    const imaging::detail::TiffLayout layout = imaging::detail::readLayout(tif);

    StoredPage out;
    out.width = layout.width;
    out.height = layout.height;
    out.xDpi = info.xResolution;
    out.yDpi = info.yResolution;
    out.compression = layout.compression;
    out.photometric = layout.photometric;
    out.bitsPerSample = layout.bitsPerSample;
    out.samplesPerPixel = layout.samplesPerPixel;
    out.planar = layout.planar;
    out.tiled = layout.tiled;
    // Absent tags leave the defaults: libtiff supplies a fill order, group4Options stays 0 when
    // its tag is missing, and rowsPerStrip stays 0 for tiles.
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &out.fillOrder);
    if (layout.compression == COMPRESSION_CCITTFAX4)
        TIFFGetField(tif, TIFFTAG_GROUP4OPTIONS, &out.group4Options);
    if (!layout.tiled)
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &out.rowsPerStrip);
    uint32_t tablesSize = 0;
    const void* tables = nullptr;
    if (layout.compression == COMPRESSION_JPEG && TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tablesSize, &tables) && tables)
        out.jpegTables = QByteArray(static_cast<const char*>(tables), qsizetype(tablesSize));

    // Every byte count is checked against what the file holds before anything is allocated: a
    // damaged directory may claim any size.
    const uint32_t count = layout.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t size = TIFFGetStrileByteCount(tif, i);
        total += size;
        // Example: a strip at offset 1000 claiming 500 bytes in a file of 1400 bytes ends at 1500
        // and raises InvalidFile. A sum of counts above kMaxDecodedBytes raises it too, even when
        // each strip fits the file.
        if (TIFFGetStrileOffset(tif, i) + size > tiff->fileSize() || total > imaging::detail::kMaxDecodedBytes)
            imaging::raise(imaging::status::InvalidFile);
    }
    out.strips.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Left uninitialized because the read fills every byte or the page is rejected; a
        // zero-length strip stays empty and is not read.
        QByteArray strip(qsizetype(TIFFGetStrileByteCount(tif, i)), Qt::Uninitialized);
        const tmsize_t read = strip.isEmpty() ? 0
                              : layout.tiled  ? TIFFReadRawTile(tif, i, strip.data(), tmsize_t(strip.size()))
                                              : TIFFReadRawStrip(tif, i, strip.data(), tmsize_t(strip.size()));
        if (read != tmsize_t(strip.size()))
            imaging::raise(imaging::status::InvalidFile);
        out.strips.push_back(std::move(strip));
    }
    return out;
}

} // namespace pdf

/*
 * Writes small multi-page TIFF books directly through libtiff and reads facts back from them for
 * tests. writeBook and writePages each open a file for writing and pass every page to writePage.
 * writePage sets all the tags and writes one strip whose first p rows are black, so page p can be
 * recognised by its mark. pageMark and compressionTag reopen the file and use openPage to seek to
 * a 1-based page, while pageCountOf counts directories. Each reader closes its libtiff handle
 * before it returns, and fileBytes returns the raw bytes of the file.
 */
#include "tests/support/Books.h"

#include <QFile>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <vector>

namespace testing_support {

namespace {
// Page p of a book of `pages` pages, drawn with p black rows at its top.
void writePage(TIFF* tif, const BookShape& shape, int p, int pages)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(shape.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(shape.height));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(shape.dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(shape.dpi));
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // TIFF page numbers count from zero, so page 3 of 5 is stored as the pair (2, 5).
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(p - 1), uint16_t(pages));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, shape.compression);
    int samples = shape.kind == PageKind::Rgb ? 3 : 1;
    // Only BlackWhite pages are 1-bit; Gray8 and Rgb use 8 bits for each of their 1 or 3 samples.
    int bits = shape.kind == PageKind::BlackWhite ? 1 : 8;
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    // BlackWhite pages are MINISWHITE, so a set bit is black; this is why the fill below uses 0xFF
    // for black rows on those pages and 0x00 for black rows on 8-bit pages.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, shape.kind == PageKind::Rgb ? PHOTOMETRIC_RGB
                                           : shape.kind == PageKind::Gray8 ? PHOTOMETRIC_MINISBLACK
                                                                          : PHOTOMETRIC_MINISWHITE);
    // The whole page goes into a single strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(shape.height));
    // Bit rows round up to whole bytes: width 64 gives 8 bytes and width 65 gives 9, while a
    // 64-wide Rgb row takes 192 bytes.
    tmsize_t rowBytes = shape.kind == PageKind::BlackWhite ? (shape.width + 7) / 8 : tmsize_t(shape.width) * samples;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < shape.height; ++y) {
        // Rows 0 to p-1 are black, so page 3 has rows 0, 1 and 2 black and every other row white.
        bool black = y < p;
        uint8_t fill = shape.kind == PageKind::BlackWhite ? (black ? 0xFF : 0x00) : (black ? 0x00 : 0xFF);
        std::fill(row.begin(), row.end(), fill);
        ASSERT_GE(TIFFWriteScanline(tif, row.data(), uint32_t(y), 0), 0);
    }
    // Closing the directory ends this page, and the next writePage call starts a new one in the
    // same file.
    ASSERT_TRUE(TIFFWriteDirectory(tif));
}
} // namespace

void writeBook(const QString& path, const BookShape& shape)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    ASSERT_NE(tif, nullptr);
    for (int p = 1; p <= shape.pages; ++p)
        writePage(tif, shape, p, shape.pages);
    TIFFClose(tif);
}

void writePages(const QString& path, const std::vector<QSize>& sizes)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    ASSERT_NE(tif, nullptr);
    // Apart from width and height, every page keeps BookShape's defaults: BlackWhite, compression
    // 1 and 300 dpi. Entry i becomes page i+1.
    for (size_t i = 0; i < sizes.size(); ++i) {
        BookShape shape;
        shape.width = sizes[i].width();
        shape.height = sizes[i].height();
        writePage(tif, shape, int(i) + 1, int(sizes.size()));
    }
    TIFFClose(tif);
}

namespace {
TIFF* openPage(const QString& path, int page)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    // libtiff directories count from zero. A page beyond the last one makes TIFFSetDirectory fail,
    // and the handle is then closed and nullptr is returned.
    if (tif && !TIFFSetDirectory(tif, tdir_t(page - 1))) {
        TIFFClose(tif);
        return nullptr;
    }
    return tif;
}
} // namespace

int pageMark(const QString& path, int page)
{
    TIFF* tif = openPage(path, page);
    if (!tif)
        return -1;
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    // One packed RGBA word per pixel, read with the top row first so that index y*width is the
    // left pixel of row y.
    std::vector<uint32_t> pixels(size_t(width) * height);
    int marked = -1;
    if (TIFFReadRGBAImageOriented(tif, width, height, pixels.data(), ORIENTATION_TOPLEFT, 0)) {
        marked = 0;
        // Counts rows from the top while the red value of their leftmost pixel is below 128,
        // stopping at the page height. The result stays -1 when the page cannot be opened or
        // decoded.
        while (uint32_t(marked) < height && TIFFGetR(pixels[size_t(marked) * width]) < 128)
            ++marked;
    }
    TIFFClose(tif);
    return marked;
}

uint16_t compressionTag(const QString& path, int page)
{
    TIFF* tif = openPage(path, page);
    // 0 when the page cannot be opened, and also when the tag cannot be read.
    if (!tif)
        return 0;
    uint16_t c = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &c);
    TIFFClose(tif);
    return c;
}

int pageCountOf(const QString& path)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tif)
        return -1;
    int n = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    return n;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // An empty array when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace testing_support

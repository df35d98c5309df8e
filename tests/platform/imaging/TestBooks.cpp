/*
 * Builds small page images and TIFF books for imaging tests, either through the model's writer or
 * by hand with libtiff, and reads them back for checking. pattern draws a blocky picture and
 * converts it to the page-image form of a page type, content wraps that picture in a PageContent,
 * and makeBook writes a list of them as pages. handMadeTiff writes one page in strips or tiles
 * from caller-supplied tags and rows. put32, get32 and tagValueAt patch a little-endian file's
 * bytes, while rawPage, tiffPages and meanDifference inspect the results.
 */
#include "tests/platform/imaging/TestBooks.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageImage.h"

#include <QFile>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace testbooks {

int32_t statusOf(const std::function<void()>& f)
{
    // Only ImageError is caught, so any other exception passes through to the test.
    try {
        f();
    } catch (const imaging::ImageError& e) {
        return e.status();
    }
    return imaging::status::Ok;
}

QImage pattern(int w, int h, int16_t pageType, int variant, double dpi)
{
    QImage rgb(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Blocks of 8 pixels so that JPEG and dithering keep the picture recognisable.
            const int bx = x / 8, by = y / 8;
            // 8 by 8 blocks alternate between 20 and 230 like a checkerboard, and variant flips
            // the phase: block (0,0) is 20 for variant 0 and 230 for variant 1.
            const int v = ((bx + by + variant) % 2) ? 230 : 20;
            // Red drifts with the block column and blue with the block row, so a transposed or
            // mirrored image differs. For bx=1, by=0 and variant 0, v is 230 and red is
            // (230+37)%256 = 11.
            rgb.setPixel(x, y, qRgb((v + 37 * bx + variant * 11) % 256, v, (v + 53 * by) % 256));
        }
    if (pageType == imaging::pagetype::Palette4 || pageType == imaging::pagetype::Palette8) {
        QImage pal(w, h, QImage::Format_Indexed8);
        // 16 entries keep every index within 4 bits for Palette4.
        const int colours = pageType == imaging::pagetype::Palette4 ? 16 : 200;
        QList<QRgb> table;
        for (int i = 0; i < colours; ++i)
            table << qRgb((i * 71 + variant) % 256, (i * 29) % 256, (i * 113) % 256);
        pal.setColorTable(table);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pal.scanLine(y)[x] = uchar((x / 8 + 3 * (y / 8) + variant) % colours);
        // The paletted image replaces the RGB one entirely.
        rgb = pal;
    }
    // Qt stores resolution in dots per metre, so 300 dpi becomes 300 / 0.0254 = 11811.02, rounded
    // to 11811.
    rgb.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    rgb.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    return imaging::detail::toPageImage(rgb, pageType);
}

imaging::PageContent content(int16_t pageType, std::optional<int16_t> compression, int variant, int w, int h)
{
    imaging::PageContent c;
    c.image = pattern(w, h, pageType, variant);
    c.pageType = pageType;
    c.compression = compression;
    return c;
}

void makeBook(const QString& path, const std::vector<imaging::PageContent>& pages)
{
    std::map<int32_t, imaging::PageContent> edits;
    for (size_t i = 0; i < pages.size(); ++i)
        edits[int32_t(i + 1)] = pages[i];
    imaging::writeBook(QString(), path, imaging::filetype::Tiff, edits);
}

void handMadeTiff(const QString& path, uint32_t w, uint32_t h, const std::function<void(TIFF*)>& setup,
                  const std::function<std::vector<uint8_t>(uint32_t y)>& row, bool tiled, const char* mode)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), mode);
    // An ASSERT in a void function returns from the helper on failure.
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    // setup runs after the size is set; for tiled output it must set the tile width and length
    // read below.
    setup(tif);
    if (!tiled) {
        uint32_t rowsPerStrip = 0;
        // A RowsPerStrip set by setup is kept, and libtiff's default is used only when none was
        // set.
        if (!TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip))
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        for (uint32_t y = 0; y < h; ++y) {
            auto r = row(y);
            ASSERT_GE(TIFFWriteScanline(tif, r.data(), y, 0), 0);
        }
    } else {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        const tmsize_t rowSize = TIFFScanlineSize(tif);
        // Bytes per pixel come from the scanline size; 8-bit RGB at w=64 gives 192 / 64 = 3.
        const size_t pixelBytes = size_t(rowSize) / w;
        std::vector<uint8_t> tile(size_t(TIFFTileSize(tif)));
        for (uint32_t ty = 0; ty < h; ty += th)
            for (uint32_t tx = 0; tx < w; tx += tw) {
                // Zeroing pads the parts of edge tiles that lie outside the image.
                std::fill(tile.begin(), tile.end(), 0);
                for (uint32_t y = ty; y < std::min(h, ty + th); ++y) {
                    auto r = row(y);
                    for (uint32_t x = tx; x < std::min(w, tx + tw); ++x)
                        std::memcpy(&tile[((y - ty) * tw + (x - tx)) * pixelBytes], &r[x * pixelBytes], pixelBytes);
                }
                ASSERT_GE(TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0), 0);
            }
    }
    TIFFClose(tif);
}

void setTiledJpeg(TIFF* t)
{
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
}

void put32(QByteArray& d, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = char((v >> (8 * i)) & 0xFF);
}

uint32_t get32(const QByteArray& d, qsizetype at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(d[at + i]);
    return v;
}

qsizetype tagValueAt(const QByteArray& d, uint16_t tag)
{
    const uint32_t ifd = get32(d, 4);
    // The directory begins with a little-endian 16-bit entry count.
    const int n = uint8_t(d[ifd]) | uint8_t(d[ifd + 1]) << 8;
    for (int i = 0; i < n; ++i) {
        // Each entry is 12 bytes after the 2-byte count, and its value or offset field starts at
        // byte 8 of the entry.
        const qsizetype e = ifd + 2 + 12 * i;
        if ((uint8_t(d[e]) | uint8_t(d[e + 1]) << 8) == tag)
            return e + 8;
    }
    return -1;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened yields an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

RawPage rawPage(const QString& path, int page)
{
    RawPage out;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return out;
    // page counts from 1 while libtiff directories count from 0; for a missing page, out keeps its
    // zero defaults.
    if (TIFFSetDirectory(tif, tdir_t(page - 1))) {
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &out.compression);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &out.photometric);
        // hasOptions records whether tag 65021 is present on the page.
        out.hasOptions = TIFFGetField(tif, 65021, &out.options);
        const bool tiled = TIFFIsTiled(tif);
        const uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
        for (uint32_t s = 0; s < n; ++s) {
            // The buffer is sized by the stored byte count, so the compressed bytes are copied as
            // stored, with no decoding.
            QByteArray buf(qsizetype(TIFFGetStrileByteCount(tif, s)), '\0');
            if (tiled)
                TIFFReadRawTile(tif, s, buf.data(), buf.size());
            else
                TIFFReadRawStrip(tif, s, buf.data(), buf.size());
            out.strips += buf;
        }
    }
    TIFFClose(tif);
    return out;
}

int tiffPages(const QString& path)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return -1;
    // An unopenable file returns -1 rather than 0.
    const int n = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    return n;
}

double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 1e9;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // The result is the mean absolute difference per channel: one black pixel against one white
    // pixel gives 255.
    return sum / (3.0 * x.width() * x.height());
}

} // namespace testbooks

#pragma once
// Small books made on the spot, and ways to look inside them with libtiff.
#include "platform/imaging/PageTypes.h"
#include "platform/imaging/PageWriter.h"

#include <tiffio.h>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <vector>

namespace testbooks {

// The status of the ImageError f raises, status::Ok when it raises none.
int32_t statusOf(const std::function<void()>& f);

// A picture with structure in both directions, in the page-image form of pageType, at dpi.
QImage pattern(int w, int h, int16_t pageType, int variant = 0, double dpi = 300);
imaging::PageContent content(int16_t pageType, std::optional<int16_t> compression = {}, int variant = 0,
                         int w = 64, int h = 48);
// Writes a new TIFF book of these pages with the model's writer.
void makeBook(const QString& path, const std::vector<imaging::PageContent>& pages);

// Writes a one-page TIFF with libtiff directly; setup sets the tags, rows gives row y.
void handMadeTiff(const QString& path, uint32_t w, uint32_t h, const std::function<void(TIFF*)>& setup,
                  const std::function<std::vector<uint8_t>(uint32_t y)>& row, bool tiled = false,
                  const char* mode = "w");

// Tags of an RGB page stored as JPEG (YCbCr) in 16 by 16 tiles, for handMadeTiff.
void setTiledJpeg(TIFF* tif);

QByteArray readAll(const QString& path);

// Little-endian 32-bit values in a TIFF's bytes, for patching books into damaged ones.
void put32(QByteArray& d, qsizetype at, uint32_t v);
uint32_t get32(const QByteArray& d, qsizetype at);
// Offset of the value of tag in the first directory of a little-endian TIFF; -1 when absent.
qsizetype tagValueAt(const QByteArray& d, uint16_t tag);
void writeAll(const QString& path, const QByteArray& data);

// Tags and raw data of a page as libtiff sees them.
struct RawPage {
    uint16_t compression = 0;
    uint16_t photometric = 0;
    uint32_t options = 0;
    bool hasOptions = false;
    QByteArray strips; // all raw strips or tiles, concatenated
};
RawPage rawPage(const QString& path, int page);
int tiffPages(const QString& path);

// Both images as 32-bit RGB, for comparing pixels across formats.
double meanDifference(const QImage& a, const QImage& b);

} // namespace testbooks

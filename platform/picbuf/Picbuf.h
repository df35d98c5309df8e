#pragma once
// The picture buffer: one picture in memory, taken from a file, from the clipboard or made
// blank, brought to two colours when asked, and written to a bitmap file or put on the clipboard.
// Failures raise imaging::ImageError like the image controls do.
#include <QImage>
#include <QString>
#include <cstdint>

namespace picbuf {

class Picbuf {
public:
    // Takes the clipboard's picture; InvalidClipboard when it holds none.
    void picFromClipboard();
    // Reads page 1 of picFile: a book (TIFF, bitmap) or any picture Qt's readers know.
    void picLoad();
    // A new picture of width by height pixels: colour kind 1 gives two colours, 3 grey,
    // 6 colour; background 1 is white, 0 black.
    void picNew(int16_t colourKind, int32_t width, int32_t height, int16_t background);

    // The page type the picture has as it stands (1 two colours, 3 grey, 4 and 5 palette,
    // 6 colour); 0 while the buffer is empty. Above 2 is more than two colours.
    int16_t picColorKind() const;
    int32_t picWidth() const { return picture_.width(); }
    int32_t picHeight() const { return picture_.height(); }
    const QImage& picture() const { return picture_; }

    // Converts to colours colours; only 2 is offered. dither spreads the grey as a dot pattern
    // (for photographs); otherwise every pixel is split at one threshold, taken from the
    // picture's own grey levels when adaptive is set (scans of text) and the middle grey when
    // not. inverted swaps black and white.
    void picConvert(int16_t colours, bool dither, bool inverted, bool adaptive);

    // 0: Windows bitmap, the only format offered.
    void setPicFileFormat(int16_t format) { format_ = format; }
    void setPicFile(const QString& path) { file_ = path; }
    const QString& picFile() const { return file_; }
    // Writes the picture to picFile; the file is replaced only once it is complete.
    void picSave();
    // The bitmap file picSave writes, as bytes.
    QByteArray picBitmap() const;
    void picToClipboard();

private:
    QImage picture_;
    QString file_;
    int16_t format_ = 0;
};

} // namespace picbuf

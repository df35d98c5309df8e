#pragma once
// libtiff plumbing shared by reading and writing: message capture, the options tag, the
// mapping between libtiff's codes and the family's, and the limits that keep bad files harmless.
#include "platform/imaging/BookFile.h"

#include <tiffio.h>

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>

namespace imaging::detail {

// Private tag that carries the options word given at write time (compressionInfo).
constexpr ttag_t kOptionsTag = 65021;

// The memory bound of decoding one page. The page's picture (and, for layouts only libtiff's
// RGBA reader understands, that reader's raster besides it) may take at most kMaxDecodedBytes;
// pages that need more are refused as damaged (InvalidFile): no real scan is that big (an A3 page
// at 600 dpi in colour takes 210 MB), and a forged header must not make us allocate whatever it
// claims. Besides the picture a decode holds one stored row or one tile of at most kMaxWorkBytes,
// and libtiff holds at most one compressed strip or tile, which it reads in growing steps and so
// never beyond what the file really contains (and never beyond kMaxDecodedBytes).
constexpr uint64_t kMaxDecodedBytes = uint64_t(512) << 20;
constexpr uint64_t kMaxWorkBytes = uint64_t(64) << 20;

// What libtiff reported for one handle. libtiff would print to stderr otherwise.
struct TiffMessages {
    std::string errors;
    std::string warnings;
};

// Registers kOptionsTag with every handle libtiff opens from now on, and routes libtiff's
// process-wide handlers to nowhere; per-handle handlers capture the messages.
void initTiff();

// Owns a TIFF handle together with the sink its messages go to.
class TiffHandle {
public:
    // Reads an open descriptor, which the handle owns from here on (also when opening fails).
    // Returns null when libtiff refuses the file.
    static std::unique_ptr<TiffHandle> forReading(int fd, const QString& name);
    // Over caller-supplied I/O procedures (used for writing, where we watch every byte).
    static std::unique_ptr<TiffHandle> fromClient(const QString& name, const char* mode, thandle_t client,
                                                  TIFFReadWriteProc readProc, TIFFReadWriteProc writeProc,
                                                  TIFFSeekProc seekProc, TIFFCloseProc closeProc,
                                                  TIFFSizeProc sizeProc);
    ~TiffHandle();
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;

    TIFF* get() const { return tif_; }
    int fd() const;
    TiffMessages& messages() { return *messages_; }
    bool hasErrors() const { return !messages_->errors.empty(); }
    void clearMessages() { messages_->errors.clear(); messages_->warnings.clear(); }
    // Closes now (flushing a file being written); later calls do nothing.
    void close();

    struct Reader;

private:
    TiffHandle();
    std::unique_ptr<TiffMessages> messages_;
    std::unique_ptr<Reader> reader_;
    TIFF* tif_ = nullptr;
};

// How a TIFF directory's pixels are laid out, as far as decoding and classifying need it.
struct TiffLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    bool tiled = false;
};

enum class PixelKind { Bilevel, Gray4, Gray8, Palette, Rgb, Other };

TiffLayout readLayout(TIFF* tif);
PixelKind pixelKind(const TiffLayout& l);
// The family's page type and compression code for the current directory.
PageInfo tiffPageInfo(TIFF* tif);
int16_t familyCompression(uint16_t tiffCompression);
// True when the current directory's picture fits the memory bound (see kMaxDecodedBytes).
bool sizeAcceptable(const TiffLayout& l);
// True when every strip or tile of the current directory lies within size bytes.
bool dataWithin(TIFF* tif, uint64_t size);
// Decodes the current directory; throws ImageError InvalidFile on damaged data.
QImage decodeTiffPage(TIFF* tif, TiffMessages& messages);

void setResolution(QImage& image, double xDpi, double yDpi);

} // namespace imaging::detail

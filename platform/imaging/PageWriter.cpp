#include "platform/imaging/PageWriter.h"
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/AtomicFile.h"
#include "platform/imaging/BmpFormat.h"
#include "platform/imaging/Group4.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/InPlaceBook.h"
#include "platform/imaging/PageImage.h"
#include "platform/imaging/PageTransform.h"
#include "platform/imaging/PictureFile.h"
#include "platform/imaging/TiffAssembler.h"
#include "platform/imaging/TiffBook.h"

#include <QFileInfo>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace img {

namespace detail {

namespace {

// One page of the file being written: a page of an open book, copied (raw where it can be),
// or new content.
struct OutPage {
    const BookFile* book = nullptr;
    int32_t page = 0;
    std::optional<int16_t> compression; // asked for a copied page
    std::optional<int32_t> options;
    const PageContent* content = nullptr;
    std::optional<PageInfo> replaced; // the page that content takes the place of
    class PagesAhead* ahead = nullptr;    // gives the content of book's page, worked out ahead of the writer
    const EncodedPage* encoded = nullptr; // a page encoded before the write, moved in as it is
};

bool isCcitt(int16_t c)
{
    return c == compression::Group3Fax || c == compression::Group3Huffman || c == compression::Group4;
}

bool holds(int16_t pageType, int16_t c)
{
    switch (c) {
    case compression::None:
    case compression::PackBits:
    case compression::Lzw:
    case compression::Deflate: return true;
    case compression::Group3Fax:
    case compression::Group3Huffman:
    case compression::Group4: return pageType == pagetype::BlackWhite;
    case compression::Jpeg:
        return pageType == pagetype::Gray8 || pageType == pagetype::Rgb24 || pageType == pagetype::Bgr24;
    default: return false;
    }
}

// A fax compression asked for the book as a whole means "black-and-white pages"; any other page
// keeps its own. Everything else asked must fit the page.
std::optional<int16_t> askedFor(int16_t pageType, std::optional<int16_t> asked)
{
    if (!asked)
        return std::nullopt;
    if (isCcitt(*asked) && pageType != pagetype::BlackWhite)
        return std::nullopt;
    if (!holds(pageType, *asked))
        raise(status::InvalidCompression);
    return asked;
}

int16_t chooseCompression(int16_t pageType, std::optional<int16_t> asked, int16_t had)
{
    if (auto a = askedFor(pageType, asked))
        return *a;
    if (had && holds(pageType, had))
        return had;
    return pageType == pagetype::BlackWhite ? compression::Group4 : compression::Lzw;
}

uint16_t tiffCompression(int16_t c)
{
    switch (c) {
    case compression::Group3Fax: return COMPRESSION_CCITTFAX3;
    case compression::Group3Huffman: return COMPRESSION_CCITTRLE;
    case compression::PackBits: return COMPRESSION_PACKBITS;
    case compression::Group4: return COMPRESSION_CCITTFAX4;
    case compression::Jpeg: return COMPRESSION_JPEG;
    case compression::Lzw: return COMPRESSION_LZW;
    case compression::Deflate: return COMPRESSION_ADOBE_DEFLATE;
    default: return COMPRESSION_NONE;
    }
}

// Codecs whose pages are fully described by strips plus the tags copyRaw carries.
bool rawCopyable(uint16_t c)
{
    switch (c) {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_JPEG: return true;
    default: return false;
    }
}

[[noreturn]] void damaged() { raise(status::InvalidFile); }

// A one-page TIFF in memory, written by libtiff: a page it encodes, or one it copies because
// the page's own directory cannot be relocated as it stands. The assembler then moves it in.
class MemoryTiff {
public:
    MemoryTiff()
    {
        handle_ = TiffHandle::fromClient(QStringLiteral("page"), "wl", this, read, write, seek, close, size);
        if (!handle_)
            raise(status::OutOfMemory);
    }
    TIFF* get() const { return handle_->get(); }
    TiffHandle& handle() { return *handle_; }
    // Writes the directory and closes; throws InternalError when libtiff failed.
    const QByteArray& finish()
    {
        if (!TIFFWriteDirectory(get()) || handle_->hasErrors())
            raise(status::InternalError);
        handle_->close();
        return data_;
    }

private:
    static MemoryTiff* self(thandle_t h) { return static_cast<MemoryTiff*>(h); }
    static tmsize_t read(thandle_t h, void* buf, tmsize_t n)
    {
        MemoryTiff* m = self(h);
        const qsizetype avail = std::max<qsizetype>(0, m->data_.size() - m->pos_);
        const qsizetype k = std::min<qsizetype>(avail, n);
        std::memcpy(buf, m->data_.constData() + m->pos_, size_t(k));
        m->pos_ += k;
        return k;
    }
    static tmsize_t write(thandle_t h, void* buf, tmsize_t n)
    {
        MemoryTiff* m = self(h);
        if (m->pos_ + n > m->data_.size())
            m->data_.resize(m->pos_ + n);
        std::memcpy(m->data_.data() + m->pos_, buf, size_t(n));
        m->pos_ += n;
        return n;
    }
    static toff_t seek(thandle_t h, toff_t off, int whence)
    {
        MemoryTiff* m = self(h);
        const qsizetype base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos_ : m->data_.size();
        m->pos_ = base + qsizetype(off);
        return toff_t(m->pos_);
    }
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t h) { return toff_t(self(h)->data_.size()); }

    QByteArray data_;
    qsizetype pos_ = 0;
    std::unique_ptr<TiffHandle> handle_;
};

template <typename T>
void copyField(TIFF* in, TIFF* out, ttag_t tag)
{
    T v{};
    if (TIFFGetField(in, tag, &v))
        TIFFSetField(out, tag, v);
}

void copyString(TIFF* in, TIFF* out, ttag_t tag)
{
    const char* s = nullptr;
    if (TIFFGetField(in, tag, &s) && s)
        TIFFSetField(out, tag, s);
}

// Copies the current directory of in as the next page of out without decoding it. Returns false
// when the page's layout cannot be reproduced strip for strip (the caller then re-encodes).
bool copyRaw(TIFF* in, TIFF* out, std::optional<int32_t> options, std::vector<uint8_t>& buffer, uint64_t inSize)
{
    uint16_t comp = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &comp);
    TIFFSetField(out, TIFFTAG_COMPRESSION, comp); // first: codec tags below need its codec

    copyField<uint32_t>(in, out, TIFFTAG_IMAGEWIDTH);
    copyField<uint32_t>(in, out, TIFFTAG_IMAGELENGTH);
    for (ttag_t t : {TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_PHOTOMETRIC, TIFFTAG_FILLORDER,
                     TIFFTAG_ORIENTATION, TIFFTAG_PLANARCONFIG, TIFFTAG_RESOLUTIONUNIT, TIFFTAG_SAMPLEFORMAT,
                     TIFFTAG_THRESHHOLDING, TIFFTAG_INKSET, TIFFTAG_YCBCRPOSITIONING})
        copyField<uint16_t>(in, out, t);
    for (ttag_t t : {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION, TIFFTAG_XPOSITION, TIFFTAG_YPOSITION})
        copyField<float>(in, out, t);
    for (ttag_t t : {TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE, TIFFTAG_MODEL,
                     TIFFTAG_SOFTWARE, TIFFTAG_DATETIME, TIFFTAG_ARTIST, TIFFTAG_HOSTCOMPUTER,
                     TIFFTAG_PAGENAME, TIFFTAG_COPYRIGHT})
        copyString(in, out, t);
    if (TIFFIsTiled(in)) {
        copyField<uint32_t>(in, out, TIFFTAG_TILEWIDTH);
        copyField<uint32_t>(in, out, TIFFTAG_TILELENGTH);
    } else {
        copyField<uint32_t>(in, out, TIFFTAG_ROWSPERSTRIP);
    }
    switch (comp) {
    case COMPRESSION_CCITTFAX3: copyField<uint32_t>(in, out, TIFFTAG_GROUP3OPTIONS); break;
    case COMPRESSION_CCITTFAX4: copyField<uint32_t>(in, out, TIFFTAG_GROUP4OPTIONS); break;
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: copyField<uint16_t>(in, out, TIFFTAG_PREDICTOR); break;
    case COMPRESSION_JPEG: {
        uint32_t n = 0;
        void* tables = nullptr;
        if (TIFFGetField(in, TIFFTAG_JPEGTABLES, &n, &tables) && n > 0)
            TIFFSetField(out, TIFFTAG_JPEGTABLES, n, tables);
        break;
    }
    default: break;
    }
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (TIFFGetField(in, TIFFTAG_COLORMAP, &r, &g, &b))
        TIFFSetField(out, TIFFTAG_COLORMAP, r, g, b);
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0)
        TIFFSetField(out, TIFFTAG_EXTRASAMPLES, extraCount, extra);
    uint16_t sub[2] = {2, 2};
    if (TIFFGetField(in, TIFFTAG_YCBCRSUBSAMPLING, &sub[0], &sub[1]))
        TIFFSetField(out, TIFFTAG_YCBCRSUBSAMPLING, sub[0], sub[1]);
    float* refBW = nullptr;
    if (TIFFGetField(in, TIFFTAG_REFERENCEBLACKWHITE, &refBW) && refBW)
        TIFFSetField(out, TIFFTAG_REFERENCEBLACKWHITE, refBW);
    uint32_t iccSize = 0;
    void* icc = nullptr;
    if (TIFFGetField(in, TIFFTAG_ICCPROFILE, &iccSize, &icc) && iccSize > 0)
        TIFFSetField(out, TIFFTAG_ICCPROFILE, iccSize, icc);
    uint32_t stored = 0;
    if (options)
        TIFFSetField(out, kOptionsTag, uint32_t(*options));
    else if (TIFFGetField(in, kOptionsTag, &stored))
        TIFFSetField(out, kOptionsTag, stored);

    const bool tiled = TIFFIsTiled(in);
    const uint32_t count = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    if (count != (tiled ? TIFFNumberOfTiles(out) : TIFFNumberOfStrips(out)))
        return false;
    for (uint32_t s = 0; s < count; ++s) {
        const uint64_t bytes = TIFFGetStrileByteCount(in, s);
        if (bytes > inSize)
            damaged();
        if (bytes == 0)
            continue;
        buffer.resize(size_t(bytes));
        const tmsize_t got = tiled ? TIFFReadRawTile(in, s, buffer.data(), tmsize_t(bytes))
                                   : TIFFReadRawStrip(in, s, buffer.data(), tmsize_t(bytes));
        if (got < 0)
            damaged();
        const tmsize_t put = tiled ? TIFFWriteRawTile(out, s, buffer.data(), got)
                                   : TIFFWriteRawStrip(out, s, buffer.data(), got);
        if (put != got)
            return true; // libtiff recorded why; finishing the page reports it
    }
    return true;
}

void encodePage(TIFF* out, const QImage& image, int16_t pageType, int16_t comp, uint32_t options)
{
    const uint32_t w = uint32_t(image.width()), h = uint32_t(image.height());
    TIFFSetField(out, TIFFTAG_COMPRESSION, tiffCompression(comp));
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const double xDpi = dpiOf(image.dotsPerMeterX()), yDpi = dpiOf(image.dotsPerMeterY());
    if (xDpi > 0 && yDpi > 0) {
        TIFFSetField(out, TIFFTAG_XRESOLUTION, float(xDpi));
        TIFFSetField(out, TIFFTAG_YRESOLUTION, float(yDpi));
        TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (options)
        TIFFSetField(out, kOptionsTag, options);

    // Bits per sample first: libtiff sizes the colour map by it.
    const uint16_t bps = pageType == pagetype::BlackWhite                                ? 1
                         : pageType == pagetype::Gray4 || pageType == pagetype::Palette4 ? 4
                                                                                          : 8;
    const uint16_t spp = pageType == pagetype::Rgb24 || pageType == pagetype::Bgr24 ? 3 : 1;
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, spp);
    switch (pageType) {
    case pagetype::BlackWhite:
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        break;
    case pagetype::Gray4:
    case pagetype::Gray8:
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        break;
    case pagetype::Palette4:
    case pagetype::Palette8: {
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        std::vector<uint16_t> map(3u << bps, 0);
        const auto table = image.colorTable();
        for (int i = 0; i < table.size() && i < (1 << bps); ++i) {
            map[size_t(i)] = uint16_t(qRed(table[i]) * 257);
            map[size_t(i) + (1u << bps)] = uint16_t(qGreen(table[i]) * 257);
            map[size_t(i) + (2u << bps)] = uint16_t(qBlue(table[i]) * 257);
        }
        TIFFSetField(out, TIFFTAG_COLORMAP, map.data(), map.data() + (1u << bps), map.data() + (2u << bps));
        break;
    }
    default:
        if (comp == compression::Jpeg) {
            TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
            TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        } else {
            TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        }
        break;
    }
    if (comp == compression::Jpeg)
        TIFFSetField(out, TIFFTAG_JPEGQUALITY, 75);
    if ((comp == compression::Lzw || comp == compression::Deflate) && bps == 8 && pageType != pagetype::Palette8)
        TIFFSetField(out, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // Fax pages are one strip, as fax readers expect; the rest in strips of a few dozen KB.
    const uint32_t rowsPerStrip = isCcitt(comp) ? h : std::min(h, TIFFDefaultStripSize(out, 0));
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);

    if (comp == compression::Group4 && bps == 1 && h > 0) {
        // Coded straight from the image's lines, in one strip.
        const std::vector<uint8_t> coded = encodeGroup4(image.constBits(), size_t(image.bytesPerLine()), w, h);
        TIFFWriteRawStrip(out, 0, const_cast<uint8_t*>(coded.data()), tmsize_t(coded.size()));
        return; // a failure is recorded by libtiff; finishing the page reports it
    }

    const size_t rowBytes = (size_t(w) * bps * spp + 7) / 8;
    std::vector<uint8_t> strip(rowBytes * rowsPerStrip);
    for (uint32_t y0 = 0, s = 0; y0 < h; y0 += rowsPerStrip, ++s) {
        const uint32_t rows = std::min(rowsPerStrip, h - y0);
        for (uint32_t r = 0; r < rows; ++r) {
            const uchar* src = image.constScanLine(int(y0 + r));
            uint8_t* dst = strip.data() + r * rowBytes;
            if (bps == 4) {
                std::fill(dst, dst + rowBytes, 0);
                for (uint32_t x = 0; x < w; ++x) {
                    const uint8_t v = pageType == pagetype::Gray4 ? uint8_t(src[x] / 17) : uint8_t(src[x] & 15);
                    dst[x / 2] |= uint8_t(x % 2 ? v : v << 4);
                }
            } else {
                std::memcpy(dst, src, rowBytes);
            }
        }
        if (TIFFWriteEncodedStrip(out, s, strip.data(), tmsize_t(rows * rowBytes)) < 0)
            return; // libtiff recorded why; finishing the page reports it
    }
}

struct PagePlan {
    bool raw = false;
    QImage image; // page-image form, when not raw
    int16_t pageType = 0;
    int16_t compression = 0;
    std::optional<int32_t> options;
};

// Decides how an output page is stored, decoding what must be re-encoded.
PagePlan planPage(const OutPage& p, bool toTiff)
{
    PagePlan plan;
    if (p.content) {
        plan.pageType = p.content->pageType;
        plan.image = toPageImage(p.content->image, plan.pageType);
        const int16_t had = p.replaced ? p.replaced->compressionType : int16_t(0);
        plan.compression = toTiff ? chooseCompression(plan.pageType, p.content->compression, had) : compression::None;
        plan.options = p.content->options;
        if (!plan.options && p.replaced && plan.compression == had)
            plan.options = p.replaced->compressionInfo;
        return plan;
    }
    const PageInfo info = p.book->info(p.page);
    plan.pageType = info.pageType;
    const auto asked = askedFor(info.pageType, p.compression);
    // The options word belongs to the compression asked for; a page that keeps its own keeps its own.
    const auto options = asked || !p.compression ? p.options : std::nullopt;
    const auto* tiff = dynamic_cast<const TiffBookFile*>(p.book);
    if (toTiff && tiff) {
        uint16_t stored = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tiff->select(p.page), TIFFTAG_COMPRESSION, &stored);
        if (rawCopyable(stored) && (!asked || *asked == info.compressionType)) {
            plan.raw = true;
            plan.options = options;
            return plan;
        }
    }
    plan.image = p.book->decode(p.page);
    // A bitmap's lack of compression is the format's, not a choice to keep.
    const int16_t had = tiff ? info.compressionType : int16_t(0);
    plan.compression = toTiff ? chooseCompression(info.pageType, asked, had) : compression::None;
    plan.options = options;
    if (!plan.options && plan.compression == had)
        plan.options = info.compressionInfo;
    return plan;
}

TagOverride annotationTag(const QByteArray& record)
{
    return TagOverride{uint16_t(kAnnotationTag), TIFF_UNDEFINED, {}, record};
}

// The name of a TIFF compression for a message, e.g. "ZSTD".
QString compressionName(uint16_t c)
{
    switch (c) {
    case COMPRESSION_ZSTD: return QStringLiteral("ZSTD");
    case COMPRESSION_WEBP: return QStringLiteral("WebP");
    case COMPRESSION_LZMA: return QStringLiteral("LZMA");
    case COMPRESSION_JBIG: return QStringLiteral("JBIG");
    case COMPRESSION_LERC: return QStringLiteral("LERC");
    case 34712: return QStringLiteral("JPEG 2000");
    case 50002: return QStringLiteral("JPEG XL");
    case COMPRESSION_OJPEG: return QStringLiteral("JPEG (alt)");
    default: return QStringLiteral("Nr. %1").arg(c);
    }
}

// A page that cannot be written as asked becomes a PageError naming it; failures of the file
// being written (a full disk, ...) stay what they are.
template <typename F> void forPage(const OutPage& p, F&& write)
{
    try {
        write();
    } catch (const PageError&) {
        throw;
    } catch (const ImageError& e) {
        const int32_t s = e.status();
        if (!p.book || (s != status::InvalidFile && s != status::InvalidCompression && s != status::InvalidPageType
                        && s != status::OutOfMemory))
            throw;
        QString compression;
        if (const auto* tiff = dynamic_cast<const TiffBookFile*>(p.book)) {
            uint16_t stored = COMPRESSION_NONE;
            try {
                TIFFGetFieldDefaulted(tiff->select(p.page), TIFFTAG_COMPRESSION, &stored);
                if (!familyCompression(stored) || !TIFFIsCODECConfigured(stored))
                    compression = compressionName(stored);
            } catch (const ImageError&) {
            }
        }
        throw PageError(e, p.page, compression);
    }
}

// True when what a content without pixels asks of the stored page (stored) needs the page decoded:
// a turn, or an inversion of anything but a black-and-white page that keeps its compression (that
// one only changes which of its bit values means black).
bool needsPixels(const PageContent& c, const PageInfo& stored)
{
    if (c.quarterTurns % 4 != 0)
        return true;
    if (!c.inverted)
        return false;
    return stored.pageType != pagetype::BlackWhite || (c.compression && *c.compression != stored.compressionType);
}

// A content without pixels with the stored page's pixels, turned and inverted as it asks.
PageContent withPixels(const PageContent& c, const BookFile& book, int32_t page)
{
    PageContent out = c;
    out.pageType = book.info(page).pageType;
    out.image = book.decode(page);
    if (c.quarterTurns % 4 != 0)
        out.image = turnedPage(out.image, c.quarterTurns);
    if (c.inverted)
        out.image = invertedPage(std::move(out.image));
    out.inverted = false;
    out.quarterTurns = 0;
    return out;
}

// The changes of the pages of a book, worked out ahead of the writer that stores them: one thread
// asks the change for each page, in page order, with a book of its own, as PageChanger promises;
// encoders (one per processor core, at most two) decode what a change asks of a stored page and
// encode what it gives, each with a book of its own, while the writer stores the pages before
// them. On two cores a whole-book turn takes about half as long. At most kAhead pages beyond the
// one the writer took are asked for, so only a few pages' pixels are held at a time.
class PagesAhead {
public:
    struct Page {
        std::optional<PageContent> content; // its pixels are dropped once encoded
        QByteArray encoded;                 // the new page as a one-page TIFF, when it has pixels
    };

    PagesAhead(const QString& path, int32_t pages, const PageChanger& change) : pages_(pages), change_(change)
    {
        const int n = std::clamp(int(std::thread::hardware_concurrency()), 1, 2);
        asker_ = openBook(path, false);
        for (int k = 0; k < n; ++k)
            readers_.push_back(openBook(path, false));
        threads_.emplace_back([this] { ask(); });
        for (int k = 0; k < n; ++k)
            threads_.emplace_back([this, k] { encode(*readers_[size_t(k)]); });
    }
    ~PagesAhead()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        moved_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;

    // Page `page`, taken in order; a failure of the change or the encoder of that page is raised here.
    Page take(int32_t page)
    {
        std::unique_lock lock(mutex_);
        moved_.wait(lock, [&] { return ready_.count(page) || failures_.count(page); });
        auto done = ready_.find(page);
        if (done == ready_.end())
            std::rethrow_exception(failures_[page]);
        Page next = std::move(done->second);
        ready_.erase(done);
        taken_ = page;
        lock.unlock();
        moved_.notify_all();
        return next;
    }

private:
    static constexpr int32_t kAhead = 4;

    // The change, once per page, in order, on this one thread.
    void ask()
    {
        for (int32_t p = 1; p <= pages_; ++p) {
            {
                std::unique_lock lock(mutex_);
                moved_.wait(lock, [&] { return stop_ || p - taken_ <= kAhead; });
                if (stop_)
                    return;
            }
            std::optional<PageContent> content;
            try {
                content = change_(p, *asker_);
            } catch (...) {
                fail(p);
                return;
            }
            {
                std::lock_guard lock(mutex_);
                asked_.emplace(p, std::move(content));
            }
            moved_.notify_all();
        }
    }

    // Takes the first page asked for that no encoder has, until the writer is done.
    void encode(const BookFile& reader)
    {
        for (;;) {
            int32_t page = 0;
            std::optional<PageContent> content;
            {
                std::unique_lock lock(mutex_);
                moved_.wait(lock, [&] { return stop_ || !asked_.empty(); });
                if (stop_)
                    return;
                auto first = asked_.begin();
                page = first->first;
                content = std::move(first->second);
                asked_.erase(first);
            }
            Page next;
            try {
                next = prepare(reader, page, std::move(content));
            } catch (...) {
                fail(page);
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                ready_[page] = std::move(next);
            }
            moved_.notify_all();
        }
    }

    static Page prepare(const BookFile& reader, int32_t page, std::optional<PageContent> content)
    {
        Page next;
        next.content = std::move(content);
        if (!next.content)
            return next;
        const PageInfo info = reader.info(page);
        if (next.content->image.isNull() && needsPixels(*next.content, info))
            next.content = withPixels(*next.content, reader, page);
        if (!next.content->image.isNull()) {
            OutPage p{&reader, page, std::nullopt, std::nullopt, &*next.content, info};
            const PagePlan plan = planPage(p, true);
            MemoryTiff encoded;
            encodePage(encoded.get(), plan.image, plan.pageType, plan.compression, uint32_t(plan.options.value_or(0)));
            next.encoded = encoded.finish();
            next.content->image = QImage();
        }
        return next;
    }

    void fail(int32_t page)
    {
        {
            std::lock_guard lock(mutex_);
            failures_[page] = std::current_exception();
        }
        moved_.notify_all();
    }

    const int32_t pages_;
    const PageChanger& change_;
    std::unique_ptr<BookFile> asker_;
    std::vector<std::unique_ptr<BookFile>> readers_;
    std::mutex mutex_;
    std::condition_variable moved_;
    std::map<int32_t, std::optional<PageContent>> asked_;
    std::map<int32_t, Page> ready_;
    std::map<int32_t, std::exception_ptr> failures_;
    int32_t taken_ = 0; // the last page the writer took
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// Appends page given as page `index` (0-based) of a book of `total` pages.
void emitPage(TiffAssembler& out, const OutPage& given, size_t index, size_t total, std::vector<uint8_t>& buffer)
{
    OutPage p = given;
    forPage(p, [&] {
        std::optional<PageContent> produced;
        QByteArray encoded;
        if (p.ahead) {
            PagesAhead::Page next = p.ahead->take(p.page);
            produced = std::move(next.content);
            encoded = std::move(next.encoded);
            if (produced && !encoded.isEmpty()) {
                std::vector<TagOverride> tags = {
                    {TIFFTAG_SUBFILETYPE, TIFF_LONG, {FILETYPE_PAGE}},
                    {TIFFTAG_PAGENUMBER, TIFF_SHORT, {uint32_t(std::min<size_t>(index, 0xFFFF)), uint32_t(std::min<size_t>(total, 0xFFFF))}}};
                const auto annotations = produced->annotations ? produced->annotations : annotationRecord(*p.book, p.page);
                if (annotations)
                    tags.push_back(annotationTag(*annotations));
                const MemoryBytes bytes(encoded);
                if (!out.appendPage(bytes, firstDirectory(bytes), tags))
                    raise(status::InternalError);
                return;
            }
            if (produced) {
                p.content = &*produced;
                p.replaced = p.book->info(p.page);
            }
        }
        // Content without pixels keeps the stored page, unless it is to be turned or inverted in a
        // way that needs its pixels; else only its annotations or its meaning of black change.
        std::optional<QByteArray> annotations;
        std::optional<PageContent> decoded;
        bool invert = false;
        if (p.content) {
            annotations = p.content->annotations;
            if (p.content->image.isNull()) {
                if (!p.book || p.page < 1)
                    raise(status::NoImage);
                if (needsPixels(*p.content, p.book->info(p.page))) {
                    decoded = withPixels(*p.content, *p.book, p.page);
                    p.replaced = p.book->info(p.page);
                    p.content = &*decoded;
                } else {
                    invert = p.content->inverted;
                    // A page inverted in its compression takes the options asked with it.
                    if (invert && p.content->options)
                        p.options = p.content->options;
                    p.content = nullptr;
                }
            }
        }
        std::vector<TagOverride> tags = {
            {TIFFTAG_SUBFILETYPE, TIFF_LONG, {FILETYPE_PAGE}},
            {TIFFTAG_PAGENUMBER, TIFF_SHORT, {uint32_t(std::min<size_t>(index, 0xFFFF)), uint32_t(std::min<size_t>(total, 0xFFFF))}}};
        if (p.encoded) {
            const MemoryBytes bytes(p.encoded->tiff);
            if (!out.appendPage(bytes, firstDirectory(bytes), tags))
                raise(status::InternalError);
            return;
        }
        const auto* tiff = dynamic_cast<const TiffBookFile*>(p.book);
        // A black-and-white page is inverted by saying that its other bit value is black.
        std::optional<uint16_t> flipped;
        if (invert && tiff && tiff->info(p.page).pageType == pagetype::BlackWhite) {
            uint16_t photometric = PHOTOMETRIC_MINISWHITE;
            TIFFGetField(tiff->select(p.page), TIFFTAG_PHOTOMETRIC, &photometric);
            flipped = photometric == PHOTOMETRIC_MINISBLACK ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
            invert = false;
        }
        auto relocated = [&](std::optional<int32_t> options) {
            auto withOptions = tags;
            if (options)
                withOptions.push_back({uint16_t(kOptionsTag), TIFF_LONG, {uint32_t(*options)}});
            if (annotations)
                withOptions.push_back(annotationTag(*annotations));
            if (flipped)
                withOptions.push_back({TIFFTAG_PHOTOMETRIC, TIFF_SHORT, {*flipped}});
            return tiff->relocatable() && out.appendPage(tiff->bytes(), tiff->directoryOffset(p.page), withOptions);
        };
        // Most pages of a structural change: nothing asked of them, moved byte for byte.
        if (!p.content && !invert && tiff && !p.compression && relocated(p.options))
            return;
        PagePlan plan = planPage(p, true);
        // A page that is decoded on its way (a bitmap, a compression that cannot be copied) is
        // inverted in its pixels.
        if (!plan.raw && (invert || flipped)) {
            plan.image = invertedPage(plan.image);
            flipped.reset();
        }
        if (plan.raw && relocated(plan.options))
            return;
        std::optional<MemoryTiff> page;
        if (plan.raw) {
            page.emplace();
            if (!copyRaw(tiff->select(p.page), page->get(), plan.options, buffer, tiff->fileSize()))
                page.reset();
            if (!tiff->messages().errors.empty())
                damaged();
            if (page && flipped)
                TIFFSetField(page->get(), TIFFTAG_PHOTOMETRIC, *flipped);
            if (!page) { // a layout libtiff cannot reproduce strip for strip: re-encode it
                const PageInfo info = tiff->info(p.page);
                plan.image = tiff->decode(p.page);
                if (flipped)
                    plan.image.invertPixels();
                plan.compression = chooseCompression(info.pageType, std::nullopt, info.compressionType);
                if (!plan.options)
                    plan.options = info.compressionInfo;
            }
        }
        if (!page) {
            page.emplace();
            encodePage(page->get(), plan.image, plan.pageType, plan.compression, uint32_t(plan.options.value_or(0)));
        }
        // A page that went through libtiff keeps its annotations through the assembler.
        if (!annotations && p.book && p.page >= 1)
            annotations = annotationRecord(*p.book, p.page);
        if (annotations)
            tags.push_back(annotationTag(*annotations));
        const MemoryBytes bytes(page->finish());
        if (!out.appendPage(bytes, firstDirectory(bytes), tags))
            raise(status::InternalError);
    });
}

void writeTiff(AtomicFile& file, const std::vector<OutPage>& pages, const WriteProgress& progress)
{
    TiffAssembler out(file);
    std::vector<uint8_t> buffer;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (progress && !progress(int32_t(i), int32_t(pages.size())))
            raiseCancelled();
        emitPage(out, pages[i], i, pages.size(), buffer);
    }
    if (progress && !progress(int32_t(pages.size()), int32_t(pages.size())))
        raiseCancelled();
    out.finish();
}

void writeBmpPage(AtomicFile& file, const OutPage& page)
{
    const PagePlan plan = planPage(page, false);
    const QByteArray bytes = encodeBmp(plan.image, plan.pageType);
    if (!file.write(bytes.constData(), size_t(bytes.size())))
        file.fail(status::TempFileFailed);
}

void commitPages(const QString& target, int16_t fileType, const std::vector<OutPage>& pages,
                 const WriteProgress& progress = {})
{
    if (fileType != filetype::Tiff && fileType != filetype::Bmp)
        raise(status::InvalidFormat);
    if (pages.empty())
        raise(status::InvalidOptions);
    if (fileType == filetype::Bmp && pages.size() != 1)
        raise(status::InvalidOptions); // a bitmap holds one page; dropping the others would lose them
    AtomicFile file(target);
    if (fileType == filetype::Tiff)
        writeTiff(file, pages, progress);
    else
        forPage(pages.front(), [&] { writeBmpPage(file, pages.front()); });
    file.commit();
}

void checkRange(int32_t first, int32_t count, int32_t total)
{
    if (first < 1 || count < 1 || int64_t(first) + count - 1 > total)
        raise(status::InvalidPage);
}

std::vector<OutPage> copies(const BookFile& book, int32_t first, int32_t last, std::optional<int16_t> comp = {},
                            std::optional<int32_t> options = {})
{
    std::vector<OutPage> out;
    for (int32_t p = first; p <= last; ++p)
        out.push_back(OutPage{&book, p, comp, options, nullptr, std::nullopt});
    return out;
}

void append(std::vector<OutPage>& to, std::vector<OutPage> more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// Puts `added` in the place of the `removed` pages from page `first` on (a page count + 1 adds at
// the end), in the file where it lies; see InPlaceBook.h. Returns false, having changed nothing,
// when the book cannot be changed so: the caller writes the whole book instead.
bool changeInPlace(const BookFile& book, int32_t first, int32_t removed, const std::vector<OutPage>& added)
{
    const auto* tiff = dynamic_cast<const TiffBookFile*>(&book);
    auto file = tiff ? InPlaceBook::open(*tiff) : nullptr;
    if (!file)
        return false;
    const int32_t n = book.pageCount();
    const uint64_t linkAt = file->linkTo(first);
    if (InPlaceBook::tearable(linkAt))
        return false;
    const uint64_t following = first + removed <= n ? tiff->directoryOffset(first + removed) : 0;
    uint64_t target = following;
    if (!added.empty()) {
        TiffAssembler out(*file, file->end());
        std::vector<uint8_t> buffer;
        const size_t total = size_t(n - removed) + added.size();
        try {
            for (size_t i = 0; i < added.size(); ++i)
                emitPage(out, added[i], size_t(first - 1) + i, total, buffer);
        } catch (const ImageError& e) {
            // Only the 4 GiB a classic TIFF addresses ran out: the whole book, written afresh
            // without the bytes of pages taken out earlier, may still fit.
            if (e.status() == status::TempFileFailed && file->error() == 0)
                return false;
            throw;
        }
        out.finish();
        // The last new page leads on to the pages after it.
        const uint8_t next[4] = {uint8_t(following), uint8_t(following >> 8), uint8_t(following >> 16),
                                 uint8_t(following >> 24)};
        file->seek(int64_t(out.lastLink()), SEEK_SET);
        if (!file->write(next, 4))
            file->fail(status::TempFileFailed);
        target = out.firstAppended();
    }
    file->link(linkAt, target);
    return true;
}

// The source as its own book, or null when it is the book itself (a page moved within a book
// needs no second index of a thousand directories).
std::unique_ptr<BookFile> openUnlessSame(const QString& source, const BookFile& book)
{
    const auto a = identityOfPath(source), b = identityOfPath(book.path());
    if (a && b && a->device == b->device && a->inode == b->inode && !book.changedOnDisk())
        return nullptr;
    return openPageSource(source);
}

void insertInto(const BookFile& book, const QString& source, int32_t firstSourcePage, int32_t destinationPage,
                int32_t count, std::optional<int16_t> compression, std::optional<int32_t> options)
{
    auto other = openUnlessSame(source, book);
    const BookFile& src = other ? *other : book;
    checkRange(firstSourcePage, count, src.pageCount());
    const int32_t n = book.pageCount();
    if (destinationPage < 1 || destinationPage > n + 1)
        raise(status::InvalidPage);
    auto added = copies(src, firstSourcePage, firstSourcePage + count - 1, compression, options);
    if (changeInPlace(book, destinationPage, 0, added))
        return;
    auto pages = copies(book, 1, destinationPage - 1);
    append(pages, std::move(added));
    append(pages, copies(book, destinationPage, n));
    commitPages(book.path(), book.fileType(), pages);
}

} // namespace

} // namespace detail

EncodedPage encodePage(const PageContent& content)
{
    using namespace detail;
    const QImage image = toPageImage(content.image, content.pageType);
    detail::MemoryTiff page;
    encodePage(page.get(), image, content.pageType, chooseCompression(content.pageType, content.compression, 0),
               uint32_t(content.options.value_or(0)));
    return EncodedPage{page.finish()};
}

int32_t placeEncodedPages(const QString& bookPath, int32_t firstPage, int32_t removed,
                          const std::vector<EncodedPage>& pages)
{
    using namespace detail;
    if (pages.empty())
        raise(status::InvalidOptions);
    std::vector<OutPage> added;
    for (const EncodedPage& page : pages) {
        OutPage out;
        out.encoded = &page;
        added.push_back(out);
    }
    if (!QFileInfo::exists(bookPath) && !QFileInfo(bookPath).isSymLink()) {
        if (firstPage > 1 || removed > 0)
            raise(status::InvalidPage);
        commitPages(bookPath, filetype::Tiff, added);
        return 1;
    }
    auto book = openBook(bookPath, false);
    const int32_t n = book->pageCount();
    if (firstPage == 0)
        firstPage = n + 1;
    if (firstPage < 1 || removed < 0 || firstPage > n + 1 || int64_t(firstPage) + removed - 1 > n)
        raise(status::InvalidPage);
    if (book->fileType() != filetype::Tiff)
        raise(status::InvalidFormat);
    if (changeInPlace(*book, firstPage, removed, added))
        return firstPage;
    auto all = copies(*book, 1, firstPage - 1);
    append(all, std::move(added));
    append(all, copies(*book, firstPage + removed, n));
    commitPages(book->path(), book->fileType(), all);
    return firstPage;
}

void writeBook(const QString& source, const QString& target, int16_t fileType,
               const std::map<int32_t, PageContent>& edits)
{
    std::unique_ptr<BookFile> book;
    if (!source.isEmpty())
        book = detail::openBook(source, false);
    writeBookFrom(book.get(), target, fileType, edits);
}

std::vector<int32_t> writeBookFrom(const BookFile* book, const QString& target, int16_t fileType,
                                   const std::map<int32_t, PageContent>& edits, bool skipUnreadable)
{
    using namespace detail;
    const int32_t n = book ? book->pageCount() : 0;
    int32_t next = n + 1; // pages past the end must follow on without a gap
    for (const auto& [page, content] : edits) {
        if (page < 1 || (page > n && page != next++))
            raise(status::InvalidPage);
    }
    std::vector<OutPage> pages;
    std::vector<int32_t> skipped;
    for (int32_t p = 1; p < next; ++p) {
        auto e = edits.find(p);
        if (e == edits.end()) {
            if (skipUnreadable && !book->readableNow(p)) {
                skipped.push_back(p);
                continue;
            }
            pages.push_back(OutPage{book, p, std::nullopt, std::nullopt, nullptr, std::nullopt});
        } else {
            OutPage out;
            out.content = &e->second;
            if (p <= n) {
                out.book = book;
                out.page = p;
                try {
                    out.replaced = book->info(p);
                } catch (const ImageError&) {
                    if (!skipUnreadable)
                        throw;
                }
            }
            pages.push_back(out);
        }
    }
    commitPages(target, fileType, pages);
    return skipped;
}

void insertPages(const QString& bookPath, const QString& source, int32_t firstSourcePage, int32_t destinationPage,
                 int32_t count, std::optional<int16_t> compression, std::optional<int32_t> options)
{
    auto book = detail::openBook(bookPath, false);
    detail::insertInto(*book, source, firstSourcePage, destinationPage, count, compression, options);
}

void appendPages(const QString& bookPath, const QString& source, int32_t firstSourcePage, int32_t count,
                 std::optional<int16_t> compression, std::optional<int32_t> options)
{
    using namespace detail;
    if (!bookPath.isEmpty() && !QFileInfo::exists(bookPath) && !QFileInfo(bookPath).isSymLink()) {
        auto src = openPageSource(source);
        checkRange(firstSourcePage, count, src->pageCount());
        const bool bitmap = bookPath.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive);
        commitPages(bookPath, bitmap ? filetype::Bmp : filetype::Tiff,
                    copies(*src, firstSourcePage, firstSourcePage + count - 1, compression, options));
        return;
    }
    auto book = openBook(bookPath, false);
    insertInto(*book, source, firstSourcePage, book->pageCount() + 1, count, compression, options);
}

void replacePages(const QString& bookPath, const QString& source, int32_t firstSourcePage, int32_t destinationPage,
                  int32_t count, std::optional<int16_t> compression, std::optional<int32_t> options)
{
    using namespace detail;
    auto book = openBook(bookPath, false);
    auto other = openUnlessSame(source, *book);
    const BookFile& src = other ? *other : *book;
    checkRange(firstSourcePage, count, src.pageCount());
    const int32_t n = book->pageCount();
    if (destinationPage < 1 || destinationPage > n)
        raise(status::InvalidPage);
    // Source pages that reach past the end of the book are appended rather than refused.
    auto added = copies(src, firstSourcePage, firstSourcePage + count - 1, compression, options);
    if (changeInPlace(*book, destinationPage, std::min(count, n - destinationPage + 1), added))
        return;
    auto pages = copies(*book, 1, destinationPage - 1);
    append(pages, std::move(added));
    append(pages, copies(*book, destinationPage + count, n));
    commitPages(bookPath, book->fileType(), pages);
}

void deletePages(const QString& bookPath, int32_t firstPage, int32_t count)
{
    using namespace detail;
    auto book = openBook(bookPath, false);
    const int32_t n = book->pageCount();
    checkRange(firstPage, count, n);
    if (count == n)
        raise(status::InvalidOptions); // a book without pages is no image file
    if (changeInPlace(*book, firstPage, count, {}))
        return;
    auto pages = copies(*book, 1, firstPage - 1);
    append(pages, copies(*book, firstPage + count, n));
    commitPages(bookPath, book->fileType(), pages);
}

void movePage(const QString& bookPath, int32_t page, int32_t destination)
{
    using namespace detail;
    auto book = openBook(bookPath, false);
    const int32_t n = book->pageCount();
    checkRange(page, 1, n);
    checkRange(destination, 1, n);
    if (destination == page)
        return;
    auto pages = copies(*book, 1, n);
    const OutPage moved = pages[size_t(page - 1)];
    pages.erase(pages.begin() + (page - 1));
    pages.insert(pages.begin() + (destination - 1), moved);
    commitPages(bookPath, book->fileType(), pages);
}

} // namespace img

namespace img {

PageError::PageError(const ImageError& cause, int32_t page, QString compression)
    : ImageError(cause), page_(page), compression_(std::move(compression))
{
}

void rewritePages(const QString& bookPath, const PageRewrite& choose, const WriteProgress& progress)
{
    using namespace detail;
    auto book = openBook(bookPath, false);
    const int32_t n = book->pageCount();
    std::vector<OutPage> pages;
    bool changes = false;
    for (int32_t p = 1; p <= n; ++p) {
        OutPage out{book.get(), p, std::nullopt, std::nullopt, nullptr, std::nullopt};
        if (auto how = choose(p, book->info(p))) {
            out.compression = how->compression;
            out.options = how->options;
            changes = true;
        }
        pages.push_back(out);
    }
    // Nothing to change: the book is not touched at all.
    if (changes)
        commitPages(bookPath, book->fileType(), pages, progress);
}

void changePages(const QString& bookPath, const PageChanger& change, const WriteProgress& progress)
{
    using namespace detail;
    auto book = openBook(bookPath, false);
    if (book->fileType() != filetype::Tiff)
        raise(status::InvalidFormat);
    PagesAhead ahead(bookPath, book->pageCount(), change);
    std::vector<OutPage> pages;
    for (int32_t p = 1; p <= book->pageCount(); ++p) {
        OutPage out{book.get(), p, std::nullopt, std::nullopt, nullptr, std::nullopt};
        out.ahead = &ahead;
        pages.push_back(out);
    }
    commitPages(bookPath, book->fileType(), pages, progress);
}

} // namespace img

/*
 * Produces an 8-bit grey Picture for a job from a TIFF page, a bitmap file or the clipboard, and
 * maps imaging errors to TOCRERR codes. OpenedBook opens the name without waiting, accepts only a
 * regular file, and has BookFile read through /proc/self/fd, so the decoded file is the one that
 * was opened. loadPage checks the page number and the size limits from the page's header info
 * before decoding. greyOf converts the result, with a table path for two-colour pictures.
 */
#include "platform/ocrengine/PictureInput.h"

#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageTypes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ocrengine {

namespace {

// The resolution a picture says it has, when that is believable; else the usual scan resolution.
int32_t plausibleDpi(double dpi)
{
    // Values from 50 to 2400 are rounded: 299.9 gives 300. A value outside that range, such as 0
    // when none is stored, gives 300.
    return dpi >= 50 && dpi <= 2400 ? int32_t(std::lround(dpi)) : 300;
}

int32_t dpiOf(const QImage& image)
{
    // Dots per metre times 0.0254 metres per inch: 11811 gives 299.9994, which rounds to 300.
    return plausibleDpi(image.dotsPerMeterX() * 0.0254);
}

void toGrey(Picture& p, const QImage& image)
{
    p.grey = greyOf(image);
    if (p.grey.isNull())
        p.status = TOCRERR_OUTOFMEMORY;
}

int32_t codeFor(const imaging::ImageError& e)
{
    // Every status not listed here counts as a bad input file.
    switch (e.status()) {
    case imaging::status::FileNotFound:
    case imaging::status::AccessDenied:
    case imaging::status::PathNotFound:
        return TOCRERR_OPENINPUT;
    case imaging::status::InvalidPage:
        return TOCRERR_BADPAGENO;
    case imaging::status::OutOfMemory:
        return TOCRERR_OUTOFMEMORY;
    default:
        return TOCRERR_BADINPUTFILE;
    }
}

Picture fromFile(const TOCRJOBINFO& job)
{
    Picture p;
    if (!job.InputFile || !*job.InputFile) {
        p.status = TOCRERR_OPENINPUT;
        return p;
    }
    const OpenedBook opened(QByteArray(job.InputFile), p.status);
    if (!opened.book()) {
        p.detail = opened.path();
        return p;
    }
    // The file's real type must match the job type, so a TIFF submitted as a bitmap job fails.
    const int16_t wanted = job.JobType == TOCRJOBTYPE_TIFFFILE ? imaging::filetype::Tiff : imaging::filetype::Bmp;
    if (opened.book()->fileType() != wanted) {
        p.status = TOCRERR_BADINPUTFILE;
        p.detail = opened.path();
        return p;
    }
    // A TIFF job's PageNo counts from 0 and a bitmap always has page 0, while loadPage counts from
    // 1: PageNo 2 loads page 3.
    const int32_t page = job.JobType == TOCRJOBTYPE_TIFFFILE ? job.PageNo : 0;
    if (page < 0 || page >= opened.book()->pageCount()) {
        p.status = TOCRERR_BADPAGENO;
    } else {
        p = loadPage(*opened.book(), page + 1);
    }
    p.detail = opened.path();
    return p;
}

Picture fromClipboard()
{
    Picture p;
    // The clipboard needs a QGuiApplication; a process with only a QCoreApplication gets
    // TOCRERR_NOCLIPBOARD.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        p.status = TOCRERR_NOCLIPBOARD;
        return p;
    }
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) {
        p.status = TOCRERR_CLIPBOARDEMPTY;
        return p;
    }
    if ((p.status = checkSize(image.width(), image.height())) != TOCR_OK)
        return p;
    p.dpi = dpiOf(image);
    toGrey(p, image);
    return p;
}

} // namespace

OpenedBook::OpenedBook(const QByteArray& name, int32_t& status) : name_(name), path_(QString::fromLocal8Bit(name))
{
    // The status is preset, so each early return below reports TOCRERR_OPENINPUT.
    status = TOCRERR_OPENINPUT;
    fd_ = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    identity_ = imaging::detail::identityOf(st);
    try {
        // The path through /proc/self/fd makes BookFile open the descriptor's file and not
        // whatever the name leads to by now.
        book_ = imaging::BookFile::open(QStringLiteral("/proc/self/fd/%1").arg(fd_));
        status = TOCR_OK;
    } catch (const imaging::ImageError& e) {
        status = codeFor(e);
    } catch (const std::bad_alloc&) {
        status = TOCRERR_OUTOFMEMORY;
    }
}

OpenedBook::~OpenedBook()
{
    // The book is released before its descriptor is closed, because it reads through that
    // descriptor.
    book_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

bool OpenedBook::current() const
{
    struct stat st {};
    // stat follows the name as it stands now; its identity must equal the one taken when the file
    // was opened.
    return book_ && ::stat(name_.constData(), &st) == 0 && imaging::detail::identityOf(st) == identity_;
}

Picture loadPage(const imaging::BookFile& book, int32_t page)
{
    Picture p;
    try {
        if (page < 1 || page > book.pageCount()) {
            p.status = TOCRERR_BADPAGENO;
            return p;
        }
        const imaging::PageInfo info = book.info(page);
        // The size is checked from the header info, so an oversized page is refused before any
        // pixel is decoded.
        if ((p.status = checkSize(info.width, info.height)) != TOCR_OK)
            return p;
        const QImage image = book.decode(page);
        if (image.isNull()) {
            p.status = TOCRERR_BADINPUTFILE;
            return p;
        }
        p.dpi = plausibleDpi(info.xResolution);
        toGrey(p, image);
    } catch (const imaging::ImageError& e) {
        p.status = codeFor(e);
    } catch (const std::bad_alloc&) {
        p.status = TOCRERR_OUTOFMEMORY;
    }
    return p;
}

QImage greyOf(const QImage& image)
{
    if (image.format() == QImage::Format_Grayscale8)
        return image;
    const QList<QRgb> colours = image.colorTable();
    // Every format other than Mono with exactly two colours, MonoLSB included, goes through Qt's
    // conversion.
    if (image.format() != QImage::Format_Mono || colours.size() != 2)
        return image.convertToFormat(QImage::Format_Grayscale8);
    QImage grey(image.size(), QImage::Format_Grayscale8);
    if (grey.isNull())
        return grey;
    // The two colours' greys as Qt makes them. Each byte of a row stands for eight pixels, its
    // highest bit the first: their eight greys for every byte there is.
    QImage pair(2, 1, QImage::Format_Indexed8);
    pair.setColorTable(colours);
    pair.setPixel(0, 0, 0);
    pair.setPixel(1, 0, 1);
    pair = pair.convertToFormat(QImage::Format_Grayscale8);
    if (pair.isNull())
        return pair;
    const uchar shades[2] = {pair.constScanLine(0)[0], pair.constScanLine(0)[1]};
    // Byte 0xA0 (10100000) spreads to shades 1, 0, 1, 0, 0, 0, 0, 0.
    uchar spread[256][8];
    for (int byte = 0; byte < 256; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            spread[byte][bit] = shades[(byte >> (7 - bit)) & 1];
    // For a width of 10, whole is 1: pixels 0 to 7 come from byte 0, and pixels 8 and 9 from the
    // two highest bits of byte 1.
    const int width = image.width(), whole = width / 8;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* in = image.constScanLine(y);
        uchar* out = grey.scanLine(y);
        for (int i = 0; i < whole; ++i)
            std::memcpy(out + 8 * i, spread[in[i]], 8);
        for (int x = whole * 8; x < width; ++x)
            out[x] = spread[in[whole]][x - whole * 8];
    }
    return grey;
}

int32_t checkSize(int64_t width, int64_t height)
{
    // Either side below the minimum fails as too small. A side or a pixel count above the maximum
    // fails as too large.
    if (width < TOCR_MIN_SIDE || height < TOCR_MIN_SIDE)
        return TOCRERR_IMAGETOOSMALL;
    if (width > TOCR_MAX_SIDE || height > TOCR_MAX_SIDE || width * height > TOCR_MAX_PIXELS)
        return TOCRERR_IMAGETOOLARGE;
    return TOCR_OK;
}

Picture loadPicture(const TOCRJOBINFO& job)
{
    switch (job.JobType) {
    case TOCRJOBTYPE_TIFFFILE:
    case TOCRJOBTYPE_DIBFILE:
        return fromFile(job);
    case TOCRJOBTYPE_DIBCLIPBOARD:
        return fromClipboard();
    default: {
        Picture p;
        p.status = TOCRERR_BADJOBTYPE;
        return p;
    }
    }
}

} // namespace ocrengine

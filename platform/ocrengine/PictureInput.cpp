#include "platform/ocrengine/PictureInput.h"

#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageTypes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tocr {

namespace {

// The resolution a picture says it has, when that is believable; else the usual scan resolution.
int32_t plausibleDpi(double dpi)
{
    return dpi >= 50 && dpi <= 2400 ? int32_t(std::lround(dpi)) : 300;
}

int32_t dpiOf(const QImage& image)
{
    return plausibleDpi(image.dotsPerMeterX() * 0.0254);
}

void toGrey(Picture& p, const QImage& image)
{
    p.grey = image.format() == QImage::Format_Grayscale8 ? image : image.convertToFormat(QImage::Format_Grayscale8);
    if (p.grey.isNull())
        p.status = TOCRERR_OUTOFMEMORY;
}

int32_t codeFor(const img::ImageError& e)
{
    switch (e.status()) {
    case img::status::FileNotFound:
    case img::status::AccessDenied:
    case img::status::PathNotFound:
        return TOCRERR_OPENINPUT;
    case img::status::InvalidPage:
        return TOCRERR_BADPAGENO;
    case img::status::OutOfMemory:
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
    const QString path = QString::fromLocal8Bit(job.InputFile);
    p.detail = path;
    // A pipe would hold the caller in open() until something writes into it, for ever if nothing
    // does; a folder or a device is no picture. The name is opened without waiting and only a
    // regular file is read, through what was opened, so that nothing put in its place meanwhile is.
    const int fd = ::open(job.InputFile, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        p.status = TOCRERR_OPENINPUT;
        return p;
    }
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } opened{fd};
    try {
        const auto book = img::BookFile::open(QStringLiteral("/proc/self/fd/%1").arg(fd));
        const int16_t wanted = job.JobType == TOCRJOBTYPE_TIFFFILE ? img::filetype::Tiff : img::filetype::Bmp;
        if (book->fileType() != wanted) {
            p.status = TOCRERR_BADINPUTFILE;
            return p;
        }
        const int32_t page = job.JobType == TOCRJOBTYPE_TIFFFILE ? job.PageNo : 0;
        if (page < 0 || page >= book->pageCount()) {
            p.status = TOCRERR_BADPAGENO;
            return p;
        }
        const img::PageInfo info = book->info(page + 1);
        if ((p.status = checkSize(info.width, info.height)) != TOCR_OK)
            return p;
        const QImage image = book->decode(page + 1);
        if (image.isNull()) {
            p.status = TOCRERR_BADINPUTFILE;
            return p;
        }
        p.dpi = plausibleDpi(info.xResolution);
        toGrey(p, image);
    } catch (const img::ImageError& e) {
        p.status = codeFor(e);
    } catch (const std::bad_alloc&) {
        p.status = TOCRERR_OUTOFMEMORY;
    }
    return p;
}

Picture fromClipboard()
{
    Picture p;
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

int32_t checkSize(int64_t width, int64_t height)
{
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

} // namespace tocr

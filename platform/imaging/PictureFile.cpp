/*
 * Lets pages be taken from pictures that are not books. openPageSource tries the book reader first
 * and falls back to Qt's image readers, which give a PictureFile with one page per frame. A
 * PictureFile decodes a page on demand, lays any transparency on white and keeps that page. info
 * followed by decode of the same page therefore reads the file once.
 */
#include "platform/imaging/PictureFile.h"
#include "platform/imaging/FileSystem.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageImage.h"
#include "platform/imaging/PageTypes.h"
#include "platform/imaging/Threshold.h"
#include "platform/imaging/TiffBook.h"

#include <QImageReader>

namespace imaging {

namespace detail {
namespace {

// A picture file read through Qt's image readers. The last page decoded is kept, since callers
// ask for a page's type and then for its pixels.
class PictureFile final : public BookFile {
public:
    PictureFile(QString path, int32_t pages, FileIdentity identity)
        : path_(std::move(path)), pages_(pages), identity_(identity)
    {
    }

    const QString& path() const override { return path_; }
    int16_t fileType() const override { return 0; } // not a book type: pages are only taken from it
    int32_t pageCount() const override { return pages_; }

    PageInfo info(int32_t page) const override
    {
        const QImage& picture = load(page);
        PageInfo info;
        info.width = picture.width();
        info.height = picture.height();
        info.xResolution = dpiOf(picture.dotsPerMeterX());
        info.yResolution = dpiOf(picture.dotsPerMeterY());
        info.pageType = pageTypeOfPicture(picture);
        return info;
    }

    QImage decode(int32_t page) const override
    {
        const QImage& picture = load(page);
        return toPageImage(picture, pageTypeOfPicture(picture));
    }

    bool changedOnDisk() const override { return identityOfPath(path_) != identity_; }

private:
    // Decodes the page (1-based) unless it is the one kept; the reference returned holds only
    // until another page is loaded.
    const QImage& load(int32_t page) const
    {
        if (page < 1 || page > pages_)
            raise(status::InvalidPage);
        if (page == loaded_)
            return picture_;
        QImageReader reader(path_);
        reader.setAutoTransform(true); // a photographed page is shown upright, as its camera meant
        // The limit is in megabytes: the shift by 20 rounds down, and the +1 keeps the limit from
        // falling below kMaxDecodedBytes.
        QImageReader::setAllocationLimit(int(kMaxDecodedBytes >> 20) + 1); // process-wide, the same value everywhere
        QImage picture;
        // Readers that cannot jump read the frames in order.
        if (page == 1 || reader.jumpToImage(page - 1)) {
            picture = reader.read();
        } else {
            for (int32_t i = 1; i <= page && reader.canRead(); ++i)
                picture = reader.read();
        }
        if (picture.isNull())
            raise(reader.error() == QImageReader::InvalidDataError ? status::InvalidFile : status::InvalidFormat);
        picture_ = onWhitePaper(picture);
        loaded_ = page;
        return picture_;
    }

    QString path_;
    int32_t pages_;
    FileIdentity identity_;
    mutable QImage picture_;
    mutable int32_t loaded_ = 0;
};

} // namespace
} // namespace detail

std::unique_ptr<BookFile> openPageSource(const QString& path, bool checkEveryPage)
{
    try {
        // Only InvalidFormat (not a book) falls through to the picture readers; FileNotFound,
        // AccessDenied or a damaged book are raised as they are.
        return detail::openBook(path, checkEveryPage);
    } catch (const ImageError& e) {
        if (e.status() != status::InvalidFormat)
            throw;
    }
    const auto identity = detail::identityOfPath(path);
    QImageReader reader(path);
    // A path with no identity, or one that no Qt reader knows, is not a page source.
    if (!identity || !reader.canRead())
        raise(status::InvalidFormat);
    const int frames = reader.imageCount();
    // imageCount gives 0 or less when a format cannot tell; such a file is taken as one page.
    return std::make_unique<detail::PictureFile>(path, frames > 0 ? frames : 1, *identity);
}

int16_t pageTypeOfPicture(const QImage& picture)
{
    switch (picture.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return pagetype::BlackWhite;
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_Alpha8: return pagetype::Gray8;
    case QImage::Format_Indexed8: {
        // An indexed picture counts as grey when every entry has equal red, green and blue, and so
        // does an empty table. Otherwise up to 16 entries give Palette4 and more give Palette8.
        const auto table = picture.colorTable();
        bool grey = true;
        for (QRgb c : table)
            grey = grey && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
        if (grey)
            return pagetype::Gray8;
        return table.size() <= 16 ? pagetype::Palette4 : pagetype::Palette8;
    }
    // Every other format, those with alpha included, counts as direct colour.
    default: return pagetype::Rgb24;
    }
}

} // namespace imaging

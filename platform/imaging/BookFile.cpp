/*
 * Opens a book by its first bytes: a TIFF signature (classic or BigTIFF, either byte order) leads
 * to TiffBookFile, which moves libtiff between page directories through a PageIndex of their
 * offsets, and "BM" leads to BmpBookFile, one page whose header is parsed once and whose pixels
 * are read again from the open descriptor on each decode. Both compare the FileIdentity taken at
 * open with the path's current one to notice a replaced file. Both hash a page's stored bytes into
 * a fingerprint, which locatePage uses to find the same page in another BookFile.
 */
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/TiffBook.h"

#include <QHash>
#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace imaging {

namespace detail {

namespace {

void checkPage(int32_t page, int32_t count)
{
    if (page < 1 || page > count)
        raise(status::InvalidPage);
}

// Retries on EINTR and stops at end of file or on an error, so the result is shorter than size
// then; pread leaves the descriptor's offset alone.
QByteArray readAt(int fd, off_t offset, qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, size_t(size - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    out.truncate(done);
    return out;
}

bool isTiffSignature(const QByteArray& s)
{
    if (s.size() < 8)
        return false;
    // "II" is little-endian and "MM" big-endian; the version 42 (classic) or 43 (BigTIFF) is
    // stored in that order.
    const bool ii = s[0] == 'I' && s[1] == 'I' && (s[2] == 42 || s[2] == 43) && s[3] == 0;
    const bool mm = s[0] == 'M' && s[1] == 'M' && s[2] == 0 && (s[3] == 42 || s[3] == 43);
    return ii || mm;
}

// 0 when fstat fails, so the file then counts as too short for readableNow.
uint64_t currentSize(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}

std::unique_ptr<BookFile> openTiff(const QString& path, int fd, const FileIdentity& identity, bool checkEveryPage)
{
    auto handle = TiffHandle::forReading(fd, path);
    if (!handle)
        raise(status::InvalidFile);
    auto index = checkEveryPage ? PageIndex::readable(*handle, path, identity, kPagesCountedAtOpen)
                                : PageIndex::chain(handle->fd(), identity);
    return std::make_unique<TiffBookFile>(path, std::move(handle), std::move(index), identity);
}

} // namespace

TiffBookFile::TiffBookFile(QString path, std::unique_ptr<TiffHandle> handle, std::shared_ptr<PageIndex> index,
                           FileIdentity identity)
    : path_(std::move(path)), handle_(std::move(handle)), index_(std::move(index)), identity_(identity),
      bytes_(handle_->fd(), uint64_t(identity.size))
{
    TIFF* tif = handle_->get();
    // On a little-endian machine a byte-swapped file is big-endian; relocatable_ holds only for
    // classic TIFF stored little-endian.
    const bool fileLittleEndian = (std::endian::native == std::endian::little) != bool(TIFFIsByteSwapped(tif));
    relocatable_ = !TIFFIsBigTIFF(tif) && fileLittleEndian;
    // libtiff read the first directory when it opened the file.
    if (TIFFCurrentDirOffset(tif) == index_->offset(1))
        current_ = on_ = 1;
}

// current_ is the page whose directory libtiff has loaded and on_ the page that sequential reading
// stands at; both are cleared before a move so that a failure leaves neither pointing at the wrong
// page.
TIFF* TiffBookFile::select(int32_t page) const
{
    if (page < 1 || !index_->has(page))
        raise(status::InvalidPage);
    TIFF* tif = handle_->get();
    if (page != current_) {
        const uint64_t at = index_->offset(page);
        handle_->clearMessages();
        current_ = 0;
        // Paging on reads the next directory; a directory sought by its offset makes libtiff walk
        // the whole chain once first, to number it.
        bool read = on_ > 0 && page == on_ + 1 && TIFFReadDirectory(tif) && TIFFCurrentDirOffset(tif) == at
                    && !handle_->hasErrors();
        // Taken when the page is not the next one, or when reading on landed at another offset:
        // with on_ = 3, page 4 reads on, while page 7 is sought by its offset.
        if (!read) {
            handle_->clearMessages();
            read = TIFFSetSubDirectory(tif, at) && !handle_->hasErrors();
        }
        on_ = read ? page : 0;
        if (!read)
            raise(status::InvalidFile);
        current_ = page;
    }
    return tif;
}

PageInfo TiffBookFile::info(int32_t page) const
{
    return tiffPageInfo(select(page));
}

QImage TiffBookFile::decode(int32_t page) const
{
    TIFF* tif = select(page);
    // Decoding a JPEG page in YCbCr, or one that only libtiff's RGBA reader understands, sets
    // reading modes on the directory; the next use then reads it afresh.
    const TiffLayout layout = readLayout(tif);
    // Clearing current_ makes the next select reload the directory and drop the modes decoding
    // set.
    if (layout.photometric == PHOTOMETRIC_YCBCR || pixelKind(layout) == PixelKind::Other)
        current_ = 0;
    return decodeTiffPage(tif, handle_->messages());
}

bool TiffBookFile::changedOnDisk() const
{
    return identityOfPath(path_) != identity_;
}

bool TiffBookFile::readableNow(int32_t page) const
{
    try {
        current_ = 0; // the directory is read afresh: the file may have changed under it
        // Checks that the page's data lies within the file's current length, which may have shrunk
        // since open.
        return dataWithin(select(page), currentSize(handle_->fd()));
    } catch (const ImageError&) {
        return false;
    }
}

// Hashes the page's size and compression and the raw, still compressed bytes of each strip or
// tile, so the same stored page matches wherever it sits in a file; nullopt when the page cannot
// be read now or libtiff reports an error.
std::optional<uint64_t> TiffBookFile::fingerprint(int32_t page) const
{
    if (!readableNow(page))
        return std::nullopt;
    TIFF* tif = select(page);
    uint32_t width = 0, height = 0;
    uint16_t compression = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    size_t hash = qHashMulti(0, width, height, compression);
    const bool tiled = TIFFIsTiled(tif);
    std::vector<uint8_t> raw;
    for (uint32_t s = 0, n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif); s < n; ++s) {
        // The buffer is sized from the byte count the directory records for this strip or tile.
        raw.resize(size_t(TIFFGetStrileByteCount(tif, s)));
        const tmsize_t got = tiled ? TIFFReadRawTile(tif, s, raw.data(), tmsize_t(raw.size()))
                                   : TIFFReadRawStrip(tif, s, raw.data(), tmsize_t(raw.size()));
        if (got < 0 || handle_->hasErrors())
            return std::nullopt;
        hash = qHashMulti(hash, QByteArrayView(raw.data(), got));
    }
    return uint64_t(hash);
}

BmpBookFile::BmpBookFile(QString path, int fd, BmpHeader header, FileIdentity identity)
    : path_(std::move(path)), fd_(fd), header_(std::move(header)), identity_(identity)
{
}

BmpBookFile::~BmpBookFile()
{
    ::close(fd_);
}

PageInfo BmpBookFile::info(int32_t page) const
{
    checkPage(page, 1);
    PageInfo info;
    info.width = header_.width;
    // A negative height only marks top-down rows.
    info.height = header_.height < 0 ? -header_.height : header_.height;
    info.xResolution = header_.xDpi;
    info.yResolution = header_.yDpi;
    info.pageType = bmpPageType(header_);
    info.compressionType = bmpCompression(header_);
    return info;
}

QImage BmpBookFile::decode(int32_t page) const
{
    checkPage(page, 1);
    // Reads the file up to its length at open and decodes it whole on each call.
    return decodeBmp(readAt(fd_, 0, qsizetype(identity_.size)), header_);
}

bool BmpBookFile::changedOnDisk() const
{
    return identityOfPath(path_) != identity_;
}

bool BmpBookFile::readableNow(int32_t page) const
{
    // Only page 1, and only while the file is still at least as long as it was at open.
    return page == 1 && currentSize(fd_) >= uint64_t(identity_.size);
}

std::optional<uint64_t> BmpBookFile::fingerprint(int32_t page) const
{
    if (!readableNow(page))
        return std::nullopt;
    return uint64_t(qHash(readAt(fd_, 0, qsizetype(identity_.size))));
}

} // namespace detail

int32_t locatePage(const BookFile& from, int32_t page, const BookFile& in)
{
    // 0 when the page cannot be read in from.
    const std::optional<uint64_t> wanted = from.fingerprint(page);
    if (!wanted)
        return 0;
    const int32_t n = in.pageCount();
    // Pages usually move by a few places (a page moved, inserted or deleted nearby).
    for (int32_t distance = 0; distance < std::max(page, n - page + 1); ++distance) {
        for (int32_t candidate : {page - distance, page + distance}) {
            if (candidate >= 1 && candidate <= n && (distance > 0 || candidate == page)
                && in.fingerprint(candidate) == wanted)
                return candidate;
            // At distance 0 both candidates are the same page, which is tried once.
            if (distance == 0)
                break;
        }
    }
    return 0;
}

std::unique_ptr<BookFile> BookFile::open(const QString& path)
{
    return detail::openBook(path, true);
}

std::unique_ptr<BookFile> detail::openBook(const QString& path, bool checkEveryPage)
{
    if (path.isEmpty())
        raise(status::FileNotFound);
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        raise(statusForOpen(errno, path));
    struct stat st {};
    // The descriptor is closed on every failure after a successful open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        raise(status::InvalidFormat);
    }
    // Taken from the open descriptor, so changedOnDisk compares against the file actually read.
    const FileIdentity identity = identityOf(st);
    const QByteArray start = readAt(fd, 0, 8);
    if (isTiffSignature(start))
        return openTiff(path, fd, identity, checkEveryPage); // the handle owns fd now
    try {
        if (!looksLikeBmp(start))
            raise(status::InvalidFormat);
        // A bitmap larger than kMaxDecodedBytes plus 65536 bytes is refused before being read
        // whole into memory.
        if (uint64_t(st.st_size) > kMaxDecodedBytes + (1 << 16))
            raise(status::InvalidFile);
        // Only the header is kept; decode reads the pixels again from the open descriptor.
        BmpHeader header = parseBmp(readAt(fd, 0, qsizetype(st.st_size)));
        return std::make_unique<BmpBookFile>(path, fd, std::move(header), identity);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

} // namespace imaging

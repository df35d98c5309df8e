#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/TiffBook.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace img {

namespace detail {

namespace {

void checkPage(int32_t page, int32_t count)
{
    if (page < 1 || page > count)
        raise(status::InvalidPage);
}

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
    const bool ii = s[0] == 'I' && s[1] == 'I' && (s[2] == 42 || s[2] == 43) && s[3] == 0;
    const bool mm = s[0] == 'M' && s[1] == 'M' && s[2] == 0 && (s[3] == 42 || s[3] == 43);
    return ii || mm;
}

uint64_t fromFile(const uchar* p, int bytes, bool swapped)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[swapped ? i : bytes - 1 - i];
    return v;
}

// The link to the directory after the one at dir, as stored in the file (~0 when unreadable).
uint64_t nextDirectoryLink(TIFF* tif, int fd, uint64_t dir)
{
    const bool big = TIFFIsBigTIFF(tif);
    // Host byte order is little-endian here; a swapped file is big-endian.
    const bool swapped = TIFFIsByteSwapped(tif);
    const QByteArray countBytes = readAt(fd, off_t(dir), big ? 8 : 2);
    if (countBytes.size() != (big ? 8 : 2))
        return ~uint64_t(0);
    const uint64_t count = fromFile(reinterpret_cast<const uchar*>(countBytes.constData()), big ? 8 : 2, swapped);
    const uint64_t at = dir + (big ? 8 + 20 * count : 2 + 12 * count);
    const QByteArray link = readAt(fd, off_t(at), big ? 8 : 4);
    if (link.size() != (big ? 8 : 4))
        return ~uint64_t(0);
    return fromFile(reinterpret_cast<const uchar*>(link.constData()), big ? 8 : 4, swapped);
}

std::unique_ptr<BookFile> openTiff(const QString& path, int fd, const FileIdentity& identity)
{
    auto handle = TiffHandle::forReading(fd, path);
    if (!handle)
        raise(status::InvalidFile);
    TIFF* tif = handle->get();
    std::vector<uint64_t> offsets;
    do {
        if (handle->hasErrors() || !sizeAcceptable(readLayout(tif)))
            raise(status::InvalidFile);
        offsets.push_back(TIFFCurrentDirOffset(tif));
    } while (TIFFReadDirectory(tif));
    // libtiff also stops quietly at a loop; only a zero link is a proper end of the chain.
    if (handle->hasErrors() || nextDirectoryLink(tif, handle->fd(), offsets.back()) != 0)
        raise(status::InvalidFile);
    return std::make_unique<TiffBookFile>(path, std::move(handle), std::move(offsets), identity);
}

} // namespace

TiffBookFile::TiffBookFile(QString path, std::unique_ptr<TiffHandle> handle, std::vector<uint64_t> offsets,
                           FileIdentity identity)
    : path_(std::move(path)), handle_(std::move(handle)), offsets_(std::move(offsets)), identity_(identity),
      current_(int32_t(offsets_.size()))
{
}

TIFF* TiffBookFile::select(int32_t page) const
{
    checkPage(page, pageCount());
    TIFF* tif = handle_->get();
    if (page != current_) {
        handle_->clearMessages();
        current_ = 0;
        if (!TIFFSetSubDirectory(tif, offsets_[size_t(page - 1)]) || handle_->hasErrors())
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
    // Decoding may set reading modes on the directory; the next use reads it afresh.
    current_ = 0;
    return decodeTiffPage(tif, handle_->messages());
}

bool TiffBookFile::changedOnDisk() const
{
    return identityOfPath(path_) != identity_;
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
    return decodeBmp(readAt(fd_, 0, qsizetype(identity_.size)), header_);
}

bool BmpBookFile::changedOnDisk() const
{
    return identityOfPath(path_) != identity_;
}

} // namespace detail

std::unique_ptr<BookFile> BookFile::open(const QString& path)
{
    using namespace detail;
    if (path.isEmpty())
        raise(status::FileNotFound);
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        raise(statusForOpen(errno, path));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        raise(status::InvalidFormat);
    }
    const FileIdentity identity = identityOf(st);
    const QByteArray start = readAt(fd, 0, 8);
    if (isTiffSignature(start))
        return openTiff(path, fd, identity); // the handle owns fd now
    try {
        if (!looksLikeBmp(start))
            raise(status::InvalidFormat);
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

} // namespace img

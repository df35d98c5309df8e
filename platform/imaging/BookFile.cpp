#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/TiffBook.h"

#include <bit>
#include <cerrno>
#include <unordered_set>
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

uint64_t number(const QByteArray& bytes, qsizetype at, int size, bool bigEndian)
{
    uint64_t v = 0;
    for (int i = 0; i < size; ++i)
        v = v << 8 | uint8_t(bytes[at + (bigEndian ? i : size - 1 - i)]);
    return v;
}

// Offsets of every directory in the chain, walked from the header: two small reads a page.
// libtiff stops quietly at a loop, so the chain is checked here.
std::vector<uint64_t> walkDirectories(int fd, uint64_t fileSize)
{
    const QByteArray header = readAt(fd, 0, 16);
    const bool bigEndian = header[0] == 'M';
    const bool big = number(header, 2, 2, bigEndian) == 43;
    const int countSize = big ? 8 : 2, entrySize = big ? 20 : 12, linkSize = big ? 8 : 4;
    if (header.size() < (big ? 16 : 8))
        raise(status::InvalidFile);
    std::vector<uint64_t> out;
    std::unordered_set<uint64_t> seen;
    for (uint64_t at = number(header, big ? 8 : 4, linkSize, bigEndian); at != 0;) {
        if (at >= fileSize || !seen.insert(at).second)
            raise(status::InvalidFile);
        const QByteArray count = readAt(fd, off_t(at), countSize);
        if (count.size() != countSize)
            raise(status::InvalidFile);
        const uint64_t entries = number(count, 0, countSize, bigEndian);
        const uint64_t linkAt = at + uint64_t(countSize) + entries * uint64_t(entrySize);
        if (entries == 0 || entries > fileSize || linkAt > fileSize)
            raise(status::InvalidFile);
        const QByteArray link = readAt(fd, off_t(linkAt), linkSize);
        if (link.size() != linkSize)
            raise(status::InvalidFile);
        out.push_back(at);
        at = number(link, 0, linkSize, bigEndian);
    }
    if (out.empty())
        raise(status::InvalidFile);
    return out;
}

std::unique_ptr<BookFile> openTiff(const QString& path, int fd, const FileIdentity& identity, bool checkEveryPage)
{
    auto handle = TiffHandle::forReading(fd, path);
    if (!handle)
        raise(status::InvalidFile);
    std::vector<uint64_t> offsets = walkDirectories(handle->fd(), uint64_t(identity.size));
    TIFF* tif = handle->get();
    for (size_t i = 0; checkEveryPage && i < offsets.size(); ++i) {
        if ((i > 0 && !TIFFSetSubDirectory(tif, offsets[i])) || handle->hasErrors()
            || !sizeAcceptable(readLayout(tif)))
            raise(status::InvalidFile);
    }
    return std::make_unique<TiffBookFile>(path, std::move(handle), std::move(offsets), identity);
}

} // namespace

TiffBookFile::TiffBookFile(QString path, std::unique_ptr<TiffHandle> handle, std::vector<uint64_t> offsets,
                           FileIdentity identity)
    : path_(std::move(path)), handle_(std::move(handle)), offsets_(std::move(offsets)), identity_(identity),
      bytes_(handle_->fd(), uint64_t(identity.size)), current_(0)
{
    TIFF* tif = handle_->get();
    const bool fileLittleEndian = (std::endian::native == std::endian::little) != bool(TIFFIsByteSwapped(tif));
    relocatable_ = !TIFFIsBigTIFF(tif) && fileLittleEndian;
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
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        raise(status::InvalidFormat);
    }
    const FileIdentity identity = identityOf(st);
    const QByteArray start = readAt(fd, 0, 8);
    if (isTiffSignature(start))
        return openTiff(path, fd, identity, checkEveryPage); // the handle owns fd now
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

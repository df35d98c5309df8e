#include "platform/imaging/InPlaceBook.h"
#include "platform/imaging/FileSystem.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/TiffBook.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace imaging::detail {

namespace {

// Pages are added only while the file stays far from the 4 GiB that a classic TIFF addresses.
constexpr uint64_t kRoomForPages = uint64_t(3) << 30;

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

std::unique_ptr<InPlaceBook> InPlaceBook::open(const TiffBookFile& book)
{
    if (!book.relocatable() || book.fileSize() >= kRoomForPages)
        return nullptr;
    const QByteArray path = nativePath(book.path());
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // Write bits are checked besides open(): we may run as root, for whom a file the user made
    // read-only opens for writing all the same. One change at a time: another program of ours
    // changing the same book in place waits for the lock.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::flock(fd, LOCK_EX) != 0
        || identityOf(st) != identityOfPath(book.path()) || uint64_t(st.st_size) != book.fileSize()
        || book.changedOnDisk()) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<InPlaceBook>(new InPlaceBook(book, fd));
}

InPlaceBook::InPlaceBook(const TiffBookFile& book, int fd) : book_(book), end_(book.fileSize())
{
    fd_ = fd;
    pos_ = size_ = end_;
}

InPlaceBook::~InPlaceBook()
{
    if (!linked_ && size_ > end_)
        (void)::ftruncate(fd_, off_t(end_));
    ::close(fd_); // and the lock with it
}

uint64_t InPlaceBook::linkTo(int32_t page) const
{
    if (page <= 1)
        return 4;
    const uint64_t directory = book_.directoryOffset(page - 1);
    uint8_t count[2];
    if (!book_.bytes().read(directory, count, 2))
        raise(status::InvalidFile);
    return directory + 2 + 12 * uint64_t(count[0] | count[1] << 8);
}

bool InPlaceBook::tearable(uint64_t linkAt)
{
    return linkAt / 512 != (linkAt + 3) / 512;
}

void InPlaceBook::link(uint64_t linkAt, uint64_t target)
{
    if (error_)
        fail(status::TempFileFailed);
    // The new pages reach the disk before anything points at them.
    if (::fdatasync(fd_) != 0) {
        error_ = errno;
        fail(status::TempFileFailed);
    }
    const uint8_t link[4] = {uint8_t(target), uint8_t(target >> 8), uint8_t(target >> 16), uint8_t(target >> 24)};
    seek(int64_t(linkAt), SEEK_SET);
    if (!write(link, 4)) {
        // A write reported as failed may still have landed: then the new chain stands.
        uint8_t now[4];
        if (::pread(fd_, now, 4, off_t(linkAt)) != 4 || le32(now) != uint32_t(target))
            fail(status::TempFileFailed);
        error_ = 0;
    }
    linked_ = true;
    if (::fdatasync(fd_) != 0) {
        error_ = errno;
        fail(status::TempFileFailed);
    }
    // The file system's own clock is coarse: two changes within one tick, one of them leaving the
    // size as it was, would look like no change to a reader that compares size and time.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const timespec times[2] = {{0, UTIME_OMIT}, now};
    (void)::futimens(fd_, times);
}

} // namespace imaging::detail

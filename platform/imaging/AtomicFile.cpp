#include "platform/imaging/AtomicFile.h"
#include "platform/imaging/FileSystem.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/WriteFaults.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

namespace {
std::atomic<int64_t> bytesBeforeFailure{-1};
std::atomic<int> injectedError{EIO};
} // namespace

void testhook::failWritesAfter(int64_t bytes, int error)
{
    injectedError = error;
    bytesBeforeFailure = bytes;
}

namespace detail {

namespace {

// Write bits are checked besides access(): we may run as root, for whom access() says yes to a
// file the user made read-only on purpose.
bool writable(const QByteArray& path, const struct stat& st)
{
    return (st.st_mode & 0222) != 0 && ::access(path.constData(), W_OK) == 0;
}

// True when path still names the file open as fd (no cleaner removed or replaced it).
bool stillNamed(int fd, const QByteArray& path)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::lstat(path.constData(), &named) == 0
           && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

mode_t defaultMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

AtomicFile::AtomicFile(const QString& target)
{
    if (target.isEmpty())
        raise(status::PathNotFound);
    QFileInfo info(target);
    // Writing through a link replaces the file it points to, not the link.
    target_ = info.isSymLink() && info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    folder_ = QFileInfo(target_).absolutePath();

    struct stat st {};
    const QByteArray nativeTarget = nativePath(target_);
    if (::stat(nativeTarget.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            raise(status::InvalidFormat);
        if (!writable(nativeTarget, st))
            raise(status::AccessDenied);
        existed_ = true;
        mode_ = st.st_mode & 07777;
        uid_ = st.st_uid;
        gid_ = st.st_gid;
    } else if (errno != ENOENT) {
        raise(statusForOpen(errno, target_));
    } else {
        mode_ = defaultMode();
    }

    const QByteArray nativeFolder = nativePath(folder_);
    struct stat fst {};
    if (::stat(nativeFolder.constData(), &fst) != 0 || !S_ISDIR(fst.st_mode))
        raise(status::PathNotFound);
    if (!writable(nativeFolder, fst))
        raise(status::AccessDenied);

    removeStaleTemporaries(target_);
    for (int attempt = 0; fd_ < 0; ++attempt) {
        QByteArray pattern = nativePath(temporaryPrefix(target_) + QLatin1String("XXXXXX"));
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            const int32_t s = statusForWrite(errno);
            raise(s == status::DiskFull || s == status::AccessDenied ? s : status::TempFileFailed);
        }
        // Ours from the moment it is locked. A cleaner that took it between its making and the
        // lock has removed it: then another one is made.
        if (::flock(fd, LOCK_EX) == 0 && stillNamed(fd, pattern)) {
            fd_ = fd;
            temp_ = QFile::decodeName(pattern);
        } else {
            ::close(fd);
            if (attempt == 3)
                raise(status::TempFileFailed);
        }
    }
}

QString AtomicFile::temporaryPrefix(const QString& target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1String(".~folianta-");
}

int AtomicFile::removeStaleTemporaries(const QString& target)
{
    const QString prefix = temporaryPrefix(target);
    const QFileInfo prefixInfo(prefix);
    const QDir folder = prefixInfo.absoluteDir();
    const QString start = prefixInfo.fileName();
    int removed = 0;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // Matched by hand: the book's own name may hold characters a name filter would read.
        if (!name.startsWith(start) || name.size() != start.size() + 6)
            continue;
        const QByteArray path = nativePath(folder.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        // Only our own, and only while no save holds it (the lock dies with a killed process).
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, path) && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

AtomicFile::~AtomicFile()
{
    // Removed while still locked, so no cleaner takes it for a stale one in between.
    if (!temp_.isEmpty())
        ::unlink(nativePath(temp_).constData());
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileSink::write(const void* data, size_t size)
{
    if (error_)
        return false;
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        size_t chunk = size;
        const int64_t budget = bytesBeforeFailure.load();
        if (budget >= 0) {
            if (budget == 0) {
                error_ = injectedError;
                return false;
            }
            chunk = std::min<size_t>(chunk, size_t(budget));
        }
        const ssize_t n = ::pwrite(fd_, p, chunk, off_t(pos_));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            return false;
        }
        if (budget >= 0)
            bytesBeforeFailure = budget - n;
        p += n;
        size -= size_t(n);
        pos_ += uint64_t(n);
        size_ = std::max(size_, pos_);
    }
    return true;
}

int64_t FileSink::seek(int64_t offset, int whence)
{
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(pos_) : int64_t(size_);
    if (base + offset < 0)
        return -1;
    pos_ = uint64_t(base + offset);
    return int64_t(pos_);
}

void FileSink::fail(int32_t fallback) const
{
    raise(error_ ? statusForWrite(error_) : fallback);
}

void AtomicFile::commit()
{
    if (error_)
        fail(status::TempFileFailed);
    // The new file takes over the old one's permissions; mkstemp made it private.
    if (existed_ && ::geteuid() == 0)
        (void)::fchown(fd_, uid_, gid_);
    if (::fchmod(fd_, mode_) != 0 || ::fsync(fd_) != 0) {
        error_ = errno;
        fail(status::TempFileFailed);
    }
    // Renamed while the lock is held: until then a cleaner must see a running save.
    if (::rename(nativePath(temp_).constData(), nativePath(target_).constData()) != 0) {
        error_ = errno;
        fail(status::TempFileFailed);
    }
    temp_.clear();
    const int fd = fd_;
    fd_ = -1;
    ::close(fd); // flushed already; the file is in place whatever close says
    // The rename is durable only once the folder is flushed. It has happened either way, so a
    // failure here is not reported as a failed save.
    const int dir = ::open(nativePath(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

} // namespace detail
} // namespace imaging

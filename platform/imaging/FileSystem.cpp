/*
 * Maps the errno of a failed open or write to an image-control status code, and takes a file's
 * identity from stat so that two identities can be compared to tell whether a path still holds the
 * same file.
 */
#include "platform/imaging/FileSystem.h"
#include "platform/imaging/ImageStatus.h"

#include <QFileInfo>
#include <cerrno>

namespace imaging::detail {

FileIdentity identityOf(const struct stat& st)
{
    // The nanoseconds of the modification time are kept, so a rewrite within the same second still
    // gives a different identity.
    return {st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
}

std::optional<FileIdentity> identityOfPath(const QString& path)
{
    struct stat st {};
    // Any stat failure, a missing file or an unreadable folder alike, gives no identity.
    if (::stat(nativePath(path).constData(), &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

int32_t statusForOpen(int err, const QString& path)
{
    switch (err) {
    case EACCES:
    case EPERM: return status::AccessDenied;
    case ENOTDIR:
    case ENAMETOOLONG: return status::PathNotFound;
    case ENOENT: {
        const QFileInfo folder(QFileInfo(path).absolutePath());
        // A missing file in an existing folder is FileNotFound; a missing folder is PathNotFound.
        return folder.isDir() ? status::FileNotFound : status::PathNotFound;
    }
    case ENOMEM: return status::OutOfMemory;
    default: return status::FileNotFound;
    }
}

int32_t statusForWrite(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return status::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return status::AccessDenied;
    case ENOENT:
    case ENOTDIR: return status::PathNotFound;
    case EISDIR: return status::InvalidFormat;
    case ENOMEM: return status::OutOfMemory;
    default: return status::TempFileFailed;
    }
}

} // namespace imaging::detail

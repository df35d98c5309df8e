#pragma once
// The few file-system facts the model needs: which status a failed system call means, and
// whether a file is still the one that was opened.
#include <QString>
#include <cstdint>
#include <optional>
#include <sys/stat.h>

namespace imaging::detail {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t mtimeSec = 0;
    int64_t mtimeNsec = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const struct stat& st);
std::optional<FileIdentity> identityOfPath(const QString& path);

QByteArray nativePath(const QString& path);

// The status for a failed open of an existing or missing path (errno err); path's folder decides
// between FileNotFound and PathNotFound.
int32_t statusForOpen(int err, const QString& path);
// The status for a failed write (ENOSPC is DiskFull, read-only is AccessDenied, ...).
int32_t statusForWrite(int err);

} // namespace imaging::detail

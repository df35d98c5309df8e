#pragma once
// A file that replaces its target only when it is complete: written beside the target under a
// temporary name, flushed to disk and renamed over it. Until commit() nothing of the target
// changes; an AtomicFile destroyed without commit removes its temporary file.
//
// A process killed while writing leaves its temporary file behind, as large as the book. Our
// temporaries carry a name of their own (".BOOK.~folianta-XXXXXX") and are locked (flock) for as
// long as a save owns them, so a later save or open can tell a stale one from a running save's
// and remove only the stale ones.
#include <QString>
#include <cstddef>
#include <sys/types.h>

namespace imaging::detail {

// Writes to an open file at a position kept here, so seeking costs no system call. The first
// error sticks. The writers' test hook (WriteFaults.h) makes writing fail on demand.
class FileSink {
public:
    int fd() const { return fd_; }
    // Writes everything at the current position or records the error and returns false.
    bool write(const void* data, size_t size);
    // Returns the new position, or -1.
    int64_t seek(int64_t offset, int whence);
    int error() const { return error_; }
    // Raises the status of the recorded error (or fallback when none was recorded).
    [[noreturn]] void fail(int32_t fallback) const;

protected:
    FileSink() = default;
    ~FileSink() = default;
    int fd_ = -1;
    int error_ = 0;
    uint64_t pos_ = 0;
    uint64_t size_ = 0;
};

class AtomicFile : public FileSink {
public:
    // Checks the target and creates the temporary file. Throws ImageError: InvalidFormat when
    // the target is a folder or no regular file, AccessDenied when it or its folder is read-only,
    // PathNotFound when the folder does not exist, TempFileFailed (or DiskFull) otherwise.
    explicit AtomicFile(const QString& target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const QString& target() const { return target_; }

    // Flushes, renames over the target and flushes the folder. Throws ImageError on failure,
    // the target then being unchanged.
    void commit();

    // Removes the temporaries of target that a killed save left: ours by name and owner, and
    // locked by no running save (of this or any other process). Returns how many it removed;
    // anything it cannot remove is left alone.
    static int removeStaleTemporaries(const QString& target);

private:
    // ".BOOK.~folianta-" in the book's folder: what the six random characters follow.
    static QString temporaryPrefix(const QString& target);

    QString target_;
    QString temp_;
    QString folder_;
    bool existed_ = false;
    mode_t mode_ = 0644;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

} // namespace imaging::detail

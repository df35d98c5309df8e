#pragma once
// The bitmap through which a clipboard picture or a blank page enters a book: a file of the
// user's own in the temporary folder, under a name no other command uses, readable by the user
// only and removed when the command is done. (A fixed name in the current folder fails in a
// read-only folder and overwrites a user's own file of that name.)
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"

#include <QDir>
#include <QTemporaryFile>

namespace viewer {

class PrivateBitmap {
public:
    // Throws imaging::ImageError TempFileFailed when the file cannot be made.
    PrivateBitmap() : file_(QDir::tempPath() + QStringLiteral("/folianta-XXXXXX.bmp"))
    {
        if (!file_.open())
            imaging::raise(imaging::status::TempFileFailed);
        file_.close();
    }
    QString path() const { return file_.fileName(); }
    // Fills the file with the bitmap. It is read at once and removed after, so it is not flushed
    // to the disk as a saved file is: joining a folder paid two flushes a page for it.
    void write(const QByteArray& bitmap)
    {
        if (!file_.open() || !file_.resize(0) || file_.write(bitmap) != bitmap.size() || !file_.flush())
            imaging::raise(imaging::status::TempFileFailed);
        file_.close();
    }

private:
    QTemporaryFile file_;
};

} // namespace viewer

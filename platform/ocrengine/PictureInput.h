#pragma once
// The picture of a job, read in the calling process: a page of a TIFF, a bitmap file, or the
// clipboard. It is checked against the size limits before any pixel is decoded where the format
// allows, and handed on as 8-bit grey.
#include "platform/imaging/FileSystem.h"
#include "platform/ocrengine/TOCRDll.h"

#include <QImage>
#include <QString>
#include <memory>

namespace imaging {
class BookFile;
}

namespace ocrengine {

struct Picture {
    int32_t status = TOCR_OK;   // TOCR_OK or the error code
    QString detail;             // the file named in an error
    QImage grey;                // Format_Grayscale8
    int32_t dpi = 300;
};

Picture loadPicture(const TOCRJOBINFO& job);

// A book file opened for reading pages from it. A pipe would hold the caller in open() until
// something writes into it, for ever if nothing does; a folder or a device is no picture. The name
// is opened without waiting and only a regular file (links followed) is read, through what was
// opened, so that nothing put in its place meanwhile is.
class OpenedBook {
public:
    // name: the path in the local 8-bit encoding. status: TOCR_OK, else the code of why it cannot
    // be read (the book is then null).
    OpenedBook(const QByteArray& name, int32_t& status);
    ~OpenedBook();
    OpenedBook(const OpenedBook&) = delete;
    OpenedBook& operator=(const OpenedBook&) = delete;

    const imaging::BookFile* book() const { return book_.get(); }
    const QString& path() const { return path_; }
    // True while the name still leads to the file as it was opened: not rewritten, replaced or
    // removed since.
    bool current() const;

private:
    QByteArray name_;
    QString path_;
    int fd_ = -1;
    imaging::detail::FileIdentity identity_;
    std::unique_ptr<imaging::BookFile> book_;
};

// Page (1-based) of an open book, checked against the size limits before it is decoded.
Picture loadPage(const imaging::BookFile& book, int32_t page);

// The picture as 8-bit grey (null when there is no memory for it). A black-and-white one, as most
// book pages are, goes through a table of bytes: Qt's general conversion takes a tenth of a second
// for an A4 page at 300 dpi, a fair part of what it costs to read one.
QImage greyOf(const QImage& image);

// TOCR_OK, TOCRERR_IMAGETOOSMALL or TOCRERR_IMAGETOOLARGE.
int32_t checkSize(int64_t width, int64_t height);

} // namespace ocrengine

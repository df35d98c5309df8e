#pragma once
// The bound-file classes behind BookFile::open. The writers reach the TIFF handle through
// TiffBookFile to copy pages raw.
#include "platform/imaging/BmpFormat.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/FileSystem.h"
#include "platform/imaging/TiffAssembler.h"
#include "platform/imaging/TiffSupport.h"

#include <vector>

namespace img::detail {

// BookFile::open with a choice: checkEveryPage reads every page's directory now and leaves out
// the pages that cannot be read; without it only the chain of directories is walked, any break
// in it refuses the file (InvalidFile), and a page is read when it is used. The writers take the
// quick way, since a page they copy byte for byte is never decoded, and a damaged book is never
// written by a page command.
std::unique_ptr<BookFile> openBook(const QString& path, bool checkEveryPage);

class TiffBookFile final : public BookFile {
public:
    TiffBookFile(QString path, std::unique_ptr<TiffHandle> handle, std::vector<uint64_t> offsets,
                 FileIdentity identity, int32_t unreadable = 0, bool atLeast = false);

    const QString& path() const override { return path_; }
    int16_t fileType() const override { return filetype::Tiff; }
    int32_t pageCount() const override { return int32_t(offsets_.size()); }
    PageInfo info(int32_t page) const override;
    QImage decode(int32_t page) const override;
    bool changedOnDisk() const override;
    int32_t unreadablePages() const override { return unreadable_; }
    bool unreadableAtLeast() const override { return atLeast_; }
    bool readableNow(int32_t page) const override;
    std::optional<uint64_t> fingerprint(int32_t page) const override;

    // Makes page the handle's current directory. Throws InvalidPage or InvalidFile.
    TIFF* select(int32_t page) const;
    TiffMessages& messages() const { return handle_->messages(); }
    uint64_t fileSize() const { return uint64_t(identity_.size); }
    // True when pages can be relocated byte for byte (a classic little-endian file).
    bool relocatable() const { return relocatable_; }
    const ByteSource& bytes() const { return bytes_; }
    uint64_t directoryOffset(int32_t page) const { return offsets_[size_t(page - 1)]; }

private:
    QString path_;
    std::unique_ptr<TiffHandle> handle_;
    std::vector<uint64_t> offsets_; // one directory offset per page: 8 bytes a page, no pixels
    FileIdentity identity_;
    FileBytes bytes_;
    bool relocatable_ = false;
    int32_t unreadable_ = 0;
    bool atLeast_ = false;
    mutable int32_t current_ = 0; // the page libtiff's handle is on; 0 until a select has set it
};

class BmpBookFile final : public BookFile {
public:
    BmpBookFile(QString path, int fd, BmpHeader header, FileIdentity identity);
    ~BmpBookFile() override;

    const QString& path() const override { return path_; }
    int16_t fileType() const override { return filetype::Bmp; }
    int32_t pageCount() const override { return 1; }
    PageInfo info(int32_t page) const override;
    QImage decode(int32_t page) const override;
    bool changedOnDisk() const override;
    bool readableNow(int32_t page) const override;
    std::optional<uint64_t> fingerprint(int32_t page) const override;

private:
    QString path_;
    int fd_;
    BmpHeader header_;
    FileIdentity identity_;
};

} // namespace img::detail

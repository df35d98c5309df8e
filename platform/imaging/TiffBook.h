#pragma once
// The bound-file classes behind BookFile::open. The writers reach the TIFF handle through
// TiffBookFile to copy pages raw.
#include "platform/imaging/BmpFormat.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/FileSystem.h"
#include "platform/imaging/PageIndex.h"
#include "platform/imaging/TiffAssembler.h"
#include "platform/imaging/TiffSupport.h"

#include <vector>

namespace imaging::detail {

// BookFile::open with a choice: checkEveryPage counts the pages that can be read (see
// PageIndex::readable), the first at once and the rest as they are used; without it the whole
// chain of directories is walked at once, any break in it refuses the file (InvalidFile), and a
// page is read when it is used. The writers take the second way, since a page they copy byte for
// byte is never decoded, and a damaged book is never written by a page command.
std::unique_ptr<BookFile> openBook(const QString& path, bool checkEveryPage);

// The pages a book opened for reading counts at once; a book of more counts the rest as it is used.
constexpr int32_t kPagesCountedAtOpen = 64;

class TiffBookFile final : public BookFile {
public:
    TiffBookFile(QString path, std::unique_ptr<TiffHandle> handle, std::shared_ptr<PageIndex> index,
                 FileIdentity identity);

    const QString& path() const override { return path_; }
    int16_t fileType() const override { return filetype::Tiff; }
    int32_t pageCount() const override { return index_->count(); }
    bool hasPage(int32_t page) const override { return index_->has(page); }
    bool counted() const override { return index_->complete(); }
    int32_t pagesCounted() const override { return index_->known(); }
    bool countSome(int ms) const override { return index_->indexSome(ms); }
    PageInfo info(int32_t page) const override;
    QImage decode(int32_t page) const override;
    bool changedOnDisk() const override;
    int32_t unreadablePages() const override { return index_->unreadable(); }
    bool unreadableAtLeast() const override { return index_->unreadableAtLeast(); }
    bool readableNow(int32_t page) const override;
    std::optional<uint64_t> fingerprint(int32_t page) const override;

    // Makes page the handle's current directory. Throws InvalidPage or InvalidFile.
    TIFF* select(int32_t page) const;
    TiffMessages& messages() const { return handle_->messages(); }
    uint64_t fileSize() const { return uint64_t(identity_.size); }
    // True when pages can be relocated byte for byte (a classic little-endian file).
    bool relocatable() const { return relocatable_; }
    const ByteSource& bytes() const { return bytes_; }
    uint64_t directoryOffset(int32_t page) const { return index_->offset(page); }

private:
    QString path_;
    std::unique_ptr<TiffHandle> handle_;
    std::shared_ptr<PageIndex> index_; // one directory offset per page: 8 bytes a page, no pixels
    FileIdentity identity_;
    FileBytes bytes_;
    bool relocatable_ = false;
    mutable int32_t current_ = 0; // the page whose directory libtiff's handle holds as read; 0 when none
    mutable int32_t on_ = 0;      // the page libtiff's handle is on, also after decoding changed its modes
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

} // namespace imaging::detail

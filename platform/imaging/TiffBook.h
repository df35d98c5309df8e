#pragma once
// The bound-file classes behind BookFile::open. The writers reach the TIFF handle through
// TiffBookFile to copy pages raw.
#include "platform/imaging/BmpFormat.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/FileSystem.h"
#include "platform/imaging/TiffSupport.h"

#include <vector>

namespace img::detail {

class TiffBookFile final : public BookFile {
public:
    TiffBookFile(QString path, std::unique_ptr<TiffHandle> handle, std::vector<uint64_t> offsets,
                 FileIdentity identity);

    const QString& path() const override { return path_; }
    int16_t fileType() const override { return filetype::Tiff; }
    int32_t pageCount() const override { return int32_t(offsets_.size()); }
    PageInfo info(int32_t page) const override;
    QImage decode(int32_t page) const override;
    bool changedOnDisk() const override;

    // Makes page the handle's current directory. Throws InvalidPage or InvalidFile.
    TIFF* select(int32_t page) const;
    TiffMessages& messages() const { return handle_->messages(); }
    uint64_t fileSize() const { return uint64_t(identity_.size); }

private:
    QString path_;
    std::unique_ptr<TiffHandle> handle_;
    std::vector<uint64_t> offsets_; // one directory offset per page: 8 bytes a page, no pixels
    FileIdentity identity_;
    mutable int32_t current_ = 0;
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

private:
    QString path_;
    int fd_;
    BmpHeader header_;
    FileIdentity identity_;
};

} // namespace img::detail

#pragma once
// Assembles a TIFF file page by page from directories that already exist as bytes: pages of a
// book on disk, or pages that libtiff encoded into memory. A page is relocated byte for byte
// (its directory, the values it points to and its strips or tiles, with the offsets rewritten),
// so copying an unchanged page costs a read and a write of its bytes and never a decode.
#include "platform/imaging/AtomicFile.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

namespace imaging::detail {

// Bytes of a classic little-endian TIFF, from a file or from memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads exactly size bytes at offset, or returns false.
    virtual bool read(uint64_t offset, void* into, size_t size) const = 0;
    virtual uint64_t size() const = 0;
};

// Reads exactly size bytes at offset of the open file fd, or returns false.
bool readExactly(int fd, uint64_t offset, void* into, size_t size);

class FileBytes final : public ByteSource {
public:
    FileBytes(int fd, uint64_t size) : fd_(fd), size_(size) {}
    // Small reads (a directory, its values) come from a window read ahead, since they lie close.
    bool read(uint64_t offset, void* into, size_t size) const override;
    uint64_t size() const override { return size_; }

private:
    int fd_;
    uint64_t size_;
    mutable std::vector<char> window_;
    mutable uint64_t windowStart_ = 0;
};

class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(const QByteArray& data) : data_(data) {}
    bool read(uint64_t offset, void* into, size_t size) const override;
    uint64_t size() const override { return uint64_t(data_.size()); }

private:
    const QByteArray& data_;
};

// A tag value the assembler writes instead of (or in addition to) the page's own.
struct TagOverride {
    uint16_t tag;
    uint16_t type;             // TIFF_SHORT, TIFF_LONG or TIFF_UNDEFINED
    std::vector<uint32_t> values;
    QByteArray bytes{};        // the value of an UNDEFINED tag; empty removes the tag from the page
};

class TiffAssembler {
public:
    // Writes the file header.
    explicit TiffAssembler(FileSink& file);
    // Goes on after the first `end` bytes of a file, where pages are added to a book in place: no
    // header is written, and the first page appended is linked to nothing (its directory offset
    // is firstAppended(), for the caller to link in when the pages are safely on disk).
    TiffAssembler(FileSink& file, uint64_t end);

    // Appends the page whose directory is at ifdOffset in src. Returns false, having written
    // nothing that counts, when the directory holds pointers it cannot relocate (sub-directories,
    // old-style JPEG, ...): the caller then copies the page another way. Throws ImageError
    // InvalidFile when the directory points outside src.
    bool appendPage(const ByteSource& src, uint64_t ifdOffset, const std::vector<TagOverride>& overrides);
    // From now on a page appended keeps its strips (or tiles) where they lie and gets only a new
    // directory: for pages of the very file being added to, whose bytes stay where they are, when
    // no more than their records change.
    void keepStripsInPlace() { keepStrips_ = true; }
    // Writes out what is still buffered; call once after the last page.
    void finish();
    // The directory of the first page appended (0 before any), and where the last page's link to
    // a next directory stands (0 before any; the link holds 0).
    uint64_t firstAppended() const { return firstAppended_; }
    uint64_t lastLink() const { return linkAt_; }

private:
    void put(const void* data, size_t size);
    void flush();
    void align();
    FileSink& file_;
    uint64_t end_ = 0;
    uint64_t linkAt_ = 4; // where the offset of the next directory goes; 0: nowhere
    uint64_t firstAppended_ = 0;
    bool keepStrips_ = false;
    std::vector<char> buffer_;
    // Output gathered into large writes; it starts at file offset flushed_.
    std::vector<char> pending_;
    uint64_t flushed_ = 0;
};

// First directory offset of a classic little-endian TIFF in memory (0 when there is none).
uint64_t firstDirectory(const ByteSource& src);

} // namespace imaging::detail

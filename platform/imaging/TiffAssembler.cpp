/*
 * Builds a little-endian classic TIFF by appending pages taken whole from other TIFF files,
 * without decoding them. appendPage reads a page's directory from a ByteSource, applies tag
 * overrides, and copies the strips or tiles, then the long tag values, then the directory. It
 * links the directory into the chain by patching the previous next-directory pointer. put gathers
 * small writes in pending_ and keeps end_ (the offset of the next byte) and flushed_ (how much is
 * already written); finish writes what is still gathered.
 */
#include "platform/imaging/TiffAssembler.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace imaging::detail {

namespace {

// Byte order is fixed little-endian, since firstDirectory accepts only "II" files.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Bytes per value of each TIFF field type of a classic file; 0 for types we do not relocate.
size_t typeSize(uint16_t type)
{
    // A type 5 value with count 2 thus takes 16 bytes and is stored outside the directory, while
    // type 3 with count 2 fits in the entry's 4 inline bytes.
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;  // BYTE ASCII SBYTE UNDEFINED
    case 3: case 8: return 2;                  // SHORT SSHORT
    case 4: case 9: case 11: return 4;         // LONG SLONG FLOAT
    case 5: case 10: case 12: return 8;        // RATIONAL SRATIONAL DOUBLE
    default: return 0;                         // IFD pointers and anything unknown
    }
}

// Tags whose values point into the file somewhere other than strips and tiles.
bool pointsElsewhere(uint16_t tag)
{
    // appendPage refuses a page that carries any of these tags, since their offsets would still
    // point into the source file.
    switch (tag) {
    case 288: case 289:          // free space lists
    case 330:                    // sub-directories
    case 513: case 514:          // old-style JPEG interchange stream
    case 519: case 520: case 521: // old-style JPEG tables
    case 34665: case 34853: case 40965: // EXIF, GPS and interoperability directories
        return true;
    default: return false;
    }
}

constexpr uint16_t kStripOffsets = 273, kStripByteCounts = 279, kTileOffsets = 324, kTileByteCounts = 325;

struct Entry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    QByteArray data; // the value bytes, inline or not
};

[[noreturn]] void damaged() { raise(status::InvalidFile); }

std::vector<uint64_t> numbers(const Entry& e)
{
    // Only SHORT (3) values are read as 16 bits; every other type is read as 32 bits, so callers
    // check the type first.
    std::vector<uint64_t> out(e.count);
    const auto* p = reinterpret_cast<const uint8_t*>(e.data.constData());
    for (uint32_t i = 0; i < e.count; ++i)
        out[i] = e.type == 3 ? le16(p + 2 * i) : le32(p + 4 * i);
    return out;
}

} // namespace

bool FileBytes::read(uint64_t offset, void* into, size_t size) const
{
    constexpr size_t kWindow = 16 * 1024;
    // A request past the recorded size fails without reading; the test is written so that offset +
    // size cannot overflow.
    if (offset > size_ || size > size_ - offset)
        return false;
    // Reads over 4 KiB go straight to the file. Smaller ones are served from a 16 KiB window,
    // which is refilled from the requested offset when a read falls outside it.
    if (size > kWindow / 4)
        return readExactly(fd_, offset, into, size);
    if (offset < windowStart_ || offset + size > windowStart_ + window_.size()) {
        // Near the end of the file the window is only as long as what remains.
        window_.resize(size_t(std::min<uint64_t>(kWindow, size_ - offset)));
        windowStart_ = offset;
        // The file may have become shorter since it was opened: what is there is enough.
        size_t got = 0;
        while (got < window_.size()) {
            const ssize_t n = ::pread(fd_, window_.data() + got, window_.size() - got, off_t(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        window_.resize(got);
        // The window keeps what was read even when it falls short of this request.
        if (got < size)
            return false;
    }
    std::memcpy(into, window_.data() + (offset - windowStart_), size);
    return true;
}

// Unlike the window, a short read here is a failure: reaching end of file before size bytes
// returns false.
bool readExactly(int fd, uint64_t offset, void* into, size_t size)
{
    auto* out = static_cast<char*>(into);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool MemoryBytes::read(uint64_t offset, void* into, size_t size) const
{
    if (offset > uint64_t(data_.size()) || size > uint64_t(data_.size()) - offset)
        return false;
    std::memcpy(into, data_.constData() + offset, size);
    return true;
}

uint64_t firstDirectory(const ByteSource& src)
{
    uint8_t header[8];
    // Anything but a little-endian classic TIFF (marker 42) gives 0.
    if (!src.read(0, header, 8) || header[0] != 'I' || header[1] != 'I' || le16(header + 2) != 42)
        return 0;
    return le32(header + 4);
}

TiffAssembler::TiffAssembler(FileSink& file) : file_(file)
{
    const uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    put(header, 8);
}

// Continues an existing file from end. With linkAt_ at 0 there is no pointer for appendPage to
// patch for its first page, so the caller links that page.
TiffAssembler::TiffAssembler(FileSink& file, uint64_t end) : file_(file), end_(end), linkAt_(0), flushed_(end)
{
    if (file_.seek(int64_t(end), SEEK_SET) < 0)
        file_.fail(status::TempFileFailed);
}

void TiffAssembler::put(const void* data, size_t size)
{
    constexpr size_t kGather = 1 << 20;
    // Classic TIFF offsets are 32-bit, so no byte may lie past 4 GiB.
    if (end_ + size > UINT32_MAX)
        raise(status::TempFileFailed); // beyond what a classic TIFF can address
    // Pieces of 256 KiB or more skip the gather buffer, which is flushed first so the bytes stay
    // in order; smaller pieces are gathered up to 1 MiB.
    if (size >= kGather / 4) {
        flush();
        if (!file_.write(data, size))
            file_.fail(status::TempFileFailed);
        flushed_ += size;
    } else {
        const auto* p = static_cast<const char*>(data);
        pending_.insert(pending_.end(), p, p + size);
        if (pending_.size() >= kGather)
            flush();
    }
    end_ += size;
}

void TiffAssembler::flush()
{
    if (pending_.empty())
        return;
    if (!file_.write(pending_.data(), pending_.size()))
        file_.fail(status::TempFileFailed);
    flushed_ += pending_.size();
    pending_.clear();
}

void TiffAssembler::finish()
{
    flush();
}

void TiffAssembler::align()
{
    // Values and directories start on an even offset: at end_ 101 one zero byte is written, and
    // the next piece starts at 102.
    if (end_ % 2) {
        const char zero = 0;
        put(&zero, 1);
    }
}

bool TiffAssembler::appendPage(const ByteSource& src, uint64_t ifdOffset, const std::vector<TagOverride>& overrides)
{
    uint8_t countBytes[2];
    if (!src.read(ifdOffset, countBytes, 2))
        damaged();
    const uint16_t n = le16(countBytes);
    std::vector<uint8_t> raw(size_t(n) * 12);
    if (n == 0 || !src.read(ifdOffset + 2, raw.data(), raw.size()))
        damaged();

    std::vector<Entry> entries;
    entries.reserve(n + overrides.size());
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* r = raw.data() + 12 * i;
        Entry e;
        e.tag = le16(r);
        e.type = le16(r + 2);
        e.count = le32(r + 4);
        const size_t unit = typeSize(e.type);
        // No bytes have been written yet, so returning false leaves the output untouched and tells
        // the caller this page cannot be copied here.
        if (unit == 0 || pointsElsewhere(e.tag))
            return false;
        const uint64_t bytes = uint64_t(unit) * e.count;
        // A value longer than the whole source cannot be real; refusing it before the resize keeps
        // a bad count from asking for huge memory.
        if (bytes > src.size())
            damaged();
        e.data.resize(qsizetype(bytes));
        // Values of up to 4 bytes sit in the entry itself; longer ones are read from the offset
        // stored there.
        if (bytes <= 4)
            std::memcpy(e.data.data(), r + 8, size_t(bytes));
        else if (!src.read(le32(r + 8), e.data.data(), size_t(bytes)))
            damaged();
        entries.push_back(std::move(e));
    }
    for (const TagOverride& o : overrides) {
        auto at = std::find_if(entries.begin(), entries.end(), [&](const Entry& x) { return x.tag == o.tag; });
        // An UNDEFINED override replaces the tag with its bytes or adds it, and empty bytes remove
        // the tag.
        if (o.type == 7) { // UNDEFINED: bytes as they are
            if (o.bytes.isEmpty()) {
                if (at != entries.end())
                    entries.erase(at);
            } else if (at != entries.end()) {
                *at = Entry{o.tag, o.type, uint32_t(o.bytes.size()), o.bytes};
            } else {
                entries.push_back(Entry{o.tag, o.type, uint32_t(o.bytes.size()), o.bytes});
            }
            continue;
        }
        // Other overrides are written as SHORT when their type is 3 and as 32-bit values for any
        // other type.
        Entry e{o.tag, o.type, uint32_t(o.values.size()), QByteArray(qsizetype(o.values.size() * (o.type == 3 ? 2 : 4)), '\0')};
        auto* p = reinterpret_cast<uint8_t*>(e.data.data());
        for (size_t i = 0; i < o.values.size(); ++i) {
            if (o.type == 3)
                put16(p + 2 * i, uint16_t(o.values[i]));
            else
                put32(p + 4 * i, o.values[i]);
        }
        if (at != entries.end())
            *at = std::move(e);
        else
            entries.push_back(std::move(e));
    }
    // TIFF wants entries in ascending tag order, and overrides may have added new tags at the end.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

    // Strips (or tiles) first, each copied through a bounded buffer.
    auto find = [&](uint16_t tag) -> Entry* {
        auto at = std::find_if(entries.begin(), entries.end(), [&](const Entry& x) { return x.tag == tag; });
        return at == entries.end() ? nullptr : &*at;
    };
    Entry* offsets = find(kStripOffsets);
    Entry* counts = find(kStripByteCounts);
    if (!offsets) {
        offsets = find(kTileOffsets);
        counts = find(kTileByteCounts);
    }
    // Missing or odd strip tables are left to libtiff, which knows how to make do with them.
    if (!offsets || !counts || offsets->count != counts->count || (offsets->type != 3 && offsets->type != 4)
        || (counts->type != 3 && counts->type != 4))
        return false;
    const std::vector<uint64_t> from = numbers(*offsets), sizes = numbers(*counts);
    QByteArray newOffsets(qsizetype(from.size()) * 4, '\0');
    constexpr size_t kChunk = 1 << 20;
    for (size_t i = 0; i < from.size(); ++i) {
        uint32_t at = 0;
        // An empty strip gets offset 0 and copies nothing.
        if (sizes[i] > 0) {
            if (from[i] > src.size() || sizes[i] > src.size() - from[i])
                damaged();
            // With keepStrips_ the strip is not copied, and its offset stays as it was in the
            // source.
            if (keepStrips_) {
                put32(reinterpret_cast<uint8_t*>(newOffsets.data()) + 4 * i, uint32_t(from[i]));
                continue;
            }
            at = uint32_t(end_);
            for (uint64_t done = 0; done < sizes[i];) {
                const size_t chunk = size_t(std::min<uint64_t>(kChunk, sizes[i] - done));
                buffer_.resize(std::max(buffer_.size(), chunk));
                if (!src.read(from[i] + done, buffer_.data(), chunk))
                    damaged();
                put(buffer_.data(), chunk);
                done += chunk;
            }
        }
        put32(reinterpret_cast<uint8_t*>(newOffsets.data()) + 4 * i, at);
    }
    // New offsets are always LONG, whatever type the old table had.
    offsets->type = 4;
    offsets->data = newOffsets;

    // Then the values too long to stand in the directory, then the directory itself.
    std::vector<uint8_t> ifd(2 + entries.size() * 12 + 4, 0);
    // A directory is a 2-byte count, 12 bytes per entry and a 4-byte next-directory pointer left
    // at 0, which the next page patches.
    put16(ifd.data(), uint16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        uint8_t* r = ifd.data() + 2 + 12 * i;
        put16(r, e.tag);
        put16(r + 2, e.type);
        put32(r + 4, e.count);
        if (e.data.size() <= 4) {
            std::memcpy(r + 8, e.data.constData(), size_t(e.data.size()));
        } else {
            // Long values are written before the directory, so their offsets are known when the
            // entry is filled in.
            align();
            put32(r + 8, uint32_t(end_));
            put(e.data.constData(), size_t(e.data.size()));
        }
    }
    align();
    const uint64_t ifdAt = end_;
    put(ifd.data(), ifd.size());

    // Link it in: patch the previous directory's (or the header's) pointer.
    uint8_t link[4];
    put32(link, uint32_t(ifdAt));
    if (firstAppended_ == 0)
        firstAppended_ = ifdAt;
    if (linkAt_ == 0) {
        // The first page added to a book in place: the caller links it.
    } else if (linkAt_ >= flushed_) {
        // linkAt_ at or past flushed_ means the pointer is still in pending_, at index linkAt_ -
        // flushed_, so it is patched in memory.
        std::memcpy(pending_.data() + (linkAt_ - flushed_), link, 4);
    } else {
        // Otherwise the pointer is already in the file: seek back, write the 4 bytes, then return
        // to flushed_ so that the next flush appends where the file ends.
        file_.seek(int64_t(linkAt_), SEEK_SET);
        if (!file_.write(link, 4))
            file_.fail(status::TempFileFailed);
        file_.seek(int64_t(flushed_), SEEK_SET);
    }
    // The next page links through this directory's next pointer; with 10 entries it sits at ifdAt
    // + 122.
    linkAt_ = ifdAt + 2 + entries.size() * 12;
    return true;
}

} // namespace imaging::detail

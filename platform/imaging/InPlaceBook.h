#pragma once
// Pages added to a book and taken out of it where it lies, at the cost of those pages rather than
// of the book: new pages are written after the end of the file and made durable, and only then
// linked into the chain of page directories by one small write, itself made durable; a page is
// taken out by linking past it the same way. A crash at any moment leaves the old chain or the
// new one, and a failure leaves the file byte for byte as it was. The bytes of pages taken out
// (and of additions a crash cut short) stay in the file, unread, until the whole book is written
// again.
#include "platform/imaging/AtomicFile.h"

#include <cstdint>
#include <memory>

namespace imaging::detail {

class TiffBookFile;

class InPlaceBook final : public FileSink {
public:
    // Opens the file that book indexed for a change in place. Returns null when it cannot be
    // changed so (then the whole book is written, and that says why if it cannot be either):
    // not a classic little-endian TIFF, grown too large for more pages, changed on disk since it
    // was indexed, or not writable.
    static std::unique_ptr<InPlaceBook> open(const TiffBookFile& book);
    // Takes back what was written unless the change was linked in.
    ~InPlaceBook();

    // Where new pages start: the end of the file as it was indexed.
    uint64_t end() const { return end_; }
    // Where the link to page `page` (1-based, up to the page count + 1) stands: the file header
    // for page 1, else the end of the directory of the page before.
    uint64_t linkTo(int32_t page) const;
    // True when a write at linkAt could be torn by a power failure (it crosses a disk sector).
    static bool tearable(uint64_t linkAt);

    // Makes everything written so far durable, then points the link at linkAt to the directory
    // at target (0: the end of the chain) and makes that durable too. Throws ImageError; the
    // file then holds the old chain.
    void link(uint64_t linkAt, uint64_t target);

private:
    InPlaceBook(const TiffBookFile& book, int fd);
    const TiffBookFile& book_;
    uint64_t end_ = 0;
    bool linked_ = false;
};

} // namespace imaging::detail

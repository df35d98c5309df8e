#pragma once
// Where the pages of a TIFF book stand: the offsets of their directories, in page order.
// A book that is read is indexed as far as it is used: opening it indexes its first pages, and the
// rest is indexed when a page beyond them or the page count is asked for, or a slice at a time in
// between (indexSome), so the first page of a book of thousands shows at once. The index of one
// state of a file is made once and shared by every reader of that state (the viewer, the page
// strip, the file-administration control, each with a handle of its own).
#include "platform/imaging/FileSystem.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace imaging::detail {

class TiffHandle;

class PageIndex {
public:
    // The pages a reader can read, indexed through a duplicate of the descriptor of opener, a
    // handle that has just opened the file: pages libtiff cannot read, whose picture would be
    // absurdly large or whose data lies beyond the end of the file are left out and counted, and a
    // break in the chain of directories ends the book. Indexes at least `atOnce` pages (or the
    // whole book when it has fewer). Throws ImageError InvalidFile when no page can be read.
    static std::shared_ptr<PageIndex> readable(TiffHandle& opener, const QString& path,
                                               const FileIdentity& identity, int32_t atOnce);
    // Every directory of the chain, walked at once; a break anywhere in it refuses the file
    // (InvalidFile). For the writers: they copy pages byte for byte and never write a damaged book.
    static std::shared_ptr<PageIndex> chain(int fd, const FileIdentity& identity);

    ~PageIndex();
    PageIndex(const PageIndex&) = delete;
    PageIndex& operator=(const PageIndex&) = delete;

    // True when the book has page `page` (1-based); indexes up to it and no further.
    bool has(int32_t page);
    // The number of pages; indexes the whole book.
    int32_t count();
    bool complete() const;
    // The pages indexed so far.
    int32_t known() const;
    // Indexes on for about `ms` milliseconds, at least one directory; true once the book is indexed.
    bool indexSome(int ms);
    // The directory of page `page`, which has(page) must have found.
    uint64_t offset(int32_t page) const;
    // Pages of the chain that cannot be read (see BookFile::unreadablePages); index the whole book.
    int32_t unreadable();
    bool unreadableAtLeast();

    struct Walk;

private:
    PageIndex();
    // Indexes the next directory of the chain, checked on opener when that handle is on it.
    // Called with mutex_ held.
    void indexNext(TiffHandle* opener);
    void finish();

    mutable std::mutex mutex_;
    int ownFd_ = -1;
    std::unique_ptr<Walk> walk_;
    QString path_;
    std::unique_ptr<TiffHandle> handle_; // libtiff reading the directories while they are checked
    uint64_t handleAt_ = 0;              // the directory handle_ holds as read; 0 when none
    uint64_t lastAt_ = 0;                // the directory walked last
    bool check_ = false;
    std::vector<uint64_t> offsets_;
    uint32_t claimed_ = 0;               // the page count the pages' own numbers give
    bool complete_ = false;
    int32_t unreadable_ = 0;
    bool atLeast_ = false;
};

} // namespace imaging::detail

namespace imaging::testhook {

// While set, the pages of a book are counted only as far as a reader asks (a page, the count), not
// a slice at a time in between: a book that takes long to count, as on a slow disk, on demand.
void holdCounting(bool hold);

} // namespace imaging::testhook

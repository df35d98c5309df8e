#include "platform/imaging/PageIndex.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/TiffAssembler.h"
#include "platform/imaging/TiffSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_set>
#include <fcntl.h>
#include <unistd.h>

namespace imaging::detail {

namespace {

uint64_t number(const uint8_t* bytes, int size, bool bigEndian)
{
    uint64_t v = 0;
    for (int i = 0; i < size; ++i)
        v = v << 8 | bytes[bigEndian ? i : size - 1 - i];
    return v;
}

// The indexes of the readable kind that some reader still holds, by the state of the file they
// were made from.
using Key = std::tuple<dev_t, ino_t, off_t, int64_t, int64_t>;

Key keyOf(const FileIdentity& id)
{
    return {id.device, id.inode, id.size, id.mtimeSec, id.mtimeNsec};
}

std::atomic<bool> countingHeld{false};

std::mutex registryMutex;
std::map<Key, std::weak_ptr<PageIndex>>& registry()
{
    static std::map<Key, std::weak_ptr<PageIndex>> indexes;
    return indexes;
}

} // namespace

// The chain of directories, walked from the header one directory at a time. libtiff stops quietly
// at a loop, so the chain is judged here: it is broken when it ends anywhere but at a link of 0
// (a loop, a link beyond the end, a directory cut off).
struct PageIndex::Walk {
    int fd;
    uint64_t size;
    bool bigEndian = false;
    int countSize = 2, entrySize = 12, linkSize = 4;
    uint64_t next = 0;
    std::unordered_set<uint64_t> seen;
    uint32_t walked = 0;
    bool ended = false;
    bool broken = false;

    Walk(int file, uint64_t fileSize) : fd(file), size(fileSize)
    {
        uint8_t header[16] = {};
        const size_t got = size_t(std::min<uint64_t>(16, size));
        if (got < 8 || !read(0, header, got))
            raise(status::InvalidFile);
        bigEndian = header[0] == 'M';
        const bool big = number(header + 2, 2, bigEndian) == 43;
        if (big && got < 16)
            raise(status::InvalidFile);
        countSize = big ? 8 : 2;
        entrySize = big ? 20 : 12;
        linkSize = big ? 8 : 4;
        next = number(header + (big ? 8 : 4), linkSize, bigEndian);
    }

    bool read(uint64_t offset, uint8_t* into, size_t n) const { return readExactly(fd, offset, into, n); }

    // The offset of the next directory of the chain, or 0 at its end. A directory of the usual
    // size is read with its link in one small read.
    uint64_t step()
    {
        if (ended)
            return 0;
        const uint64_t at = next;
        ended = true;
        if (at == 0)
            return 0;
        broken = true;
        if (at >= size || !seen.insert(at).second)
            return 0;
        uint8_t block[512];
        const size_t got = size_t(std::min<uint64_t>(sizeof block, size - at));
        if (got < size_t(countSize) || !read(at, block, got))
            return 0;
        const uint64_t entries = number(block, countSize, bigEndian);
        if (entries == 0 || entries > size)
            return 0;
        const uint64_t linkAt = at + uint64_t(countSize) + entries * uint64_t(entrySize);
        uint8_t link[8];
        if (linkAt > size || size - linkAt < uint64_t(linkSize))
            return 0;
        if (linkAt + uint64_t(linkSize) <= at + got)
            std::memcpy(link, block + (linkAt - at), size_t(linkSize));
        else if (!read(linkAt, link, size_t(linkSize)))
            return 0;
        next = number(link, linkSize, bigEndian);
        ++walked;
        ended = broken = false;
        return at;
    }
};

PageIndex::PageIndex() = default;

PageIndex::~PageIndex()
{
    if (ownFd_ >= 0)
        ::close(ownFd_);
}

std::shared_ptr<PageIndex> PageIndex::chain(int fd, const FileIdentity& identity)
{
    std::shared_ptr<PageIndex> index(new PageIndex);
    Walk walk(fd, uint64_t(identity.size));
    while (const uint64_t at = walk.step())
        index->offsets_.push_back(at);
    if (walk.broken || index->offsets_.empty())
        raise(status::InvalidFile);
    index->complete_ = true;
    return index;
}

std::shared_ptr<PageIndex> PageIndex::readable(TiffHandle& opener, const QString& path, const FileIdentity& identity,
                                               int32_t atOnce)
{
    std::shared_ptr<PageIndex> index;
    {
        std::lock_guard lock(registryMutex);
        auto& indexes = registry();
        const Key key = keyOf(identity);
        auto found = indexes.find(key);
        if (found != indexes.end())
            index = found->second.lock();
        if (!index) {
            std::erase_if(indexes, [](const auto& entry) { return entry.second.expired(); });
            index.reset(new PageIndex);
            // The index reads through a descriptor of its own, so readers may come and go.
            index->ownFd_ = ::fcntl(opener.fd(), F_DUPFD_CLOEXEC, 0);
            if (index->ownFd_ < 0)
                raise(status::OutOfMemory);
            index->path_ = path;
            index->walk_ = std::make_unique<Walk>(index->ownFd_, uint64_t(identity.size));
            index->check_ = true;
            // The first directory is checked on the opener's handle, which has just read it: a
            // book of one page needs no second handle.
            std::lock_guard indexing(index->mutex_);
            index->indexNext(&opener);
            indexes[key] = index;
        }
    }
    index->has(atOnce);
    if (!index->has(1))
        raise(status::InvalidFile);
    return index;
}

bool PageIndex::has(int32_t page)
{
    std::lock_guard lock(mutex_);
    while (!complete_ && int64_t(offsets_.size()) < page)
        indexNext(nullptr);
    return page >= 1 && int64_t(page) <= int64_t(offsets_.size());
}

int32_t PageIndex::count()
{
    std::lock_guard lock(mutex_);
    while (!complete_)
        indexNext(nullptr);
    return int32_t(offsets_.size());
}

bool PageIndex::complete() const
{
    std::lock_guard lock(mutex_);
    return complete_;
}

int32_t PageIndex::known() const
{
    std::lock_guard lock(mutex_);
    return int32_t(offsets_.size());
}

bool PageIndex::indexSome(int ms)
{
    if (countingHeld)
        return complete();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::lock_guard lock(mutex_);
    do {
        if (!complete_)
            indexNext(nullptr);
    } while (!complete_ && std::chrono::steady_clock::now() < until);
    return complete_;
}

uint64_t PageIndex::offset(int32_t page) const
{
    std::lock_guard lock(mutex_);
    return offsets_.at(size_t(page - 1));
}

int32_t PageIndex::unreadable()
{
    count();
    std::lock_guard lock(mutex_);
    return unreadable_;
}

bool PageIndex::unreadableAtLeast()
{
    count();
    std::lock_guard lock(mutex_);
    return atLeast_;
}

void PageIndex::indexNext(TiffHandle* opener)
{
    const uint64_t previous = walk_->walked > 0 ? lastAt_ : 0;
    const uint64_t at = walk_->step();
    if (at == 0) {
        finish();
        return;
    }
    lastAt_ = at;
    if (!check_) {
        offsets_.push_back(at);
        return;
    }
    TIFF* tif = nullptr;
    if (opener && TIFFCurrentDirOffset(opener->get()) == at && !opener->hasErrors()) {
        tif = opener->get();
    } else {
        if (!handle_) {
            handle_ = TiffHandle::forReading(::fcntl(ownFd_, F_DUPFD_CLOEXEC, 0), path_);
            handleAt_ = handle_ && !handle_->hasErrors() ? TIFFCurrentDirOffset(handle_->get()) : 0;
            if (!handle_)
                return; // what cannot be read is left out
        }
        // Page by page libtiff goes on to the next directory; only after a directory it could not
        // read is it sent to one by its offset, which makes it walk the whole chain first.
        tif = handle_->get();
        handle_->clearMessages();
        bool read = handleAt_ == at;
        if (!read && handleAt_ != 0 && handleAt_ == previous)
            read = TIFFReadDirectory(tif) && TIFFCurrentDirOffset(tif) == at && !handle_->hasErrors();
        if (!read) {
            handle_->clearMessages();
            read = TIFFSetSubDirectory(tif, at) && !handle_->hasErrors();
        }
        handleAt_ = read ? at : 0;
        if (!read)
            return;
    }
    if (!sizeAcceptable(readLayout(tif)) || !dataWithin(tif, walk_->size))
        return;
    offsets_.push_back(at);
    uint16_t number = 0, total = 0;
    if (TIFFGetField(tif, TIFFTAG_PAGENUMBER, &number, &total))
        claimed_ = std::max<uint32_t>(claimed_, total);
}

void PageIndex::finish()
{
    complete_ = true;
    if (!check_)
        return;
    // The pages that can be read stay, in their order; the others are counted.
    const uint32_t walked = walk_->walked;
    int64_t unreadable = int64_t(walked) - int64_t(offsets_.size());
    if (walk_->broken)
        unreadable += claimed_ > walked ? claimed_ - walked : (claimed_ == walked ? 0 : 1);
    unreadable_ = int32_t(std::min<int64_t>(unreadable, INT32_MAX));
    atLeast_ = walk_->broken && claimed_ < walked;
    // Nothing more to read: the descriptors go.
    handle_.reset();
    walk_.reset();
    ::close(ownFd_);
    ownFd_ = -1;
}

} // namespace imaging::detail

void imaging::testhook::holdCounting(bool hold)
{
    detail::countingHeld = hold;
}

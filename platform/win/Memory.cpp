/*
 * Keeps movable memory blocks in one process-wide table keyed by handle, guarded by a single
 * mutex. GlobalAlloc makes a block and hands out a new handle; GlobalLock counts up and returns
 * the address, GlobalUnlock counts down, and GlobalFree erases a block only when no lock is held.
 * The other calls only read the table under the same lock.
 */
#include "platform/win/Win.h"
#include "platform/win/WinState.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace win {
namespace {

// locks counts GlobalLock calls not yet unlocked; GlobalFree refuses while it is above zero.
struct Block {
    std::unique_ptr<unsigned char[]> bytes;
    size_t size = 0;
    UINT locks = 0;
};

struct Blocks {
    std::mutex mutex;
    std::map<HGLOBAL, Block> table;
    // Memory handles live in their own range, apart from window handles, and are never reused.
    HGLOBAL next = 0x00100004;
};

Blocks& blocks()
{
    static Blocks b;
    return b;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes)
{
    Block block;
    // A block of 0 bytes still gets a handle, as on Windows; its address is never null.
    block.bytes.reset(new (std::nothrow) unsigned char[bytes ? bytes : 1]);
    if (!block.bytes) {
        detail::setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (flags & GMEM_ZEROINIT)
        std::memset(block.bytes.get(), 0, bytes ? bytes : 1);
    // The requested size is kept, so a 0-byte block reports size 0 though one byte is allocated.
    block.size = bytes;
    Blocks& b = blocks();
    std::lock_guard lock(b.mutex);
    HGLOBAL handle = b.next;
    // Each allocation moves next on by 4: handles run 0x00100004, 0x00100008, and so on.
    b.next += 4;
    b.table.emplace(handle, std::move(block));
    return handle;
}

void* GlobalLock(HGLOBAL handle)
{
    Blocks& b = blocks();
    std::lock_guard lock(b.mutex);
    auto it = b.table.find(handle);
    if (it == b.table.end()) {
        detail::setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++it->second.locks;
    return it->second.bytes.get();
}

bool GlobalUnlock(HGLOBAL handle)
{
    Blocks& b = blocks();
    std::lock_guard lock(b.mutex);
    auto it = b.table.find(handle);
    if (it == b.table.end()) {
        detail::setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (it->second.locks == 0) {
        detail::setLastError(ERROR_NOT_LOCKED);
        return false;
    }
    // Two locks and one unlock leave 1 and return true; the second unlock returns false.
    return --it->second.locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL handle)
{
    Blocks& b = blocks();
    std::lock_guard lock(b.mutex);
    auto it = b.table.find(handle);
    if (it == b.table.end()) {
        detail::setLastError(ERROR_INVALID_HANDLE);
        return handle;
    }
    if (it->second.locks > 0) {
        detail::setLastError(ERROR_INVALID_HANDLE);
        return handle;
    }
    b.table.erase(it);
    return 0;
}

size_t GlobalSize(HGLOBAL handle)
{
    Blocks& b = blocks();
    std::lock_guard lock(b.mutex);
    auto it = b.table.find(handle);
    return it == b.table.end() ? 0 : it->second.size;
}

UINT GlobalFlags(HGLOBAL handle)
{
    Blocks& b = blocks();
    std::lock_guard lock(b.mutex);
    auto it = b.table.find(handle);
    // An unknown handle gives 0x8000; a known one gives only the low byte of locks, so 256 locks
    // read as 0.
    return it == b.table.end() ? 0x8000 : (it->second.locks & 0xFF);
}

size_t GlobalBlockCount()
{
    Blocks& b = blocks();
    std::lock_guard lock(b.mutex);
    return b.table.size();
}

} // namespace win

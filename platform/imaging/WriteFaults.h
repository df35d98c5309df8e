#pragma once
// Seams for tests of failure paths: a full disk, a dying device or memory running out cannot be
// arranged on demand, so the writers' byte sink and the page decoder can be told to fail.
#include <cerrno>
#include <cstdint>

namespace imaging::testhook {

// From now on, writing book files fails with errno `error` once `bytes` more bytes have been
// written (counted over all files); a negative count switches the failure off.
void failWritesAfter(int64_t bytes, int error = EIO);

// While set, decoding a page of a TIFF book runs out of memory (std::bad_alloc), as a page too
// large for the memory left would.
void failDecodes(bool fail);

} // namespace imaging::testhook

#pragma once
// A seam for tests of the failure paths of writing: a full disk or a dying device cannot be
// arranged on demand, so the writers' byte sink can be told to fail.
#include <cerrno>
#include <cstdint>

namespace img::testhook {

// From now on, writing book files fails with errno `error` once `bytes` more bytes have been
// written (counted over all files); a negative count switches the failure off.
void failWritesAfter(int64_t bytes, int error = EIO);

} // namespace img::testhook

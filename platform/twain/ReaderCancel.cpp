// How SANE's reader threads end. A backend that reads through a thread of its own (SANE's
// sanei_thread, which Debian builds on POSIX threads) makes that thread cancellable
// asynchronously and cancels it on sane_cancel and at the end of every page, wherever it is.
// Asynchronous cancellation is safe only in code that calls nothing but async-cancel-safe
// functions, and the readers allocate: a reader killed inside malloc or free leaves the
// allocator's lock held, and the next allocation of any thread waits for ever. A scan that the
// device ended at once hung the program that way, rarely and only under load, when the reader was
// still setting itself up as it was cancelled.
//
// So in this program a thread that asks for asynchronous cancellation gets deferred cancellation:
// a cancelled reader ends at its next write, read or sleep (all of them cancellation points), and
// sane_cancel, which joins it, returns then. Nothing else here asks for asynchronous cancellation.
//
// The definition below takes the place of the C library's because every program that scans links
// this library directly, and so ahead of the C library; the C library's function does the work.
#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>

namespace {

using SetCancelType = int (*)(int, int*);

// Looked up when the library is loaded, before any scan starts a reader.
const SetCancelType cLibrarySetCancelType =
    reinterpret_cast<SetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));

} // namespace

extern "C" __attribute__((visibility("default"))) int pthread_setcanceltype(int type, int* oldtype) noexcept
{
    if (type != PTHREAD_CANCEL_DEFERRED && type != PTHREAD_CANCEL_ASYNCHRONOUS)
        return EINVAL;
    if (!cLibrarySetCancelType) {
        // Threads start deferred, and no thread here is ever anything else.
        if (oldtype)
            *oldtype = PTHREAD_CANCEL_DEFERRED;
        return 0;
    }
    return cLibrarySetCancelType(PTHREAD_CANCEL_DEFERRED, oldtype);
}

// A program that cancels scans the moment they begin, many times over: SANE's test device starts
// its reader thread on each and cancels it on sane_cancel while the reader is still setting
// itself up (allocating its 64 KiB buffer). After each the program allocates a block of that size
// itself, as a program does: a reader killed inside the allocator leaves it waiting for ever.
// Prints "fertig" when every scan was cancelled.
#include "platform/twain/TwainState.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

// The test device leaves each cancelled reader's buffer behind; nothing of ours is checked here.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

int main(int argc, char** argv)
{
    const int scans = argc > 1 ? std::atoi(argv[1]) : 100;
    std::lock_guard lock(twain::detail::saneLock());
    if (!twain::detail::saneReady())
        return 2;
    SANE_Handle handle = nullptr;
    if (sane_open("test:0", &handle) != SANE_STATUS_GOOD)
        return 3;
    for (int i = 0; i < scans; ++i) {
        if (sane_start(handle) != SANE_STATUS_GOOD)
            return 4;
        sane_cancel(handle);
        std::vector<char> block(size_t(64) << 10);
        block.back() = 1;
    }
    sane_close(handle);
    std::puts("fertig");
    return 0;
}

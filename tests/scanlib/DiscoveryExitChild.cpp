// A program that ends while the search for scanners is still under way. SANE is held until main
// returns, so the search cannot be over before the program begins to end.
#include "platform/twain/TwainState.h"

#include <cstdio>
#include <mutex>

// SANE's backends keep what they found for the process; nothing of ours is checked here.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

// Made before main, so it is the last thing to go when the program ends: its word comes after
// everything the program waits for at its end.
struct LastWord {
    ~LastWord() { std::fputs("Programmende\n", stderr); }
} lastWord;

int main()
{
    std::lock_guard hold(twain::detail::saneLock());
    twain::startDiscovery();
    return 0;
}

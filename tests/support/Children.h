#pragma once
// Waiting for a forked child, never for ever: a child that has not ended within the limit (stuck
// on a lock it inherited, waiting on something that never comes) is killed, and the wait says so.
#include <chrono>
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>

namespace testing_support {

// True when the child ended by itself within limit; *status as waitpid gives it.
inline bool awaitChild(pid_t pid, int* status, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int ignored = 0;
    int* into = status ? status : &ignored;
    for (;;) {
        const pid_t ended = ::waitpid(pid, into, WNOHANG);
        if (ended == pid)
            return true;
        if (ended < 0)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, into, 0); // a killed child ends at once
    return false;
}

} // namespace testing_support

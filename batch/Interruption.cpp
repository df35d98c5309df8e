#include "batch/Interruption.h"

#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace batch {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> g_signal{0};
std::atomic<int> g_wakeFd{-1};

void onSignal(int signal)
{
    g_signal.store(signal);
    // The handler may only do what is safe in a signal: a byte to the pipe wakes the event loop.
    const int fd = g_wakeFd.load();
    if (fd >= 0) {
        const char byte = char(signal);
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
    }
}

} // namespace

Interruption::Interruption(QObject* parent) : QObject(parent)
{
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        pipe_[0] = pipe_[1] = -1;
    g_wakeFd.store(pipe_[1]);
    if (pipe_[0] >= 0) {
        notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            char bytes[16];
            while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
            }
            emit arrived(g_signal.load());
        });
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // The first signal asks for a clean end; the handler then is the default again, so that a
    // second one ends the program at once.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (const int s : kSignals)
        ::sigaction(s, &action, nullptr);
}

Interruption::~Interruption()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int s : kSignals)
        ::sigaction(s, &action, nullptr);
    g_wakeFd.store(-1);
    delete notifier_;
    for (const int fd : pipe_)
        if (fd >= 0)
            ::close(fd);
}

bool Interruption::requested()
{
    return g_signal.load() != 0;
}

} // namespace batch

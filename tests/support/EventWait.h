#pragma once
// Waiting in a test for what arrives through the event loop (queued signals from other threads),
// always within a bound.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <chrono>
#include <functional>

namespace testing_support {

// Runs the event loop until done() holds, at most bound; false when it never did.
inline bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    QTimer wake;   // the loop looks at the clock at least this often
    wake.start(50);
    const QDeadlineTimer deadline(bound);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop for a while: whatever would still arrive has its chance to.
inline void runEventsFor(std::chrono::milliseconds time)
{
    runEventsUntil([] { return false; }, time);
}

} // namespace testing_support

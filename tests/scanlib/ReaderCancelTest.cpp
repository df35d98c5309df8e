// How the reader threads of SANE's backends end: a thread that asks for asynchronous
// cancellation, as they do, is cancelled only where it waits, never in the middle of the work it
// does between waits (in a reader, an allocation that holds the allocator's lock). A scan
// cancelled the moment it began used to hang the program that way.
#include "tests/support/EventWait.h"
#include "tests/support/TestScanners.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

struct Reader {
    std::atomic<bool> working{false};
    std::atomic<bool> mayWait{false};
    std::atomic<bool> reachedWait{false};
};

// As SANE's reader threads begin: cancellable at once, wherever they are.
void* readAsSaneDoes(void* arg)
{
    auto* reader = static_cast<Reader*>(arg);
    int old = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &old);
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &old);
    reader->working = true;
    // Work without a cancellation point in it.
    while (!reader->mayWait)
        sched_yield();
    reader->reachedWait = true;
    for (;;)
        pause();
}

TEST(ReaderCancel, AThreadAskingForAsynchronousCancellationEndsOnlyWhereItWaits)
{
    // Outlives the test should the thread not end in time.
    static Reader reader;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, readAsSaneDoes, &reader), 0);
    ASSERT_TRUE(testing_support::runEventsUntil([] { return reader.working.load(); }, 10s));

    ASSERT_EQ(pthread_cancel(thread), 0);
    // Cancelled asynchronously, the thread would be gone by now, killed in the middle of its work.
    std::this_thread::sleep_for(200ms);
    void* result = nullptr;
    ASSERT_NE(pthread_tryjoin_np(thread, &result), 0) << "cancelled between two waits";

    reader.mayWait = true;
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 10;
    ASSERT_EQ(pthread_timedjoin_np(thread, &result, &deadline), 0);
    EXPECT_EQ(result, PTHREAD_CANCELED);
    EXPECT_TRUE(reader.reachedWait);
}

TEST(ReaderCancel, ScansCancelledTheMomentTheyBeginEndEveryTime)
{
    testing_support::TestScannerSetup setup;
    setup.source = QStringLiteral("Flatbed");   // the feeder would run out of sheets
    testing_support::TestScanners scanners(setup);
    QProcess child;
    child.start(QStringLiteral(READER_CANCEL_CHILD), {QStringLiteral("500")});
    const bool ended = child.waitForFinished(60000);
    if (!ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "hung";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.readAllStandardOutput().trimmed().toStdString(), "fertig");
}

} // namespace

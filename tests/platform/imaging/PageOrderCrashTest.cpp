// A change of a book's pages killed at any moment leaves a book that libtiff reads, with either
// the old page order or the new one.
#include "platform/imaging/BookFile.h"
#include "tests/platform/imaging/PageOrderTrials.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <tiffio.h>
#include <unistd.h>

namespace {

constexpr int kSteps = 15;

// Forks and runs the trial child with the book, the source and the step count, and returns its pid
// to the parent; a child whose exec fails exits with 127, which the whole run's exit-status check
// turns into a failure.
pid_t startTrial(const QString& book, const QString& source)
{
    const QByteArray b = QFile::encodeName(book), s = QFile::encodeName(source);
    const QByteArray steps = QByteArray::number(kSteps);
    const pid_t child = fork();
    if (child == 0) {
        execl(PAGE_ORDER_TRIAL, PAGE_ORDER_TRIAL, b.constData(), s.constData(), steps.constData(),
              static_cast<char*>(nullptr));
        // _exit skips the atexit handlers and stdio flushing the forked copy inherited from the
        // test process.
        _exit(127);
    }
    return child;
}

} // namespace

TEST(PageOrder, AKilledChangeLeavesTheOldOrderOrTheNew)
{
    testing_support::TempDir dir;
    const QString book = dir.file("buch.tif");
    const QString source = dir.file("quelle.tif");
    // Holds kSteps + 1 orders, entry 0 being the untouched book, so a kill before the first step
    // still matches.
    const auto states = pageorder::states(kSteps);

    // Once to the end: the steps arrive where they should, and show how long they take.
    pageorder::makeBooks(book, source);
    const auto started = std::chrono::steady_clock::now();
    const pid_t whole = startTrial(book, source);
    int status = 0;
    waitpid(whole, &status, 0);
    const auto duration = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(pageorder::pageOrder(book), states.back());

    std::mt19937 random(2024);
    // Kills fall anywhere within one full run; a moment past its end finds the child already done,
    // leaving the last order.
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        // Both books are made anew, so every trial starts from entry 0.
        pageorder::makeBooks(book, source);
        const pid_t child = startTrial(book, source);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(child, SIGKILL);
        // Reaping the killed child ensures nothing still writes the book while it is read.
        waitpid(child, &status, 0);
        const auto order = pageorder::pageOrder(book);
        ASSERT_TRUE(order) << "libtiff cannot read the book";
        const auto state = std::find(states.begin(), states.end(), *order);
        EXPECT_NE(state, states.end()) << "a page order no step makes";
        EXPECT_NO_THROW(img::BookFile::open(book));
    }
}

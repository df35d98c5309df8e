// Kill trials of page appends and deletes, more of them than the test runs: a child changes a
// book step by step and is killed at a random moment; the book must stay readable by libtiff and
// in the page order of some step. Prints "name: value". Usage: folianta_page_order_bench [FOLDER]
#include "bench/BenchBook.h"
#include "tests/platform/imaging/PageOrderTrials.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"

#include <QDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Each trial restores both books, starts a child and kills it after a random delay, so three
// hundred trials give that many books left in whatever state the kill caught.
constexpr int kTrials = 300;
// The number of steps the child applies; pageorder::states is given the same count, so the order
// after every step can be recognised.
constexpr int kSteps = 30;

// Re-runs this same executable through /proc/self/exe in --child mode, so the steps run in a fresh
// process image that SIGKILL can stop at any point; the argument bytes are built before fork, so
// the child only calls execl and, if that fails, _exit(127).
pid_t startChild(const QString& book, const QString& source)
{
    const QByteArray b = QFile::encodeName(book), s = QFile::encodeName(source);
    const QByteArray steps = QByteArray::number(kSteps);
    const pid_t child = fork();
    if (child == 0) {
        execl("/proc/self/exe", "folianta_page_order_bench", "--child", b.constData(), s.constData(),
              steps.constData(), static_cast<char*>(nullptr));
        // _exit leaves out the parent's atexit handlers and stdio flushing, which the forked copy
        // must not run a second time.
        _exit(127);
    }
    return child;
}

} // namespace

int main(int argc, char** argv)
{
    // Child mode: an ImageError from the steps becomes exit status 1, which the timing run in the
    // parent rejects.
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
        try {
            pageorder::runSteps(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
        } catch (const img::ImageError& e) {
            std::fprintf(stderr, "folianta_page_order_bench: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    const QString folder = bench::dataFolder(argc, argv) + QStringLiteral("/page-order");
    QDir(folder).removeRecursively(); // what killed children of an earlier run left behind
    QDir().mkpath(folder);
    const QString book = folder + QStringLiteral("/buch.tif");
    const QString source = folder + QStringLiteral("/quelle.tif");
    // The page order expected after each step, the starting order first and the last step's order
    // last.
    const auto states = pageorder::states(kSteps);

    // One child runs uninterrupted first; it proves that the steps reach the final state, and its
    // duration sets the range of kill moments.
    pageorder::makeBooks(book, source);
    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(startChild(book, source), &status, 0);
    const auto duration = std::chrono::steady_clock::now() - started;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || pageorder::pageOrder(book) != states.back()) {
        std::fprintf(stderr, "folianta_page_order_bench: the steps do not arrive where they should\n");
        return 1;
    }
    // A fixed seed repeats the same delays every run, although where the child is at each delay
    // still depends on the machine.
    std::mt19937 random(7);
    // Delays run from zero to the whole of the timing run; if it took 800 ms, a kill lands
    // anywhere from 0 to 800000 µs, and late ones may find the child already done.
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
    int unreadable = 0, unknownOrder = 0, midway = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        pageorder::makeBooks(book, source);
        const pid_t child = startChild(book, source);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(child, SIGKILL);
        // The child is reaped whether the kill stopped it or it had already exited.
        waitpid(child, &status, 0);
        const auto order = pageorder::pageOrder(book);
        bool opens = true;
        try {
            img::BookFile::open(book);
        } catch (const img::ImageError&) {
            opens = false;
        }
        // A book counts as unreadable when either libtiff's page order or BookFile::open fails on
        // it.
        if (!order || !opens) {
            ++unreadable;
            continue;
        }
        // An order found at neither end is counted as midway; the first or last state counts
        // nowhere, and only unreadable or unknown orders make the exit status 1.
        const auto state = std::find(states.begin(), states.end(), *order);
        if (state == states.end())
            ++unknownOrder;
        else if (state != states.begin() && state + 1 != states.end())
            ++midway;
    }
    bench::print("page_order_kill_trials", kTrials);
    bench::print("page_order_kill_trials_midway", midway);
    bench::print("page_order_kill_trials_unreadable", unreadable);
    bench::print("page_order_kill_trials_unknown_order", unknownOrder);
    return unreadable + unknownOrder == 0 ? 0 : 1;
}

// A longer campaign than the robustness test's table (tests/platform/imaging/DamagedBookTest.cpp):
// books damaged at random, each read through and written with as the test does (tools/BookDamage.h).
// An input that ends in anything but an ImageError (a crash, a sanitizer's report, a hang, another
// exception, an allocation beyond the bound) is kept with its log, and named at the end.
// Build it with the sanitizers (build-test/) to find what they find. Usage:
//   folianta_damage [SECONDS [START [FOLDER]]]
// SECONDS defaults to 60; START, the start value of the random damage, to 1 (trial n of a start
// value always damages the same book the same way); FOLDER to $TMPDIR/folianta-damage.
// Exit status 0 when nothing failed, 1 when something did, 2 for a usage error.
#include "tools/BookDamage.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// An allocation beyond the bound of decoding a page (512 MiB, and a little) ends the child with a
// report instead of being made; leaks are the test suite's concern.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:allocator_may_return_null=0:max_allocation_size_mb=600";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

namespace {

using Clock = std::chrono::steady_clock;

// A trial that reads for longer than this is taken for a hang.
constexpr auto kHang = std::chrono::seconds(30);
// One trial in this many also runs the page commands (each write is made durable, which is slow).
constexpr uint64_t kWriteEvery = 25;

uint32_t trialValue(uint32_t start, uint64_t trial)
{
    return uint32_t((uint64_t(start) * 0x9E3779B97F4A7C15ull + trial * 0xBF58476D1CE4E5B9ull) >> 32);
}

// What the child tells before each trial: its number, and how far the trials before it got.
struct Progress {
    uint64_t trial = 0;
    bookdamage::Reached reached;
};

// The child: trials from `first` on until the deadline, each announced on `report` before its
// input is written and read.
[[noreturn]] void runTrials(const std::vector<bookdamage::SampleBook>& books, const QByteArray& sound,
                            const QString& folder, uint32_t start, uint64_t first, Clock::time_point deadline,
                            int report)
{
    int argc = 1;
    char name[] = "folianta_damage";
    char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const QString soundPath = QDir(folder).filePath(QStringLiteral("heil.tif"));
    Progress progress;
    for (uint64_t trial = first; Clock::now() < deadline; ++trial) {
        std::mt19937 random(trialValue(start, trial));
        const auto& book = books[random() % books.size()];
        QByteArray bytes = book.bytes;
        bookdamage::damageAtRandom(bytes, book, random);
        progress.trial = trial;
        if (::write(report, &progress, sizeof progress) != sizeof progress)
            std::_Exit(4);
        const QString path = QDir(folder).filePath(QStringLiteral("current-") + book.name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::_Exit(4);
        file.close();
        try {
            progress.reached += bookdamage::readEverything(path);
            if (trial % kWriteEvery == 0)
                bookdamage::writeWithIt(path, soundPath, sound);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "trial %llu: %s\n", static_cast<unsigned long long>(trial), e.what());
            std::_Exit(3);
        }
    }
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const long long startArgument = argc > 2 ? std::atoll(argv[2]) : 1;
    if (argc > 4 || seconds <= 0 || startArgument < 0 || startArgument > UINT32_MAX) {
        std::fprintf(stderr, "usage: folianta_damage [SECONDS [START [FOLDER]]]\n");
        return 2;
    }
    const uint32_t start = uint32_t(startArgument);
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3])
                                    : QDir::temp().filePath(QStringLiteral("folianta-damage"));
    const QString failures = QDir(folder).filePath(QStringLiteral("failures"));
    QDir().mkpath(failures);
    const auto books = bookdamage::sampleBooks(folder);
    const QByteArray sound = bookdamage::soundBook(folder);
    const QString log = QDir(folder).filePath(QStringLiteral("child.log"));

    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    uint64_t next = 0, trials = 0;
    bookdamage::Reached reached;
    QStringList failed;
    while (Clock::now() < deadline) {
        int pipe[2];
        if (::pipe(pipe) != 0)
            return 1;
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child < 0)
            return 1;
        if (child == 0) {
            ::close(pipe[0]);
            if (FILE* f = std::freopen(QFile::encodeName(log).constData(), "w", stderr); !f)
                std::_Exit(4);
            runTrials(books, sound, folder, start, next, deadline, pipe[1]);
        }
        ::close(pipe[1]);
        // Follow the child's trials; it ends at the deadline, at a failure, or hangs in a trial.
        uint64_t current = next;
        bool started = false, hung = false;
        Progress last;
        for (;;) {
            pollfd p{pipe[0], POLLIN, 0};
            const int ready = ::poll(&p, 1, int(std::chrono::milliseconds(kHang).count()));
            if (ready == 0) {
                hung = true;
                ::kill(child, SIGKILL);
                break;
            }
            Progress told;
            if (ready < 0 || ::read(pipe[0], &told, sizeof told) != sizeof told)
                break; // the child ended
            last = told;
            current = told.trial;
            started = true;
            ++trials;
        }
        ::close(pipe[0]);
        reached += last.reached;
        int status = 0;
        ::waitpid(child, &status, 0);
        const bool clean = !hung && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!clean && started) {
            // The input of the trial under way (made again from its number), and what the child said.
            const QString kept = QDir(failures).filePath(QStringLiteral("%1-%2").arg(start).arg(current));
            std::mt19937 random(trialValue(start, current));
            const auto& book = books[random() % books.size()];
            QByteArray bytes = book.bytes;
            bookdamage::damageAtRandom(bytes, book, random);
            QFile out(kept + QStringLiteral("-") + book.name);
            if (out.open(QIODevice::WriteOnly))
                out.write(bytes);
            QFile::remove(kept + QStringLiteral(".log"));
            QFile::copy(log, kept + QStringLiteral(".log"));
            const QString why = hung                  ? QStringLiteral("hang")
                                : WIFSIGNALED(status) ? QStringLiteral("signal %1").arg(WTERMSIG(status))
                                                      : QStringLiteral("exit %1").arg(WEXITSTATUS(status));
            failed << QStringLiteral("%1 (%2)").arg(out.fileName(), why);
            std::fprintf(stderr, "trial %llu failed (%s): %s\n", static_cast<unsigned long long>(current),
                         qPrintable(why), qPrintable(out.fileName()));
        } else if (!clean) {
            std::fprintf(stderr, "the campaign's child could not start\n");
            return 1;
        }
        next = current + 1;
    }
    std::printf("damage_trials: %llu\ndamage_failures: %lld\n", static_cast<unsigned long long>(trials),
                static_cast<long long>(failed.size()));
    std::printf("books_opened: %lld\npages_decoded: %lld\ntexts_read: %lld\nannotations_read: %lld\n",
                static_cast<long long>(reached.booksOpened), static_cast<long long>(reached.pagesDecoded),
                static_cast<long long>(reached.textsRead), static_cast<long long>(reached.annotationsRead));
    for (const QString& f : failed)
        std::printf("failed: %s\n", qPrintable(f));
    return failed.isEmpty() ? 0 : 1;
}

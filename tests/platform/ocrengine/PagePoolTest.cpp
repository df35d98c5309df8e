// The pool of warm workers with the real worker and Tesseract: pages read in the background and
// told once each on the user-interface thread, workers that crash or hang replaced and their page
// read once more, cancelling at any moment, and a pool that goes in the middle of a page.
#include "platform/ocrengine/PagePool.h"
#include "platform/ocrengine/SamplePage.h"
#include "platform/ocrengine/SampleText.h"
#include "tests/platform/ocrengine/EngineFixture.h"
#include "tests/support/EventWait.h"

#include <QFile>
#include <QThread>
#include <csignal>
#include <functional>
#include <map>

namespace ocrtest {
namespace {

using namespace std::chrono_literals;
using testing_support::runEventsFor;

// Longer than any page here takes, even on a busy machine.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 240s)
{
    // Runs the event loop until done returns true or the bound passes, and reports whether done
    // came true.
    return testing_support::runEventsUntil(done, bound);
}

// Reads the state letter from /proc/PID/stat. It stands two characters after the last ')', because
// the command name in parentheses may itself hold ')'. Given "123 (tocr-worker) S 1 …", that is
// 'S', so the process is alive. A process whose stat file cannot be opened counts as ended, and so
// does a zombie.
bool alive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

// What a pool told, signal by signal.
struct Told {
    // One entry per pageStarted: the ticket and the worker's process id, in the order the signals
    // came.
    std::vector<std::pair<quint64, pid_t>> started;
    std::map<quint64, std::vector<imaging::PageText>> read;
    std::map<quint64, std::vector<std::pair<int32_t, QString>>> failed;
    // Becomes true if any pageStarted or pageRead handler runs on a thread other than the pool's.
    bool offThread = false;

    explicit Told(ocrengine::PagePool& pool)
    {
        QObject::connect(&pool, &ocrengine::PagePool::pageStarted, &pool, [this, &pool](quint64 t, int32_t, qint64 pid) {
            offThread = offThread || QThread::currentThread() != pool.thread();
            started.emplace_back(t, pid_t(pid));
            // Lets a test act on the worker at the moment its page starts, for example by killing
            // it or cancelling the ticket.
            if (onStart)
                onStart(t, pid_t(pid));
        });
        QObject::connect(&pool, &ocrengine::PagePool::pageRead, &pool, [this, &pool](quint64 t, int32_t, const imaging::PageText& text) {
            offThread = offThread || QThread::currentThread() != pool.thread();
            read[t].push_back(text);
        });
        QObject::connect(&pool, &ocrengine::PagePool::pageFailed, &pool,
                         [this](quint64 t, int32_t, int32_t status, const QString& message) {
                             failed[t].emplace_back(status, message);
                         });
    }
    std::function<void(quint64, pid_t)> onStart;
    // Counts tickets that were read or failed, not signals: a ticket told twice in read still
    // counts once.
    size_t told() const { return read.size() + failed.size(); }
};

class PagePoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three half-A5 pages of different text, variants 10 to 12, are written into one TIFF book
        // as pages 1 to 3.
        for (int i = 0; i < 3; ++i) {
            ocrengine::sample::PageLayout layout;
            layout.size = QSize(1748, 1240);   // half an A5 page: a page's work, quickly done
            layout.variant = 10 + i;
            pages_.push_back(ocrengine::sample::renderPage(layout));
        }
        std::vector<QImage> pictures;
        for (const auto& page : pages_)
            pictures.push_back(page.picture);
        writeTiff(book_, pictures);
    }

    // The page's text is that of page number (1-based).
    void expectPage(const imaging::PageText& text, int number) const
    {
        // The words read are compared with the page's lines joined and whitespace-simplified;
        // under 3% character errors passes.
        const QString expected = pages_[size_t(number - 1)].lines().join(QLatin1Char(' ')).simplified();
        EXPECT_LT(ocrengine::sample::characterErrorRate(expected, ocrengine::sample::wordsOf(text)), 0.03)
            << "page " << number << ": " << ocrengine::sample::wordsOf(text).toStdString();
    }

    // Waits until every worker of the pool runs, then stops them: a page handed to one is surely
    // still under way when the test acts on it.
    static std::vector<pid_t> stopWorkers(ocrengine::PagePool& pool)
    {
        // Waits up to 60 s until the pool has as many running workers as it was built for, then
        // SIGSTOPs each one. It must come before submit, so the page handed over cannot finish
        // before the test acts.
        EXPECT_TRUE(waitUntil([&] { return int(pool.workerPids().size()) == pool.workers(); }, 60s));
        std::vector<pid_t> pids = pool.workerPids();
        for (const pid_t pid : pids)
            kill(pid, SIGSTOP);
        return pids;
    }

    testing_support::TempDir dir_;
    QString book_ = dir_.file(QStringLiteral("buch.tif"));
    std::vector<ocrengine::sample::RenderedPage> pages_;
};

TEST_F(PagePoolTest, EveryPageIsReadInTheBackgroundAndToldOnceOnTheUserInterfaceThread)
{
    ocrengine::PagePool pool(2);
    EXPECT_EQ(pool.workers(), 2);
    EXPECT_GE(ocrengine::PagePool::defaultWorkers(), 1);
    Told told(pool);
    std::map<quint64, int> pageOf;
    // Page 1 is submitted twice: each submit gets its own ticket, so four tickets are pending and
    // each must be read once.
    for (int page : {1, 2, 3, 1})
        pageOf[pool.submit(book_, page)] = page;
    EXPECT_EQ(pool.pending(), 4);
    ASSERT_TRUE(waitUntil([&] { return pool.pending() == 0; }));
    // Nothing comes after the last: a little more time brings no second word of any page.
    runEventsFor(300ms);

    EXPECT_TRUE(told.failed.empty());
    ASSERT_EQ(told.read.size(), 4u);
    // Every ticket has exactly one text, and that text matches its own page.
    for (const auto& [ticket, texts] : told.read) {
        ASSERT_EQ(texts.size(), 1u) << "ticket " << ticket;
        expectPage(texts[0], pageOf.at(ticket));
    }
    EXPECT_FALSE(told.offThread);
    EXPECT_EQ(pool.workerPids().size(), 2u) << "the workers stay for the next pages";
}

TEST_F(PagePoolTest, AWorkerThatCrashesOrHangsIsReplacedAndItsPageReadOnceMore)
{
    // "killed" sends SIGKILL to the worker that has the page. "hung" sends nothing: the worker
    // stays stopped from stopWorkers, and the 15 s time limit is what makes the pool give up on
    // it.
    const struct {
        const char* what;
        int signal;          // sent to the worker that has the page; 0: it stays stopped (hangs)
        int32_t timeLimit;
    } cases[] = {{"killed", SIGKILL, TOCR_DEFAULT_TIME_LIMIT}, {"hung", 0, 15}};
    for (const auto& c : cases) {
        ocrengine::PagePool pool(1);
        ocrengine::PageOptions options;
        options.timeLimit = c.timeLimit;
        pool.setOptions(options);
        Told told(pool);
        // Only the first start is acted on; the second start comes from the replacement worker,
        // which was never stopped and reads the page.
        told.onStart = [&](quint64, pid_t pid) {
            if (told.started.size() == 1 && c.signal)
                kill(pid, c.signal);
        };
        const std::vector<pid_t> first = stopWorkers(pool);
        const quint64 ticket = pool.submit(book_, 2);
        ASSERT_TRUE(waitUntil([&] { return pool.pending() == 0; })) << c.what;

        // Exactly two starts: the first, stopped worker and then a fresh one. Neither start ends
        // in a failure, and only one text arrives.
        ASSERT_EQ(told.started.size(), 2u) << c.what;
        EXPECT_EQ(told.started[0].second, first[0]) << c.what;
        EXPECT_NE(told.started[1].second, first[0]) << c.what << ": a fresh worker reads it again";
        EXPECT_FALSE(alive(first[0])) << c.what << ": the worker is ended";
        EXPECT_TRUE(told.failed.empty()) << c.what;
        ASSERT_EQ(told.read[ticket].size(), 1u) << c.what;
        expectPage(told.read[ticket][0], 2);
    }
}

TEST_F(PagePoolTest, APageThatKillsItsWorkerTwiceFailsAloneNamingThePage)
{
    ocrengine::PagePool pool(1);
    Told told(pool);
    quint64 fatal = 0;
    std::vector<pid_t> killed;
    // Every start of the fatal ticket kills its worker, so the retry dies as well.
    told.onStart = [&](quint64 ticket, pid_t pid) {
        if (ticket == fatal) {
            kill(pid, SIGKILL);
            killed.push_back(pid);
        }
    };
    stopWorkers(pool);
    fatal = pool.submit(book_, 1);
    // Queued behind the fatal page, it must still be read by the worker started after the second
    // crash.
    const quint64 next = pool.submit(book_, 3);
    ASSERT_TRUE(waitUntil([&] { return pool.pending() == 0; }));

    // Two kills mean one retry. After that the page fails alone with TOCRERR_ENGINECRASHED and a
    // message naming page 1, and it is never reported as read.
    EXPECT_EQ(killed.size(), 2u) << "read once more, then given up";
    ASSERT_EQ(told.failed[fatal].size(), 1u);
    EXPECT_EQ(told.failed[fatal][0].first, TOCRERR_ENGINECRASHED);
    EXPECT_EQ(told.failed[fatal][0].second,
              QStringLiteral("Texterkennung: Seite 1: Das Erkennungsprogramm ist abgestürzt. Die Erkennung wurde abgebrochen."));
    EXPECT_EQ(told.read.count(fatal), 0u);
    ASSERT_EQ(told.read[next].size(), 1u);
    expectPage(told.read[next][0], 3);
}

TEST_F(PagePoolTest, ACancelledPageIsNeverToldWhereverItWasAndThePoolStaysWarm)
{
    ocrengine::PagePool pool(1);
    Told told(pool);
    quint64 underWay = 0;
    // Cancels the page from inside its own pageStarted handler, that is, while its stopped worker
    // holds it.
    told.onStart = [&](quint64 ticket, pid_t) {
        if (ticket == underWay)
            pool.cancel(ticket);
    };
    const std::vector<pid_t> first = stopWorkers(pool);
    underWay = pool.submit(book_, 1);
    const quint64 read = pool.submit(book_, 2);
    const quint64 queued = pool.submit(book_, 3);
    // The third page is cancelled while still queued. The repeat leaves pending at 2, the page
    // under way and the one to be read.
    pool.cancel(queued);
    pool.cancel(queued);   // twice is harmless
    EXPECT_EQ(pool.pending(), 2);
    ASSERT_TRUE(waitUntil([&] { return pool.pending() == 0; }));
    runEventsFor(300ms);

    EXPECT_EQ(told.read.size(), 1u);
    ASSERT_EQ(told.read[read].size(), 1u);
    expectPage(told.read[read][0], 2);
    EXPECT_TRUE(told.failed.empty());
    // Cancelling the page under way ends its worker, and the pool starts another for the next
    // page.
    EXPECT_FALSE(alive(first[0])) << "the worker of the cancelled page is ended";
    ASSERT_EQ(pool.workerPids().size(), 1u) << "and a fresh one started";

    // Everything at once, under way and queued.
    ocrengine::PagePool second(1);
    Told toldBySecond(second);
    stopWorkers(second);
    for (int page : {1, 2, 3})
        second.submit(book_, page);
    // With one worker, the first page is under way and two are queued when cancelAll drops all
    // three. After that, nothing is told and no further page starts.
    ASSERT_TRUE(waitUntil([&] { return toldBySecond.started.size() == 1; }));
    second.cancelAll();
    EXPECT_EQ(second.pending(), 0);
    runEventsFor(500ms);
    EXPECT_EQ(toldBySecond.told(), 0u);
    EXPECT_EQ(toldBySecond.started.size(), 1u);
}

TEST_F(PagePoolTest, APoolThatGoesInTheMiddleOfAPageEndsItsWorkers)
{
    // The process ids are kept outside the scope so they can be checked after the pool is
    // destroyed at the closing brace.
    std::vector<pid_t> pids;
    {
        ocrengine::PagePool pool(2);
        Told told(pool);
        stopWorkers(pool);
        pool.submit(book_, 1);
        pool.submit(book_, 2);
        pool.submit(book_, 3);
        // Both workers hold a page, stopped, and page 3 is still queued when the pool goes.
        ASSERT_TRUE(waitUntil([&] { return told.started.size() == 2; }));
        pids = pool.workerPids();
        ASSERT_EQ(pids.size(), 2u);
    }
    for (const pid_t pid : pids)
        EXPECT_FALSE(alive(pid)) << pid;
}

} // namespace
} // namespace ocrtest

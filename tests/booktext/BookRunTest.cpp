// A book recognised in the background with the real engine: the range and the pages passed over,
// progress, batches, pages that cannot be read, a worker killed, cancel, a book changed on disk
// and a sink that cannot keep the text.
#include "booktext/BookRun.h"
#include "booktext/BookText.h"
#include "booktext/BookTextStore.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/PageTextRecord.h"
#include "platform/imaging/TiffSupport.h"
#include "platform/ocrengine/PagePool.h"
#include "platform/ocrengine/SamplePage.h"
#include "platform/ocrengine/SampleText.h"
#include "tests/support/Books.h"
#include "tests/support/EventWait.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextPages.h"

#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <tiffio.h>

using namespace booktext;
using namespace std::chrono_literals;

namespace {

// One page of a test book: the grey picture, written as 8-bit scanlines, and optional raw bytes
// stored under the page text tag, which make the run treat that page as one that already has a
// text record.
struct Page {
    QImage picture;                       // grey
    std::optional<QByteArray> record;     // the page's text record, if it has one
};

// Written with libtiff, so that the book does not depend on the writers of the program.
void writeBook(const QString& path, const std::vector<Page>& pages)
{
    // The page text tag used in the loop has to be known to libtiff before this handle sets it.
    imaging::detail::initTiff(); // our tags, as every handle of the program knows them
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    // An ASSERT in a void helper only returns from writeBook, so every test checks
    // HasFatalFailure() right after calling it.
    ASSERT_NE(tif, nullptr);
    for (const Page& page : pages) {
        const QImage& grey = page.picture;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(grey.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(grey.height()));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        // With 1240-row pages, 64 rows per strip gives 20 strips per page (1240 / 64 = 19.375,
        // rounded up).
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        if (page.record) {
            // The record is set as a byte count followed by a pointer to the bytes; if libtiff
            // refuses it, the helper stops.
            ASSERT_TRUE(TIFFSetField(tif, imaging::kPageTextTag, uint32_t(page.record->size()), page.record->constData()));
        }
        // Rows are written one at a time from the image's own buffer, each expected to return 1.
        // The const_cast is there only because TIFFWriteScanline takes a non-const pointer.
        for (int y = 0; y < grey.height(); ++y)
            ASSERT_EQ(TIFFWriteScanline(tif, const_cast<uchar*>(grey.constScanLine(y)), uint32_t(y)), 1);
        // Each directory closes one page, so the book holds the pages in vector order, page n
        // being pages[n - 1].
        ASSERT_TRUE(TIFFWriteDirectory(tif));
    }
    TIFFClose(tif);
}

// What a run told.
struct Watched {
    // One (done, total) pair per progress signal, in the order the signals came.
    std::vector<std::pair<int, int>> progress;
    // Each page reported as failed, with the message it came with.
    std::vector<std::pair<int32_t, QString>> failed;
    // Stays empty until finished arrives; waitForEnd polls this.
    std::optional<BookRun::End> end;
    QString message;
    // Counts finished signals, so tests can check that the end is told exactly once, even after a
    // cancel.
    int ends = 0;

    // The run is the context object of all three connections, so they are dropped when the run is
    // destroyed.
    explicit Watched(BookRun& run)
    {
        QObject::connect(&run, &BookRun::progress, &run, [this](int done, int total) { progress.emplace_back(done, total); });
        QObject::connect(&run, &BookRun::pageFailed, &run,
                         [this](int32_t page, const QString& m) { failed.emplace_back(page, m); });
        QObject::connect(&run, &BookRun::finished, &run, [this](BookRun::End e, const QString& m) {
            end = e;
            message = m;
            ++ends;
        });
    }
    // Spins the event loop until finished has been seen, for at most 300 seconds. It returns false
    // on timeout, and the tests make that fatal.
    bool waitForEnd() { return testing_support::runEventsUntil([this] { return end.has_value(); }, 300s); }
};

// A sink that cannot keep anything: a full disk.
class FullDisk : public TextSink {
public:
    // Fails every batch with the same message and counts the calls. Its test expects exactly one
    // call, so the run must stop after the first refused batch.
    bool store(const std::vector<RecognisedPage>&, QString& error) override
    {
        ++calls;
        error = QStringLiteral("Auf dem Datenträger ist kein Platz mehr.");
        return false;
    }
    int calls = 0;
};

// Renders five sample pages once per test. Book page n is always compared against rendered_[n -
// 1].
class BookRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 5; ++i) {
            ocrengine::sample::PageLayout layout;
            layout.size = QSize(1748, 1240); // half an A5 page: a page's work, quickly done
            // Variants 20 to 24, one per page. expectPage matches a page's text against the
            // rendering at the same index.
            layout.variant = 20 + i;
            rendered_.push_back(ocrengine::sample::renderPage(layout));
        }
    }

    // Pages without any record, so the run has to read all five.
    std::vector<Page> plainPages() const
    {
        std::vector<Page> pages;
        for (const auto& r : rendered_)
            pages.push_back({r.picture, std::nullopt});
        return pages;
    }

    void expectPage(const imaging::PageText& text, int32_t page) const
    {
        // The expected text is the rendered lines joined by single spaces, with runs of whitespace
        // collapsed. A page passes when its character error rate is under 0.03. The page number is
        // 1-based: page 3 is checked against rendered_[2].
        const QString expected = rendered_[size_t(page - 1)].lines().join(QLatin1Char(' ')).simplified();
        EXPECT_LT(ocrengine::sample::characterErrorRate(expected, ocrengine::sample::wordsOf(text)), 0.03)
            << "page " << page << ": " << ocrengine::sample::wordsOf(text).toStdString();
    }

    testing_support::TempDir dir_;
    // This must be declared after dir_: members are built in declaration order, and book_ is
    // derived from dir_.
    QString book_ = dir_.file(QStringLiteral("buch.tif"));
    std::vector<ocrengine::sample::RenderedPage> rendered_;
};

TEST_F(BookRunTest, TheRangeIsReadPassingOverPagesWithTextAndHandedOnInBatches)
{
    std::vector<Page> pages = plainPages();
    // Page 2 carries a readable record and page 4 a foreign one, so a run that does not read anew
    // has two pages to pass over.
    pages[1].record = imaging::encodePageText(testing_support::textPage({{{"schon erkannt"}}}, QSize(1748, 1240)));
    QByteArray foreign = imaging::encodePageText(testing_support::textPage({{{"neuere Fassung"}}}, QSize(1748, 1240)));
    foreign[4] = '\x07'; // a later major version: not readable here, and not to be overwritten
    pages[3].record = foreign;
    writeBook(book_, pages);
    ASSERT_FALSE(HasFatalFailure());

    // One pool serves all three cases; afterwards it must have nothing pending.
    ocrengine::PagePool pool(2);
    // The options are given by position. Traced through the expected lists: the range 2 to 5,
    // without reading anew, drops page 2 (readable text) and page 4 (foreign record), leaving {3,
    // 5}. Ending at 0 while reading anew takes all five pages, the foreign one included. Ending at
    // 99, past the five pages, leaves only page 5.
    const struct {
        const char* what;
        BookRunOptions options;
        std::vector<int32_t> read;
    } cases[] = {
        {"pages 2 to 5, passing over those with text", {2, 5, false, {}, 2, 60s}, {3, 5}},
        {"every page anew", {1, 0, true, {}, 2, 60s}, {1, 2, 3, 4, 5}},
        {"the last page, beyond the book", {5, 99, true, {}, 2, 60s}, {5}},
    };
    // A fresh sink and a fresh run for each case, so nothing is carried over between cases.
    for (const auto& c : cases) {
        CollectingSink sink;
        BookRun run(book_, pool, sink);
        Watched watched(run);
        run.start(c.options);
        ASSERT_TRUE(watched.waitForEnd()) << c.what;
        EXPECT_EQ(watched.end, BookRun::End::Done) << c.what;
        EXPECT_EQ(watched.message, QString()) << c.what;
        // total() counts only the pages to be read, not the book's pages: 2 in the first case.
        EXPECT_EQ(run.total(), int(c.read.size())) << c.what;
        // Progress must be exactly one signal per page read, in order. For the first case that is
        // (1,2) then (2,2).
        std::vector<std::pair<int, int>> expected;
        for (int i = 1; i <= int(c.read.size()); ++i)
            expected.emplace_back(i, int(c.read.size()));
        EXPECT_EQ(watched.progress, expected) << c.what;

        std::vector<int32_t> stored;
        // Comparing with c.read relies on sink.pages yielding its pages in ascending page order.
        for (const auto& [page, text] : sink.pages) {
            stored.push_back(page);
            expectPage(text, page);
        }
        EXPECT_EQ(stored, c.read) << c.what;
        // Every case uses a batch size of 2, so no batch may hold more pages than that, and the
        // pages within a batch must be ascending.
        for (const auto& batch : sink.batches) {
            EXPECT_LE(batch.size(), 2u) << c.what;
            EXPECT_TRUE(std::is_sorted(batch.begin(), batch.end())) << c.what;
        }
        EXPECT_FALSE(run.running());
    }
    EXPECT_EQ(pool.pending(), 0);
}

TEST_F(BookRunTest, TheTextKeptInTheBookBatchByBatchDoesNotStopTheRun)
{
    // The run's own writes change the book on disk after every batch; only another program's
    // change may stop it.
    writeBook(book_, plainPages());
    ASSERT_FALSE(HasFatalFailure());
    ocrengine::PagePool pool(2);
    // The store writes into the very file the run reads, so every batch it keeps changes the book
    // on disk.
    BookTextStore store(book_);
    BookRun run(book_, pool, store);
    Watched watched(run);
    BookRunOptions options;
    options.batchPages = 2;
    run.start(options);
    ASSERT_TRUE(watched.waitForEnd());
    EXPECT_EQ(watched.end, BookRun::End::Done) << watched.message.toStdString();
    // One progress signal per page, five in all.
    EXPECT_EQ(watched.progress.size(), 5u);

    // The text is read back from the file itself, not from the sink.
    const BookText text = loadBookText(*imaging::BookFile::open(book_));
    ASSERT_EQ(text.pages.size(), 5u);
    for (int32_t page = 1; page <= 5; ++page) {
        ASSERT_TRUE(text.pages[size_t(page - 1)].has_value()) << "page " << page;
        expectPage(*text.pages[size_t(page - 1)], page);
    }
    // Run again, every page has text now: nothing to read.
    BookRun again(book_, pool, store);
    Watched watchedAgain(again);
    again.start(options);
    // There is no wait here: with nothing to read, the test expects finished to have been emitted
    // within start().
    EXPECT_EQ(watchedAgain.end, BookRun::End::Done);
    EXPECT_EQ(again.total(), 0);
}

TEST_F(BookRunTest, ABookOnAReadOnlyDiskStopsTheRunWithTheDisksComplaintAndStaysAsItWas)
{
    writeBook(book_, plainPages());
    ASSERT_FALSE(HasFatalFailure());
    // The book's bytes are taken before the permissions change, so they can be compared after the
    // failed run.
    const QByteArray before = testing_support::fileBytes(book_);
    // Neither the book nor its folder can be written to: nothing in place, nothing whole.
    QFile::setPermissions(book_, QFile::ReadOwner);
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::ExeOwner);
    ocrengine::PagePool pool(2);
    BookTextStore store(book_);
    BookRun run(book_, pool, store);
    Watched watched(run);
    BookRunOptions options;
    options.batchPages = 2;
    run.start(options);
    ASSERT_TRUE(watched.waitForEnd());
    // Write permission is restored before any EXPECT, folder first, then the book.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(book_, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(watched.end, BookRun::End::SinkFailed);
    // The message must begin with the fixed wording followed by the full path of the book.
    EXPECT_TRUE(watched.message.startsWith(QStringLiteral("Texterkennung: Der erkannte Text konnte nicht im Buch „%1“")
                                               .arg(book_)))
        << watched.message.toStdString();
    EXPECT_TRUE(watched.message.contains(QStringLiteral("schreibgeschützt"))) << watched.message.toStdString();
    // The refused batch must leave no trace: the book is identical byte for byte.
    EXPECT_EQ(testing_support::fileBytes(book_), before);
    EXPECT_EQ(pool.pending(), 0);
}

TEST_F(BookRunTest, APageThatCannotBeReadIsNamedAndPassedOver)
{
    std::vector<Page> pages = plainPages();
    pages.resize(3);
    // A 1×1 white picture takes the place of page 2; the run is expected to report it as too
    // small.
    QImage dot(1, 1, QImage::Format_Grayscale8);
    dot.fill(255);
    pages[1].picture = dot;
    writeBook(book_, pages);
    ASSERT_FALSE(HasFatalFailure());

    ocrengine::PagePool pool(2);
    CollectingSink sink;
    BookRun run(book_, pool, sink);
    Watched watched(run);
    run.start();
    ASSERT_TRUE(watched.waitForEnd());
    // A page that cannot be read does not change the end from Done. Only the final message names
    // it.
    EXPECT_EQ(watched.end, BookRun::End::Done);
    ASSERT_EQ(watched.failed.size(), 1u);
    EXPECT_EQ(watched.failed[0].first, 2);
    EXPECT_TRUE(watched.failed[0].second.startsWith(QStringLiteral("Texterkennung: Seite 2: Das Bild ist zu klein")))
        << watched.failed[0].second.toStdString();
    EXPECT_EQ(run.failedPages(), std::vector<int32_t>{2});
    EXPECT_EQ(watched.message, QStringLiteral("Texterkennung: Seite 2 konnte nicht gelesen werden."));
    // The failed page still counts toward progress: 3 of 3.
    EXPECT_EQ(watched.progress.back(), std::make_pair(3, 3));
    // Only pages 1 and 3 reach the sink, which is looked up by page number.
    ASSERT_EQ(sink.pages.size(), 2u);
    expectPage(sink.pages.at(1), 1);
    expectPage(sink.pages.at(3), 3);
}

TEST_F(BookRunTest, AWorkerKilledInTheMiddleOfTheRunIsReplacedAndItsPageReadAgain)
{
    writeBook(book_, plainPages());
    ASSERT_FALSE(HasFatalFailure());
    ocrengine::PagePool pool(1);
    // Waits until the pool's single worker exists before the run starts.
    ASSERT_TRUE(testing_support::runEventsUntil([&] { return pool.workerPids().size() == 1; }, 60s));
    std::vector<std::pair<int32_t, qint64>> started;
    // On the third page start, the worker handling it is killed with SIGKILL.
    QObject::connect(&pool, &ocrengine::PagePool::pageStarted, &pool, [&](quint64, int32_t page, qint64 worker) {
        started.emplace_back(page, worker);
        if (started.size() == 3)
            kill(pid_t(worker), SIGKILL);
    });
    CollectingSink sink;
    BookRun run(book_, pool, sink);
    Watched watched(run);
    run.start();
    ASSERT_TRUE(watched.waitForEnd());
    EXPECT_EQ(watched.end, BookRun::End::Done);
    // The killed worker's page must not be reported as failed.
    EXPECT_TRUE(watched.failed.empty());
    ASSERT_EQ(sink.pages.size(), 5u);
    for (const auto& [page, text] : sink.pages)
        expectPage(text, page);
    // The page under way when its worker died was handed to a fresh one once more.
    ASSERT_EQ(started.size(), 6u);
    EXPECT_EQ(started[3].first, started[2].first);
    EXPECT_NE(started[3].second, started[2].second);
}

TEST_F(BookRunTest, ACancelKeepsWhatCameBackAndNothingIsToldAfterIt)
{
    writeBook(book_, plainPages());
    ASSERT_FALSE(HasFatalFailure());
    ocrengine::PagePool pool(1);
    CollectingSink sink;
    BookRun run(book_, pool, sink);
    Watched watched(run);
    // The cancel is called from inside the progress slot, as soon as the second page is reported.
    QObject::connect(&run, &BookRun::progress, &run, [&](int done, int) {
        if (done == 2)
            run.cancel();
    });
    BookRunOptions options;
    options.batchPages = 10; // nothing handed on before the cancel
    run.start(options);
    ASSERT_TRUE(watched.waitForEnd());
    // The event loop keeps running for 500 ms after the end, so any late signal would still be
    // counted.
    testing_support::runEventsFor(500ms);
    EXPECT_EQ(watched.end, BookRun::End::Cancelled);
    EXPECT_EQ(watched.ends, 1);
    EXPECT_EQ(watched.progress.size(), 2u);
    EXPECT_FALSE(run.running());
    EXPECT_EQ(pool.pending(), 0);
    // The two pages that came back before the cancel are handed on together, in one batch.
    ASSERT_EQ(sink.batches.size(), 1u);
    EXPECT_EQ(sink.batches[0], (std::vector<int32_t>{1, 2}));
}

TEST_F(BookRunTest, ABookChangedOnDiskStopsTheRunAndNothingSinceTheLastBatchIsHandedOn)
{
    writeBook(book_, plainPages());
    ASSERT_FALSE(HasFatalFailure());
    ocrengine::PagePool pool(1);
    CollectingSink sink;
    BookRun run(book_, pool, sink);
    Watched watched(run);
    QObject::connect(&run, &BookRun::progress, &run, [&](int done, int) {
        // Once page 3 is reported, 16 zero bytes are appended to the file, as another writer would
        // do.
        if (done == 3) {
            // Another program appends to the book.
            QFile f(book_);
            // An ASSERT inside a lambda returns only from the lambda, not from the test.
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(QByteArray(16, '\0'));
        }
    });
    BookRunOptions options;
    options.batchPages = 2;
    run.start(options);
    ASSERT_TRUE(watched.waitForEnd());
    EXPECT_EQ(watched.end, BookRun::End::BookChanged);
    EXPECT_TRUE(watched.message.startsWith(QStringLiteral("Texterkennung: Das Buch wurde inzwischen"))) << watched.message.toStdString();
    EXPECT_EQ(watched.progress.size(), 3u);
    // Pages 1 and 2 went on before the change; page 3, read before it, and page 4 after it, did not.
    ASSERT_EQ(sink.batches.size(), 1u);
    EXPECT_EQ(sink.batches[0], (std::vector<int32_t>{1, 2}));
    // Stopping on the change must leave nothing waiting in the pool.
    EXPECT_EQ(pool.pending(), 0);
}

TEST_F(BookRunTest, ASinkThatCannotKeepTheTextStopsTheRunWithItsMessage)
{
    writeBook(book_, plainPages());
    ASSERT_FALSE(HasFatalFailure());
    ocrengine::PagePool pool(1);
    FullDisk sink;
    BookRun run(book_, pool, sink);
    Watched watched(run);
    BookRunOptions options;
    // A batch size of 1 sends page 1 to the sink straight away, so the failure comes after the
    // first page.
    options.batchPages = 1;
    run.start(options);
    ASSERT_TRUE(watched.waitForEnd());
    EXPECT_EQ(watched.end, BookRun::End::SinkFailed);
    EXPECT_EQ(watched.message, QStringLiteral("Auf dem Datenträger ist kein Platz mehr."));
    EXPECT_EQ(sink.calls, 1);
    // Events run for another 300 ms: no further page may be reported after the sink refused.
    testing_support::runEventsFor(300ms);
    EXPECT_EQ(watched.progress.size(), 1u);
    EXPECT_EQ(pool.pending(), 0);
}

TEST_F(BookRunTest, ABookThatCannotBeOpenedOrHasNothingToReadEndsAtOnce)
{
    std::vector<Page> pages = plainPages();
    // A single page that already has text, so a run that does not read anew has nothing to do.
    pages.resize(1);
    pages[0].record = imaging::encodePageText(testing_support::textPage({{{"schon erkannt"}}}, QSize(1748, 1240)));
    writeBook(book_, pages);
    ASSERT_FALSE(HasFatalFailure());
    ocrengine::PagePool pool(1);
    CollectingSink sink;
    // One sink serves both cases; neither case may hand it a batch.
    const struct {
        const char* what;
        QString path;
        BookRun::End end;
    } cases[] = {
        {"no such book", dir_.file(QStringLiteral("fehlt.tif")), BookRun::End::CannotRead},
        {"every page has text", book_, BookRun::End::Done},
    };
    for (const auto& c : cases) {
        BookRun run(c.path, pool, sink);
        Watched watched(run);
        run.start();
        // There is no wait: both ends are expected to be reported during start().
        EXPECT_EQ(watched.end, c.end) << c.what;
        EXPECT_EQ(watched.ends, 1) << c.what;
        EXPECT_FALSE(run.running()) << c.what;
    }
    EXPECT_TRUE(sink.batches.empty());
}

} // namespace

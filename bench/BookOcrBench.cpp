// book_ocr_bench: a book recognised in the background, through the program's own code (the book
// run on the pool of workers, one per processor core, handing the text to a sink), against
// Tesseract's command-line program reading the same pages one after another, one engine thread
// (OMP_THREAD_LIMIT=1), as "tesseract PAGE out -l deu" does for each page. The book is twenty A4
// pages at 300 dpi of rendered German prose, black and white, group 4, some in two columns, some
// with a footnote, made once with its known text in the data folder.
//   book_ocr_ratio        the book run's time over the command line's, best round of each, both
//                         in every round, their order alternating
//   book_ocr_cer          character error rate of the run's text against the known text
//   book_ocr_cer_cli      the same of the command line's text
//   ocr_worker_peak_mb    the largest peak resident memory of a worker of the pool
//   (and the times behind them)
// Usage: book_ocr_bench [FOLDER]
#include "bench/BenchBook.h"
#include "bench/RenderedBook.h"
#include "booktext/BookRun.h"
#include "platform/ocrengine/PagePool.h"
#include "platform/ocrengine/SampleText.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <cstdio>
#include <map>

namespace {

constexpr int kPages = 20;
constexpr int kRounds = 3;

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Errors over the whole book: the edits of every page over the characters of every page. Blanks
// and line ends count as one blank, as the two programs lay out the same words differently.
struct ErrorCount {
    double edits = 0;
    double characters = 0;
    void add(const QString& expected, const QString& actual)
    {
        const QString known = expected.simplified();
        edits += ocrengine::sample::characterErrorRate(known, actual.simplified()) * double(known.size());
        characters += double(known.size());
    }
    double rate() const { return characters > 0 ? edits / characters : 0; }
};

double peakMb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QString& line : QString::fromLatin1(status.readAll()).split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("VmHWM:")))
                return line.mid(6).trimmed().split(QLatin1Char(' ')).first().toDouble() / 1024;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    // Fonts only; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = bench::dataFolder(argc, argv) + QStringLiteral("/ocrbook");
    QDir().mkpath(folder);
    const QString book = bench::ensureRenderedBook(folder, kPages);
    if (book.isEmpty()) {
        std::fprintf(stderr, "cannot make the book in %s\n", qPrintable(folder));
        return 1;
    }
    std::vector<QString> truth;
    for (int page = 1; page <= kPages; ++page)
        truth.push_back(readText(bench::renderedPageTruth(folder, page)));

    QProcessEnvironment oneThread = QProcessEnvironment::systemEnvironment();
    oneThread.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    std::vector<QString> cliText(kPages);
    const auto cliTurn = [&]() -> double {
        const auto start = bench::Clock::now();
        for (int page = 1; page <= kPages; ++page) {
            QProcess tesseract;
            tesseract.setProcessEnvironment(oneThread);
            const QString out = QStringLiteral("%1/cli-%2").arg(folder).arg(page);
            tesseract.start(QStringLiteral("tesseract"), {bench::renderedPagePicture(folder, page), out, QStringLiteral("-l"), QStringLiteral("deu")});
            if (!tesseract.waitForFinished(600000) || tesseract.exitCode() != 0) {
                std::fprintf(stderr, "tesseract failed: %s\n", tesseract.readAllStandardError().constData());
                return -1;
            }
            cliText[size_t(page - 1)] = readText(out + QStringLiteral(".txt"));
        }
        return bench::msSince(start);
    };

    std::map<int32_t, imaging::PageText> ours;
    double workerPeak = 0;
    int workers = 0;
    const auto runTurn = [&]() -> double {
        // A pool of its own each turn: its workers' start and model load count.
        ocrengine::PagePool pool;
        workers = pool.workers();
        booktext::CollectingSink sink;
        booktext::BookRun run(book, pool, sink);
        QEventLoop loop;
        booktext::BookRun::End end = booktext::BookRun::End::CannotRead;
        QObject::connect(&run, &booktext::BookRun::finished, &loop, [&](booktext::BookRun::End e, const QString& message) {
            end = e;
            if (!message.isEmpty())
                std::fprintf(stderr, "%s\n", qPrintable(message));
            loop.quit();
        });
        const auto start = bench::Clock::now();
        run.start();
        if (run.running())
            loop.exec();
        const double ms = bench::msSince(start);
        for (const pid_t pid : pool.workerPids())
            workerPeak = std::max(workerPeak, peakMb(pid));
        ours = sink.pages;
        return end == booktext::BookRun::End::Done && int(ours.size()) == kPages ? ms : -1;
    };

    std::vector<double> cli, run;
    for (int round = 0; round < kRounds; ++round) {
        // Both in every round, the order alternating, so that both see the same load.
        for (const bool cliFirst : {round % 2 == 1, round % 2 == 0}) {
            const double ms = cliFirst ? cliTurn() : runTurn();
            if (ms < 0) {
                std::fprintf(stderr, "%s failed\n", cliFirst ? "the command line" : "the book run");
                return 1;
            }
            (cliFirst ? cli : run).push_back(ms);
            if (std::getenv("FOLIANTA_BENCH_TRACE"))
                std::printf("  round %d: %s %.0f ms\n", round + 1, cliFirst ? "command line" : "book run", ms);
        }
    }

    ErrorCount ourErrors, cliErrors;
    for (int page = 1; page <= kPages; ++page) {
        ourErrors.add(truth[size_t(page - 1)], ocrengine::sample::wordsOf(ours.at(page)));
        cliErrors.add(truth[size_t(page - 1)], cliText[size_t(page - 1)]);
    }
    const double bestRun = *std::min_element(run.begin(), run.end());
    const double bestCli = *std::min_element(cli.begin(), cli.end());
    bench::print("book_ocr_pages", kPages);
    bench::print("book_ocr_workers", workers);
    bench::print("book_ocr_ms", bestRun);
    bench::print("book_ocr_cli_ms", bestCli);
    bench::print("book_ocr_ratio", bestRun / bestCli);
    bench::print("book_ocr_cer", ourErrors.rate());
    bench::print("book_ocr_cer_cli", cliErrors.rate());
    bench::print("ocr_worker_peak_mb", workerPeak);
    return 0;
}

// batch_bench: a book made searchable from the command line, folianta-batch against ocrmypdf.
// The book is ten A4 pages at 300 dpi of rendered German prose, black and white, group 4, some in
// two columns, some with a footnote (RenderedBook.h, made once in FOLDER/batchbook); ocrmypdf reads the same pages as a
// PDF of pictures that tiff2pdf made of the book. Both with two workers, both in every round,
// their order alternating, best of three rounds each.
//   batch_vs_ocrmypdf_ratio  folianta-batch --recognise --pdf over ocrmypdf -l deu --jobs 2
//   batch_vs_ocrmypdf_cpu_ratio  the same by processor time, the programs' and their workers'
//   pdf_text_cer             character error rate of pdftotext's reading of our PDF against the
//                            text the book keeps (folianta-batch --recognise --store on a copy)
//   (and the times behind them)
// Usage: batch_bench [FOLDER]
#include "bench/BenchBook.h"
#include "bench/RenderedBook.h"
#include "booktext/BookText.h"
#include "platform/imaging/BookFile.h"
#include "platform/ocrengine/SampleText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <map>

namespace {

constexpr int kPages = 10;
constexpr int kRounds = 3;
constexpr int kJobs = 2;

struct Turn {
    double ms = -1;      // on the clock; -1 when the program failed
    double cpuMs = 0;    // processor time of the program and every process it waited for
};

double childrenCpuMs()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1000
           + (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1000;
}

// Runs program; what it wrote is shown only when it failed.
Turn timed(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    const double cpuBefore = childrenCpuMs();
    const auto start = bench::Clock::now();
    p.start(program, args);
    Turn turn;
    if (!p.waitForFinished(1800000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed (%d):\n%s\n", qPrintable(program), p.exitCode(), p.readAll().constData());
        return turn;
    }
    turn.ms = bench::msSince(start);
    turn.cpuMs = childrenCpuMs() - cpuBefore;
    return turn;
}

QString output(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(600000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

int main(int argc, char** argv)
{
    // Fonts only; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = bench::dataFolder(argc, argv) + QStringLiteral("/batchbook");
    QDir().mkpath(folder);
    const QString book = bench::ensureRenderedBook(folder, kPages);
    if (book.isEmpty()) {
        std::fprintf(stderr, "cannot make the book in %s\n", qPrintable(folder));
        return 1;
    }
    const QString batch = QCoreApplication::applicationDirPath() + QStringLiteral("/folianta-batch");
    const QString pictures = folder + QStringLiteral("/bilder.pdf");
    if (!QFile::exists(pictures) && timed(QStringLiteral("tiff2pdf"), {QStringLiteral("-o"), pictures, book}).ms < 0)
        return 1;

    const QString ours = folder + QStringLiteral("/folianta.pdf");
    const QString theirs = folder + QStringLiteral("/ocrmypdf.pdf");
    const auto batchTurn = [&] {
        return timed(batch, {QStringLiteral("--recognise"), QStringLiteral("--jobs"), QString::number(kJobs), QStringLiteral("--force"),
                             QStringLiteral("--pdf"), ours, book});
    };
    const auto ocrmypdfTurn = [&] {
        QFile::remove(theirs);
        return timed(QStringLiteral("ocrmypdf"), {QStringLiteral("-q"), QStringLiteral("-l"), QStringLiteral("deu"), QStringLiteral("--jobs"),
                                                  QString::number(kJobs), pictures, theirs});
    };
    std::vector<double> batchMs, ocrmypdfMs, batchCpu, ocrmypdfCpu;
    for (int round = 0; round < kRounds; ++round) {
        for (const bool theirsFirst : {round % 2 == 1, round % 2 == 0}) {
            const Turn turn = theirsFirst ? ocrmypdfTurn() : batchTurn();
            if (turn.ms < 0)
                return 1;
            (theirsFirst ? ocrmypdfMs : batchMs).push_back(turn.ms);
            (theirsFirst ? ocrmypdfCpu : batchCpu).push_back(turn.cpuMs);
            if (std::getenv("FOLIANTA_BENCH_TRACE"))
                std::printf("  round %d: %s %.0f ms, processor %.0f ms\n", round + 1, theirsFirst ? "ocrmypdf" : "folianta-batch",
                            turn.ms, turn.cpuMs);
        }
    }

    // The text layer against the text the book keeps: recognised and stored into a copy.
    const QString copy = folder + QStringLiteral("/kept.tif");
    const QString keptPdf = folder + QStringLiteral("/kept.pdf");
    QFile::remove(copy);
    if (!QFile::copy(book, copy)
        || timed(batch, {QStringLiteral("--recognise"), QStringLiteral("--store"), QStringLiteral("--force"), QStringLiteral("--pdf"), keptPdf, copy}).ms
               < 0)
        return 1;
    const booktext::BookText kept = booktext::loadBookText(*imaging::BookFile::open(copy));
    double edits = 0, characters = 0;
    for (int page = 1; page <= kPages; ++page) {
        const QString expected = kept.pages[size_t(page - 1)] ? ocrengine::sample::wordsOf(*kept.pages[size_t(page - 1)]).simplified() : QString();
        const QString read = output(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                                                  QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                                  QString::number(page), keptPdf, QStringLiteral("-")})
                                 .simplified();
        edits += ocrengine::sample::characterErrorRate(expected, read) * double(expected.size());
        characters += double(expected.size());
    }

    const double bestBatch = *std::min_element(batchMs.begin(), batchMs.end());
    const double bestOcrmypdf = *std::min_element(ocrmypdfMs.begin(), ocrmypdfMs.end());
    bench::print("batch_pages", kPages);
    bench::print("batch_pdf_ms", bestBatch);
    bench::print("ocrmypdf_ms", bestOcrmypdf);
    bench::print("batch_vs_ocrmypdf_ratio", bestBatch / bestOcrmypdf);
    // Processor time of each program with its workers: what the clock shows on an idle machine,
    // without the share that the scheduler gives each on a busy one.
    bench::print("batch_vs_ocrmypdf_cpu_ratio", *std::min_element(batchCpu.begin(), batchCpu.end())
                                                    / *std::min_element(ocrmypdfCpu.begin(), ocrmypdfCpu.end()));
    bench::print("pdf_text_cer", characters > 0 ? edits / characters : 1);
    return 0;
}

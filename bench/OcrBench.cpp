// Figures for the recognition engine on a 2000 x 600 pixel, 300 dpi region of three lines of
// German text, measured against Tesseract's command-line program (one thread) in the same run,
// interleaved round by round so that both see the same load on the machine:
//   ocr_first_job_ratio  TOCRInitialise to the results of the first job of a fresh process
//                        (worker start and model load included), over the command line
//   ocr_warm_job_ratio   a later job, with TOCRShutdown/TOCRInitialise around it as the program
//                        does, over the command line
//   ocr_worker_peak_mb   the worker's peak resident memory
//   ocr_cer, ocr_cer_cli character error rates against the known text
// Usage: ocr_bench [FOLDER]   (the region is written there; default: a temporary folder)
#include "platform/ocrengine/SampleText.h"
#include "platform/ocrengine/TOCRDll.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kRounds = 11;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Lines trimmed, empty ones dropped: the two programs end their text differently.
QString normalised(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines.join(QLatin1Char('\n'));
}

// One job as the program runs it; returns the recognised text, or a null string on failure.
QString recognise(const QByteArray& picture)
{
    int32_t job = 0;
    if (TOCRInitialise(&job) != TOCR_OK)
        return {};
    TOCRJOBINFO info{};
    info.JobType = TOCRJOBTYPE_DIBFILE;
    info.InputFile = picture.constData();
    QString text;
    if (TOCRDoJob(job, &info) == TOCR_OK) {
        int32_t status = TOCRJOBSTATUS_BUSY;
        while (TOCRGetJobStatus(job, &status) == TOCR_OK && status == TOCRJOBSTATUS_BUSY)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        int32_t size = 0;
        if (status == TOCRJOBSTATUS_DONE && TOCRGetJobResults(job, &size, nullptr) == TOCR_OK) {
            std::vector<char> bytes(static_cast<size_t>(size));
            TOCRGetJobResults(job, &size, bytes.data());
            std::vector<TOCRRESULTSITEM> items((bytes.size() - sizeof(TOCRRESULTSHEADER)) / sizeof(TOCRRESULTSITEM));
            std::memcpy(items.data(), bytes.data() + sizeof(TOCRRESULTSHEADER), items.size() * sizeof(TOCRRESULTSITEM));
            text = ocrengine::sample::textOf(items);
        }
    }
    TOCRShutdown(TOCRJOBNO_ALL);
    return text;
}

// The /proc entry of this process's worker, or an empty string.
QString workerProc()
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(entry));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(status.readAll());
        if (!text.startsWith(QStringLiteral("Name:\ttocr-worker\n")) ||
            !text.contains(QStringLiteral("\nPPid:\t%1\n").arg(QCoreApplication::applicationPid())))
            continue;
        return QStringLiteral("/proc/%1").arg(entry);
    }
    return {};
}

// The peak resident memory of this process's worker, in MB.
double workerPeakMb()
{
    QFile status(workerProc() + QStringLiteral("/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QString& line : QString::fromLatin1(status.readAll()).split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("VmHWM:")))
                return line.mid(6).trimmed().split(QLatin1Char(' ')).first().toDouble() / 1024;
    return -1;
}

// Processor time, in ms: of the worker (from the scheduler's account, in nanoseconds), of this
// process, and of the children it has reaped.
double workerCpuMs()
{
    QFile schedstat(workerProc() + QStringLiteral("/schedstat"));
    if (!schedstat.open(QIODevice::ReadOnly))
        return 0;
    return schedstat.readAll().split(' ').first().toDouble() / 1e6;
}

double cpuMs(int who)
{
    rusage u{};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Child mode: the first job of a fresh process, timed from TOCRInitialise.
int firstJob(const char* picture)
{
    const auto start = Clock::now();
    const QString text = recognise(QByteArray(picture));
    std::printf("%.3f\n", text.isNull() ? -1.0 : msSince(start));
    return text.isNull() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--first-job") == 0)
        return firstJob(argv[2]);

    // Fonts only; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);
    // Three lines of 20-point type fill the region as a marked passage of large print would.
    const auto region = ocrengine::sample::render(ocrengine::sample::germanLines(), QSize(2000, 600), 20);
    const QString png = QDir(folder).filePath(QStringLiteral("region.png"));
    const QString bmp = QDir(folder).filePath(QStringLiteral("region.bmp"));
    const QString out = QDir(folder).filePath(QStringLiteral("out"));
    if (!region.picture.save(png, "PNG") || !region.picture.save(bmp, "BMP")) {
        std::fprintf(stderr, "cannot write the region into %s\n", qPrintable(folder));
        return 1;
    }
    const QString known = normalised(region.lines.join(QLatin1Char('\n')));
    const QByteArray bmpName = QFile::encodeName(bmp);

    QProcessEnvironment oneThread = QProcessEnvironment::systemEnvironment();
    oneThread.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));

    // The worker of this process is warmed up once; its later jobs are the warm ones.
    if (recognise(bmpName).isNull()) {
        std::fprintf(stderr, "the engine did not recognise the region\n");
        return 1;
    }

    std::vector<double> cli, first, warm, cliCpu, warmCpu;
    QString cliText, ourText;
    const auto cliTurn = [&] {
        QProcess tesseract;
        tesseract.setProcessEnvironment(oneThread);
        const auto start = Clock::now();
        const double childrenBefore = cpuMs(RUSAGE_CHILDREN);
        tesseract.start(QStringLiteral("tesseract"), {png, out, QStringLiteral("-l"), QStringLiteral("deu")});
        if (!tesseract.waitForFinished(120000) || tesseract.exitCode() != 0) {
            std::fprintf(stderr, "tesseract failed: %s\n", tesseract.readAllStandardError().constData());
            return false;
        }
        cli.push_back(msSince(start));
        cliCpu.push_back(cpuMs(RUSAGE_CHILDREN) - childrenBefore);
        QFile result(out + QStringLiteral(".txt"));
        if (result.open(QIODevice::ReadOnly))
            cliText = QString::fromUtf8(result.readAll());
        return true;
    };
    const auto firstTurn = [&] {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-job"), bmp});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            std::fprintf(stderr, "the first-job run failed\n");
            return false;
        }
        first.push_back(child.readAllStandardOutput().trimmed().toDouble());
        return true;
    };
    const auto warmTurn = [&] {
        const double selfBefore = cpuMs(RUSAGE_SELF), workerBefore = workerCpuMs();
        const auto start = Clock::now();
        ourText = recognise(bmpName);
        warm.push_back(msSince(start));
        warmCpu.push_back(cpuMs(RUSAGE_SELF) - selfBefore + workerCpuMs() - workerBefore);
    };
    // A burst of other work on the shared machine can spoil several turns in a row: eleven rounds,
    // the command line and the warm job trading places every round, the first job between them.
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2)
            warmTurn();
        else if (!cliTurn())
            return 1;
        if (!firstTurn())
            return 1;
        if (round % 2 == 0)
            warmTurn();
        else if (!cliTurn())
            return 1;
    }

    const double cliMs = median(cli);
    std::printf("ocr_cli_ms: %.1f\n", cliMs);
    std::printf("ocr_first_job_ms: %.1f\n", median(first));
    std::printf("ocr_warm_job_ms: %.1f\n", median(warm));
    std::printf("ocr_first_job_ratio: %.3f\n", median(first) / cliMs);
    std::printf("ocr_warm_job_ratio: %.3f\n", median(warm) / cliMs);
    // The same in processor time, which the other work on a shared machine disturbs less.
    std::printf("ocr_cli_cpu_ms: %.1f\n", median(cliCpu));
    std::printf("ocr_warm_job_cpu_ms: %.1f\n", median(warmCpu));
    std::printf("ocr_worker_peak_mb: %.1f\n", workerPeakMb());
    std::printf("ocr_cer: %.4f\n", ocrengine::sample::characterErrorRate(known, normalised(ourText)));
    std::printf("ocr_cer_cli: %.4f\n", ocrengine::sample::characterErrorRate(known, normalised(cliText)));
    return 0;
}

// scan_ten_pages_ratio: time for ten feeder pages into a new book through the scanning control,
// divided by the time scanimage takes for the same ten pages (--batch --format=tiff), both in
// this run. scan_peak_mb: the program's peak resident memory.
#include "platform/imaging/ImgEdit.h"
#include "platform/prompt/Prompt.h"
#include "platform/scanning/ImgScan.h"
#include "platform/win/Win.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Answers every question of the control with its default: nothing may wait for a person here.
class Quiet final : public prompt::Prompt {
public:
    prompt::Answer message(QWidget*, const QString& text, prompt::Buttons, prompt::Icon, const QString&) override
    {
        std::fprintf(stderr, "scan_bench: %s\n", qPrintable(text));
        return prompt::Answer::Ok;
    }
    std::optional<QString> input(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    prompt::FileAnswer file(QWidget*, const prompt::FileRequest&) override { return {}; }
    prompt::PrintAnswer print(QWidget*, const prompt::PrintRequest&) override { return {}; }
};

void writeConfig(const QString& folder)
{
    QFile dll(QDir(folder).filePath(QStringLiteral("dll.conf")));
    dll.open(QIODevice::WriteOnly);
    dll.write("test\n");
    QFile conf(QDir(folder).filePath(QStringLiteral("test.conf")));
    conf.open(QIODevice::WriteOnly);
    // The test device has no line-art mode: black and white is grey at depth 1.
    conf.write("number_of_devices 1\nmode Gray\ndepth 1\nresolution 300\n"
               "scan-source \"Automatic Document Feeder\"\ntest-picture \"Grid\"\n"
               "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 1.0\n"
               "tl_x 0.0\ntl_y 0.0\nbr_x 200.0\nbr_y 200.0\n");
}

double scanimageSeconds(const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("scanimage"), {QStringLiteral("-d"), QStringLiteral("test:0"), QStringLiteral("--batch=seite%d.tif"),
                                           QStringLiteral("--batch-count=10"), QStringLiteral("--format=tiff")});
    p.waitForFinished(-1);
    double s = t.nsecsElapsed() / 1e9;
    if (p.exitStatus() != QProcess::NormalExit || !QFile::exists(QDir(folder).filePath(QStringLiteral("seite10.tif"))))
        std::fprintf(stderr, "scan_bench: scanimage did not deliver ten pages: %s\n", p.readAllStandardError().constData());
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir temp;
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    QDir().mkpath(work);
    const QString sane = QDir(work).filePath(QStringLiteral("sane"));
    QDir().mkpath(sane);
    writeConfig(sane);
    qputenv("SANE_CONFIG_DIR", sane.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", QDir(work).filePath(QStringLiteral("config")).toLocal8Bit());

    QApplication app(argc, argv);
    Quiet quiet;
    prompt::install(&quiet);

    QWidget owner;
    owner.setWindowTitle(QStringLiteral("Folianta - Scan"));
    auto* viewer = new imaging::ImgEdit(&owner);
    scanning::ImgScan scan(&owner, viewer);
    win::WriteProfileStringA("Tesmo", "Scanner", "test:0");
    int pages = 0;
    QObject::connect(&scan, &scanning::ImgScan::pageScanned, [&](int32_t) { ++pages; });

    const auto baselineTurn = [&] {
        const QString baseline = QDir(work).filePath(QStringLiteral("scanimage"));
        QDir(baseline).removeRecursively();
        QDir().mkpath(baseline);
        return scanimageSeconds(baseline);
    };
    const auto scanTurn = [&] {
        const QString book = QDir(work).filePath(QStringLiteral("buch.tif"));
        QFile::remove(book);
        pages = 0;
        QElapsedTimer t;
        t.start();
        scan.scanFile = book;
        scan.scanPlacement = scanning::ImgScan::Append;
        scan.scanTarget = 1;
        scan.scanShowSetup = true;
        if (scan.openScanner() == 0)
            scan.startScan();
        scan.closeScanner();
        const double s = t.nsecsElapsed() / 1e9;
        if (pages != 10)
            std::fprintf(stderr, "scan_bench: %d pages instead of ten\n", pages);
        return s;
    };

    // Both sides in turns, the best of each: the machine is shared, and a single run measures
    // whoever else was busy at the time more than the scan. A turn takes a few dozen
    // milliseconds, so a burst of someone else's work (a compiler, a flushed disk journal) can
    // spoil several in a row: eleven turns each, the side that goes first changing every time.
    constexpr int kRounds = 11;
    double reference = 1e9, ours = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2) {
            ours = std::min(ours, scanTurn());
            reference = std::min(reference, baselineTurn());
        } else {
            reference = std::min(reference, baselineTurn());
            ours = std::min(ours, scanTurn());
        }
    }
    std::fprintf(stderr, "scan_bench: scanimage %.3f s, scanning control %.3f s\n", reference, ours);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("scan_ten_pages_ratio: %.3f\n", reference > 0 ? ours / reference : 0.0);
    std::printf("scan_peak_mb: %.1f\n", usage.ru_maxrss / 1024.0);
    prompt::install(nullptr);
    return 0;
}

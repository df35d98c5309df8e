// pdf_export_ratio: the 1000-page group 4 book exported into a PDF (its pictures only, as stored)
// divided by the time tiff2pdf takes to make a PDF of the same book, both in this run.
// pdf_size_ratio: the size of our PDF divided by the size of tiff2pdf's.
#include "bench/BenchBook.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/pdf/BookPdf.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double tiff2pdfMs(const QString& book, const QString& out)
{
    QFile::remove(out);
    const auto t = bench::Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execlp("tiff2pdf", "tiff2pdf", "-o", QFile::encodeName(out).constData(), QFile::encodeName(book).constData(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double ms = bench::msSince(t);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double exportMs(const QString& book, const QString& out)
{
    QFile::remove(out);
    const auto t = bench::Clock::now();
    try {
        pdf::exportPdf(*imaging::BookFile::open(book), out, {});
    } catch (const imaging::ImageError& e) {
        std::fprintf(stderr, "pdf_bench: %s\n", qPrintable(e.description()));
        return -1;
    }
    return bench::msSince(t);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = bench::dataFolder(argc, argv);
    const QString book = bench::ensureBook(folder);
    if (book.isEmpty()) {
        std::fprintf(stderr, "pdf_bench: the bench book could not be made in %s\n", qPrintable(folder));
        return 1;
    }
    const QString ours = folder + QStringLiteral("/book1000.pdf");
    const QString theirs = folder + QStringLiteral("/book1000-tiff2pdf.pdf");

    // Both in turns, the side that goes first changing every round, the best of each: the machine
    // is shared, and one run measures whoever else was busy more than the export.
    constexpr int kRounds = 5;
    double best = 1e18, baseline = 1e18;
    for (int round = 0; round < kRounds; ++round) {
        const bool oursFirst = round % 2;
        if (oursFirst)
            best = std::min(best, exportMs(book, ours));
        baseline = std::min(baseline, tiff2pdfMs(book, theirs));
        if (!oursFirst)
            best = std::min(best, exportMs(book, ours));
    }
    if (best < 0 || baseline <= 0) {
        std::fprintf(stderr, "pdf_bench: a run failed (ours %.0f ms, tiff2pdf %.0f ms)\n", best, baseline);
        return 1;
    }
    const double size = double(QFileInfo(ours).size()), baselineSize = double(QFileInfo(theirs).size());
    std::fprintf(stderr, "pdf_bench: export %.0f ms, %.0f bytes; tiff2pdf %.0f ms, %.0f bytes\n", best, size, baseline,
                 baselineSize);
    bench::print("pdf_export_ms", best);
    bench::print("tiff2pdf_ms", baseline);
    bench::print("pdf_export_ratio", best / baseline);
    bench::print("pdf_size_ratio", size / baselineSize);
    QFile::remove(ours);
    QFile::remove(theirs);
    return 0;
}

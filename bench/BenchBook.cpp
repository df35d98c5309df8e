/*
 * Shared helpers for the benchmark programs: clocks, medians, peak memory, "name: value" output,
 * the data folder, test books, a tiffcp baseline and timed work on copies. ensureBook forks a
 * child that runs makeBook. makeBook renders the eight text pages once through the program's
 * writer into a seed file and reads back their compressed strips. It then writes those strips
 * again and again into a partial file, which is renamed to the book only when done. dataFolder
 * should come first, because ensureBook only adds a file name to the folder it is given.
 */
#include "bench/BenchBook.h"
#include "platform/imaging/PageTypes.h"
#include "platform/imaging/PageWriter.h"

#include <tiffio.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

void drawPageText(QPainter& p, const QRect& page, int variant)
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(42);
    p.setFont(font);
    const QString words = QString::fromUtf8(
        "Wer ein altes Buch aufschlägt, hört zuerst das Papier knistern. Die Seiten sind gelblich, "
        "an den Rändern fleckig, und doch steht jede Zeile gerade da wie am ersten Tag. ");
    QString text;
    for (int i = 0; i < 14; ++i)
        text += words.mid((i * 7 + variant * 13) % 40) + words.left((i * 7 + variant * 13) % 40);
    // 200-pixel margins on every side, about 17 mm at 300 dpi.
    p.drawText(page.adjusted(200, 200, -200, -200), Qt::TextWordWrap | Qt::AlignJustify, text);
}

namespace {

constexpr int kDistinct = 8; // pages rendered; the book repeats them

// A densely set text page, different for each variant number.
QImage textPage(int variant)
{
    // 2480 × 3508 pixels is A4 at 300 dpi; 11811 dots per metre is the same 300 dpi.
    QImage page(2480, 3508, QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    QPainter p(&page);
    drawPageText(p, page.rect(), variant);
    return page;
}

// Renders kDistinct pages through the writer, then repeats their group 4 strips `pages` times.
int makeBook(const QString& path, int pages)
{
    int argc = 1;
    char name[] = "folianta_bench";
    char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Painting text needs a GUI application for its fonts; the offscreen platform is set before it
    // is built, so no display is needed.
    QGuiApplication app(argc, argv);
    const QString seedBook = path + QStringLiteral(".variant.tif");
    std::map<int32_t, imaging::PageContent> edits;
    for (int i = 0; i < kDistinct; ++i) {
        imaging::PageContent c;
        c.image = textPage(i);
        c.pageType = imaging::pagetype::BlackWhite;
        c.compression = imaging::compression::Group4;
        c.options = imaging::kGroup4Options;
        // Keys are 1-based page numbers. writeBook is given an empty source, so it writes all
        // eight pages as a new file.
        edits[i + 1] = c;
    }
    imaging::writeBook(QString(), seedBook, imaging::filetype::Tiff, edits);

    TIFF* in = TIFFOpen(QFile::encodeName(seedBook).constData(), "r");
    std::vector<std::vector<uint8_t>> strips;
    for (int i = 0; i < kDistinct; ++i) {
        TIFFSetDirectory(in, tdir_t(i));
        // Only strip 0 is taken. Each page is therefore copied whole only when the writer stored
        // the page as one strip.
        std::vector<uint8_t> s(size_t(TIFFGetStrileByteCount(in, 0)));
        TIFFReadRawStrip(in, 0, s.data(), tmsize_t(s.size()));
        strips.push_back(std::move(s));
    }
    TIFFClose(in);
    QFile::remove(seedBook);

    const QString partial = path + QStringLiteral(".part");
    TIFF* out = TIFFOpen(QFile::encodeName(partial).constData(), "w");
    // The strips are written raw, with no new compression, so making 5000 pages costs little more
    // than file output. Page i uses variant i % 8, so page index 8 repeats variant 0.
    for (int i = 0; i < pages; ++i) {
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 2480);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, 3508);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 3508);
        TIFFSetField(out, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(out, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(out, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // Page numbers are 0-based, followed by the total.
        TIFFSetField(out, TIFFTAG_PAGENUMBER, uint16_t(i), uint16_t(pages));
        auto& s = strips[size_t(i % kDistinct)];
        TIFFWriteRawStrip(out, 0, s.data(), tmsize_t(s.size()));
        TIFFWriteDirectory(out);
    }
    TIFFClose(out);
    // Writing to ".part" and renaming at the end means an interrupted run leaves no file that
    // ensureBook would take as a finished book.
    return QFile::rename(partial, path) ? 0 : 1;
}

} // namespace

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // For an even count this takes the upper middle value: {1, 2, 3, 4} gives 3.
    return v[v.size() / 2];
}

double peakMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
    return double(usage.ru_maxrss) / 1024;
}

void print(const char* name, double value, const char* unit)
{
    if (std::getenv("FOLIANTA_BENCH_TRACE"))
        std::printf("  (peak so far %.1f MB)\n", peakMb());
    // Ratios far below one keep their digits.
    std::printf(std::fabs(value) < 0.1 && value != 0 ? "%s: %.6f%s\n" : "%s: %.3f%s\n", name, value, unit);
    std::fflush(stdout);
}

QString dataFolder(int argc, char** argv)
{
    QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                              : QDir::tempPath() + QStringLiteral("/folianta-bench");
    QDir().mkpath(folder);
    return folder;
}

QString ensureBook(const QString& folder, int pages)
{
    QString path = folder + QStringLiteral("/book%1.tif").arg(pages);
    if (QFile::exists(path))
        return path;
    std::printf("generating: %s\n", qPrintable(path));
    std::fflush(stdout);
    const pid_t child = fork();
    // The child ends with _exit and makeBook's result, so the parent's exit handlers do not run in
    // it.
    if (child == 0)
        _exit(makeBook(path, pages));
    int status = 0;
    waitpid(child, &status, 0);
    // The result is empty if the child failed, was killed or left no file.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && QFile::exists(path) ? path : QString();
}

BareDecoder::BareDecoder(const QString& path)
{
    // Without memory mapping, as the model reads: a mapped walk over 998 directories would show
    // up as resident file pages in the peak-memory figure.
    tif_ = TIFFOpen(QFile::encodeName(path).constData(), "rm");
}

BareDecoder::~BareDecoder()
{
    if (tif_)
        TIFFClose(tif_);
}

double BareDecoder::decodeMs(int page)
{
    // The page is 1-based. The result is -1 when the file did not open or the page does not exist.
    if (!tif_ || !TIFFSetDirectory(tif_, tdir_t(page - 1)))
        return -1;
    // The buffer is kept between calls, so later pages of the same size allocate nothing.
    buffer_.resize(size_t(TIFFStripSize(tif_)));
    const double t = cpuMs();
    for (uint32_t s = 0; s < TIFFNumberOfStrips(tif_); ++s)
        TIFFReadEncodedStrip(tif_, s, buffer_.data(), tmsize_t(buffer_.size()));
    return cpuMs() - t;
}

double timeTiffcp(const QString& from, const QString& to)
{
    QFile::remove(to);
    const auto t = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execlp("tiffcp", "tiffcp", QFile::encodeName(from).constData(), QFile::encodeName(to).constData(),
               static_cast<char*>(nullptr));
        // Status 127 when tiffcp cannot be started, which the parent turns into -1.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The time includes fork and exec as well as the copy itself.
    const double ms = msSince(t);
    QFile::remove(to);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// Times op on a fresh copy of the book (the copy is not timed).
double timeOnCopy(const QString& book, const QString& work, const std::function<void()>& op)
{
    QFile::remove(work);
    QFile::copy(book, work);
    // Flushed first, so the operation's own flush does not also pay for writing out the copy.
    QFile copy(work);
    if (copy.open(QIODevice::ReadWrite))
        ::fsync(copy.handle());
    copy.close();
    const auto t = Clock::now();
    op();
    return msSince(t);
}

} // namespace bench

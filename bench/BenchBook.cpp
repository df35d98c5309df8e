#include "bench/BenchBook.h"
#include "platform/imaging/PageWriter.h"

#include <tiffio.h>

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

namespace {

constexpr int kDistinct = 8; // pages rendered; the book repeats them

// A densely set text page, different for each variant number.
QImage textPage(int variant)
{
    QImage page(2480, 3508, QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    QPainter p(&page);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(42);
    p.setFont(font);
    const QString words = QString::fromUtf8(
        "Wer ein altes Buch aufschlägt, hört zuerst das Papier knistern. Die Seiten sind gelblich, "
        "an den Rändern fleckig, und doch steht jede Zeile gerade da wie am ersten Tag. ");
    QString text;
    for (int i = 0; i < 14; ++i)
        text += words.mid((i * 7 + variant * 13) % 40) + words.left((i * 7 + variant * 13) % 40);
    p.drawText(page.rect().adjusted(200, 200, -200, -200), Qt::TextWordWrap | Qt::AlignJustify, text);
    return page;
}

// Renders kDistinct pages through the writer, then repeats their group 4 strips kPages times.
int makeBook(const QString& path)
{
    int argc = 1;
    char name[] = "folianta_bench";
    char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString seedBook = path + QStringLiteral(".variant.tif");
    std::map<int32_t, img::PageContent> edits;
    for (int i = 0; i < kDistinct; ++i) {
        img::PageContent c;
        c.image = textPage(i);
        c.pageType = img::pagetype::BlackWhite;
        c.compression = img::compression::Group4;
        c.options = img::kGroup4Options;
        edits[i + 1] = c;
    }
    img::writeBook(QString(), seedBook, img::filetype::Tiff, edits);

    TIFF* in = TIFFOpen(QFile::encodeName(seedBook).constData(), "r");
    std::vector<std::vector<uint8_t>> strips;
    for (int i = 0; i < kDistinct; ++i) {
        TIFFSetDirectory(in, tdir_t(i));
        std::vector<uint8_t> s(size_t(TIFFGetStrileByteCount(in, 0)));
        TIFFReadRawStrip(in, 0, s.data(), tmsize_t(s.size()));
        strips.push_back(std::move(s));
    }
    TIFFClose(in);
    QFile::remove(seedBook);

    const QString partial = path + QStringLiteral(".part");
    TIFF* out = TIFFOpen(QFile::encodeName(partial).constData(), "w");
    for (int i = 0; i < kPages; ++i) {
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
        TIFFSetField(out, TIFFTAG_PAGENUMBER, uint16_t(i), uint16_t(kPages));
        auto& s = strips[size_t(i % kDistinct)];
        TIFFWriteRawStrip(out, 0, s.data(), tmsize_t(s.size()));
        TIFFWriteDirectory(out);
    }
    TIFFClose(out);
    return QFile::rename(partial, path) ? 0 : 1;
}

} // namespace

// Makes the book in a child process, so that rendering does not count towards peak memory.
bool ensureBook(const QString& path)
{
    if (QFile::exists(path))
        return true;
    std::printf("generating: %s\n", qPrintable(path));
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
        _exit(makeBook(path));
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && QFile::exists(path);
}


double timeTiffcp(const QString& from, const QString& to)
{
    QFile::remove(to);
    const auto t = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execlp("tiffcp", "tiffcp", QFile::encodeName(from).constData(), QFile::encodeName(to).constData(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double ms = msSince(t);
    QFile::remove(to);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}


double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

} // namespace bench

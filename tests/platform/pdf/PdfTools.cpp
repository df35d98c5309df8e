/*
 * Runs Poppler's command-line tools on a written PDF and turns their text output into values a
 * test can check. run starts a program, waits for it within fixed bounds and returns its stdout. A
 * missing program, a hang or a non-zero exit fails the current test, unless the caller asks for
 * the exit code instead. words, images and info each call run and parse one tool's output:
 * pdftotext's -bbox HTML, pdfimages' list table and pdfinfo's "Name: value" lines. render loads
 * the PNG that pdftoppm writes into a temporary folder, and renderPixels samples a render made at
 * four times the resolution.
 */
#include "tests/platform/pdf/PdfTools.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pdftools {

QString run(const QString& program, const QStringList& args, int* exitCode)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted(10000)) << program.toStdString() << " is missing";
    // Waits up to 60 s. On timeout the process is killed and given 5 s to end before its exit code
    // and output are read.
    const bool ended = p.waitForFinished(60000);
    EXPECT_TRUE(ended) << program.toStdString() << " did not end";
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    // With exitCode given, a non-zero exit is left to the caller to judge, as qpdf --check is
    // below; otherwise it fails the test with stderr attached.
    if (exitCode)
        *exitCode = p.exitCode();
    else
        EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

std::vector<Word> words(const QString& pdf, int page)
{
    // Setting both -f and -l to page limits the output to that one page; "-" sends the HTML to
    // stdout.
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                                           QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    // Each coordinate must be digits and dots, in the order xMin, yMin, xMax, yMax. Being static,
    // the pattern is built once.
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re"));
    std::vector<Word> out;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        Word w;
        // The box is built from its two corners: xMin 48, yMin 144, xMax 144, yMax 172.8 gives a
        // 96 x 28.8 rect at (48, 144).
        w.box = QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                       QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        // Only &amp; is turned back; any other entity stays as written.
        w.text = m.captured(5).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        out.push_back(w);
    }
    return out;
}

std::vector<Image> images(const QString& pdf)
{
    std::vector<Image> out;
    const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(QLatin1Char('\n'));
    // page num type width height color comp bpc enc ...; two heading lines first.
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Lines with fewer than nine fields, such as the empty one after the final newline, are
        // skipped.
        if (f.size() < 9)
            continue;
        // Fields 0, 5, 7 and 8 (page, color, bpc, enc) fill Image in the order of its members.
        out.push_back({f[0].toInt(), f[5], f[7].toInt(), f[8]});
    }
    return out;
}

QImage render(const QString& pdf, int page, int dpi)
{
    // The folder and the PNG inside it are removed when render returns, after the image has been
    // loaded.
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("seite"));
    // With -singlefile the PNG is named prefix.png, with no page suffix. Turning off -aa and
    // -aaVector makes the pixels repeatable from one render to the next.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page),
                                     QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"),
                                     QStringLiteral("-png"), QStringLiteral("-aa"), QStringLiteral("no"),
                                     QStringLiteral("-aaVector"), QStringLiteral("no"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

QImage renderPixels(const QString& pdf, int page, int dpi)
{
    const QImage large = render(pdf, page, dpi * 4);
    QImage out(large.width() / 4, large.height() / 4, QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, large.pixel(4 * x + 2, 4 * y + 2));
    return out;
}

QString info(const QString& pdf, const QString& name)
{
    const QStringList lines = run(QStringLiteral("pdfinfo"), {pdf}).split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (line.startsWith(name + QLatin1Char(':')))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

} // namespace pdftools

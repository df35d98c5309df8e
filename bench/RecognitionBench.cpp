// Figures for text recognition, printed as "name: value":
//   layout_5000_ms       word mode with the page's margins, 5000 recognised characters, until the
//                        text box shows them (processor time of the program's thread)
//   ocr_roundtrip_ratio  the recognition command on a 2000 x 600 region to laid-out text (second and
//                        later runs) against the engine's own command-line program on the same picture
// Usage: recognition_bench [FOLDER]   (FOLDER keeps the pictures; a temporary one otherwise)
#include "app/frmMDI.h"
#include "ocr/TextLayout.h"
#include "ocr/frmOCR.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageWriter.h"
#include "platform/prompt/Prompt.h"
#include "platform/richtext/RichTextBox.h"
#include "platform/textmetrics/TextMetrics.h"
#include "tests/support/RenderedText.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock time, used for the round trip, where the engine's work need not run on this thread.
double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The processor time of this thread: the machine may be busy with other work meanwhile.
double cpuMs()
{
    // Only this thread's processor time counts; 1 s and 250000000 ns come to 1250 ms.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Takes a copy and sorts it; with 20 values it returns index 10, the upper of the two middle ones,
// and each caller passes at least three values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The passage recognisedPage repeats; the trailing space keeps a gap between the last word and the
// first when the text starts over.
const char* const kText =
    "Wer ein altes Buch aufschlägt, hört zuerst das Papier. Es knistert ein wenig, als wollte es sich "
    "bemerkbar machen, bevor die Buchstaben zu sprechen beginnen. Die Seiten sind gelblich geworden, an "
    "den Rändern fleckig, und doch steht jede Zeile noch so gerade da wie am Tag, an dem sie gedruckt "
    "wurde. Ein gescanntes Buch bewahrt diesen Zustand [1]. Jede Seite wird zu einem Bild, und aus den "
    "Bildern wird eine einzige Datei, die man 3fach vergrößern und drehen kann. ";

// 5000 characters as the engine reports them for a 300 dpi page set in 12 point type: lines of
// about 70 characters with their boxes, some line ends hyphenated, a few doubtful characters.
ocr::Results recognisedPage()
{
    // 50 pixels is 12 point at 300 dpi: 12 / 72 inch × 300 = 50.
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(50);
    QFontMetrics m(font);
    const QString text = QString::fromUtf8(kText);
    ocr::Results r;
    // Lines start 150 px from the left and top; column counts characters on the current line, and
    // i walks the text cyclically.
    int x = 150, y = 150, column = 0, i = 0;
    auto push = [&](int16_t code, float confidence, int width) {
        TOCRRESULTSITEM it{};
        it.Code = code;
        it.Confidence = confidence;
        it.Left = int16_t(x);
        it.Top = int16_t(y);
        it.Width = int16_t(width);
        // Line-end items take the full line height, characters only the ascent.
        it.Height = int16_t(code == TOCRCHAR_LINEEND ? m.height() : m.ascent());
        r.items.push_back(it);
    };
    // Hyphen and line-end items count towards the 5000, and one pass can add three items, so the
    // page holds 5000 to 5002.
    while (r.items.size() < 5000) {
        QChar c = text[i++ % text.size()];
        int advance = m.horizontalAdvance(c);
        // Characters beyond Latin-1 become '?'; every 37th character (i is already incremented, so
        // i = 37, 74, …) gets confidence 0.5, all others 0.95; boxes of non-space characters are 2
        // px narrower than their advance.
        push(int16_t(c.unicode() < 256 ? c.unicode() : '?'), (i % 37) ? 0.95f : 0.5f, c == u' ' ? advance : advance - 2);
        x += advance;
        // A line ends at the first space from column 70 on, or is hyphenated at column 78; a space
        // at column 73 ends it there, while 78 letters in a row get a '-' item.
        if (++column >= 70 && (c == u' ' || column >= 78)) {
            if (c != u' ')
                push('-', 0.9f, m.horizontalAdvance(u'-'));
            push(TOCRCHAR_LINEEND, 0, 0);
            x = 150;
            y += m.lineSpacing();
            column = 0;
        }
    }
    r.header.NumItems = int32_t(r.items.size());
    return r;
}

double layoutMs()
{
    richtext::RichTextBox box;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    box.setFont(font);
    box.resize(900, 700);
    box.show();
    ocr::LayoutSettings s;
    s.Format = s.LeftMargin = s.Absatz = s.Klammern = s.Zahlwort = true;
    s.MinXSpaceFac = 1.6f;
    s.MinYSpaceFac = 1.5f;
    s.Schwelle = 0.8f;
    const ocr::Results results = recognisedPage();
    std::vector<double> times;
    // 23 runs, the first three discarded as warm-up, the median of the other 20; processEvents is
    // inside the timed span, so the box's pending updates count too.
    for (int run = 0; run < 23; ++run) {
        double t = cpuMs();
        // A new DeviceContext is made on every run and timed along with the layout.
        textmetrics::DeviceContext surface(box.font(), &box);
        ocr::layOut(box, surface, results, s, 11700, false);
        QCoreApplication::processEvents();
        if (run >= 3)
            times.push_back(cpuMs() - t);
    }
    return median(times);
}

// Answers every question as a careful user would, so that nothing waits for a click.
class Unattended final : public prompt::Prompt {
public:
    // The text goes to stderr, so any question the command asks shows up in the output; the answer
    // is Ok only when Ok is the sole button, No otherwise.
    prompt::Answer message(QWidget*, const QString& text, prompt::Buttons buttons, prompt::Icon,
                           const QString&) override
    {
        std::fprintf(stderr, "recognition_bench: message: %s\n", qPrintable(text));
        return buttons == prompt::Buttons::Ok ? prompt::Answer::Ok : prompt::Answer::No;
    }
    // Input, file and print requests get default-constructed answers.
    std::optional<QString> input(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    prompt::FileAnswer file(QWidget*, const prompt::FileRequest&) override { return {}; }
    prompt::PrintAnswer print(QWidget*, const prompt::PrintRequest&) override { return {}; }
};

// The round trip, or a negative figure when the engine or its command-line program is missing.
double roundtripRatio(const QString& folder)
{
    // A missing program gives -1, and main then prints no ratio line.
    const QString cli = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (cli.isEmpty()) {
        std::fprintf(stderr, "recognition_bench: no tesseract program for the baseline\n");
        return -1;
    }
    const QStringList lines = {QString::fromUtf8("Wer ein altes Buch aufschlägt, hört zuerst das Papier."),
                               QString::fromUtf8("Es knistert ein wenig, als wollte es sich bemerkbar"),
                               QString::fromUtf8("machen, bevor die Buchstaben zu sprechen beginnen.")};
    testing_support::RenderedText region = testing_support::renderText(QSize(2000, 600), lines, QPoint(60, 80));
    const QString png = folder + QStringLiteral("/region.png");
    const QString book = folder + QStringLiteral("/region.tif");
    region.image.save(png);
    std::map<int32_t, imaging::PageContent> pages;
    imaging::PageContent page;
    // The same region serves both sides: the PNG goes to tesseract, a one-page 1-bit Group 4 TIFF
    // to the program.
    page.image = region.image.convertToFormat(QImage::Format_Mono);
    page.pageType = imaging::pagetype::BlackWhite;
    page.compression = imaging::compression::Group4;
    page.options = imaging::kGroup4Options;
    pages[1] = page;
    imaging::writeBook(QString(), book, imaging::filetype::Tiff, pages);

    std::vector<double> baseline;
    // Three baseline runs limited to one thread by OMP_THREAD_LIMIT, their median used; the exit
    // code is checked only after the run's time has been taken.
    for (int run = 0; run < 3; ++run) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        Clock::time_point t = Clock::now();
        p.start(cli, {png, folder + QStringLiteral("/out"), QStringLiteral("-l"), QStringLiteral("deu")});
        p.waitForFinished(120000);
        baseline.push_back(msSince(t));
        if (p.exitCode() != 0) {
            std::fprintf(stderr, "recognition_bench: tesseract failed: %s\n", p.readAllStandardError().constData());
            return -1;
        }
    }

    // Installed before the window opens so that no dialog waits for a click, and removed before
    // unattended goes out of scope.
    Unattended unattended;
    prompt::install(&unattended);
    app::frmMDI frame(book);
    frame.load(nullptr);
    frame.resize(1200, 900);
    frame.show();
    viewer::frmSample* window = frame.documentWindow(1);
    std::vector<double> trips;
    QString text;
    // Each run marks the whole page and emits rectDrawn as a drawn rectangle would, then triggers
    // mnuOCR; QAction::trigger runs the command synchronously, the first run is discarded as the
    // cold start, and the median of the other three is taken.
    for (int run = 0; run < 4; ++run) {
        QRect all(0, 0, window->viewer()->imageWidth(), window->viewer()->imageHeight());
        window->viewer()->setMarkedRect(all);
        emit window->viewer()->rectDrawn(all.x(), all.y(), all.width(), all.height());
        Clock::time_point t = Clock::now();
        window->action(QStringLiteral("mnuOCR"))->trigger();
        if (run >= 1)
            trips.push_back(msSince(t));
        // The text is kept only when the OCR window exists; if it is still empty after all runs,
        // no ratio is given.
        if (ocr::frmOCR* ocrWindow = ocr::frmOCR::instance())
            text = ocrWindow->RTF0->text();
    }
    prompt::install(nullptr);
    if (text.isEmpty()) {
        std::fprintf(stderr, "recognition_bench: the engine recognised nothing\n");
        return -1;
    }
    std::fprintf(stderr, "recognition_bench: command %.0f ms, tesseract program %.0f ms\n", median(trips),
                 median(baseline));
    return median(trips) / median(baseline);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The settings the window stores go to a folder of their own, not to the user's.
    QTemporaryDir config;
    // Set before QApplication is made, so the settings the window stores land in the temporary
    // folder.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    QDir().mkpath(folder);

    std::printf("layout_5000_ms: %.3f\n", layoutMs());

    // Flushed so the layout figure is written out before the much longer round trip starts.
    std::fflush(stdout);
    double ratio = roundtripRatio(folder);
    // A negative ratio leaves its line out, yet the exit status stays 0.
    if (ratio >= 0)
        std::printf("ocr_roundtrip_ratio: %.3f\n", ratio);
    return 0;
}

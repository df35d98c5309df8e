// Figures for "&Bilder verketten" on folders of 100 and of 400 A4 300 dpi grey JPEG scans, joined
// through the document window as a user would, printed as "name: value". ImageMagick joins the
// same folder in the same run as the baseline. Usage: folianta_join_bench [FOLDER]
#include "app/frmMDI.h"
#include "bench/BenchBook.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/prompt/Prompt.h"
#include "viewer/acquire/ImageJoin.h"
#include "viewer/frmSample.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPainter>
#include <QRandomGenerator>
#include <cstdio>
#include <deque>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kDistinct = 8; // scans rendered; the folders repeat them

using bench::print;

double secondsSince(bench::Clock::time_point t)
{
    return bench::msSince(t) / 1000;
}

// A grey scan of a text page: slightly uneven paper, dark grey ink.
QImage scan(int variant)
{
    QImage page(2480, 3508, QImage::Format_RGB32);
    page.fill(qRgb(214, 210, 200));
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    QPainter p(&page);
    QLinearGradient shade(0, 0, 2480, 0);
    shade.setColorAt(0, QColor(0, 0, 0, 40));
    shade.setColorAt(0.15, QColor(0, 0, 0, 0));
    p.fillRect(page.rect(), shade);
    p.setPen(QColor(50, 45, 40));
    bench::drawPageText(p, page.rect(), variant);
    p.end();
    return page.convertToFormat(QImage::Format_Grayscale8);
}

// folder/join<count>/seite1.jpg ... seite<count>.jpg, linked to a few rendered scans.
QString ensureFolder(const QString& base, int count)
{
    const QString scans = base + QStringLiteral("/join-scans");
    QDir().mkpath(scans);
    for (int v = 0; v < kDistinct; ++v) {
        const QString file = scans + QStringLiteral("/scan%1.jpg").arg(v);
        if (!QFile::exists(file) && !scan(v).save(file, "JPEG", 85))
            return {};
    }
    QString folder = base + QStringLiteral("/join%1").arg(count);
    QDir().mkpath(folder);
    for (int i = 1; i <= count; ++i) {
        const QString name = folder + QStringLiteral("/seite%1.jpg").arg(i);
        if (!QFile::exists(name)
            && ::link(QFile::encodeName(scans + QStringLiteral("/scan%1.jpg").arg(i % kDistinct)).constData(),
                      QFile::encodeName(name).constData()) != 0)
            return {};
    }
    return folder;
}

// Answers the window's questions as a user joining a folder would.
class Answers final : public prompt::Prompt {
public:
    std::deque<QString> inputs;
    std::deque<QString> files;
    int messages = 0;

    prompt::Answer message(QWidget*, const QString& text, prompt::Buttons buttons, prompt::Icon,
                           const QString&) override
    {
        ++messages;
        std::fprintf(stderr, "folianta_join_bench: asked \"%s\"\n", qPrintable(text));
        return buttons == prompt::Buttons::Ok ? prompt::Answer::Ok : prompt::Answer::No;
    }
    std::optional<QString> input(QWidget*, const QString&, const QString&, const QString&) override
    {
        if (inputs.empty())
            return std::nullopt;
        QString a = inputs.front();
        inputs.pop_front();
        return a;
    }
    prompt::FileAnswer file(QWidget*, const prompt::FileRequest&) override
    {
        if (files.empty())
            return {};
        prompt::FileAnswer a{true, files.front(), 1};
        files.pop_front();
        return a;
    }
    prompt::PrintAnswer print(QWidget*, const prompt::PrintRequest&) override { return {}; }
};

// Joins every file of folder into book through the window; returns seconds, or -1.
double joinThroughWindow(viewer::frmSample& window, Answers& answers, const QString& folder, const QString& book)
{
    QFile::remove(book);
    answers.inputs = {folder, QStringLiteral(".jpg")};
    answers.files = {book};
    const auto t = bench::Clock::now();
    viewer::ImageJoin& join = window.imageJoin();
    join.verketten();
    join.List1->selectAll();
    join.start();
    const double s = secondsSince(t);
    return answers.messages == 0 ? s : -1;
}

// ImageMagick's convert *.jpg -monochrome -compress Group4 on the folder; seconds, or -1.
// Debian's policy gives convert 256 MiB of memory and 1 GiB of disk for its pixel cache, and a
// hundred A4 pages need several GiB: it would stop with "cache resources exhausted". The baseline
// gets a policy of its own with room on disk (in the data folder) but a modest share of memory.
double imageMagick(const QString& base, const QString& folder, const QString& out)
{
    const QString policy = base + QStringLiteral("/magick-policy");
    const QString cache = base + QStringLiteral("/magick-cache");
    QDir().mkpath(policy);
    QDir().mkpath(cache);
    QFile file(policy + QStringLiteral("/policy.xml"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    file.write("<policymap>\n"
               "  <policy domain=\"resource\" name=\"memory\" value=\"2GiB\"/>\n"
               "  <policy domain=\"resource\" name=\"map\" value=\"4GiB\"/>\n"
               "  <policy domain=\"resource\" name=\"disk\" value=\"64GiB\"/>\n"
               "  <policy domain=\"resource\" name=\"area\" value=\"2GP\"/>\n"
               "</policymap>\n");
    file.close();
    qputenv("MAGICK_CONFIGURE_PATH", QFile::encodeName(policy));
    qputenv("MAGICK_TEMPORARY_PATH", QFile::encodeName(cache));
    QFile::remove(out);
    QStringList names = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    std::vector<QByteArray> args = {"convert"};
    for (const QString& n : names)
        args.push_back(QFile::encodeName(folder + u'/' + n));
    for (const char* a : {"-monochrome", "-compress", "Group4"})
        args.emplace_back(a);
    args.push_back(QFile::encodeName(out));
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Debian's own program, not whatever else a PATH may put first.
    const char* program = QFile::exists(QStringLiteral("/usr/bin/convert")) ? "/usr/bin/convert" : "convert";
    const auto t = bench::Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(program, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double s = secondsSince(t);
    QFile::remove(out);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

} // namespace

int main(int argc, char** argv)
{
    const QString base = bench::dataFolder(argc, argv);
    QDir().mkpath(base);
    // The program's settings (recent files) stay inside the data folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/join-config")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QString folder100 = ensureFolder(base, 100);
    const QString folder400 = ensureFolder(base, 400);
    if (folder100.isEmpty() || folder400.isEmpty()) {
        std::fprintf(stderr, "folianta_join_bench: could not make the scans in %s\n", qPrintable(base));
        return 1;
    }
    Answers answers;
    prompt::install(&answers);
    app::frmMDI frame(QString{});
    frame.load(nullptr);
    frame.resize(1200, 900);
    frame.show();
    // The book of an earlier run would be a question whether to replace it.
    QFile::remove(base + QStringLiteral("/join-start.tif"));
    answers.files = {base + QStringLiteral("/join-start.tif")};
    frame.newBook(1);
    viewer::frmSample& window = *frame.documentWindow(frame.bookCount());

    const QString book100 = base + QStringLiteral("/joined100.tif");
    const QString book400 = base + QStringLiteral("/joined400.tif");
    const double t100 = joinThroughWindow(window, answers, folder100, book100);
    const double t400 = joinThroughWindow(window, answers, folder400, book400);
    if (t100 < 0 || t400 < 0 || imaging::BookFile::open(book100)->pageCount() != 100
        || imaging::BookFile::open(book400)->pageCount() != 400) {
        std::fprintf(stderr, "folianta_join_bench: a join did not give its book\n");
        return 1;
    }
    print("join_100", t100, " s");
    print("join_400", t400, " s");
    print("join_per_file_100", 1000 * t100 / 100, " ms");
    print("join_per_file_400", 1000 * t400 / 400, " ms");
    print("join_growth_ratio", (t400 / 400) / (t100 / 100));

    std::fprintf(stderr, "folianta_join_bench: ImageMagick joins %s (this takes a while)\n", qPrintable(folder100));
    const double magick = imageMagick(base, folder100, base + QStringLiteral("/magick100.tif"));
    if (magick < 0) {
        std::fprintf(stderr, "folianta_join_bench: ImageMagick's convert failed on %s\n", qPrintable(folder100));
        return 1;
    }
    print("imagemagick_100", magick, " s");
    print("join_vs_imagemagick_ratio", t100 / magick);
    prompt::install(nullptr);
    return 0;
}

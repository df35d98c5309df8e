// Figures for whole-book page changes and for annotations, printed as "name: value".
// Usage: folianta_annotate_bench [FOLDER]; the book is kept in FOLDER ($TMPDIR/folianta-bench).
#include "bench/BenchBook.h"
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageWriter.h"
#include "viewer/edit/PageTransforms.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <algorithm>
#include <sys/resource.h>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

using bench::cpuMs;
using bench::median;
using bench::msSince;
using bench::print;

// Processor time of the children that have ended, in milliseconds.
double childCpuMs()
{
    rusage u {};
    getrusage(RUSAGE_CHILDREN, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3
           + (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1e3;
}

// 200 annotations of every kind spread over an A4 page at 300 dpi.
imaging::Annotations manyAnnotations()
{
    imaging::Annotations list;
    for (int i = 0; i < 200; ++i) {
        imaging::Annotation a;
        a.kind = imaging::AnnotationKind(1 + i % 9);
        const int x = 100 + (i * 137) % 2100, y = 100 + (i * 211) % 3200;
        a.bounds = QRect(x, y, 200 + i % 50, 60 + i % 40);
        a.colour = QColor::fromHsv((i * 37) % 360, 200, 200, a.kind == imaging::AnnotationKind::Highlighter ? 128 : 255);
        a.lineWidth = 4 + i % 5;
        if (a.kind == imaging::AnnotationKind::FreeHand)
            for (int k = 0; k < 40; ++k)
                a.points << QPoint(x + k * 5, y + (k * k) % 60);
        if (a.kind == imaging::AnnotationKind::Line)
            a.points = {QPoint(x, y), QPoint(x + 200, y + 60)};
        if (a.isText())
            a.text = QStringLiteral("Anmerkung %1: bitte prüfen").arg(i);
        list.push_back(a);
    }
    return list;
}

// Showing page 1 of book and drawing it in a window the size of a screen, at whole-page fit.
double drawPage(imaging::ImgEdit& viewer, const QString& book, QPixmap& target)
{
    viewer.setFileName(book);
    viewer.setShownPage(1);
    const double t = cpuMs();
    viewer.showPage();
    viewer.fitTo(0);
    viewer.viewport()->render(&target);
    return cpuMs() - t;
}

// The page without and with annotations drawn in turns, the side that goes first changing every
// round, so that a burst of other work on the machine falls on both sides alike. Each side is
// drawn twice in a row: the first drawing is that of a page turned to, the second that of the same
// page drawn again (the window keeps what it drew of the annotations while nothing changed).
// The medians of each side, first and second drawings apart.
struct Drawings {
    double without = 0, with = 0, withoutFirst = 0, withFirst = 0;
};

Drawings drawPages(imaging::ImgEdit& viewer, const QString& plain, const QString& noted)
{
    std::vector<double> without, with, withoutFirst, withFirst;
    QPixmap target(viewer.viewport()->size());
    auto twice = [&](const QString& book, std::vector<double>& first, std::vector<double>& again) {
        first.push_back(drawPage(viewer, book, target));
        again.push_back(drawPage(viewer, book, target));
    };
    for (int i = 0; i < 11; ++i) {
        if (i % 2 == 0)
            twice(plain, withoutFirst, without);
        twice(noted, withFirst, with);
        if (i % 2 == 1)
            twice(plain, withoutFirst, without);
    }
    return {median(without), median(with), median(withoutFirst), median(withFirst)};
}

// Drawing again what is on view (scrolling, uncovering), at whole-page fit.
double repaintPage(imaging::ImgEdit& viewer)
{
    std::vector<double> runs;
    QPixmap target(viewer.viewport()->size());
    viewer.viewport()->render(&target);
    for (int i = 0; i < 15; ++i) {
        const double t = cpuMs();
        viewer.viewport()->render(&target);
        runs.push_back(cpuMs() - t);
    }
    return median(runs);
}

// Turning and inverting every page of the book against tiffcp copying it.
void wholeBook(const QString& book, const QString& folder, const QString& work)
{
    std::vector<double> cp;
    cp.reserve(2);
    for (int i = 0; i < 2; ++i)
        cp.push_back(bench::timeTiffcp(book, folder + QStringLiteral("/annotate-tiffcp.tif")));
    const double tiffcp = median(cp);
    print("tiffcp_copy", tiffcp, " ms");

    const double turn = bench::timeOnCopy(book, work, [&] { imaging::changePages(work, viewer::turnEveryPage(1)); });
    print("rotate_all", turn, " ms");
    print("rotate_all_ratio", turn / tiffcp);
    // The same by processor time, which a busy machine does not distort (waiting for the disk
    // is left out on both sides): tiffcp's own against ours.
    const double cpBefore = childCpuMs();
    bench::timeTiffcp(book, folder + QStringLiteral("/annotate-tiffcp.tif"));
    const double cpCpu = childCpuMs() - cpBefore;
    double turnCpu = 0;
    bench::timeOnCopy(book, work, [&] {
        const double t = cpuMs();
        imaging::changePages(work, viewer::turnEveryPage(1));
        turnCpu = cpuMs() - t;
    });
    print("rotate_all_cpu_ratio", turnCpu / cpCpu);
    std::vector<double> inv;
    inv.reserve(3);
    for (int i = 0; i < 3; ++i)
        inv.push_back(bench::timeOnCopy(book, work, [&] { imaging::changePages(work, viewer::invertEveryPage()); }));
    print("invert_all", median(inv), " ms");
    print("invert_all_ratio", median(inv) / tiffcp);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString folder = bench::dataFolder(argc, argv);
    const QString book = bench::ensureBook(folder);
    if (book.isEmpty()) {
        std::fprintf(stderr, "folianta_annotate_bench: cannot make the book in %s\n", qPrintable(folder));
        return 1;
    }
    QApplication app(argc, argv);
    const QString work = folder + QStringLiteral("/annotate-work.tif");
    try {
        // FOLIANTA_BENCH_DRAWING=1 leaves the whole book out and measures drawing alone (for a profiler).
        if (qEnvironmentVariableIntValue("FOLIANTA_BENCH_DRAWING") == 0)
            wholeBook(book, folder, work);

        // The first page with and without 200 annotations stored with it.
        const QString plain = folder + QStringLiteral("/annotate-plain.tif");
        const QString noted = folder + QStringLiteral("/annotate-noted.tif");
        auto source = imaging::BookFile::open(book);
        imaging::PageContent page;
        page.image = source->decode(1);
        page.compression = imaging::compression::Group4;
        imaging::writeBook(QString(), plain, imaging::filetype::Tiff, {{1, page}});
        page.annotations = imaging::encodeAnnotations(manyAnnotations());
        imaging::writeBook(QString(), noted, imaging::filetype::Tiff, {{1, page}});

        imaging::ImgEdit viewer;
        viewer.resize(1280, 1000);
        viewer.show();
        const Drawings drawn = drawPages(viewer, plain, noted);
        QPixmap target(viewer.viewport()->size());
        drawPage(viewer, plain, target);
        const double withoutAgain = repaintPage(viewer);
        drawPage(viewer, noted, target);
        const double withAgain = repaintPage(viewer);
        print("page_draw", drawn.without, " ms");
        print("page_draw_annotated", drawn.with, " ms");
        print("annotations_draw_ratio", drawn.with / drawn.without);
        print("annotations_first_draw_ratio", drawn.withFirst / drawn.withoutFirst);
        print("annotations_repaint_ratio", withAgain / withoutAgain);
        QFile::remove(plain);
        QFile::remove(noted);
    } catch (const imaging::ImageError& e) {
        std::fprintf(stderr, "folianta_annotate_bench: %s (%X)\n", e.what(), unsigned(e.status()));
        return 1;
    }
    QFile::remove(work);
    return 0;
}

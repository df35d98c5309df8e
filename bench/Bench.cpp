// Figures for the page model on a 1000-page A4 300 dpi group 4 book, printed as "name: value", and
// opening a 5000-page book against a 100-page one of the same pages (open_5000_vs_100_ratio).
// The books are made once and kept in $TMPDIR/folianta-bench. Usage: folianta_bench [FOLDER]
#include "bench/BenchBook.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageWriter.h"

#include <tiffio.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace bench;

constexpr int kRuns = 5;

double bareLibtiffDecode(const QString& path, int page)
{
    // Without memory mapping, as the model reads: a mapped walk over 998 directories would show
    // up as resident file pages in the peak-memory figure.
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "rm");
    const auto t = Clock::now();
    TIFFSetDirectory(tif, tdir_t(page - 1));
    std::vector<uint8_t> buf(size_t(TIFFStripSize(tif)));
    for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s)
        TIFFReadEncodedStrip(tif, s, buf.data(), tmsize_t(buf.size()));
    const double ms = msSince(t);
    TIFFClose(tif);
    return ms;
}

// Binding the viewer to book and showing its page 1, as a window opening the book does: the time
// on the clock and the processor time it takes.
std::pair<double, double> bindAndShowFirstPage(imaging::ImgEdit& viewer, const QString& book)
{
    viewer.setFileName(QString()); // the book before, and what was counted of it, goes
    const auto t = Clock::now();
    const double cpu = cpuMs();
    viewer.setFileName(book);
    viewer.setShownPage(1);
    viewer.showPage();
    return {msSince(t), cpuMs() - cpu};
}

// Opening a book of 5000 pages against one of 100 of the same pages, in turns, the side that goes
// first changing every round so that a burst of other work on the machine falls on both alike;
// the ratio by processor time, which a busy machine does not distort (the page cache is warm, so
// reading the file is processor time too).
void openBigAgainstSmall(imaging::ImgEdit& viewer, const QString& small, const QString& big)
{
    std::vector<double> smallClock, bigClock, smallCpu, bigCpu, counting;
    auto once = [&](const QString& book, std::vector<double>& clock, std::vector<double>& cpu) {
        const auto [ms, cpuTime] = bindAndShowFirstPage(viewer, book);
        clock.push_back(ms);
        cpu.push_back(cpuTime);
    };
    bindAndShowFirstPage(viewer, small); // the page cache warmed for both
    bindAndShowFirstPage(viewer, big);
    for (int i = 0; i < 15; ++i) {
        if (i % 2 == 0)
            once(small, smallClock, smallCpu);
        once(big, bigClock, bigCpu);
        // The rest of the big book, counted while the window waits for events; here at once.
        const auto t = Clock::now();
        viewer.pageTotal();
        counting.push_back(msSince(t));
        if (i % 2 == 1)
            once(small, smallClock, smallCpu);
    }
    print("open_100", median(smallClock), " ms");
    print("open_5000", median(bigClock), " ms");
    print("open_5000_vs_100_ratio", median(bigCpu) / median(smallCpu));
    print("count_5000_rest", median(counting), " ms");
}

} // namespace

int main(int argc, char** argv)
{
    const QString folder = dataFolder(argc, argv);
    const QString book = ensureBook(folder);
    const QString small = ensureBook(folder, 100), big = ensureBook(folder, 5000);
    if (book.isEmpty() || small.isEmpty() || big.isEmpty()) {
        std::fprintf(stderr, "folianta_bench: could not make the books in %s\n", qPrintable(folder));
        return 1;
    }
    std::printf("book: %s\n", qPrintable(book));
    print("book_size", double(QFileInfo(book).size()) / (1024 * 1024), " MB");
    try {
        auto t = Clock::now();
        auto bound = imaging::BookFile::open(book);
        QImage first = bound->decode(1);
        print("open_and_page1", msSince(t), " ms");
        print("pages", bound->pageCount());

        std::vector<double> ours, bare;
        for (int i = 0; i < kRuns; ++i) {
            t = Clock::now();
            QImage p = bound->decode(999);
            ours.push_back(msSince(t));
            bare.push_back(bareLibtiffDecode(book, 999));
        }
        print("page999", median(ours), " ms");
        print("libtiff_page999", median(bare), " ms");
        print("page999_ratio", median(ours) / median(bare));
        bound.reset();

        {
            // The same through the viewer control: binding, then showing a page as the window does.
            int viewerArgc = 1;
            char viewerName[] = "folianta_bench";
            char* viewerArgv[] = {viewerName, nullptr};
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QApplication app(viewerArgc, viewerArgv);
            imaging::ImgEdit viewer;
            viewer.resize(1000, 800);
            t = Clock::now();
            viewer.setFileName(book);
            viewer.setShownPage(1);
            viewer.showPage();
            print("viewer_bind_and_page1", msSince(t), " ms");
            std::vector<double> shown;
            for (int i = 0; i < kRuns; ++i) {
                viewer.setShownPage(i % 2 ? 998 : 999);
                viewer.showPage();
                viewer.setShownPage(999);
                t = Clock::now();
                viewer.showPage();
                viewer.fitTo(0);
                shown.push_back(msSince(t));
            }
            print("viewer_page999", median(shown), " ms");
            print("viewer_page999_ratio", median(shown) / median(bare));
            openBigAgainstSmall(viewer, small, big);
        }

        const QString work = folder + QStringLiteral("/work.tif");
        std::vector<double> cp;
        cp.reserve(2);
        for (int i = 0; i < 2; ++i)
            cp.push_back(timeTiffcp(book, folder + QStringLiteral("/tiffcp.tif")));
        const double tiffcp = median(cp);
        print("tiffcp_copy", tiffcp, " ms");

        // The page appended: a page of another book, as "Anfügen" and joining bring them.
        const QString onePage = folder + QStringLiteral("/one-page.tif");
        QFile::remove(onePage);
        imaging::appendPages(onePage, book, 500, 1);
        std::vector<double> save, move, del, app;
        for (int i = 0; i < 3; ++i) {
            save.push_back(timeOnCopy(book, work, [&] {
                auto b = imaging::BookFile::open(work);
                imaging::PageContent c;
                c.image = b->decode(500);
                b.reset();
                QPainter p(&c.image);
                p.fillRect(100, 100, 400, 60, Qt::color1);
                p.end();
                c.pageType = imaging::pagetype::BlackWhite;
                c.compression = imaging::compression::Group4;
                c.options = imaging::kGroup4Options;
                imaging::writeBook(work, work, imaging::filetype::Tiff, {{500, c}});
            }));
            move.push_back(timeOnCopy(book, work, [&] {
                imaging::appendPages(work, work, 500, 1, imaging::compression::Group4, imaging::kGroup4Options);
                imaging::deletePages(work, 500, 1);
            }));
            del.push_back(timeOnCopy(book, work, [&] { imaging::deletePages(work, 500, 1); }));
            app.push_back(timeOnCopy(book, work, [&] {
                imaging::appendPages(work, onePage, 1, 1, imaging::compression::Group4, imaging::kGroup4Options);
            }));
        }
        print("save_one_page", median(save), " ms");
        print("save_one_page_ratio", median(save) / tiffcp);
        print("move_page_to_end", median(move), " ms");
        print("move_page_to_end_ratio", median(move) / tiffcp);
        print("delete_one_page", median(del), " ms");
        print("delete_one_page_ratio", median(del) / tiffcp);
        print("append_one_page", median(app), " ms");
        print("append_one_page_ratio", median(app) / tiffcp);
        QFile::remove(work);
        QFile::remove(onePage);
    } catch (const imaging::ImageError& e) {
        std::fprintf(stderr, "folianta_bench: %s (%X)\n", e.what(), unsigned(e.status()));
        return 1;
    }
    print("peak_memory", peakMb(), " MB");
    return 0;
}

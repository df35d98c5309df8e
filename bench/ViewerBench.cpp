// Figures for the document window on the 1000-page book, printed as "name: value":
//   page_turn_paint_ratio  CPU time of a page turn drawn at the whole-page fit, against libtiff's
//                          bare decode of the same page
//   viewer_peak_mb         the process's peak while paging through the whole book
//   album_view_ms          first switch to the thumbnail view until thumbnails are painted
// Usage: folianta_viewer_bench [FOLDER]
#include "app/frmMDI.h"
#include "bench/BenchBook.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/ImgThumbnail.h"
#include "viewer/Layouts.h"
#include "viewer/Navigation.h"
#include "viewer/frmSample.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using namespace bench;

// Notes the first paint of the strip that shows rendered thumbnails.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(imaging::ImgThumbnail* strip) : strip_(strip) { strip->viewport()->installEventFilter(this); }
    // True once the strip has painted with rendered thumbnails in it.
    bool painted() const { return painted_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && strip_->renderedCount() > 0)
            painted_ = true;
        return false;
    }

private:
    imaging::ImgThumbnail* strip_;
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    const QString folder = dataFolder(argc, argv);
    const QString book = ensureBook(folder);
    if (book.isEmpty()) {
        std::fprintf(stderr, "folianta_viewer_bench: could not make the book in %s\n", qPrintable(folder));
        return 1;
    }
    // The window's settings go to a folder of their own, never to the user's.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", settings.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    app::frmMDI frame(book);
    frame.load(nullptr);
    frame.resize(1280, 960);
    frame.show();
    QApplication::processEvents();
    viewer::frmSample* window = frame.documentWindow(1);
    imaging::ImgEdit* edit = window->viewer();

    {
        PaintWatch watch(window->strip());
        const auto t = Clock::now();
        window->layouts().viewThumbnails();
        while (!watch.painted() && msSince(t) < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        print("album_view_ms", msSince(t), " ms");
        while (window->strip()->pendingCount() > 0 && msSince(t) < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        print("album_view_filled_ms", msSince(t), " ms");
        window->layouts().viewOnePage();
        QApplication::processEvents();
    }

    // Page turns at the whole-page fit, each drawn at once, against the bare decode of the same pages.
    BareDecoder bare(book);
    std::vector<double> turns, draws, decodes;
    window->navigation().firstPage();
    // FOLIANTA_BENCH_TURNS=n turns n pages and stops there (for a profiler).
    const int asked = qEnvironmentVariableIntValue("FOLIANTA_BENCH_TURNS");
    for (int i = 0; i < (asked > 0 ? asked : 40); ++i) {
        const double t = cpuMs();
        window->navigation().nextPage();
        const double drawn = cpuMs();
        QApplication::processEvents(); // draws what the page turn changed, as the program does
        draws.push_back(cpuMs() - drawn);
        turns.push_back(cpuMs() - t);
        decodes.push_back(bare.decodeMs(edit->shownPage()));
    }
    print("page_turn_ms", median(turns), " ms");
    print("page_turn_draw_ms", median(draws), " ms");
    print("bare_decode_ms", median(decodes), " ms");
    print("page_turn_paint_ratio", median(turns) / median(decodes));

    if (asked > 0)
        return 0;
    // The whole book, page by page, with the strip beside the page.
    window->layouts().viewPageAndThumbnails();
    window->navigation().firstPage();
    for (int i = 1; i < kPages; ++i) {
        window->navigation().nextPage();
        QApplication::processEvents();
    }
    print("pages_turned", edit->shownPage());
    print("viewer_peak_mb", peakMb(), " MB");
    return 0;
}

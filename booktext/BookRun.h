#pragma once
// Recognising a range of a book's pages in the background, on a pool of warm workers: the pages
// that have text already are passed over unless they are to be read anew, progress is told page by
// page as the pages come back ("Texterkennung: Seite 12 von 300"), and the text of the recognised
// pages goes to a sink in batches, so that the book is not written once a page.
//
// A page that cannot be read is named and passed over; the run goes on. A book changed on disk
// by someone else while the run works stops the run, and nothing recognised since the last batch
// is handed on: its pages may not be the ones the text was read from. A cancel hands on what was
// recognised up to then and drops only the pages under way. The run lives on the user-interface
// thread: everything it tells, it tells there.
#include "booktext/TextSink.h"
#include "platform/ocrengine/PageReader.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <unordered_map>
#include <vector>

namespace imaging {
class BookFile;
}

namespace ocrengine {
class PagePool;
}

namespace booktext {

struct BookRunOptions {
    int32_t first = 1;          // the range, 1-based, both ends included
    int32_t last = 0;           // 0: to the book's last page
    bool redo = false;          // read the pages that have text too
    ocrengine::PageOptions engine;   // the processing options of every page
    // A batch is handed on when it holds this many pages, or when its first page has waited
    // this long: a cancel keeps everything, a kill loses no more than that.
    int batchPages = 16;
    std::chrono::milliseconds batchTime{5000};
};

// The status bar's words for the page done of total: "Texterkennung: Seite 12 von 300".
QString progressText(int done, int total);

class BookRun : public QObject {
    Q_OBJECT
public:
    enum class End {
        Done,          // every page of the range was read or named as not readable
        Cancelled,
        BookChanged,   // someone else changed the book on disk
        SinkFailed,    // the sink could not keep a batch (a full or read-only disk)
        CannotRead,    // the book could not be opened
    };
    Q_ENUM(End)

    // The pool and the sink must outlive the run.
    BookRun(const QString& path, ocrengine::PagePool& pool, TextSink& sink, QObject* parent = nullptr);
    // Cancels a run still under way, without a signal.
    ~BookRun() override;

    // Finds the pages to read and hands them to the pool. finished() comes in any case, from
    // within start() when there is nothing to read or the book cannot be opened.
    void start(const BookRunOptions& options = {});
    void cancel();

    bool running() const { return running_; }
    int total() const { return total_; }
    int done() const { return done_; }
    // The pages passed over because they could not be read, in the order they came back.
    const std::vector<int32_t>& failedPages() const { return failed_; }

signals:
    // After each page that came back, read or not.
    void progress(int done, int total);
    // message: German, naming the page and why.
    void pageFailed(int32_t page, const QString& message);
    // message: German; empty when every page was read.
    void finished(booktext::BookRun::End end, const QString& message);

private:
    void submitMore();
    void onRead(quint64 ticket, int32_t page, const imaging::PageText& text);
    void onFailed(quint64 ticket, int32_t page, int32_t status, const QString& message);
    // True when the page came back for this run; counts it. Stops the run when the book changed.
    bool accept(quint64 ticket);
    bool flush();
    void end(End how, const QString& message);

    QString path_;
    ocrengine::PagePool& pool_;
    TextSink& sink_;
    BookRunOptions options_;
    std::unique_ptr<imaging::BookFile> book_;   // the book as the run reads it
    std::vector<int32_t> pages_;            // to read, in order
    size_t nextPage_ = 0;
    std::unordered_map<quint64, int32_t> inPool_;
    std::vector<RecognisedPage> batch_;
    QTimer batchTimer_;
    std::vector<int32_t> failed_;
    int total_ = 0;
    int done_ = 0;
    bool running_ = false;
};

} // namespace booktext

#pragma once
// A call of folianta-batch at work: the books one after another, each recognised where asked
// (on one pool of warm workers for the whole run) and then written out in the formats asked.
// A book that fails is named with why and left; the others are done all the same.
//
// The run lives on the thread of the event loop that delivers the pool's signals; it tells its
// end by finished() with the exit status.
#include "batch/BatchOptions.h"
#include "batch/BookExports.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

namespace booktext {
class BookRun;
class TextSink;
}
namespace imaging {
class BookFile;
}
namespace ocrengine {
class PagePool;
}

namespace batch {

class Progress;
struct BookEntry;

class BatchRun : public QObject {
    Q_OBJECT
public:
    BatchRun(const BatchOptions& options, Progress& progress, QObject* parent = nullptr);
    ~BatchRun() override;

    // Begins with the first book; finished() follows, never from within start().
    void start();

    // Ends the run as soon as it can: the book under way fails without outputs (what --store
    // kept of it stays), the books after it are not begun. finished() follows.
    void interrupt();

    // The books that failed, in the order they were met.
    const QStringList& failedBooks() const { return failed_; }

signals:
    void finished(int exitStatus);

private:
    struct Output {
        Format format;
        QString path;
    };
    struct Book;

    void nextBook();
    // The book's checks before any work: it opens whole, the range is in it, its outputs are free.
    bool prepare(Book& book);
    void recognised(int end, const QString& message);
    void writeOutputs();
    void bookFailed(const QString& message);
    void bookDone();
    void finish();
    QString label() const;

    BatchOptions options_;
    Progress& progress_;
    std::vector<BookEntry> entries_;
    size_t next_ = 0;
    std::unique_ptr<Book> book_;
    std::unique_ptr<ocrengine::PagePool> pool_;
    std::map<QString, QString> claimed_;   // output path -> the book that gives it
    QStringList failed_;
    int done_ = 0;
    bool interrupted_ = false;
};

} // namespace batch

/*
 * Works through the listed books one at a time on the Qt event loop, with optional recognition,
 * and writes each book's asked output files. start lists the books, sets the recognition
 * languages, makes the page pool and queues nextBook. Each book passes prepare, then either
 * writeOutputs directly or a BookRun whose queued finished signal leads through recognised to
 * writeOutputs. Each end of a book counts it as done or failed and queues nextBook, so every book
 * starts from a fresh call. book_ holds the book in work and claimed_ the output paths taken so
 * far; finish reports the counts and emits the exit status.
 */
#include "batch/BatchRun.h"

#include "batch/BookList.h"
#include "batch/Interruption.h"
#include "batch/Progress.h"
#include "batch/RecognisedText.h"
#include "booktext/BookRun.h"
#include "booktext/BookText.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/ocrengine/PagePool.h"
#include "platform/ocrengine/RecognitionLanguages.h"

#include <QDir>
#include <QFileInfo>

namespace batch {

namespace {

// Only exactly 1 takes the singular; 0 and every other number take the plural, as in "0 Bücher".
QString booksCount(int n)
{
    return n == 1 ? QStringLiteral("1 Buch") : QStringLiteral("%1 Bücher").arg(n);
}

QString pagesCount(int n)
{
    return n == 1 ? QStringLiteral("1 Seite") : QStringLiteral("%1 Seiten").arg(n);
}

// The file suffix of a format in the --out-dir form. The empty result after the switch is reached
// only by a value outside the enum.
QString suffixOf(Format format)
{
    switch (format) {
    case Format::Pdf:
        return QStringLiteral(".pdf");
    case Format::Txt:
        return QStringLiteral(".txt");
    case Format::Hocr:
        return QStringLiteral(".hocr");
    }
    return {};
}

} // namespace

// The book in work: its path, the open file while checks or export need it, the page range
// resolved against its page count, its output files, and with --recognise the collected text and
// the run that recognises it.
struct BatchRun::Book {
    QString path;
    std::unique_ptr<imaging::BookFile> file;
    int32_t first = 1;
    int32_t last = 1;
    std::vector<Output> outputs;
    std::unique_ptr<RecognisedText> text;
    std::unique_ptr<booktext::BookRun> run;
};

BatchRun::BatchRun(const BatchOptions& options, Progress& progress, QObject* parent)
    : QObject(parent), options_(options), progress_(progress)
{
}

BatchRun::~BatchRun() = default;

// next_ has already been advanced past the book in work, so it holds that book's 1-based position:
// the third of five shows "[3/5] path". A single book shows its bare path, and with no book in
// work the path is empty.
QString BatchRun::label() const
{
    QString path = book_ ? book_->path : QString();
    if (entries_.size() <= 1)
        return path;
    return QStringLiteral("[%1/%2] %3").arg(next_).arg(entries_.size()).arg(path);
}

void BatchRun::start()
{
    entries_ = listBooks(options_.inputs);
    // The folder is created only when some format is asked, since --recognise --store alone writes
    // no files. mkpath also makes missing parent folders and succeeds when the folder already
    // exists.
    if (!options_.outDir.isEmpty() && options_.anyFormat() && !QDir().mkpath(options_.outDir)) {
        // Every book would fail on it: said once, each book still named below.
        progress_.message(QStringLiteral("Der Ausgabeordner „%1“ kann nicht angelegt werden.").arg(options_.outDir));
    }
    if (options_.recognise) {
        const QByteArray languages = options_.languages.toUtf8();
        // An empty --lang passes null, which leaves the engine's default languages.
        const int32_t status = TOCRSetLanguages(languages.isEmpty() ? nullptr : languages.constData());
        if (status != TOCR_OK) {
            QString why;
            if (status == TOCRERR_BADLANGUAGE) {
                const QStringList installed = ocrengine::installedLanguages();
                // Collects the asked names that are not installed, in the order asked.
                QStringList missing;
                for (const QString& l : options_.languages.split(u'+'))
                    if (!installed.contains(l))
                        missing << l;
                why = QStringLiteral("Die Erkennungssprache „%1“ ist nicht installiert (installiert: %2).")
                          .arg(missing.join(QStringLiteral("“, „")), installed.join(QStringLiteral(", ")));
            } else {
                why = QStringLiteral("Die Texterkennung kann nicht gestartet werden (Fehler %1).").arg(status);
            }
            progress_.message(why + QStringLiteral(" Kein Buch wurde bearbeitet."));
            // Without recognition no book can be done, so every listed book counts as failed and
            // none is begun. finished is queued, so it arrives after start has returned.
            for (const BookEntry& entry : entries_)
                failed_ << entry.path;
            QMetaObject::invokeMethod(this, [this] { emit finished(kSomeFailed); }, Qt::QueuedConnection);
            return;
        }
        // The pool exists only with --recognise, and nextBook uses it only then.
        pool_ = std::make_unique<ocrengine::PagePool>(options_.jobs);
    }
    // Queued, so the first book starts from the event loop rather than within start.
    QMetaObject::invokeMethod(this, &BatchRun::nextBook, Qt::QueuedConnection);
}

void BatchRun::interrupt()
{
    // A second interrupt changes nothing.
    if (interrupted_)
        return;
    interrupted_ = true;
    // The export of a book notices by itself (Interruption::requested); a recognition is told.
    if (book_ && book_->run && book_->run->running())
        book_->run->cancel();
}

void BatchRun::nextBook()
{
    // Whatever the last book left (its run, its file) goes before the next one opens.
    book_.reset();
    // A signal during an export is seen by the export before its notice reaches the loop.
    interrupted_ = interrupted_ || Interruption::requested();
    // Once the list is used up or an interrupt has been seen, no further book is begun.
    if (next_ >= entries_.size() || interrupted_) {
        finish();
        return;
    }
    const BookEntry& entry = entries_[next_++];
    book_ = std::make_unique<Book>();
    book_->path = entry.path;
    // A problem recorded while listing fails the book before its file is opened.
    if (!entry.problem.isEmpty()) {
        bookFailed(entry.problem);
        return;
    }
    // prepare has already reported the failure and queued the next book.
    if (!prepare(*book_))
        return;
    // Without --recognise the outputs use only the text already kept in the book.
    if (!options_.recognise) {
        writeOutputs();
        return;
    }
    Book& book = *book_;
    // RecognisedText gets the book's path only with --store; otherwise it gets an empty path.
    book.text = std::make_unique<RecognisedText>(options_.store ? book.path : QString());
    book.run = std::make_unique<booktext::BookRun>(book.path, *pool_, *book.text);
    connect(book.run.get(), &booktext::BookRun::progress, this, [this](int done, int total) {
        progress_.step(label() + QStringLiteral(": ") + booktext::progressText(done, total));
    });
    connect(book.run.get(), &booktext::BookRun::pageFailed, this, [this](int32_t, const QString& message) {
        progress_.message(label() + QStringLiteral(": ") + message);
    });
    // The run may end within start(): the rest of the book waits until it has returned.
    connect(book.run.get(), &booktext::BookRun::finished, this,
            [this](booktext::BookRun::End end, const QString& message) { recognised(int(end), message); }, Qt::QueuedConnection);
    // The book file was only for the checks: the run reads the book itself, and with --store the
    // book is written meanwhile.
    book.file.reset();
    booktext::BookRunOptions runOptions;
    runOptions.first = book.first;
    runOptions.last = book.last;
    book.run->start(runOptions);
}

// Opens the book and refuses it when a page is unreadable or the asked range goes past its end. It
// then decides the output paths and returns true only when the book may go on. Every false return
// has already called bookFailed, which queues the next book.
bool BatchRun::prepare(Book& book)
{
    try {
        book.file = imaging::BookFile::open(book.path);
        const int32_t count = book.file->pageCount();
        if (const int32_t lost = book.file->unreadablePages(); lost > 0) {
            const QString unread = (book.file->unreadableAtLeast() ? QStringLiteral("mindestens ") : QString()) + pagesCount(lost);
            bookFailed(QStringLiteral("„%1“ ist beschädigt: %2 lassen sich lesen, %3 nicht.").arg(book.path, pagesCount(count), unread));
            return false;
        }
        book.first = options_.first;
        // The range is resolved against this book. With --pages 10- and 40 pages it is 10 to 40;
        // with --pages 3-7 a book of 5 pages fails, because 7 exceeds 5.
        book.last = options_.last == 0 ? count : options_.last;
        if (book.first > count || book.last > count) {
            bookFailed(QStringLiteral("„%1“ hat nur %2; --pages %3 geht darüber hinaus.").arg(book.path, pagesCount(count), options_.pages));
            return false;
        }
    } catch (const imaging::ImageError& e) {
        bookFailed(QStringLiteral("„%1“ kann nicht gelesen werden: %2").arg(book.path, e.description()));
        return false;
    }

    const auto want = [&](bool asked, Format format, const QString& single) {
        if (!asked)
            return;
        // In the --out-dir form the name is the book's file name without its last suffix:
        // "Scans/Chronik.band1.tif" gives DIR/Chronik.band1.pdf.
        const QString path = options_.outDir.isEmpty()
                                 ? single
                                 : QDir(options_.outDir).filePath(QFileInfo(book.path).completeBaseName() + suffixOf(format));
        book.outputs.push_back({format, path});
    };
    want(options_.pdf, Format::Pdf, options_.pdfPath);
    want(options_.txt, Format::Txt, options_.txtPath);
    want(options_.hocr, Format::Hocr, options_.hocrPath);
    // Paths are compared in absolute form, so books of the same name in different folders collide
    // in the one output folder, and the later book fails. All outputs are checked before any is
    // claimed, so a refused book claims nothing.
    for (const Output& out : book.outputs) {
        const QString key = QFileInfo(out.path).absoluteFilePath();
        if (const auto other = claimed_.find(key); other != claimed_.end()) {
            bookFailed(QStringLiteral("„%1“ gäbe dieselbe Ausgabe „%2“ wie „%3“.").arg(book.path, out.path, other->second));
            return false;
        }
        if (const QString problem = outputProblem(out.path, book.path, options_.force); !problem.isEmpty()) {
            bookFailed(QStringLiteral("„%1“: %2").arg(book.path, problem));
            return false;
        }
    }
    for (const Output& out : book.outputs)
        claimed_.emplace(QFileInfo(out.path).absoluteFilePath(), book.path);
    return true;
}

void BatchRun::recognised(int end, const QString& message)
{
    Book& book = *book_;
    // end arrives as an int through the queued lambda and is cast back to BookRun::End.
    if (booktext::BookRun::End(end) == booktext::BookRun::End::Cancelled) {
        bookFailed(QStringLiteral("„%1“: abgebrochen%2.")
                       .arg(book.path, options_.store ? QStringLiteral("; der bis dahin erkannte Text ist im Buch") : QString()));
        return;
    }
    // Any end other than Done, or a Done that comes with a message, fails the book.
    if (booktext::BookRun::End(end) != booktext::BookRun::End::Done || !message.isEmpty()) {
        // A page that could not be read fails the book: its outputs would lack that page's text.
        bookFailed(QStringLiteral("„%1“: %2").arg(book.path, message));
        return;
    }
    try {
        // The file was closed before the run and is opened again here, so the export reads the
        // book as it is now, including any text stored under --store.
        book.file = imaging::BookFile::open(book.path);
    } catch (const imaging::ImageError& e) {
        bookFailed(QStringLiteral("„%1“ kann nicht gelesen werden: %2").arg(book.path, e.description()));
        return;
    }
    writeOutputs();
}

void BatchRun::writeOutputs()
{
    Book& book = *book_;
    // A book has no outputs only with --recognise --store and no format, so it is done once its
    // text is stored.
    if (book.outputs.empty()) {
        bookDone();
        return;
    }
    // The text kept in the book, and over it what this run recognised (the same when stored).
    booktext::BookText kept = booktext::loadBookText(*book.file);
    if (book.text) {
        for (auto& [page, text] : book.text->pages)
            if (page >= 1 && size_t(page) <= kept.pages.size())
                kept.pages[size_t(page - 1)] = text;
    }
    // Counts the pages of the range without text, for the hint after the export. Pages beyond the
    // kept list count as without text.
    int withoutText = 0;
    for (int32_t page = book.first; page <= book.last; ++page)
        if (size_t(page) > kept.pages.size() || !kept.pages[size_t(page - 1)])
            ++withoutText;

    ExportJob job;
    job.book = book.file.get();
    job.first = book.first;
    job.last = book.last;
    job.force = options_.force;
    // The export polls this, so both an interrupt call and a pending signal stop it.
    job.cancelled = [this] { return interrupted_ || Interruption::requested(); };
    job.text = [&kept](int32_t page) -> std::optional<imaging::PageText> {
        if (page < 1 || size_t(page) > kept.pages.size())
            return std::nullopt;
        return kept.pages[size_t(page - 1)];
    };
    QStringList written;
    for (const Output& out : book.outputs) {
        // Set anew for each output, so the progress line names the format being written. It shows
        // page done+1 and stays silent once done reaches total.
        job.progress = [&](int32_t done, int32_t total) {
            if (done < total)
                progress_.step(QStringLiteral("%1: %2: Seite %3 von %4").arg(label(), formatName(out.format)).arg(done + 1).arg(total));
        };
        // The first failing output fails the book, and the formats after it are not written.
        if (const QString problem = writeOutput(out.format, out.path, job); !problem.isEmpty()) {
            bookFailed(problem);
            return;
        }
        written << out.path;
    }
    if (withoutText > 0)
        progress_.message(QStringLiteral("%1: %2 ohne Text (--recognise erkennt sie).").arg(label(), pagesCount(withoutText)));
    progress_.message(QStringLiteral("%1: fertig: %2").arg(label(), written.join(QStringLiteral(", "))));
    // A book counts as done only when all of its outputs were written.
    ++done_;
    QMetaObject::invokeMethod(this, &BatchRun::nextBook, Qt::QueuedConnection);
}

void BatchRun::bookDone()
{
    progress_.message(QStringLiteral("%1: fertig: der Text ist im Buch.").arg(label()));
    ++done_;
    QMetaObject::invokeMethod(this, &BatchRun::nextBook, Qt::QueuedConnection);
}

void BatchRun::bookFailed(const QString& message)
{
    progress_.message(QStringLiteral("Fehler: ") + message);
    // book_ must be set here; start's language failure fills failed_ itself instead.
    failed_ << book_->path;
    QMetaObject::invokeMethod(this, &BatchRun::nextBook, Qt::QueuedConnection);
}

void BatchRun::finish()
{
    const int total = int(entries_.size());
    if (interrupted_) {
        // next_ counts the book in work as begun. Interrupted during the third of five books, 2
        // are not begun, and the third counts as done or failed.
        const int notBegun = total - int(next_);
        progress_.message(QStringLiteral("Abgebrochen: %1 fertig, %2 gescheitert, %3 nicht begonnen.")
                              .arg(booksCount(done_), booksCount(int(failed_.size())), booksCount(notBegun)));
        // An interrupt always gives kSomeFailed, even when every book begun was done.
        emit finished(kSomeFailed);
        return;
    }
    if (failed_.isEmpty()) {
        progress_.message(total == 1 ? QStringLiteral("Fertig.") : QStringLiteral("Fertig: %1.").arg(booksCount(total)));
        emit finished(kAllDone);
        return;
    }
    QStringList names;
    for (const QString& path : failed_)
        names << QStringLiteral("„%1“").arg(path);
    progress_.message(total == 1 ? QStringLiteral("Gescheitert: %1").arg(names.front())
                                 : QStringLiteral("%1 von %2 Büchern gescheitert: %3").arg(failed_.size()).arg(total).arg(names.join(QStringLiteral(", "))));
    emit finished(kSomeFailed);
}

} // namespace batch

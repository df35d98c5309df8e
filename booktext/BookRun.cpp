#include "booktext/BookRun.h"

#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/PageTextRecord.h"
#include "platform/ocrengine/PagePool.h"

#include <algorithm>

namespace booktext {

namespace {

QString bookChangedMessage()
{
    return QStringLiteral("Texterkennung: Das Buch wurde inzwischen von einem anderen Programm geändert. Die "
                          "Erkennung wurde angehalten; der Text der zuletzt erkannten Seiten wurde nicht übernommen.");
}

QString failuresMessage(const std::vector<int32_t>& failed)
{
    if (failed.empty())
        return {};
    std::vector<int32_t> sorted = failed;
    std::sort(sorted.begin(), sorted.end());
    QStringList numbers;
    for (const int32_t page : sorted)
        numbers << QString::number(page);
    return failed.size() == 1
               ? QStringLiteral("Texterkennung: Seite %1 konnte nicht gelesen werden.").arg(numbers.front())
               : QStringLiteral("Texterkennung: %1 Seiten konnten nicht gelesen werden: %2.")
                     .arg(failed.size())
                     .arg(numbers.join(QStringLiteral(", ")));
}

} // namespace

QString progressText(int done, int total)
{
    return QStringLiteral("Texterkennung: Seite %1 von %2").arg(done).arg(total);
}

BookRun::BookRun(const QString& path, ocrengine::PagePool& pool, TextSink& sink, QObject* parent)
    : QObject(parent), path_(path), pool_(pool), sink_(sink)
{
    batchTimer_.setSingleShot(true);
    connect(&batchTimer_, &QTimer::timeout, this, [this] {
        if (running_)
            flush();
    });
    connect(&pool_, &ocrengine::PagePool::pageRead, this, &BookRun::onRead);
    connect(&pool_, &ocrengine::PagePool::pageFailed, this, &BookRun::onFailed);
}

BookRun::~BookRun()
{
    for (const auto& [ticket, page] : inPool_)
        pool_.cancel(ticket);
}

void BookRun::start(const BookRunOptions& options)
{
    if (running_)
        return;
    options_ = options;
    options_.batchPages = std::max(1, options_.batchPages);
    pages_.clear();
    nextPage_ = 0;
    failed_.clear();
    batch_.clear();
    done_ = total_ = 0;
    try {
        book_ = imaging::BookFile::open(path_);
    } catch (const imaging::ImageError& e) {
        book_.reset();
        emit finished(End::CannotRead,
                      QStringLiteral("Texterkennung: Das Buch „%1“ kann nicht gelesen werden: %2").arg(path_, e.description()));
        return;
    }
    const int32_t count = book_->pageCount();
    const int32_t first = std::max(1, options_.first);
    const int32_t last = options_.last > 0 ? std::min(options_.last, count) : count;
    for (int32_t page = first; page <= last; ++page) {
        bool hasText = false;
        if (!options_.redo) {
            // A record this program cannot read (damaged, or of a later version) is left as it is
            // too: only reading the page anew on purpose replaces it.
            try {
                hasText = imaging::pageTextRecord(*book_, page).has_value();
            } catch (const imaging::ImageError&) {
                // The page will tell why it cannot be read.
            }
        }
        if (!hasText)
            pages_.push_back(page);
    }
    total_ = int(pages_.size());
    if (pages_.empty()) {
        emit finished(End::Done, {});
        return;
    }
    running_ = true;
    pool_.setOptions(options_.engine);
    submitMore();
}

void BookRun::submitMore()
{
    // A few pages a worker in the pool at a time: the workers never wait, a page the user asks
    // for meanwhile does not wait behind the whole book, and a cancel has little to take back.
    const size_t most = 2 * size_t(pool_.workers());
    while (running_ && inPool_.size() < most && nextPage_ < pages_.size()) {
        const int32_t page = pages_[nextPage_++];
        inPool_.emplace(pool_.submit(path_, page), page);
    }
}

bool BookRun::accept(quint64 ticket)
{
    if (!running_ || inPool_.erase(ticket) == 0)
        return false;
    if (book_->changedOnDisk()) {
        batch_.clear();
        end(End::BookChanged, bookChangedMessage());
        return false;
    }
    ++done_;
    return true;
}

void BookRun::onRead(quint64 ticket, int32_t page, const imaging::PageText& text)
{
    if (!accept(ticket))
        return;
    if (batch_.empty())
        batchTimer_.start(options_.batchTime);
    batch_.push_back({page, text});
    emit progress(done_, total_);
    // A receiver may have cancelled the run.
    if (!running_ || (int(batch_.size()) >= options_.batchPages && !flush()))
        return;
    if (done_ == total_) {
        if (flush())
            end(End::Done, failuresMessage(failed_));
        return;
    }
    submitMore();
}

void BookRun::onFailed(quint64 ticket, int32_t page, int32_t, const QString& message)
{
    if (!accept(ticket))
        return;
    failed_.push_back(page);
    emit pageFailed(page, message);
    if (running_)
        emit progress(done_, total_);
    if (!running_)
        return;
    if (done_ == total_) {
        if (flush())
            end(End::Done, failuresMessage(failed_));
        return;
    }
    submitMore();
}

bool BookRun::flush()
{
    batchTimer_.stop();
    if (batch_.empty())
        return true;
    std::vector<RecognisedPage> batch;
    batch.swap(batch_);
    std::sort(batch.begin(), batch.end(), [](const RecognisedPage& a, const RecognisedPage& b) { return a.page < b.page; });
    // Someone else may have changed the book since the last page came back.
    if (book_->changedOnDisk()) {
        end(End::BookChanged, bookChangedMessage());
        return false;
    }
    QString error;
    if (!sink_.store(batch, error)) {
        end(End::SinkFailed, error);
        return false;
    }
    // The sink may have written into the book: what it wrote is the book the run goes on with.
    if (book_->changedOnDisk()) {
        try {
            book_ = imaging::BookFile::open(path_);
        } catch (const imaging::ImageError&) {
            end(End::BookChanged, bookChangedMessage());
            return false;
        }
    }
    return true;
}

void BookRun::cancel()
{
    if (!running_)
        return;
    // What came back is kept; only the pages under way are lost.
    if (flush())
        end(End::Cancelled, {});
}

void BookRun::end(End how, const QString& message)
{
    batchTimer_.stop();
    for (const auto& [ticket, page] : inPool_)
        pool_.cancel(ticket);
    inPool_.clear();
    running_ = false;
    emit finished(how, message);
}

} // namespace booktext

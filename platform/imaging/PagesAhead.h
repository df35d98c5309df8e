#pragma once
// The changes of the pages of a book, worked out ahead of the writer that stores them: one thread
// asks the change for each page, in page order, with a book of its own, as PageChanger promises;
// encoders (one per processor core, at most two) decode what a change asks of a stored page and
// encode what it gives, each with a book of its own, while the writer stores the pages before
// them. On two cores a whole-book turn takes about half as long. At most kAhead pages beyond the
// one the writer took are asked for, so only a few pages' pixels are held at a time.
//
// The writer owns the pipeline and its threads: results come to it through take(), a failure of
// any page's change or encoding with them, and destroying the pipeline (also while an error or a
// cancel unwinds the write) stops and joins every thread before it returns.
#include "platform/imaging/PageEncoder.h"
#include "platform/imaging/PageWriter.h"

#include <QString>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace imaging::detail {

class PagesAhead {
public:
    // Starts on pages 1 to `pages` of the book at path.
    PagesAhead(const QString& path, int32_t pages, const PageChanger& change);
    ~PagesAhead();
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;

    // Page `page`, taken in order; a failure of the change or the encoder of that page is raised here.
    PreparedPage take(int32_t page);

private:
    static constexpr int32_t kAhead = 4;

    // The change, once per page, in order, on this one thread.
    void ask();
    // Takes the first page asked for that no encoder has, until the writer is done.
    void encode(const BookFile& reader);
    // Keeps what went wrong with page `page` (the exception being handled) for the writer.
    void fail(int32_t page);
    void stopAndJoin();

    const int32_t pages_;
    const PageChanger& change_;
    std::unique_ptr<BookFile> asker_;
    std::vector<std::unique_ptr<BookFile>> readers_;
    std::mutex mutex_;
    std::condition_variable moved_;
    std::map<int32_t, std::optional<PageContent>> asked_;
    std::map<int32_t, PreparedPage> ready_;
    std::map<int32_t, std::exception_ptr> failures_;
    int32_t taken_ = 0; // the last page the writer took
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

} // namespace imaging::detail

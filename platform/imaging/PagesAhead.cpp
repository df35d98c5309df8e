/*
 * Works out each page's new content on background threads so that the writer's take() finds pages
 * ready in page order. One asker thread calls the change for pages 1..pages_ and leaves each
 * result in asked_. The encoder threads take the lowest page from asked_, run preparePage with
 * their own reader, and put the result in ready_ or the exception in failures_. mutex_ guards all
 * three maps, taken_ and stop_, and every change to them is announced on moved_, where each
 * waiting side checks its condition again.
 */
#include "platform/imaging/PagesAhead.h"
#include "platform/imaging/TiffBook.h"

#include <algorithm>

namespace imaging::detail {

PagesAhead::PagesAhead(const QString& path, int32_t pages, const PageChanger& change) : pages_(pages), change_(change)
{
    // hardware_concurrency may report 0, which the clamp turns into one encoder; more than two
    // cores still give two.
    const int n = std::clamp(int(std::thread::hardware_concurrency()), 1, 2);
    // The asker and each encoder read through a book opened for it alone, so no reader is shared
    // between threads.
    asker_ = openBook(path, false);
    for (int k = 0; k < n; ++k)
        readers_.push_back(openBook(path, false));
    try {
        threads_.emplace_back([this] { ask(); });
        for (int k = 0; k < n; ++k)
            threads_.emplace_back([this, k] { encode(*readers_[size_t(k)]); });
    } catch (...) {
        // No thread may outlive a pipeline that never came to be: the destructor does not run.
        stopAndJoin();
        throw;
    }
}

PagesAhead::~PagesAhead()
{
    stopAndJoin();
}

void PagesAhead::stopAndJoin()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    moved_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable())
            t.join();
}

PreparedPage PagesAhead::take(int32_t page)
{
    std::unique_lock lock(mutex_);
    // A page is done once it is either ready or failed; a failure is raised here, in the writer's
    // thread.
    moved_.wait(lock, [&] { return ready_.count(page) || failures_.count(page); });
    auto done = ready_.find(page);
    if (done == ready_.end())
        std::rethrow_exception(failures_[page]);
    PreparedPage next = std::move(done->second);
    ready_.erase(done);
    taken_ = page;
    lock.unlock();
    // Moving taken_ forward may let the asker ask for one more page.
    moved_.notify_all();
    return next;
}

void PagesAhead::ask()
{
    for (int32_t p = 1; p <= pages_; ++p) {
        {
            std::unique_lock lock(mutex_);
            // With taken_ at 0, pages 1 to 4 may be asked for; page 5 waits until the writer has
            // taken page 1.
            moved_.wait(lock, [&] { return stop_ || p - taken_ <= kAhead; });
            if (stop_)
                return;
        }
        // Whatever goes wrong here is the page's failure, told to the writer when it takes the page:
        // nothing leaves the thread.
        try {
            std::optional<PageContent> content = change_(p, *asker_);
            {
                std::lock_guard lock(mutex_);
                asked_.emplace(p, std::move(content));
            }
            moved_.notify_all();
        } catch (...) {
            fail(p);
            // After a failed change no later page is asked for; the writer meets the failure when
            // it takes that page.
            return;
        }
    }
}

void PagesAhead::encode(const BookFile& reader)
{
    for (;;) {
        int32_t page = 0;
        std::optional<PageContent> content;
        {
            std::unique_lock lock(mutex_);
            moved_.wait(lock, [&] { return stop_ || !asked_.empty(); });
            if (stop_)
                return;
            // asked_ is ordered by page, so the lowest page waiting is encoded first.
            auto first = asked_.begin();
            page = first->first;
            content = std::move(first->second);
            asked_.erase(first);
        }
        try {
            PreparedPage next = preparePage(reader, page, std::move(content));
            {
                std::lock_guard lock(mutex_);
                ready_[page] = std::move(next);
            }
            moved_.notify_all();
        } catch (...) {
            fail(page);
        }
    }
}

void PagesAhead::fail(int32_t page)
{
    {
        std::lock_guard lock(mutex_);
        failures_[page] = std::current_exception();
    }
    moved_.notify_all();
}

} // namespace imaging::detail

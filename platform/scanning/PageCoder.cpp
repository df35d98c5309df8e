/*
 * Codes pages on one worker thread, started by the first call to code(); each call queues the
 * content with a promise and returns that promise's future, and pages are coded in the order
 * queued. The destructor stops the worker, drops the pages still waiting and joins the thread.
 */
#include "platform/scanning/PageCoder.h"

namespace scanning {

PageCoder::~PageCoder()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // Promises dropped here leave their futures holding a broken_promise error.
        waiting_.clear();
    }
    arrived_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

std::future<imaging::EncodedPage> PageCoder::code(imaging::PageContent content)
{
    std::promise<imaging::EncodedPage> coded;
    std::future<imaging::EncodedPage> result = coded.get_future();
    {
        std::lock_guard lock(mutex_);
        waiting_.emplace_back(std::move(content), std::move(coded));
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    arrived_.notify_one();
    return result;
}

void PageCoder::run()
{
    for (;;) {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
        if (stop_)
            return;
        // The page is taken under the lock but coded outside it, so code() can queue more pages
        // meanwhile.
        auto [content, coded] = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        try {
            coded.set_value(imaging::encodePage(content));
        } catch (...) {
            // The coding error reaches whoever calls get() on the future.
            coded.set_exception(std::current_exception());
        }
    }
}

} // namespace scanning

#pragma once
// Grey and colour pages of a scan are coded beside it, on a thread of the coder's own, while the
// scan reads the next page. The thread starts with the first page handed over and belongs to
// the coder, which joins it when it goes: pages still waiting then are dropped (their futures
// report a broken promise), the one being coded is finished first.
#include "platform/imaging/PageWriter.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace scanning {

class PageCoder {
public:
    PageCoder() = default;
    ~PageCoder();
    PageCoder(const PageCoder&) = delete;
    PageCoder& operator=(const PageCoder&) = delete;

    // The page coded as it would be written; a failure of the coding is raised by the future.
    std::future<imaging::EncodedPage> code(imaging::PageContent content);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::pair<imaging::PageContent, std::promise<imaging::EncodedPage>>> waiting_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace scanning

#include "platform/ocrengine/PagePool.h"
#include "platform/imaging/TiffSupport.h"

#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace ocrengine {

namespace {

struct Task {
    quint64 ticket = 0;
    QString path;
    int32_t page = 0;
    PageOptions options;
};

// A worker that crashed or hung on a page may have met a passing fault (memory, a signal from
// outside): the page gets one more worker before it counts as failed.
bool worthRetrying(const PageResult& r)
{
    return !r.cancelled && (r.status == TOCRERR_ENGINECRASHED || r.status == TOCRERR_TIMEOUT);
}

} // namespace

struct PagePool::Queue {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool stopping = false;
};

// A start or a result, handed from a slot's thread to the pool's whole: the slot keeps no
// reference to it (its text included), so only one thread ever counts it.
struct PagePool::Handed {
    quint64 ticket = 0;
    int32_t page = 0;
    qint64 worker = 0;                  // a start: the worker's process id
    std::optional<PageResult> result;   // a result
};

struct PagePool::Slot {
    PageReader reader;
    quint64 current = 0;   // the ticket being read, 0 when none; under the queue's lock
    std::thread thread;    // started last, joined by the pool
};

PagePool::PagePool(int workers, QObject* parent)
    : QObject(parent), queue_(std::make_unique<Queue>())
{
    connect(this, &PagePool::handedOver, this, &PagePool::takeHandedOver, Qt::QueuedConnection);
    const int count = workers > 0 ? workers : defaultWorkers();
    for (int i = 0; i < count; ++i)
        slots_.push_back(std::make_unique<Slot>());
    // This library keeps its own copy of the book reader, whose private tags are registered with
    // libtiff once per process copy: done here, before the threads, libtiff's extender never
    // changes while a thread of the program opens a book.
    imaging::detail::initTiff();
    for (auto& slot : slots_)
        slot->thread = std::thread([this, s = slot.get()] { serve(*s); });
}

PagePool::~PagePool()
{
    {
        std::lock_guard guard(queue_->lock);
        queue_->stopping = true;
        queue_->tasks.clear();
        for (auto& slot : slots_)
            slot->reader.interrupt();
    }
    queue_->wake.notify_all();
    for (auto& slot : slots_)
        slot->thread.join();
}

int PagePool::defaultWorkers()
{
    return std::max(1, QThread::idealThreadCount());
}

int PagePool::workers() const
{
    return int(slots_.size());
}

void PagePool::setOptions(const PageOptions& options)
{
    options_ = options;
}

quint64 PagePool::submit(const QString& path, int32_t page)
{
    const quint64 ticket = nextTicket_++;
    live_.insert(ticket);
    {
        std::lock_guard guard(queue_->lock);
        queue_->tasks.push_back({ticket, path, page, options_});
    }
    queue_->wake.notify_one();
    return ticket;
}

void PagePool::cancel(quint64 ticket)
{
    if (live_.erase(ticket) == 0)
        return;
    std::lock_guard guard(queue_->lock);
    std::erase_if(queue_->tasks, [ticket](const Task& t) { return t.ticket == ticket; });
    for (auto& slot : slots_)
        if (slot->current == ticket)
            slot->reader.interrupt();
}

void PagePool::cancelAll()
{
    live_.clear();
    std::lock_guard guard(queue_->lock);
    queue_->tasks.clear();
    for (auto& slot : slots_)
        if (slot->current != 0)
            slot->reader.interrupt();
}

int PagePool::pending() const
{
    return int(live_.size());
}

std::vector<pid_t> PagePool::workerPids() const
{
    std::vector<pid_t> pids;
    for (const auto& slot : slots_)
        if (const pid_t pid = slot->reader.workerPid(); pid > 0)
            pids.push_back(pid);
    return pids;
}

void PagePool::serve(Slot& slot)
{
    slot.reader.warmUp();
    for (;;) {
        Task task;
        {
            std::unique_lock lock(queue_->lock);
            queue_->wake.wait(lock, [this] { return queue_->stopping || !queue_->tasks.empty(); });
            if (queue_->stopping)
                return;
            task = std::move(queue_->tasks.front());
            queue_->tasks.pop_front();
            slot.current = task.ticket;
            // Only a cancel of this page may interrupt its reading.
            slot.reader.resetInterrupt();
        }
        slot.reader.setOptions(task.options);
        const auto started = [&](pid_t worker) { handOver({task.ticket, task.page, worker, std::nullopt}); };
        PageResult result = slot.reader.read(task.path, task.page, started);
        if (worthRetrying(result))
            result = slot.reader.read(task.path, task.page, started);
        {
            std::lock_guard guard(queue_->lock);
            slot.current = 0;
            if (queue_->stopping)
                return;
        }
        if (result.cancelled) {
            // Its worker was ended mid-page; the next page finds a fresh one ready.
            slot.reader.warmUp();
            continue;
        }
        handOver({task.ticket, task.page, 0, std::move(result)});
    }
}

void PagePool::handOver(Handed handed)
{
    // Handed over under the lock, and this object's thread woken while it is held: it takes what
    // it is woken for under the same lock, so whatever the slot wrote before is complete when it
    // is read. One queued signal wakes it for everything handed over until it has taken it.
    std::lock_guard guard(handedLock_);
    const bool asleep = handed_.empty();
    handed_.push_back(std::move(handed));
    if (asleep)
        emit handedOver(QPrivateSignal());
}

void PagePool::takeHandedOver()
{
    std::vector<Handed> taken;
    {
        std::lock_guard guard(handedLock_);
        taken.swap(handed_);
    }
    for (Handed& h : taken) {
        if (!h.result) {
            if (live_.contains(h.ticket))
                emit pageStarted(h.ticket, h.page, h.worker);
            continue;
        }
        if (live_.erase(h.ticket) == 0)
            continue;
        if (h.result->status == TOCR_OK)
            emit pageRead(h.ticket, h.page, h.result->text);
        else
            emit pageFailed(h.ticket, h.page, h.result->status, h.result->message);
    }
}

} // namespace ocrengine

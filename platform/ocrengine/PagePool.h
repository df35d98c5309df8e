#pragma once
// Warm workers reading whole pages in the background: pages are submitted from the user-interface
// thread, and each comes back to it by a queued signal, its text or a failure that names the page
// and why. Each worker has a thread of the pool's own that hands it its pages; the pool joins them
// when it goes.
//
// A worker that crashes or hangs on a page is replaced and the page read once more; a second
// failure fails the page. A page the engine cannot read (too large, empty, damaged) fails alone,
// and the pages after it are read all the same. A cancelled page is never told of: whatever of
// it was under way is dropped, and its worker is replaced by a fresh one, so that the pool stays
// warm.
#include "platform/imaging/PageText.h"
#include "platform/ocrengine/PageReader.h"

#include <QObject>
#include <QString>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace ocrengine {

class TOCR_API PagePool : public QObject {
    Q_OBJECT
public:
    // workers 0: one per processor core. The workers start at once and load their model.
    explicit PagePool(int workers = 0, QObject* parent = nullptr);
    // Cancels every page, ends the workers and joins the threads.
    ~PagePool() override;

    static int defaultWorkers();
    int workers() const;

    // The options of the pages submitted from now on.
    void setOptions(const PageOptions& options);

    // Queues page (1-based) of the book file at path; pages are read in the order submitted.
    // Returns the page's ticket (never 0), which its signal carries.
    quint64 submit(const QString& path, int32_t page);
    // Forgets a page submitted: no signal for it comes after this, whatever state it was in.
    void cancel(quint64 ticket);
    void cancelAll();
    // Pages submitted, neither told of nor cancelled yet.
    int pending() const;

    // The worker processes running now (for the figures).
    std::vector<pid_t> workerPids() const;

signals:
    // The page was handed to the worker with process id worker (again after a retry).
    void pageStarted(quint64 ticket, int32_t page, qint64 worker);
    void pageRead(quint64 ticket, int32_t page, const imaging::PageText& text);
    // status: the TOCRERR_* code; message: German, naming the page.
    void pageFailed(quint64 ticket, int32_t page, int32_t status, const QString& message);
    // Emitted on a slot's thread when it has handed something over; queued to this object's thread.
    void handedOver(QPrivateSignal);

private:
    struct Queue;
    struct Slot;
    // A slot's thread: reads the pages it takes from the queue until the pool goes.
    void serve(Slot& slot);
    struct Handed;
    // A slot's thread hands over a start or a result (see Handed).
    void handOver(Handed handed);
    // On this object's thread: takes what was handed over and tells of each page that was not
    // cancelled meanwhile.
    void takeHandedOver();

    std::unique_ptr<Queue> queue_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::unordered_set<quint64> live_;   // submitted and not yet told or cancelled; this thread only
    PageOptions options_;
    quint64 nextTicket_ = 1;
    // What the slots' threads have handed over and this object's thread has not taken yet.
    std::mutex handedLock_;
    std::vector<Handed> handed_;
};

} // namespace ocrengine

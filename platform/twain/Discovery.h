#pragma once
// Device discovery: SANE is asked for its devices once per process, on a thread of its own, so a
// book shows at once however long network scanners take to answer. The thread is owned: the
// process's one Discovery joins it when the program ends, before SANE's lock and state go, so no
// SANE call is under way then. The answer reaches the user-interface thread as a queued signal.
#include "platform/twain/Twain.h"

#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace twain::detail {

class Discovery : public QObject {
    Q_OBJECT
public:
    static Discovery& instance();
    // Waits for a search still under way.
    ~Discovery() override;

    // Starts the search the first time; later calls do nothing.
    void start();
    bool finished() const;
    // Waits for the search when it still runs.
    std::vector<SourceInfo> sources();
    // done(present) in context's thread: at once when the search is over, else when it ends
    // (not at all when context is gone by then).
    void whenFinished(QObject* context, std::function<void(bool present)> done);

signals:
    // Raised once, on the discovery thread.
    void discovered(bool present);

private:
    Discovery();
    void run();

    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool started_ = false;
    bool finished_ = false;
    std::vector<SourceInfo> sources_;
    std::thread thread_;
};

} // namespace twain::detail

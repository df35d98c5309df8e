// The message queue of the process. Our own loops take messages from it; while they wait, Qt's
// events run through the one guard of nested waits, so the program's windows stay responsive.
// When no loop of ours runs, Qt's event loop delivers the posted messages, as a Windows
// program's main loop would.
#include "platform/win/Win.h"
#include "platform/prompt/RunGuard.h"
#include "platform/win/WinState.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace win {
namespace {

struct Queue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<MSG> messages;
    bool quit = false;
    int quitCode = 0;
    std::atomic<int> loops{0};   // message loops of ours running now
};

Queue& queue()
{
    static Queue q;
    return q;
}

constexpr std::chrono::seconds kLookAgain{1};

bool matches(const MSG& m, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (hwnd && m.hwnd != hwnd)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return m.message >= filterMin && m.message <= filterMax;
}

// Takes the first matching message; with a quit pending and nothing else, the quit message.
bool take(MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, bool remove)
{
    Queue& q = queue();
    std::lock_guard lock(q.mutex);
    for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
        if (!matches(*it, hwnd, filterMin, filterMax))
            continue;
        *out = *it;
        if (remove)
            q.messages.erase(it);
        return true;
    }
    if (q.quit) {
        *out = MSG{0, WM_QUIT, WPARAM(q.quitCode), 0};
        if (remove)
            q.quit = false;
        return true;
    }
    return false;
}

// Lives in the main thread and runs posted messages from Qt's event loop when no loop of ours
// is there to take them.
class Pump : public QObject {
public:
    static constexpr QEvent::Type kDeliver = QEvent::Type(QEvent::User + 0x5701);

    bool event(QEvent* e) override
    {
        if (e->type() != kDeliver)
            return QObject::event(e);
        if (queue().loops.load() == 0) {
            MSG m;
            // Only what was queued up to now: a procedure that posts again is served next time.
            size_t pending;
            {
                std::lock_guard lock(queue().mutex);
                pending = queue().messages.size();
            }
            while (pending-- > 0 && take(&m, 0, 0, 0, true) && m.message != WM_QUIT)
                DispatchMessageA(&m);
        }
        return true;
    }
};

Pump* pump()
{
    static QPointer<Pump> instance;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (!instance) {
        instance = new Pump;
        instance->moveToThread(app->thread());
        instance->setParent(app);
    }
    return instance;
}

} // namespace

namespace detail {

void wakeQueue()
{
    queue().arrived.notify_all();
    if (Pump* p = pump())
        QCoreApplication::postEvent(p, new QEvent(Pump::kDeliver));
}

} // namespace detail

bool PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd && !IsWindow(hwnd)) {
        detail::setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    {
        std::lock_guard lock(queue().mutex);
        queue().messages.push_back(MSG{hwnd, message, wParam, lParam});
    }
    detail::wakeQueue();
    return true;
}

void PostQuitMessage(int exitCode)
{
    {
        std::lock_guard lock(queue().mutex);
        queue().quit = true;
        queue().quitCode = exitCode;
    }
    detail::wakeQueue();
}

int GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg || (hwnd && !IsWindow(hwnd)))
        return -1;
    Queue& q = queue();
    ++q.loops;
    // On the user-interface thread a loop of ours is a nested wait, through the one guard: the
    // user works on in every window meanwhile, as under a Windows program's own loop. It lasts
    // until its message comes; the scanner library's loop, the one there is, always gets one:
    // the source ends every acquisition, and "Abbrechen" ends it at any moment.
    QCoreApplication* app = QCoreApplication::instance();
    std::optional<prompt::RunGuard> wait;
    if (app && QThread::currentThread() == app->thread())
        wait.emplace(prompt::Input::Free);
    const auto waiting = [&] {
        MSG m;
        return take(&m, hwnd, filterMin, filterMax, false);
    };
    for (;;) {
        // The program's own events (painting, input) have their turn before each message, as
        // they would in one queue: a loop of ours that always has a message waiting must not
        // freeze the windows.
        if (wait)
            wait->runPending();
        if (take(msg, hwnd, filterMin, filterMax, true))
            break;
        if (wait) {
            // A posted message brings a wake-up event; the bound only makes the loop look again.
            wait->waitUntil(waiting, kLookAgain);
        } else {
            std::unique_lock lock(q.mutex);
            q.arrived.wait(lock, [&] { return !q.messages.empty() || q.quit; });
        }
    }
    // Messages this loop's filter left behind go to Qt's loop now that ours is over.
    if (--q.loops == 0) {
        std::unique_lock lock(q.mutex);
        bool left = !q.messages.empty();
        lock.unlock();
        if (left)
            detail::wakeQueue();
    }
    return msg->message == WM_QUIT ? 0 : 1;
}

bool PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove)
{
    return msg && take(msg, hwnd, filterMin, filterMax, remove & PM_REMOVE);
}

bool TranslateMessage(const MSG*)
{
    // Key messages never come through this queue: there is nothing to translate.
    return false;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    detail::Proc proc = detail::procedureOf(msg->hwnd);
    return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

bool IsDialogMessageA(HWND, MSG*)
{
    // Our windows have no dialog controls: no message is a dialog's.
    return false;
}

} // namespace win

#pragma once
// The one guard every nested wait goes through. A command that waits while the program's events
// run (for the network, the recognition engine, the scanner, or for one step "let pending events
// run") waits only here, never with processEvents or an event loop of its own, so that what the
// user can do meanwhile is decided in one place.
//
// While a guard waits it always lets through what keeps the program alive: drawing, timers,
// queued signals from other threads, sockets, and the messages of the window services. The
// user's input it lets through as its Input says. A guard inside another is never looser than the
// one around it: while a CancelOnly guard waits, only a cancel and the answer to a question get
// through, whatever the inner guard says; while a Held guard waits, no input at all.
//
// A CancelOnly run is cancelled by Escape, pressed anywhere in the program, or by "Abbrechen" on
// its progress display. The guard calls the run's cancel at once, so a request under way is
// dropped rather than waited for, and every wait of the guard returns.
//
// Guards live on the user-interface thread only, like everything they let run.
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>

class QProgressDialog;
class QWidget;

namespace prompt {

// What the user can do while a guard waits.
enum class Input {
    // Everything runs: the user works on in every window and may close them. For the waits the
    // program's behaviour prescribes: the recognition run's polling, the scanner library's
    // message loop, a command's step "let pending events run".
    Free,
    // The user's input waits in the queue until the command is over; windows are drawn.
    Held,
    // Input reaches only the progress display and any question the command asks meanwhile;
    // Escape and "Abbrechen" cancel; no window closes under the command.
    CancelOnly,
};

class RunGuard final : public QObject {
public:
    // A guard without a display. CancelOnly then cancels on Escape only.
    explicit RunGuard(Input input);
    // A run the user can cancel (CancelOnly), with a progress display of `steps` steps (0: one
    // without a count) under label, shown once the run has lasted showAfterMs. cancel is called
    // once, when the user cancels.
    RunGuard(QWidget* window, const QString& label, int steps, std::function<void()> cancel, int showAfterMs = 800);
    ~RunGuard() override;
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    // Runs the events pending now, once.
    void runPending();
    // Runs events until done() holds, the run is cancelled or bound has passed, whichever comes
    // first; true when done() held. done() is asked before the first event and after each.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound);
    // done of the display's steps are finished.
    void step(int done);
    bool cancelled() const { return cancelled_; }

    // A command's step "let pending events run", with as much input as `input` lets through.
    static void letEventsRun(Input input = Input::Free);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inDisplay(QObject* watched) const;
    void cancelRun();

    const Input input_;
    QPointer<QProgressDialog> display_;
    std::function<void()> cancel_;
    bool cancelled_ = false;
};

} // namespace prompt

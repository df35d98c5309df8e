#pragma once
// Ctrl+C, a hang-up or a termination request ends a run cleanly: the page under way is dropped,
// the output being written leaves no file behind, and what --store had kept stays in the book.
// A second signal ends the program at once, as without this.
#include <QObject>

class QSocketNotifier;

namespace batch {

class Interruption : public QObject {
    Q_OBJECT
public:
    // Catches SIGINT, SIGTERM and SIGHUP for as long as it lives; one at a time.
    explicit Interruption(QObject* parent = nullptr);
    ~Interruption() override;

    // From any thread, also while the event loop is not running: whether a signal came.
    static bool requested();

signals:
    // On this object's thread, once the event loop runs: the signal that came.
    void arrived(int signal);

private:
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace batch

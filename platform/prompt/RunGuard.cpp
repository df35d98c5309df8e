#include "platform/prompt/RunGuard.h"
#include "platform/prompt/Prompt.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace prompt {
namespace {

// The guards waiting now, by what they hold back: the strictest decides for all.
struct Waiting {
    int held = 0;
    int cancelOnly = 0;
};

Waiting& waiting()
{
    static Waiting w;
    return w;
}

int& countOf(Input input)
{
    return input == Input::Held ? waiting().held : waiting().cancelOnly;
}

QEventLoop::ProcessEventsFlags eventsLetThrough()
{
    // Under a CancelOnly guard input is delivered, for its filter to let the cancel through.
    if (waiting().cancelOnly == 0 && waiting().held > 0)
        return QEventLoop::ExcludeUserInputEvents;
    return QEventLoop::AllEvents;
}

// A question the command asks while it waits (a message box, a file dialog): modal, and not to
// be left unanswerable by the guard.
bool inQuestion(QObject* watched)
{
    if (auto* window = qobject_cast<QWindow*>(watched))
        return window->modality() != Qt::NonModal;
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && widget->window()->windowModality() != Qt::NonModal;
}

} // namespace

RunGuard::RunGuard(Input input) : input_(input)
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    if (input_ != Input::Free)
        ++countOf(input_);
    if (input_ == Input::CancelOnly)
        qApp->installEventFilter(this);
}

RunGuard::RunGuard(QWidget* window, const QString& label, int steps, std::function<void()> cancel, int showAfterMs)
    : RunGuard(Input::CancelOnly)
{
    cancel_ = std::move(cancel);
    display_ = new QProgressDialog(label, QStringLiteral("Abbrechen"), 0, steps, window);
    display_->setWindowTitle(programTitle());
    display_->setAutoReset(false);
    display_->setAutoClose(false);
    // Quick runs go by without a display.
    display_->setMinimumDuration(showAfterMs);
    connect(display_, &QProgressDialog::canceled, this, [this] { cancelRun(); });
    display_->setValue(0);
}

RunGuard::~RunGuard()
{
    if (input_ == Input::CancelOnly)
        qApp->removeEventFilter(this);
    if (input_ != Input::Free)
        --countOf(input_);
    delete display_.data();
}

void RunGuard::runPending()
{
    QCoreApplication::processEvents(eventsLetThrough());
}

bool RunGuard::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    const QDeadlineTimer deadline(bound, Qt::PreciseTimer);
    // Wakes the wait at its bound when nothing else happens.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(bound);
    while (!done()) {
        if (cancelled_ || deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(eventsLetThrough() | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void RunGuard::step(int done)
{
    // A cancelled run hurries through the rest of its steps: the display stays away.
    if (display_ && !cancelled_)
        display_->setValue(std::min(done, display_->maximum()));
}

void RunGuard::letEventsRun(Input input)
{
    RunGuard guard(input);
    guard.runPending();
}

bool RunGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        if (inQuestion(watched))
            return false;
        // Taken before any shortcut sees it: the display's own Escape would only hide it and leave
        // the run going.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            event->accept();
            cancelRun();
            return true;
        }
        return !inDisplay(watched);
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Drop:
        return !inDisplay(watched) && !inQuestion(watched);
    case QEvent::Close:
        // Tool tips, pop-ups and questions come and go as usual.
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow() && widget != display_
            && widget->windowType() != Qt::ToolTip && widget->windowType() != Qt::Popup && !inQuestion(widget)) {
            event->ignore();
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool RunGuard::inDisplay(QObject* watched) const
{
    if (!display_)
        return false;
    if (auto* window = qobject_cast<QWindow*>(watched))
        return window == display_->windowHandle();
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && (widget == display_ || display_->isAncestorOf(widget));
}

void RunGuard::cancelRun()
{
    if (cancelled_)
        return;
    cancelled_ = true;
    if (display_)
        display_->hide();
    if (cancel_)
        cancel_();
}

} // namespace prompt

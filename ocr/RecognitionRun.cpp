#include "ocr/RecognitionRun.h"
#include "ocr/frmOCR.h"
#include "platform/prompt/Prompt.h"
#include "platform/prompt/RunGuard.h"
#include "platform/richtext/RichTextBox.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QSocketNotifier>
#include <chrono>
#include <memory>

namespace ocr {
namespace {

bool running = false;
constexpr std::chrono::milliseconds kPollingInterval{100};

// The engine's own German messages (error mode 1) reach the user through the program's prompt.
void engineMessage(const char* message, void*)
{
    prompt::current().message(QApplication::activeWindow(), QString::fromUtf8(message), prompt::Buttons::Ok,
                              prompt::Icon::Critical);
}

bool clipboardHasPicture()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

// The polling interval: pending events run, the windows work on for 100 ms, pending events run
// again, all through the run's guard, which lets the user work on in both windows meanwhile.
// When the engine tells how to notice its answer, the interval ends as soon as the answer is
// there, so that the text does not wait for the rest of the interval.
void waitPollingInterval(prompt::RunGuard& wait, frmOCR& window, const EngineCalls& engine, int32_t jobNo)
{
    wait.runPending();
    bool answered = false;
    int32_t handle = -1;
    std::unique_ptr<QSocketNotifier> answer;
    QObject context;
    if (engine.GetJobEventHandle && engine.GetJobEventHandle(jobNo, &handle) == TOCR_OK && handle >= 0) {
        answer = std::make_unique<QSocketNotifier>(handle, QSocketNotifier::Read);
        QObject::connect(answer.get(), &QSocketNotifier::activated, &context, [&answered] { answered = true; });
        // Closing the window shuts the engine down, which closes what the notifier watches.
        QObject::connect(&window, &frmOCR::unloading, &context, [&answer, &answered] {
            answer->setEnabled(false);
            answered = true;
        });
    }
    wait.waitUntil([&answered] { return answered; }, kPollingInterval);
    wait.runPending();
}

class Busy {
public:
    Busy() { running = true; }
    ~Busy() { running = false; }
};

// Submits the job and collects its results into the window; returns the status of the submission.
int32_t submitAndCollect(frmOCR& windowRef, int32_t jobNo, TOCRJOBINFO& job)
{
    const EngineCalls& engine = windowRef.engine();
    int32_t status = engine.DoJob(jobNo, &job);
    if (status != TOCR_OK)
        return status;

    // Either window may be closed while the job runs; the run then ends quietly. The hourglass
    // shows over both windows, the page's own pointer included, until the run ends.
    QPointer<frmOCR> window(&windowRef);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto resetPointers = [] { QApplication::restoreOverrideCursor(); };

    // The windows stay usable while the job runs; a finished job is collected at once.
    prompt::RunGuard wait(prompt::Input::Free);
    int32_t jobStatus = TOCRJOBSTATUS_BUSY;
    for (;;) {
        if (engine.GetJobStatus(jobNo, &jobStatus) != TOCR_OK) {
            resetPointers();
            return status;
        }
        if (jobStatus != TOCRJOBSTATUS_BUSY)
            break;
        waitPollingInterval(wait, *window, engine, jobNo);
        // A closed window has shut the engine down: its job is gone, and nothing is left to ask.
        if (!window || window->unloaded()) {
            resetPointers();
            return status;
        }
    }
    if (jobStatus != TOCRJOBSTATUS_DONE) {
        resetPointers();
        return status;
    }

    Results& results = window->results();
    if (readResults(engine, jobNo, results, window)) {
        if (!window) {
            resetPointers();
            return status;
        }
        if (results.count() <= 0) {
            if (!window->appendMode())
                window->RTF0->setText(QString());
            window->setAppendMode(false);
            prompt::current().message(window, QStringLiteral("Keine Zeichen erkannt"), prompt::Buttons::Ok,
                                      prompt::Icon::Information);
        } else {
            window->takeMeasuringFont();
            window->layOut();
        }
    }
    resetPointers();
    return status;
}

} // namespace

bool recognitionRunning()
{
    return running;
}

bool readResults(const EngineCalls& engine, int32_t jobNo, Results& results, QWidget* parent)
{
    results.header.NumItems = 0;
    int32_t size = 0;
    if (engine.GetJobResults(jobNo, &size, nullptr) != TOCR_OK || size <= 0)
        return false;
    QByteArray buffer(size, '\0');
    if (engine.GetJobResults(jobNo, &size, buffer.data()) != TOCR_OK)
        return true;
    buffer.truncate(std::clamp<qsizetype>(size, 0, buffer.size()));
    switch (parseResults(buffer, results)) {
    case ResultsCheck::WrongHeaderId:
        prompt::current().message(parent,
                                  QStringLiteral("Falsche Kennung der Kopfzeilen") + QString::number(results.header.StructId),
                                  prompt::Buttons::Ok, prompt::Icon::Critical);
        break;
    case ResultsCheck::WrongItemId:
        prompt::current().message(parent,
                                  QStringLiteral("Falsche Kennung der Struktur der Zeichen") +
                                      QString::number(results.items.front().StructId),
                                  prompt::Buttons::Ok, prompt::Icon::Critical);
        break;
    case ResultsCheck::Ok:
        break;
    }
    return true;
}

void runOnClipboard(frmOCR& window)
{
    if (running)
        return;
    Busy busy;
    const EngineCalls& engine = window.engine();
    static bool handlerSet = false;
    if (!handlerSet && &engine == &engineLibrary()) {
        TOCRSetMessageHandler(engineMessage, nullptr);
        handlerSet = true;
    }
    int32_t jobNo = 0;
    if (engine.SetErrorMode(TOCRJOBNO_ALL, TOCRERRORMODE_MSGBOX) != TOCR_OK || engine.Initialise(&jobNo) != TOCR_OK) {
        prompt::current().message(&window, QStringLiteral("Fehler bei TOCR-Initialisierung"), prompt::Buttons::Ok,
                                  prompt::Icon::None);
        return;
    }
    if (clipboardHasPicture()) {
        // The job carries the options the user set in "Verarbeitungsoptionen".
        TOCRJOBINFO job = window.configuredJob();
        job.StructId = 0;
        job.JobType = TOCRJOBTYPE_DIBCLIPBOARD;
        job.InputFile = "";
        job.PageNo = 0;
        job.ProcessOptions.StructId = 0;
        submitAndCollect(window, jobNo, job);
    }
    engine.Shutdown(TOCRJOBNO_ALL);
}

const EngineCalls& engineLibrary()
{
    static const EngineCalls calls{TOCRSetErrorMode, TOCRInitialise, TOCRDoJob,
                                   TOCRGetJobStatus, TOCRGetJobResults, TOCRShutdown,
                                   TOCRGetJobEventHandle};
    return calls;
}

} // namespace ocr

// "Seite &erkennen" and "&Buch erkennen..." of the "&Texterkennung" menu.
#include "viewer/BookRecognition.h"
#include "booktext/BookTextStore.h"
#include "ocr/LanguageChoice.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageTypes.h"
#include "platform/ocrengine/PagePool.h"
#include "platform/prompt/Prompt.h"
#include "viewer/DocumentFrame.h"
#include "viewer/frmSample.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

namespace viewer {
namespace {

// Singular for exactly one page, otherwise the number followed by "Seiten".
QString pagesText(int n)
{
    return n == 1 ? QStringLiteral("1 Seite") : QStringLiteral("%1 Seiten").arg(n);
}

} // namespace

// The label and button are children of the window and stay hidden in the status bar until start()
// shows them; finished() hides them again.
BookRecognition::BookRecognition(frmSample& window) : QObject(&window), w_(window)
{
    progress_ = new QLabel(&window);
    progress_->setObjectName(QStringLiteral("OcrFortschritt"));
    cancel_ = new QPushButton(QStringLiteral("Abbrechen"), &window);
    cancel_->setObjectName(QStringLiteral("OcrAbbrechen"));
    window.statusBar()->addPermanentWidget(progress_);
    window.statusBar()->addPermanentWidget(cancel_);
    progress_->hide();
    cancel_->hide();
    connect(cancel_, &QPushButton::clicked, this, &BookRecognition::cancel);
}

// Only a running run needs handling here. Its signals are cut first so that finished() cannot
// reach the widgets of a window that is being destroyed. textStored loses its receivers for the
// same reason. Batches already stored stay in the book.
BookRecognition::~BookRecognition()
{
    if (!running())
        return;
    // The window is going: nothing of it may hear of the end, but what came back is kept.
    run_->disconnect(this);
    disconnect(this, &BookRecognition::textStored, nullptr, nullptr);
    run_->cancel();
}

bool BookRecognition::running() const
{
    return run_ && run_->running();
}

bool BookRecognition::runningInAnotherWindow() const
{
    // canonicalFilePath is empty for a file that does not exist, so a book without a file never
    // matches another window.
    const QString book = QFileInfo(w_.viewer()->fileName()).canonicalFilePath();
    if (book.isEmpty())
        return false;
    for (const frmSample* other : w_.frame().documentWindows())
        if (other != &w_ && other->bookRecognition().running()
            && QFileInfo(other->viewer()->fileName()).canonicalFilePath() == book)
            return true;
    return false;
}

// The run in this window is checked before the other windows. Returns true, after one message to
// the user, when the command must stop.
bool BookRecognition::refuseWhileRunning()
{
    QString why;
    if (running())
        why = QStringLiteral("Die Texterkennung läuft noch. Bitte warten Sie, bis sie beendet ist, oder brechen Sie sie "
                             "ab.");
    else if (runningInAnotherWindow())
        // The same book open twice: a change made here would end the run there, as any change
        // of the book on disk does, and a second run would end the first.
        why = QStringLiteral("Das Buch wird in einem anderen Fenster gerade erkannt. Bitte warten Sie, bis die "
                             "Texterkennung dort beendet ist, oder brechen Sie sie dort ab.");
    if (why.isEmpty())
        return false;
    prompt::current().message(&w_, why, prompt::Buttons::Ok, prompt::Icon::Information);
    return true;
}

// Checks in order: a run going on, a book with a file name, then a TIFF file. The first check that
// fails is the one the user hears about.
bool BookRecognition::bookCanKeepText()
{
    if (refuseWhileRunning())
        return false;
    QString why;
    if (!w_.bookBound())
        why = QStringLiteral("Das Buch hat noch keinen Namen. Bitte speichern Sie es zuerst; der erkannte Text wird im "
                             "Buch gespeichert.");
    else if (w_.viewer()->fileType() != imaging::filetype::Tiff)
        why = QStringLiteral("Der erkannte Text kann nur in TIFF-Büchern gespeichert werden. Bitte speichern Sie das "
                             "Buch zuerst mit „Speichern als...“ als TIFF-Datei.");
    if (why.isEmpty())
        return true;
    prompt::current().message(&w_, why, prompt::Buttons::Ok, prompt::Icon::Information);
    return false;
}

void BookRecognition::recognisePage()
{
    if (!bookCanKeepText())
        return;
    booktext::BookRunOptions options;
    options.first = options.last = w_.viewer()->shownPage();
    // Asked for this page by name: text it has already is read anew.
    options.redo = true;
    start(options);
}

void BookRecognition::recogniseBook()
{
    if (!bookCanKeepText())
        return;
    prompt::PageRangeRequest request;
    request.title = QStringLiteral("Buch erkennen");
    request.redoText = QStringLiteral("Seiten mit Text &neu erkennen");
    request.pageTotal = w_.viewer()->pageTotal();
    request.currentPage = w_.viewer()->shownPage();
    const std::optional<prompt::PageRangeAnswer> answer = prompt::current().pageRange(&w_, request);
    if (!answer)
        return;
    booktext::BookRunOptions options;
    // The range is kept valid at its lower end. An answer of 0..0 becomes 1..1, and 5..3 becomes
    // 5..5. The upper end is not checked against the page total here.
    options.first = std::max(1, answer->first);
    options.last = std::max(options.first, answer->last);
    options.redo = answer->redo;
    start(options);
}

bool BookRecognition::recogniseMissing(int32_t first, int32_t last)
{
    if (!bookCanKeepText())
        return false;
    booktext::BookRunOptions options;
    options.first = std::max(1, first);
    options.last = std::max(options.first, last);
    start(options);
    // True when a run is still going, or when it ended Done at once (for example, every page
    // already had text). Any other immediate end gives false, and finished() has already shown the
    // message.
    return lastEnd_ == booktext::BookRun::End::Done || running();
}

int BookRecognition::runTotal() const
{
    return run_ ? run_->total() : 0;
}

// The worker pool is made once and reused by later runs. The text store and the run are replaced
// on every call, and this object serves as the run's text sink through store().
void BookRecognition::start(const booktext::BookRunOptions& options)
{
    const QString book = w_.viewer()->fileName();
    ocr::applyKeptLanguages(&w_);
    if (!pool_)
        pool_ = std::make_unique<ocrengine::PagePool>();
    store_ = std::make_unique<booktext::BookTextStore>(book);
    booktext::TextSink& sink = *this;
    run_ = std::make_unique<booktext::BookRun>(book, *pool_, sink);
    // The signals are connected before run_->start because the run can finish inside that call.
    // finished() must then already be connected so that lastEnd_ and the status bar are updated.
    connect(run_.get(), &booktext::BookRun::progress, this, &BookRecognition::showProgress);
    connect(run_.get(), &booktext::BookRun::pageFailed, this, &BookRecognition::pageFailed);
    connect(run_.get(), &booktext::BookRun::finished, this, &BookRecognition::finished);
    // Reset before the run starts; a run that ends at once overwrites lastEnd_ through finished().
    stored_ = 0;
    lastEnd_ = booktext::BookRun::End::Done;
    // How the last run ended is no news once the next one starts.
    w_.statusBar()->clearMessage();
    run_->start(options);
    if (!running())
        return;   // over at once: finished() has told why
    showProgress(0, run_->total());
    cancel_->show();
}

// Called by the run for each batch. A page counts only after the store has accepted it. On
// failure, error carries the reason back and nothing is emitted.
bool BookRecognition::store(const std::vector<booktext::RecognisedPage>& batch, QString& error)
{
    if (!store_->store(batch, error))
        return false;
    stored_ += int(batch.size());
    emit textStored(batch);
    return true;
}

void BookRecognition::cancel()
{
    if (running())
        run_->cancel();
}

void BookRecognition::showProgress(int done, int total)
{
    progress_->setText(booktext::progressText(done, total));
    progress_->show();
    emit progressed(done, total);
}

void BookRecognition::pageFailed(int32_t, const QString& message)
{
    w_.statusBar()->showMessage(message);
}

// Done with a total of 0 means the range held nothing to read; otherwise the kept count is shown,
// with the run's message appended when there is one. Cancelled reports something like "3 von 10
// Seiten". The three error ends clear the status bar and show the run's message in a dialog.
void BookRecognition::finished(booktext::BookRun::End how, const QString& message)
{
    lastEnd_ = how;
    progress_->hide();
    cancel_->hide();
    QStatusBar* status = w_.statusBar();
    using End = booktext::BookRun::End;
    switch (how) {
    case End::Done:
        if (run_->total() == 0)
            status->showMessage(QStringLiteral("Texterkennung: Jede Seite des Bereichs hat schon Text."));
        else
            status->showMessage(QStringLiteral("Texterkennung beendet: %1 erkannt.").arg(pagesText(stored_))
                                + (message.isEmpty() ? QString() : QLatin1Char(' ') + message));
        break;
    case End::Cancelled:
        status->showMessage(QStringLiteral("Texterkennung abgebrochen: %1 von %2 erkannt.")
                                .arg(stored_)
                                .arg(pagesText(run_->total())));
        break;
    case End::BookChanged:
    case End::SinkFailed:
    case End::CannotRead:
        status->clearMessage();
        prompt::current().message(&w_, message, prompt::Buttons::Ok, prompt::Icon::Critical);
        break;
    }
    // Emitted whatever the ending, after the widgets and the status bar are updated.
    emit runEnded();
}

} // namespace viewer

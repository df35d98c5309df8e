#pragma once
// "Seite &erkennen" and "&Buch erkennen..." of the "&Texterkennung" menu: the whole page on view,
// or all pages or a range of the book, recognised in the background on warm engine workers while
// the user reads on. The status bar tells how far the run is and offers "Abbrechen"; the text is
// kept in the book batch by batch, so a cancel keeps what came back.
//
// While a run works on the book, the commands that would change its pages are refused, in every
// window that shows the book (they would pull the book from under the run, which then could keep
// nothing); closing the window cancels the run.
#include "booktext/BookRun.h"
#include "booktext/TextSink.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

namespace booktext {
class BookTextStore;
}
namespace ocrengine {
class PagePool;
}

namespace viewer {

class frmSample;

class BookRecognition : public QObject, private booktext::TextSink {
    Q_OBJECT
public:
    explicit BookRecognition(frmSample& window);
    // A run still under way is cancelled, keeping what came back.
    ~BookRecognition() override;

    void recognisePage();   // mnuOcrSeite
    void recogniseBook();   // mnuOcrBuch
    // "Abbrechen" beside the progress: the pages that came back are kept.
    void cancel();

    // The pages first..last that have no kept text, for a command that waits for them (an
    // export) with the progress of its own. False, after telling the user why, when no run starts.
    bool recogniseMissing(int32_t first, int32_t last);

    bool running() const;
    // Pages the last run set out to read, and how it ended (Done before the first run).
    int runTotal() const;
    booktext::BookRun::End lastEnd() const { return lastEnd_; }
    // For the commands that change the book's pages: true, after telling the user, while a run
    // works on the book, here or in another window of the same book.
    bool refuseWhileRunning();

    QLabel* progressLabel() const { return progress_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    // The book keeps the text of these pages now (numbers as the book counts them).
    void textStored(const std::vector<booktext::RecognisedPage>& pages);
    // After each page that came back during a run.
    void progressed(int done, int total);
    // The run is over, however it ended.
    void runEnded();

private:
    bool store(const std::vector<booktext::RecognisedPage>& batch, QString& error) override;
    bool runningInAnotherWindow() const;
    // False, after telling the user why, when the book on view cannot take recognised text.
    bool bookCanKeepText();
    void start(const booktext::BookRunOptions& options);
    void showProgress(int done, int total);
    void pageFailed(int32_t page, const QString& message);
    void finished(booktext::BookRun::End how, const QString& message);

    frmSample& w_;
    QLabel* progress_;
    QPushButton* cancel_;
    std::unique_ptr<ocrengine::PagePool> pool_;   // started with the first run, kept warm after it
    std::unique_ptr<booktext::BookTextStore> store_;
    std::unique_ptr<booktext::BookRun> run_;
    int stored_ = 0;                         // pages whose text the run has kept so far
    booktext::BookRun::End lastEnd_ = booktext::BookRun::End::Done;
};

} // namespace viewer

// The window's commands on the text of a book, with the real engine on small rendered pages:
// "Seite erkennen" keeps the page's text in the book and "Text der Seite" shows it; "Buch
// erkennen..." runs in the background, can be cancelled and resumed, and refuses page commands
// meanwhile; "Suchen..." lists the hits of the whole book and goes from one to the next.
#include "app/frmMDI.h"
#include "booktext/BookText.h"
#include "ocr/LanguageChoice.h"
#include "ocr/frmOCR.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageTextRecord.h"
#include "platform/imaging/PageTypes.h"
#include "platform/imaging/PageWriter.h"
#include "platform/ocrengine/SamplePage.h"
#include "platform/ocrengine/SampleText.h"
#include "platform/richtext/RichTextBox.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextPages.h"
#include "viewer/BookRecognition.h"
#include "viewer/Navigation.h"
#include "viewer/Search.h"
#include "viewer/SearchHighlight.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <gtest/gtest.h>
#include <map>

using namespace std::chrono_literals;
using testing_support::Asked;

namespace {

// Text of the one message expected when a command that changes the book's pages is triggered in
// the window whose own book run is still going.
const QString kRefused =
    QStringLiteral("Die Texterkennung läuft noch. Bitte warten Sie, bis sie beendet ist, oder brechen Sie sie ab.");

// Each test first builds the book at path with makeBook, then opens it with openWindow, so the
// window reads what was written. renderedPages keeps every drawn page in rendered, so
// rendered[page - 1] belongs to that page; errorRate relies on this order. prompts answers the
// window's questions from a script and records every message, and the tests compare those
// messages. w points into the window that frame owns, so it is valid only while frame lives.
class TextCommands : public ::testing::Test {
protected:
    // A book of black-and-white pages; a page given a text keeps it as recognised before.
    void makeBook(const std::vector<QImage>& pictures, const std::map<int, imaging::PageText>& texts = {})
    {
        // Book pages are keyed from 1, so picture i becomes page i + 1.
        std::map<int32_t, imaging::PageContent> pages;
        for (size_t i = 0; i < pictures.size(); ++i) {
            imaging::PageContent& c = pages[int32_t(i + 1)];
            // Group 4 compression holds only two-colour pixels, so each picture is reduced to one
            // bit per pixel by a threshold before it is written.
            c.image = pictures[i].convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
            c.pageType = imaging::pagetype::BlackWhite;
            c.compression = imaging::compression::Group4;
            c.options = imaging::kGroup4Options;
            // Keys of texts are 1-based page numbers; {3, ...} gives page 3 a stored text, and
            // pages without a key get none.
            if (auto t = texts.find(int(i + 1)); t != texts.end())
                c.pageText = imaging::encodePageText(t->second);
        }
        imaging::writeBook(QString(), path, imaging::filetype::Tiff, pages);
    }

    // Pages quickly read: half an A5 page of German prose each.
    std::vector<QImage> renderedPages(int count)
    {
        std::vector<QImage> pictures;
        for (int i = 0; i < count; ++i) {
            // Each page gets its own variant number, 40 for the first and 41 for the second, so
            // the pages are drawn differently.
            ocrengine::sample::PageLayout layout;
            layout.size = QSize(1748, 1240);
            layout.variant = 40 + i;
            rendered.push_back(ocrengine::sample::renderPage(layout));
            pictures.push_back(rendered.back().picture);
        }
        return pictures;
    }

    // The ASSERT here only leaves this helper when it fails, so each test checks HasFatalFailure
    // right after the call before it uses w.
    void openWindow()
    {
        frame = std::make_unique<app::frmMDI>(path);
        frame->load(nullptr);
        frame->resize(1000, 800);
        frame->show();
        ASSERT_EQ(frame->bookCount(), 1);
        // Document windows are counted from 1, like the count checked just above.
        w = frame->documentWindow(1);
    }

    // Runs after every test, including one stopped by a failed assertion, so it also runs after
    // the tests that set languages through keepLanguages.
    void TearDown() override { TOCRSetLanguages(nullptr); }

    // Looks the action up by its object name and fires it, as the menu entry would.
    void trigger(const char* name) { w->action(QString::fromLatin1(name))->trigger(); }
    // Pumps the event loop until the window's book run reports that it has stopped, for at most
    // 240 seconds; false means it timed out, and callers assert on it.
    bool waitForRunEnd() { return testing_support::runEventsUntil([this] { return !w->bookRecognition().running(); }, 240s); }
    // Opens the file anew on each call, so the result is what is stored on disk, not what the
    // window holds; it is empty when the page has no text record or the record does not decode.
    std::optional<imaging::PageText> storedText(int32_t page) const
    {
        const auto book = imaging::BookFile::open(path);
        const auto record = imaging::pageTextRecord(*book, page);
        return record ? imaging::decodePageText(*record) : std::nullopt;
    }
    // Compares the lines as drawn, joined by single spaces with runs of whitespace collapsed, with
    // the recognised words; rendered is indexed page - 1.
    double errorRate(int32_t page, const imaging::PageText& text) const
    {
        return ocrengine::sample::characterErrorRate(rendered[size_t(page - 1)].lines().join(QLatin1Char(' ')).simplified(),
                                                ocrengine::sample::wordsOf(text));
    }

    // dir is declared before path, and members are initialised in declaration order, so the folder
    // exists before path is taken from it.
    testing_support::TempDir dir;
    testing_support::ScriptedPrompt prompts;
    QString path = dir.file(QStringLiteral("buch.tif"));
    std::vector<ocrengine::sample::RenderedPage> rendered;
    std::unique_ptr<app::frmMDI> frame;
    viewer::frmSample* w = nullptr;
};

TEST_F(TextCommands, RecognisingThePageOnViewKeepsItsTextInTheBookAndTheWindowShowsIt)
{
    makeBook(renderedPages(3));
    openWindow();
    ASSERT_FALSE(HasFatalFailure());
    // The page number is passed as text, as it would be typed into the page field.
    w->navigation().GehZuSeite(QStringLiteral("2"));

    // Without text yet, "Text der Seite" says so and shows nothing.
    trigger("mnuSeitentext");
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.messages().front(),
              QStringLiteral("Seite 2 hat noch keinen erkannten Text. Mit „Seite erkennen“ wird er erkannt."));
    prompts.clear();

    // Read in the languages chosen in the recognition options.
    ocr::keepLanguages({QStringLiteral("deu"), QStringLiteral("lat")});
    // Even one page runs in the background, so the test must wait for the run to end before it
    // reads the file.
    trigger("mnuOcrSeite");
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(prompts.messages(), QStringList());
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Texterkennung beendet: 1 Seite erkannt."));
    EXPECT_TRUE(w->bookRecognition().progressLabel()->isHidden());
    const auto text = storedText(2);
    ASSERT_TRUE(text.has_value());
    EXPECT_LT(errorRate(2, *text), 0.03) << ocrengine::sample::wordsOf(*text).toStdString();
    // The stored text names the languages that keepLanguages chose, in the same order.
    EXPECT_EQ(text->languages, (QStringList{QStringLiteral("deu"), QStringLiteral("lat")}));
    // Only the page on view is read; its neighbours keep no text.
    EXPECT_FALSE(storedText(1).has_value());
    EXPECT_FALSE(storedText(3).has_value());

    // The run's own write is no foreign change: paging on and back asks nothing.
    trigger("mnuNext");
    trigger("mnuPrevious");
    EXPECT_EQ(w->viewer()->shownPage(), 2);
    EXPECT_EQ(prompts.messages(), QStringList());

    trigger("mnuSeitentext");
    // The text window has a single instance; "Text der Seite" shows it with the stored text of the
    // page on view.
    ocr::frmOCR* window = ocr::frmOCR::instance();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    const QString shown = window->RTF0->text().simplified();
    // The shown text is held to a tighter limit against the stored words than against the drawn
    // page, since it should repeat what is stored.
    EXPECT_LT(ocrengine::sample::characterErrorRate(ocrengine::sample::wordsOf(*text), shown), 0.02) << shown.toStdString();
}

TEST_F(TextCommands, ABookRunRefusesPageCommandsCanBeCancelledAndResumes)
{
    makeBook(renderedPages(3));
    openWindow();
    ASSERT_FALSE(HasFatalFailure());
    // Answers the page-range question with pages 1 to 3.
    prompts.answerPageRange(prompt::PageRangeAnswer{1, 3, false});
    trigger("mnuOcrBuch");
    // Exactly one question is asked, the page range, and the page total it offers is the book's
    // three pages.
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked().front().kind, Asked::Kind::PageRange);
    EXPECT_EQ(prompts.lastPageRange().pageTotal, 3);
    viewer::BookRecognition& run = w->bookRecognition();
    ASSERT_TRUE(run.running());
    // Before any page is done, the label counts 0 of the 3 pages to read.
    EXPECT_EQ(run.progressLabel()->text(), QStringLiteral("Texterkennung: Seite 0 von 3"));
    EXPECT_TRUE(run.cancelButton()->isVisible());
    prompts.clear();

    // Reading goes on meanwhile; changing the pages waits for the run.
    trigger("mnuNext");
    EXPECT_EQ(w->viewer()->shownPage(), 2);
    // Each command that would change the pages gets exactly the refusal text and nothing else; the
    // unchanged page count then shows that the delete did not happen.
    for (const char* command : {"mnuDeletePage", "mnuVersetzenAnfang", "mnuResave"}) {
        trigger(command);
        EXPECT_EQ(prompts.messages(), QStringList{kRefused}) << command;
        prompts.clear();
    }
    EXPECT_EQ(imaging::BookFile::open(path)->pageCount(), 3);

    // The same book in a second window: its page commands and a second run wait for the run too.
    frame->startbefehl() = path;
    frame->open();
    ASSERT_EQ(frame->bookCount(), 2);
    viewer::frmSample* second = frame->documentWindow(2);
    const QString refusedThere = QStringLiteral(
        "Das Buch wird in einem anderen Fenster gerade erkannt. Bitte warten Sie, bis die Texterkennung dort beendet "
        "ist, oder brechen Sie sie dort ab.");
    // From the second window, a page command and a second book run both get the message that names
    // the other window, and no run starts there.
    for (const char* command : {"mnuDeletePage", "mnuOcrBuch"}) {
        second->action(QString::fromLatin1(command))->trigger();
        EXPECT_EQ(prompts.messages(), QStringList{refusedThere}) << command;
        prompts.clear();
    }
    EXPECT_FALSE(second->bookRecognition().running());
    EXPECT_EQ(imaging::BookFile::open(path)->pageCount(), 3);

    // Waits until one page is counted as done before cancelling, so the cancel lands while the run
    // is between pages.
    ASSERT_TRUE(testing_support::runEventsUntil(
        [&] { return run.progressLabel()->text() == QStringLiteral("Texterkennung: Seite 1 von 3"); }, 240s));
    run.cancelButton()->click();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_TRUE(w->statusBar()->currentMessage().startsWith(QStringLiteral("Texterkennung abgebrochen: ")))
        << w->statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(run.cancelButton()->isHidden());
    // How many pages kept their text depends on timing, so between one and two are accepted, and
    // their texts are kept as they were for comparison.
    std::vector<int32_t> kept;
    for (int32_t page = 1; page <= 3; ++page)
        if (storedText(page))
            kept.push_back(page);
    ASSERT_FALSE(kept.empty());
    ASSERT_LT(kept.size(), 3u);
    std::map<int32_t, imaging::PageText> before;
    for (int32_t page : kept)
        before[page] = *storedText(page);

    // Again over the whole book: only the pages without text are read, those kept stay as they were.
    prompts.answerPageRange(prompt::PageRangeAnswer{1, 3, false});
    trigger("mnuOcrBuch");
    ASSERT_TRUE(run.running());
    // The total counts only pages still without text: with one page kept, the label reads "Seite 0
    // von 2".
    EXPECT_EQ(run.progressLabel()->text(), QStringLiteral("Texterkennung: Seite 0 von %1").arg(3 - kept.size()));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(prompts.messages(), QStringList());
    for (int32_t page = 1; page <= 3; ++page) {
        const auto text = storedText(page);
        ASSERT_TRUE(text.has_value()) << page;
        EXPECT_LT(errorRate(page, *text), 0.03) << page;
        if (before.count(page)) {
            // A page read in the first run must come through the second one unchanged, byte for
            // byte equal as decoded.
            EXPECT_EQ(*text, before[page]) << page;
        }
    }
    // Nothing left to read, and the page command goes through again.
    prompts.answerPageRange(prompt::PageRangeAnswer{1, 3, false});
    // With every page in the range already read, no run starts, and only the status bar says so.
    trigger("mnuOcrBuch");
    EXPECT_FALSE(run.running());
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Texterkennung: Jede Seite des Bereichs hat schon Text."));
    // With no run going, the delete is accepted: the book goes from 3 pages to 2, with no message.
    trigger("mnuDeletePage");
    EXPECT_EQ(imaging::BookFile::open(path)->pageCount(), 2);
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST_F(TextCommands, APageTheEngineCannotReadIsNamedAndPassedOver)
{
    std::vector<QImage> pictures = renderedPages(1);
    QImage speck(4, 4, QImage::Format_Grayscale8);   // below the smallest picture the engine reads
    speck.fill(255);
    // The speck is placed first, so it becomes page 1 and the drawn page becomes page 2.
    pictures.insert(pictures.begin(), speck);
    // An empty entry keeps rendered[page - 1] in line with the pages after the insert.
    rendered.insert(rendered.begin(), ocrengine::sample::RenderedPage{});
    makeBook(pictures);
    openWindow();
    ASSERT_FALSE(HasFatalFailure());
    prompts.answerPageRange(prompt::PageRangeAnswer{1, 2, false});
    trigger("mnuOcrBuch");
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(prompts.messages(), QStringList());
    // Both results land in one status message: the count of pages read, then the page that could
    // not be read.
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Texterkennung beendet: 1 Seite erkannt. "
                                                               "Texterkennung: Seite 1 konnte nicht gelesen werden."));
    EXPECT_FALSE(storedText(1).has_value());
    ASSERT_TRUE(storedText(2).has_value());
    EXPECT_LT(errorRate(2, *storedText(2)), 0.03);
}

TEST_F(TextCommands, ClosingTheWindowDuringARunCancelsItAndKeepsTheBookReadable)
{
    makeBook(renderedPages(2));
    openWindow();
    ASSERT_FALSE(HasFatalFailure());
    prompts.answerPageRange(prompt::PageRangeAnswer{1, 2, true});
    trigger("mnuOcrBuch");
    ASSERT_TRUE(w->bookRecognition().running());
    // The window is closed and destroyed while the run is still going; the file must then open
    // with both pages and its book text must load without throwing.
    frame->close();
    frame.reset();
    const auto book = imaging::BookFile::open(path);
    EXPECT_EQ(book->pageCount(), 2);
    EXPECT_NO_THROW(booktext::loadBookText(*book));
}

TEST_F(TextCommands, SearchListsTheHitsOfTheBookAndGoesFromOneToTheNext)
{
    const QSize size(800, 600);
    QImage paper(size, QImage::Format_Grayscale8);
    paper.fill(255);
    const std::vector<QImage> blank(4, paper);
    // Page 2 is given no text, and pages 1, 3 and 4 are given lines in stored text; the pictures
    // themselves are blank.
    makeBook(blank, {{1, testing_support::textPage({{{"Das Buch liegt", "auf dem Tisch"}}}, size)},
                     {3, testing_support::textPage({{{"ein Wörterbuch und", "noch ein Buch"}}}, size)},
                     {4, testing_support::textPage({{{"nichts davon"}}}, size)}});
    openWindow();
    ASSERT_FALSE(HasFatalFailure());
    viewer::Search& search = w->search();

    trigger("mnuSuchen");
    ASSERT_FALSE(search.bar()->isHidden());
    // The search bar sits directly to the right of the viewer, starting one pixel past the
    // viewer's right edge.
    EXPECT_EQ(search.bar()->geometry().left(), w->viewer()->geometry().right() + 1);
    search.field()->setText(QStringLiteral("buch"));
    // setText does not emit textEdited, since Qt sends that signal only for user edits, so it is
    // emitted here by hand to start the search.
    emit search.field()->textEdited(search.field()->text());
    QStringList listed;
    for (int i = 0; i < search.list()->count(); ++i)
        listed << search.list()->item(i)->text();
    // Hits are listed in page order, one entry per matching line, and matching ignores case and
    // also finds the word inside "Wörterbuch". Page 4 has no hit. Page 2 has no text and is listed
    // last as not yet read.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Seite 1: Das Buch liegt"),
                                   QStringLiteral("Seite 3: ein Wörterbuch und"),
                                   QStringLiteral("Seite 3: noch ein Buch"),
                                   QStringLiteral("Seite 2: noch nicht erkannt")}));
    // No hit is current until the user steps to one.
    EXPECT_EQ(search.current(), -1);

    // Enter and F3 forward, Shift+F3 back, round the book; each hit's words marked on its page.
    QAction* forward = w->findChild<QAction*>(QStringLiteral("SucheWeiter"));
    QAction* backward = w->findChild<QAction*>(QStringLiteral("SucheZurueck"));
    ASSERT_TRUE(forward && backward);
    EXPECT_EQ(forward->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(backward->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    // Each row is one step, followed by the hit index and page expected after it; the fourth row
    // wraps from the last hit to the first, and the fifth wraps back from the first to the last.
    const struct {
        std::function<void()> step;
        int hit;
        int page;
    } steps[] = {
        {[&] { emit search.field()->returnPressed(); }, 0, 1},
        {[&] { forward->trigger(); }, 1, 3},
        {[&] { forward->trigger(); }, 2, 3},
        {[&] { forward->trigger(); }, 0, 1},
        {[&] { backward->trigger(); }, 2, 3},
        {[&] { backward->trigger(); }, 1, 3},
    };
    for (const auto& s : steps) {
        s.step();
        EXPECT_EQ(search.current(), s.hit);
        EXPECT_EQ(w->viewer()->shownPage(), s.page);
        EXPECT_EQ(search.list()->currentRow(), s.hit);
        EXPECT_TRUE(search.highlight()->drawn());
        EXPECT_EQ(search.highlight()->boxes(), search.result().hits[size_t(s.hit)].boxes);
    }
    // Page 3's hits are different words: "Wörterbuch", then "Buch".
    EXPECT_NE(search.result().hits[1].boxes, search.result().hits[2].boxes);

    // Paged away from the hit, the mark goes with it; the entry of a page without text leads there.
    trigger("mnuFirst");
    EXPECT_FALSE(search.highlight()->drawn());
    // Item 3 is the entry for page 2, which has no text; activating it still goes to that page.
    emit search.list()->itemActivated(search.list()->item(3));
    EXPECT_EQ(w->viewer()->shownPage(), 2);

    trigger("mnuSuchen");
    search.close();
    EXPECT_TRUE(search.bar()->isHidden());
    EXPECT_EQ(prompts.messages(), QStringList());
}

TEST_F(TextCommands, TheSearchListTakesTheTextOfARunAsItIsStored)
{
    // Page 1 already has a stored text and page 2 has none, so the search starts with page 2
    // listed as not yet read.
    makeBook(renderedPages(2), {{1, testing_support::textPage({{{"vorher erkannt"}}}, QSize(1748, 1240))}});
    openWindow();
    ASSERT_FALSE(HasFatalFailure());
    viewer::Search& search = w->search();
    // A word of page 2 as it was drawn.
    const QString word = rendered[1].lines().join(QLatin1Char(' ')).split(QLatin1Char(' ')).value(2);
    trigger("mnuSuchen");
    search.field()->setText(word);
    emit search.field()->textEdited(word);
    EXPECT_EQ(search.list()->item(search.list()->count() - 1)->text(), QStringLiteral("Seite 2: noch nicht erkannt"));

    w->navigation().GehZuSeite(QStringLiteral("2"));
    // After the run the list is rebuilt from the stored text with no new edit of the field: page 2
    // now has hits, and its not-read entry is gone.
    trigger("mnuOcrSeite");
    ASSERT_TRUE(waitForRunEnd());
    ASSERT_GT(search.list()->count(), 0);
    EXPECT_TRUE(search.list()->item(0)->text().startsWith(QStringLiteral("Seite 2: "))) << word.toStdString();
    for (int i = 0; i < search.list()->count(); ++i)
        EXPECT_NE(search.list()->item(i)->text(), QStringLiteral("Seite 2: noch nicht erkannt"));
}

} // namespace

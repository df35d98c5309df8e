// A recognition run against an engine that plays back result bytes: the checks of the results,
// the messages, and what reaches the text box.
#include "ocr/RecognitionRun.h"
#include "ocr/frmOCR.h"
#include "platform/richtext/RichTextBox.h"
#include "tests/ocr/OcrSupport.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDir.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <utility>
#include <gtest/gtest.h>

using ocr_testing::PlaybackEngine;

namespace {

// Each test gets a new window wired to the playback engine. Lexicon and formatting are off so the
// text arrives exactly as recognised.
class Run : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    testing_support::ScriptedPrompt prompts;
    ocr::frmOCR* w = nullptr;

    void SetUp() override
    {
        // The engine's state is static, so it is reset before the window can make any call.
        PlaybackEngine::reset();
        w = new ocr::frmOCR;
        w->setEngine(&PlaybackEngine::calls);
        w->RTF0->setFont(ocr_testing::testFont());
        w->settings().Lexikon = false;
        w->settings().Format = false;
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::white);
        // The run recognises the clipboard picture (the job type is checked further down), so a
        // plain white image is put there first.
        QGuiApplication::clipboard()->setImage(picture);
    }
    void TearDown() override { delete w; }

    // Append mode decides whether results replace the box's text or are added to it.
    void startWith(const QString& text, bool append)
    {
        w->RTF0->setText(text);
        w->setAppendMode(append);
    }
    void run(const QByteArray& bytes)
    {
        PlaybackEngine::bytes = bytes;
        ocr::runOnClipboard(*w);
    }
};

TEST_F(Run, AHeaderWithoutItemsMeansNothingWasRecognised)
{
    ocr::Results none;
    startWith("alt", false);
    run(ocr_testing::bytesOf(none));
    // With no items, the user is told, the text is cleared in replace mode, and append mode is
    // switched off in both modes.
    EXPECT_EQ(prompts.messages(), QStringList{"Keine Zeichen erkannt"});
    EXPECT_EQ(prompts.asked().back().icon, prompt::Icon::Information);
    EXPECT_EQ(w->RTF0->text(), "");
    EXPECT_FALSE(w->appendMode());

    // In append mode the text stays.
    startWith("alt", true);
    run(ocr_testing::bytesOf(none));
    EXPECT_EQ(w->RTF0->text(), "alt");
    EXPECT_FALSE(w->appendMode());
}

TEST_F(Run, WrongIdentifiersAreReported)
{
    ocr::Results header = ocr_testing::resultsOf("ab.");
    // A wrong header identifier is reported with its value appended, but the items are still laid
    // out.
    header.header.StructId = 7;
    startWith("", false);
    run(ocr_testing::bytesOf(header));
    EXPECT_EQ(prompts.messages(), QStringList{"Falsche Kennung der Kopfzeilen7"});
    EXPECT_EQ(prompts.asked().back().icon, prompt::Icon::Critical);
    // The results are still laid out.
    EXPECT_EQ(w->RTF0->text(), "ab.");

    prompts.clear();
    ocr::Results item = ocr_testing::resultsOf("cd.");
    // A wrong identifier on an item is reported, and the results then count as empty, so "nothing
    // recognised" follows and the text is cleared.
    item.items.front().StructId = 1;
    startWith("", false);
    run(ocr_testing::bytesOf(item));
    EXPECT_EQ(prompts.messages(),
              QStringList({"Falsche Kennung der Struktur der Zeichen1", "Keine Zeichen erkannt"}));
    EXPECT_EQ(w->RTF0->text(), "");
}

TEST_F(Run, OnlyWholeItemsAreRead)
{
    ocr::Results r = ocr_testing::resultsOf("xyz.");
    QByteArray bytes = ocr_testing::bytesOf(r);
    // Cutting 8 bytes breaks the last item, so only the three whole items before it are read and
    // the "." is lost.
    bytes.chop(8);
    startWith("", false);
    run(bytes);
    EXPECT_EQ(w->RTF0->text(), "xyz");

    // Shorter than a header: nothing recognised; the text, changed by the layout, stays.
    EXPECT_TRUE(prompts.messages().isEmpty());
    // The box is not reset here, so it still holds the first run's "xyz" when the too-short block
    // arrives.
    run(bytes.left(12));
    EXPECT_EQ(w->RTF0->text(), "xyz");
    EXPECT_EQ(prompts.messages(), QStringList{"Keine Zeichen erkannt"});
}

TEST_F(Run, TheJobCarriesTheConfiguredOptionsAndTheEngineIsShutDown)
{
    w->configuredJob().ProcessOptions.DeskewOff = TOCRTRUE;
    w->configuredJob().ProcessOptions.DisableCharacter['x'] = TOCRTRUE;
    // The job must carry the options configured in the window, not the defaults.
    run(ocr_testing::bytesOf(ocr_testing::resultsOf("a")));
    EXPECT_EQ(PlaybackEngine::jobs, 1);
    EXPECT_EQ(PlaybackEngine::lastJob.JobType, TOCRJOBTYPE_DIBCLIPBOARD);
    EXPECT_EQ(PlaybackEngine::lastJob.PageNo, 0);
    EXPECT_STREQ(PlaybackEngine::lastJob.InputFile, "");
    EXPECT_EQ(PlaybackEngine::lastJob.ProcessOptions.DeskewOff, TOCRTRUE);
    EXPECT_EQ(PlaybackEngine::lastJob.ProcessOptions.DisableCharacter['x'], TOCRTRUE);
    EXPECT_EQ(PlaybackEngine::shutdowns, 1);
    EXPECT_FALSE(ocr::recognitionRunning());
}

TEST_F(Run, FailuresEndTheRunWithoutTouchingTheText)
{
    // When initialisation fails, the message appears and no job is submitted.
    PlaybackEngine::initialiseStatus = TOCRERR_NOWORKER;
    startWith("alt", false);
    run(ocr_testing::bytesOf(ocr_testing::resultsOf("neu")));
    EXPECT_EQ(prompts.messages(), QStringList{"Fehler bei TOCR-Initialisierung"});
    EXPECT_EQ(prompts.asked().back().icon, prompt::Icon::None);
    EXPECT_EQ(PlaybackEngine::jobs, 0);

    prompts.clear();
    PlaybackEngine::initialiseStatus = 0;
    // A job that ends in error leaves the text alone, shows no message and restores the cursor.
    PlaybackEngine::finalJobStatus = TOCRJOBSTATUS_ERROR;
    run(ocr_testing::bytesOf(ocr_testing::resultsOf("neu")));
    EXPECT_EQ(w->RTF0->text(), "alt");
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Run, ClosingTheWindowWhileTheEngineWorksEndsTheRunQuietly)
{
    QPointer<ocr::frmOCR> window(w);
    // Five busy polls would keep the run polling. The std::exchange makes the window close on the
    // first poll only.
    PlaybackEngine::busyPolls = 5;
    bool closed = false;
    PlaybackEngine::onPoll = [&] {
        if (!std::exchange(closed, true))
            window->close();
    };
    run(ocr_testing::bytesOf(ocr_testing::resultsOf("nie.")));
    // The engine is asked no more after the window has shut it down.
    EXPECT_EQ(PlaybackEngine::busyPolls, 4);
    EXPECT_GE(PlaybackEngine::shutdowns, 1);
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // If closing destroyed the window, the QPointer is null and TearDown's delete does nothing;
    // otherwise it deletes the still-living window.
    w = window;
}

} // namespace

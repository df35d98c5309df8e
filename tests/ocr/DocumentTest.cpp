// The document window's recognition command and the window's "&Neu" and "&Anfügen" on it.
#include "ocr/DocumentRecognition.h"
#include "ocr/frmOCR.h"
#include "platform/richtext/RichTextBox.h"
#include "tests/ocr/OcrSupport.h"
#include "tests/viewer/WindowFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QRubberBand>

using ocr_testing::PlaybackEngine;

namespace {

class Recognition : public Window {
protected:
    QPointer<ocr::frmOCR> ocrWindow;

    void SetUp() override
    {
        PlaybackEngine::reset();
        open(1);
        ocrWindow = ocr::frmOCR::open(frame.get(), w);
        ocrWindow->setEngine(&PlaybackEngine::calls);
        ocrWindow->settings().Format = false;
        ocrWindow->settings().Lexikon = false;
    }
    void TearDown() override { delete ocrWindow; }

    void mark(const QRect& r)
    {
        w->viewer()->setMarkedRect(r);
        emit w->viewer()->rectDrawn(r.x(), r.y(), r.width(), r.height());
    }
    void recognise(const QString& text)
    {
        PlaybackEngine::bytes = ocr_testing::bytesOf(ocr_testing::resultsOf(text));
        w->action("mnuOCR")->trigger();
    }
};

TEST_F(Recognition, WithoutAMarkedRectangleTheWindowIsOnlyShown)
{
    ocrWindow->RTF0->setText("bleibt");
    recognise("neu");
    EXPECT_TRUE(ocrWindow->isVisible());
    EXPECT_EQ(ocrWindow->RTF0->text(), "bleibt");
    EXPECT_EQ(PlaybackEngine::jobs, 0);
}

TEST_F(Recognition, TheMarkedRectangleGoesThroughTheClipboardToTheEngine)
{
    mark(QRect(2, 3, 30, 20));
    ASSERT_TRUE(w->selectionFlag());
    recognise("erkannt.");
    EXPECT_EQ(PlaybackEngine::jobs, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(30, 20));
    // The rectangle went to the engine: it no longer counts, so it is no longer drawn, and
    // nothing is left to trim.
    EXPECT_FALSE(w->selectionFlag());
    EXPECT_TRUE(w->viewer()->markedRect().isEmpty());
    EXPECT_FALSE(w->viewer()->viewport()->findChild<QRubberBand*>()->isVisible());
    EXPECT_FALSE(w->action("mnuTrimPage")->isEnabled());
    // 300 dots per inch.
    EXPECT_FLOAT_EQ(ocrWindow->pageResolution(), 11700.0f);
    EXPECT_TRUE(ocrWindow->isVisible());
    EXPECT_EQ(ocrWindow->RTF0->text(), "erkannt.");
}

TEST_F(Recognition, AHiddenWindowAppendsTheNextRecognition)
{
    mark(QRect(0, 0, 20, 20));
    recognise("eins.");
    ocrWindow->cAbbruch->click();
    ASSERT_FALSE(ocrWindow->isVisible());
    mark(QRect(0, 0, 20, 20));
    recognise("zwei.");
    EXPECT_TRUE(ocrWindow->isVisible());
    EXPECT_EQ(ocrWindow->RTF0->text(), "eins.\nzwei.");

    // "&Neu" replaces, after the question; "&Anfügen" appends and leaves the caret at the end.
    mark(QRect(0, 0, 20, 20));
    PlaybackEngine::bytes = ocr_testing::bytesOf(ocr_testing::resultsOf("drei."));
    prompts.answer(prompt::Answer::Yes);
    ocrWindow->cNeu->click();
    EXPECT_EQ(prompts.messages(), QStringList{"Änderungen gehen verloren! Fortsetzen?"});
    EXPECT_EQ(ocrWindow->RTF0->text(), "drei.");
    mark(QRect(0, 0, 20, 20));
    PlaybackEngine::bytes = ocr_testing::bytesOf(ocr_testing::resultsOf("vier."));
    ocrWindow->cPlus->click();
    EXPECT_EQ(ocrWindow->RTF0->text(), "drei.\nvier.");
    EXPECT_EQ(ocrWindow->RTF0->selStart(), 11);
}

TEST_F(Recognition, ASecondCommandWhileTheEngineWorksDoesNothing)
{
    PlaybackEngine::busyPolls = 3;
    mark(QRect(0, 0, 20, 20));
    bool tried = false;
    PlaybackEngine::onPoll = [&] {
        if (tried)
            return;
        tried = true;
        // The hourglass shows while the engine works.
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
        mark(QRect(0, 0, 20, 20));
        w->recognition()->mnuOCR_Click();
        // Nor do the window's buttons, which would turn the run into an appended one.
        ocrWindow->cPlus->click();
        ocrWindow->cNeu->click();
    };
    recognise("einmal.");
    EXPECT_TRUE(tried);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(PlaybackEngine::jobs, 1);
    EXPECT_EQ(ocrWindow->RTF0->text(), "einmal.");
}

} // namespace

// What a window that shows pages hands the recognition, and all it hands: a picture, its
// resolution and where the recognition window belongs. No document window stands behind it here.
#include "ocr/PictureRecognition.h"
#include "ocr/frmOCR.h"
#include "platform/richtext/RichTextBox.h"
#include "tests/ocr/OcrSupport.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDir.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

using ocr_testing::PlaybackEngine;

TEST(PictureRecognition, APictureAndItsResolutionAreAllItNeeds)
{
    testing_support::TempDir dir;
    testing_support::ScriptedPrompt prompts;
    PlaybackEngine::reset();
    QPointer<ocr::frmOCR> window = ocr::frmOCR::open(nullptr, nullptr);
    window->setEngine(&PlaybackEngine::calls);
    window->settings().Format = false;
    window->settings().Lexikon = false;
    int again = 0;
    const ocr::RecognitionSource source{nullptr, nullptr, [&again] { ++again; }};

    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::white);
    PlaybackEngine::bytes = ocr_testing::bytesOf(ocr_testing::resultsOf("gelesen."));
    ocr::recognise(source, picture, 200);
    EXPECT_EQ(PlaybackEngine::jobs, 1);
    EXPECT_EQ(window->RTF0->text(), "gelesen.");
    EXPECT_FLOAT_EQ(window->pageResolution(), 7800.0f);   // pixels per metre
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), picture.size());
    EXPECT_TRUE(window->isVisible());

    // Nothing to read: the clipboard is emptied and the engine is not asked.
    ocr::recognise(source, QImage(), 200);
    EXPECT_EQ(PlaybackEngine::jobs, 1);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_FALSE(data && data->hasImage());

    // "&Anfügen" runs the recognition command of the window in front, whichever it is.
    window->cPlus->click();
    EXPECT_EQ(again, 1);
    EXPECT_TRUE(prompts.messages().isEmpty());
    delete window;
}

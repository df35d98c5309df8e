// From a rendered page to laid-out text: a rectangle marked in the document window, the recognition
// command, and the engine itself.
#include "app/frmMDI.h"
#include "ocr/frmOCR.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageWriter.h"
#include "platform/richtext/RichTextBox.h"
#include "tests/support/RenderedText.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDir.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <gtest/gtest.h>

namespace {

TEST(EndToEnd, AMarkedParagraphBecomesTextWithItsLines)
{
    testing_support::TempDir dir;
    testing_support::ScriptedPrompt prompts;
    const QStringList lines = {QString::fromUtf8("Die Sonne scheint über dem Fluss."),
                               QString::fromUtf8("Morgen fahren wir in die Stadt,"),
                               QString::fromUtf8("um frische Brötchen zu kaufen.")};
    testing_support::RenderedText page = testing_support::renderText(QSize(2480, 1200), lines, QPoint(300, 400));
    imaging::PageContent content;
    content.image = page.image.convertToFormat(QImage::Format_Mono);
    content.pageType = imaging::pagetype::BlackWhite;
    content.compression = imaging::compression::Group4;
    content.options = imaging::kGroup4Options;
    const QString book = dir.file("seite.tif");
    imaging::writeBook(QString(), book, imaging::filetype::Tiff, {{1, content}});

    app::frmMDI frame(book);
    frame.load(nullptr);
    frame.show();
    viewer::frmSample* window = frame.documentWindow(1);
    const QRect marked = page.text.adjusted(-30, -30, 30, 30);
    window->viewer()->setMarkedRect(marked);
    emit window->viewer()->rectDrawn(marked.x(), marked.y(), marked.width(), marked.height());
    window->action("mnuOCR")->trigger();

    ocr::frmOCR* ocrWindow = ocr::frmOCR::instance();
    ASSERT_NE(ocrWindow, nullptr);
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join(" / ").toStdString();
    // Word mode with the page's margins, paragraphs joined: the first line ends a sentence, the
    // second runs on into the third.
    QStringList got = ocrWindow->RTF0->text().split(u'\n');
    for (QString& line : got)
        line = line.simplified();
    EXPECT_EQ(got.join(u'|').toStdString(), (lines[0] + u'|' + lines[1] + u' ' + lines[2]).toStdString());
    delete ocrWindow;
}

} // namespace

// The recognition languages of "Verarbeitungsoptionen": the installed ones listed, the ticked
// ones kept in the settings and handed to the engine, a kept one that is not installed said.
#include "ocr/LanguageChoice.h"
#include "ocr/frmOCR.h"
#include "ocr/frmProcessOptions.h"
#include "platform/ocrengine/RecognitionLanguages.h"
#include "tests/ocr/OcrSupport.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary directory and scripted prompt; TearDown passes nullptr to
// TOCRSetLanguages, resetting the engine's languages so one test's choice does not carry into the
// next.
class Languages : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    testing_support::ScriptedPrompt prompts;

    void TearDown() override { TOCRSetLanguages(nullptr); }

    // What the dialog lists: "code" for a ticked entry, "(code)" for one not ticked.
    static QStringList listed(const ocr::frmProcessOptions& dialog)
    {
        QStringList out;
        // Rows are read in display order, and the code comes from the UserRole data, not the
        // visible text such as "Fraktur (frk)".
        for (int i = 0; i < dialog.lstLanguages->count(); ++i) {
            const QListWidgetItem* item = dialog.lstLanguages->item(i);
            const QString code = item->data(Qt::UserRole).toString();
            out << (item->checkState() == Qt::Checked ? code : QStringLiteral("(%1)").arg(code));
        }
        return out;
    }
};

TEST_F(Languages, TheTickedLanguagesAreKeptAndApplied)
{
    // The installed set is a fixed precondition, so the rows ticked below by index are known to be
    // frk and lat.
    ASSERT_EQ(ocrengine::installedLanguages(), (QStringList{"deu", "eng", "fra", "frk", "lat"}));
    EXPECT_EQ(ocr::keptLanguages(), QStringList{"deu"});
    auto* window = new ocr::frmOCR;
    window->setEngine(&ocr_testing::PlaybackEngine::calls);
    QStringList shown;
    // processOptions runs the dialog modally and blocks, so this zero-delay timer fires inside the
    // dialog's event loop to read and operate it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ocr::frmProcessOptions*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = listed(*dialog);
        EXPECT_EQ(dialog->lstLanguages->item(3)->text(), QStringLiteral("Fraktur (frk)"));
        dialog->lstLanguages->item(3)->setCheckState(Qt::Checked);
        dialog->lstLanguages->item(4)->setCheckState(Qt::Checked);
        dialog->cmdOK->click();
    });
    window->processOptions();
    // On the first showing only the kept "deu" is ticked, and the rest follow in installed order.
    EXPECT_EQ(shown, (QStringList{"deu", "(eng)", "(fra)", "(frk)", "(lat)"}));
    // OK both keeps the ticked codes and hands them to the engine.
    EXPECT_EQ(ocr::keptLanguages(), (QStringList{"deu", "frk", "lat"}));
    EXPECT_EQ(ocrengine::recognitionLanguages(), (QStringList{"deu", "frk", "lat"}));

    // Shown again as kept, the main one first; "Abbrechen" changes nothing.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ocr::frmProcessOptions*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = listed(*dialog);
        // Unticking "deu" and then cancelling must leave the kept list as it was.
        dialog->lstLanguages->item(0)->setCheckState(Qt::Unchecked);
        dialog->cmdCancel->click();
    });
    window->processOptions();
    // Kept languages now come first, ticked, ahead of the unticked ones.
    EXPECT_EQ(shown, (QStringList{"deu", "frk", "lat", "(eng)", "(fra)"}));
    EXPECT_EQ(ocr::keptLanguages(), (QStringList{"deu", "frk", "lat"}));
    // Every language was installed, so no message was shown.
    EXPECT_EQ(prompts.messages(), QStringList());
    delete window;
}

TEST_F(Languages, AKeptLanguageThatIsNotInstalledIsSaidAndLeftOut)
{
    // Each case gives the kept codes, the codes the engine should receive, and the one expected
    // message, or none when it is empty.
    const struct {
        QStringList kept;
        QStringList applied;
        QString message;
    } cases[] = {
        {{"xyz", "eng"}, {"eng"}, QStringLiteral("Die Erkennungssprache „xyz“ ist nicht installiert; erkannt wird mit eng.")},
        {{"grc", "xyz"}, {"deu"},
         QStringLiteral("Die Erkennungssprachen „grc“, „xyz“ sind nicht installiert; erkannt wird mit deu.")},
        {{"fra", "lat"}, {"fra", "lat"}, QString()},
    };
    for (const auto& c : cases) {
        // Messages are cleared so that each case is checked against its own message only.
        prompts.clear();
        ocr::keepLanguages(c.kept);
        ocr::applyKeptLanguages(nullptr);
        // Missing codes are left out; when none remain the engine gets "deu", and the message
        // names all missing codes, singular or plural to match.
        EXPECT_EQ(ocrengine::recognitionLanguages(), c.applied) << c.kept.join('+').toStdString();
        EXPECT_EQ(prompts.messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
}

} // namespace

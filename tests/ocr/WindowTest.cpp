// The recognition window: its settings in the store, its commands and its "&Formatierung" menu.
#include "ocr/Formatting.h"
#include "ocr/frmOCR.h"
#include "ocr/frmProcessOptions.h"
#include "platform/profile/SettingsStore.h"
#include "platform/richtext/RichTextBox.h"
#include "tests/ocr/OcrSupport.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using ocr::frmOCR;

namespace {

// Collects every URL passed to its open slot, so it can stand in as the desktop-services handler
// for "file" URLs and the test can check what would have been opened.
class Recorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// Each test gets a new window that runs on the playback engine, a temporary directory, and
// scripted answers for its prompts. The window is held in a QPointer, so reopen and the closing
// test can tell when deferred deletion has destroyed it.
class OcrWindow : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    testing_support::ScriptedPrompt prompts;
    QPointer<frmOCR> w;

    void SetUp() override
    {
        // The playback engine keeps its counters statically, so they are reset before the window
        // is built; otherwise shutdowns from an earlier test would be counted here.
        ocr_testing::PlaybackEngine::reset();
        w = create();
    }
    // A QPointer whose window was already destroyed is null, and deleting null does nothing, so
    // this also holds after the window has closed itself.
    void TearDown() override { delete w; }

    static frmOCR* create()
    {
        // Every window, including the one made after a restart, is built the same way and is
        // handed the playback engine's calls.
        auto* window = new frmOCR;
        window->setEngine(&ocr_testing::PlaybackEngine::calls);
        return window;
    }
    // Closes the window, which stores its settings, and opens a new one that reads them.
    void reopen()
    {
        // The window deletes itself later, so the posted DeferredDelete events are flushed here.
        // The assertion makes sure the old window is gone before the new one is built.
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(w.isNull());
        w = create();
    }
    static QString stored(const QString& section, const QString& key)
    {
        // Reads the store directly under the "Skrivola1.1" key. "<fehlt>" comes back for a key
        // that was never written, so a missing value fails the comparison instead of matching a
        // default.
        return profile::getSetting("Skrivola1.1", section, key, "<fehlt>");
    }
    // A recognition laid out as after a run: the text box has changed, so append mode is on.
    void recognised(const QString& text)
    {
        // The font and the left margin are fixed before layout, so the laid-out text depends only
        // on the given words.
        w->RTF0->setFont(ocr_testing::testFont());
        w->settings().LeftMargin = false;
        w->results() = ocr_testing::resultsOf(text);
        w->setPageResolution(11700);
        w->relayout();
    }
};

TEST_F(OcrWindow, FirstStartDefaults)
{
    // With an empty store these are the first-start values; the threshold of 0.8 appears in the
    // menu text as 80%.
    const ocr::LayoutSettings& s = w->settings();
    EXPECT_TRUE(s.Format);
    EXPECT_TRUE(s.LeftMargin);
    EXPECT_FALSE(s.CollapseY);
    EXPECT_TRUE(s.Absatz && s.Klammern && s.Zahlwort && s.Lexikon);
    EXPECT_FLOAT_EQ(s.Schwelle, 0.8f);
    EXPECT_FLOAT_EQ(s.MinXSpaceFac, 1.6f);
    EXPECT_FLOAT_EQ(s.MinYSpaceFac, 1.5f);
    TOCRJOBINFO zero{};
    // Comparing raw bytes with a value-initialised job shows that every process option starts at
    // zero, including the whole disabled-character table.
    EXPECT_EQ(std::memcmp(&w->configuredJob().ProcessOptions, &zero.ProcessOptions, sizeof zero.ProcessOptions), 0);
    EXPECT_TRUE(w->action("mnuWort")->isChecked());
    EXPECT_FALSE(w->action("mnuBuchstaben")->isChecked());
    EXPECT_TRUE(w->action("mnuZeilen")->isChecked());
    EXPECT_TRUE(w->action("mnuRand")->isEnabled());
    EXPECT_EQ(w->action("mnuSchwelle")->text(), "&Schwellenwert für Fehleranzeige 80%");
    EXPECT_EQ(w->windowTitle(), "Texterkennung");
}

TEST_F(OcrWindow, EverySettingSurvivesARestart)
{
    ocr::LayoutSettings& s = w->settings();
    // The values are set by position. The checks after the restart name the field each one lands
    // in: Format false, CollapseY true, LeftMargin false, 2.25, 0.5, 0.65, Klammern false, Absatz
    // true, Zahlwort false, Lexikon true.
    s = ocr::LayoutSettings{false, true, false, 2.25f, 0.5f, 0.65f, false, true, false, true};
    TOCRPROCESSOPTIONS& o = w->configuredJob().ProcessOptions;
    o.DeskewOff = TOCRTRUE;
    o.SectioningOn = TOCRTRUE;
    o.Orientation = TOCRORIENT_OFF;
    // Index 'a' (97) and index 252 lie on either side of 127, so the stored table must keep high
    // characters at their own index.
    o.DisableCharacter['a'] = TOCRTRUE;
    o.DisableCharacter[252] = TOCRTRUE;
    QFont f("DejaVu Serif");
    f.setPointSizeF(14.5);
    f.setBold(true);
    f.setItalic(true);
    w->RTF0->setFont(f);
    w->move(40, 50);
    w->resize(700, 400);
    reopen();

    // The store keeps flags as "True"/"False", floats as decimal text, and the disabled-character
    // table as one 256-character string with '1' at each disabled index.
    EXPECT_EQ(stored("Results", "CollapseY"), "False");
    EXPECT_EQ(stored("Results", "Schwelle"), "0.65");
    EXPECT_EQ(stored("Window", "State"), "0");
    QString disabled = stored("OCR", "DisableCharacter");
    ASSERT_EQ(disabled.size(), 256);
    EXPECT_EQ(disabled.count(u'1'), 2);
    EXPECT_EQ(disabled[97], u'1');
    EXPECT_EQ(disabled[252], u'1');

    const ocr::LayoutSettings& t = w->settings();
    EXPECT_FALSE(t.Format);
    EXPECT_TRUE(t.CollapseY);
    EXPECT_FALSE(t.LeftMargin);
    EXPECT_FLOAT_EQ(t.MinXSpaceFac, 2.25f);
    EXPECT_FLOAT_EQ(t.MinYSpaceFac, 0.5f);
    EXPECT_FLOAT_EQ(t.Schwelle, 0.65f);
    EXPECT_FALSE(t.Klammern);
    EXPECT_TRUE(t.Absatz);
    EXPECT_FALSE(t.Zahlwort);
    EXPECT_TRUE(t.Lexikon);
    // The menu follows the restored settings: the lines item is checked only while CollapseY is
    // off, and the margin item is enabled only while Format is on.
    EXPECT_FALSE(w->action("mnuZeilen")->isChecked());
    EXPECT_FALSE(w->action("mnuRand")->isEnabled());
    const TOCRPROCESSOPTIONS& p = w->configuredJob().ProcessOptions;
    EXPECT_EQ(p.DeskewOff, TOCRTRUE);
    EXPECT_EQ(p.SectioningOn, TOCRTRUE);
    // An option that was left alone reads back false after the round trip.
    EXPECT_EQ(p.NoiseRemoveOff, TOCRFALSE);
    EXPECT_EQ(p.Orientation, TOCRORIENT_OFF);
    EXPECT_EQ(p.DisableCharacter['a'], TOCRTRUE);
    EXPECT_EQ(p.DisableCharacter['b'], TOCRFALSE);
    QFont g = w->RTF0->font();
    EXPECT_EQ(g.family(), "DejaVu Serif");
    EXPECT_DOUBLE_EQ(g.pointSizeF(), 14.5);
    EXPECT_TRUE(g.bold() && g.italic());
    EXPECT_EQ(w->pos(), QPoint(40, 50));
    EXPECT_EQ(w->size(), QSize(700, 400));
}

TEST_F(OcrWindow, ValuesThatCannotBeReadKeepTheField)
{
    // The window reads the store when it is constructed, so the old one is removed before the bad
    // values are written and a new one is created.
    delete w;
    profile::saveSetting("Skrivola1.1", "Results", "Schwelle", "viel");
    profile::saveSetting("Skrivola1.1", "Results", "MinXSpaceFac", "2,5");
    profile::saveSetting("Skrivola1.1", "Results", "Absatz", "vielleicht");
    profile::saveSetting("Skrivola1.1", "OCR", "DisableCharacter", "1x0");
    profile::saveSetting("Skrivola1.1", "OCR", "Orientation", "300");
    w = create();
    // Text that is no number reads as 0, not as the default 0.8.
    EXPECT_FLOAT_EQ(w->settings().Schwelle, 0.0f);
    // A decimal comma is accepted: "2,5" gives 2.5.
    EXPECT_FLOAT_EQ(w->settings().MinXSpaceFac, 2.5f);
    EXPECT_FALSE(w->settings().Absatz);
    // The short table is read character by character: '1' at index 0 disables that entry, and the
    // 'x' at index 1 leaves its entry false.
    EXPECT_EQ(w->configuredJob().ProcessOptions.DisableCharacter[0], TOCRTRUE);
    EXPECT_EQ(w->configuredJob().ProcessOptions.DisableCharacter[1], TOCRFALSE);
    // An orientation of 300 falls back to 0.
    EXPECT_EQ(w->configuredJob().ProcessOptions.Orientation, 0);
}

TEST_F(OcrWindow, PlacementMaximisedAndUnusable)
{
    w->move(30, 40);
    w->resize(700, 400);
    reopen();
    w->setWindowState(Qt::WindowMaximized);
    reopen();
    // After closing maximised, State is "2", while Left and Width still hold the normal geometry
    // of 30 and 700.
    EXPECT_EQ(stored("Window", "State"), "2");
    EXPECT_EQ(stored("Window", "Left"), "30");
    EXPECT_EQ(stored("Window", "Width"), "700");
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    delete w;

    // A negative left edge is not used as stored. The window then takes half of the screen's
    // available width.
    profile::saveSetting("Skrivola1.1", "Window", "State", "0");
    profile::saveSetting("Skrivola1.1", "Window", "Left", "-5");
    w = create();
    EXPECT_EQ(w->width(), w->screen()->availableGeometry().width() / 2);
}

TEST_F(OcrWindow, SaveStoresTheTextAndItsFolder)
{
    w->RTF0->setText("Grüße\nzweite Zeile");
    QString target = dir.file("seite1.txt");
    // The scripted prompt answers the next file dialog with this path.
    prompts.answerFile(target);
    w->action("mnuFileSave")->trigger();
    const testing_support::Asked& asked = prompts.asked().back();
    // The dialog was asked as a save dialog, with only the text filter.
    EXPECT_EQ(asked.file.title, "Text speichern");
    EXPECT_EQ(asked.file.filters, QStringList{"Textformate (*.txt)"});
    EXPECT_TRUE(asked.file.save);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The text was written as UTF-8, umlauts and ß included.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "Grüße\nzweite Zeile");
    // The folder of the saved file, with a trailing slash, becomes the results path.
    EXPECT_EQ(w->resultsPath(), dir.path() + "/");

    // An existing file is replaced only when the user says so.
    w->RTF0->setText("anders");
    prompts.answerFile(target);
    // "No" answers the replace question, so the file still holds the first text.
    prompts.answer(prompt::Answer::No);
    w->saveText();
    EXPECT_EQ(prompts.asked().back().text, "Die Datei „seite1.txt“ ist bereits vorhanden. Ersetzen?");
    f.seek(0);
    EXPECT_EQ(f.readAll(), "Grüße\nzweite Zeile");
    // A name without an ending gets the text file's.
    prompts.answerFile(dir.file("seite2"));
    // The ".txt" ending is added to "seite2".
    w->saveText();
    EXPECT_TRUE(QFileInfo::exists(dir.file("seite2.txt")));
    // A cancelled dialog changes nothing.
    prompts.cancelFile();
    w->saveText();
    // The results path still names the folder from the earlier save.
    EXPECT_EQ(w->resultsPath(), dir.path() + "/");
}

TEST_F(OcrWindow, CopyTakesTheWholeTextWhenNothingIsSelected)
{
    w->RTF0->setText("abc\ndef");
    // With nothing selected, Copy first selects all of "abc\ndef" (start 0, length 7, the newline
    // counting as one) and then copies it.
    w->cCopy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "abc\ndef");
    EXPECT_EQ(w->RTF0->selStart(), 0);
    EXPECT_EQ(w->RTF0->selLength(), 7);
    // With a selection of 2 starting at 4, only "de" goes to the clipboard.
    w->RTF0->setSelStart(4);
    w->RTF0->setSelLength(2);
    w->cCopy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "de");
}

TEST_F(OcrWindow, SwitchesLayOutAgainAndAskWhenTextWouldBeLost)
{
    // Nothing to lose: no question.
    w->action("mnuAbsatz")->trigger();
    EXPECT_FALSE(w->settings().Absatz);
    EXPECT_TRUE(prompts.messages().isEmpty());

    // The lexicon is off so that no lexicon entry rewrites the recognised words.
    w->settings().Lexikon = false;
    recognised("eins\nzwei");
    EXPECT_EQ(w->RTF0->text(), "eins\nzwei");
    prompts.answer(prompt::Answer::Yes);
    w->action("mnuAbsatz")->trigger();
    // The question is asked because the text box counts as changed, and it comes with a warning
    // icon.
    EXPECT_EQ(prompts.messages(), QStringList{"Änderungen gehen verloren! Fortsetzen?"});
    EXPECT_EQ(prompts.asked().back().icon, prompt::Icon::Warning);
    // With paragraphs off, the two lines are joined and each word is followed by a space: "eins
    // zwei ".
    EXPECT_EQ(w->RTF0->text(), "eins zwei ");

    // "Nein" keeps the text, and the switch stays changed.
    prompts.answer(prompt::Answer::No);
    // Switching to letters clears Format, which disables the margin item even though the text is
    // kept.
    w->action("mnuBuchstaben")->trigger();
    EXPECT_FALSE(w->settings().Format);
    EXPECT_FALSE(w->action("mnuRand")->isEnabled());
    EXPECT_EQ(w->RTF0->text(), "eins zwei ");

    // After the user's "Ja" the text is the new layout.
    prompts.answer(prompt::Answer::Yes);
    // With Klammern off as well, the new layout gives "eins zwei" without the trailing space.
    w->action("mnuKlammern")->trigger();
    EXPECT_FALSE(w->settings().Klammern);
    EXPECT_EQ(w->RTF0->text(), "eins zwei");
}

TEST_F(OcrWindow, ThresholdIsAskedInPercent)
{
    // The answer is in percent and is divided by 100 for the setting: "75" becomes 0.75, and the
    // menu shows 75% again.
    prompts.answerInput("75");
    w->action("mnuSchwelle")->trigger();
    const testing_support::Asked& asked = prompts.asked().front();
    EXPECT_EQ(asked.text, "Minimale Erkennungswahrscheinlichkeit in % eingeben");
    EXPECT_EQ(asked.title, "Schwellenwert für Fehleranzeige");
    EXPECT_FLOAT_EQ(w->settings().Schwelle, 0.75f);
    EXPECT_EQ(w->action("mnuSchwelle")->text(), "&Schwellenwert für Fehleranzeige 75%");
    // An empty or non-numeric answer leaves the threshold at 0.75.
    for (const char* answer : {"", "viel"}) {
        prompts.answerInput(QString::fromLatin1(answer));
        w->formatting().askThreshold();
        EXPECT_FLOAT_EQ(w->settings().Schwelle, 0.75f) << answer;
    }
    // A decimal comma is accepted and shown again with its comma.
    prompts.answerInput("33,5");
    w->formatting().askThreshold();
    EXPECT_EQ(w->action("mnuSchwelle")->text(), "&Schwellenwert für Fehleranzeige 33,5%");
}

TEST_F(OcrWindow, TheLexiconTakesEffectAtTheNextLayout)
{
    // The lexicon file in the config directory maps "z.B." to "zum Beispiel", with '|' between the
    // term and its replacement.
    QDir().mkpath(dir.configDir());
    QFile lex(dir.configDir() + "/Lexikon.txt");
    ASSERT_TRUE(lex.open(QIODevice::WriteOnly));
    lex.write("z.B.|zum Beispiel\r\n");
    lex.close();
    w->settings().Lexikon = false;
    w->action("mnuLex")->setChecked(false);
    // The layout is produced while the lexicon is still off.
    recognised("z.B. so.");
    prompts.answer(prompt::Answer::Yes);
    w->action("mnuLex")->trigger();
    EXPECT_TRUE(w->settings().Lexikon);
    // The relayout that follows the switch still shows the unchanged text; only the next relayout
    // applies the entry.
    EXPECT_EQ(w->RTF0->text(), "z.B. so.");
    w->relayout();
    EXPECT_EQ(w->RTF0->text(), "zum Beispiel so.");
}

TEST_F(OcrWindow, SymbolsGoInAtTheCaretAndTypingIsBlack)
{
    w->RTF0->setText("ab");
    w->RTF0->setSelStart(1);
    // Each symbol, whether from a button or the menu, goes in at the caret and moves the caret
    // past it, so after 'a' the three come out in the order they were given.
    w->cMaennchen->click();
    w->cWeibchen2->click();
    w->action("mnuMann")->trigger();
    EXPECT_EQ(w->RTF0->text(), "a♂♀♂b");

    // Red is set for the insertion, but the key press resets the colour, so the typed "x" has no
    // red position.
    w->RTF0->setSelColor(Qt::red);
    emit w->RTF0->keyDown();
    w->RTF0->setSelText("x");
    EXPECT_TRUE(ocr_testing::redPositions(*w->RTF0).empty());
}

TEST_F(OcrWindow, FontDialogChangesTheTextBoxFont)
{
    QFont chosen("DejaVu Sans Mono");
    chosen.setPointSize(17);
    prompts.answerFont(chosen);
    w->action("mnuOptionsResultsFont")->trigger();
    EXPECT_EQ(w->RTF0->font().family(), "DejaVu Sans Mono");
    EXPECT_EQ(w->RTF0->font().pointSize(), 17);
    // The measuring surface keeps its font until the next recognition.
    EXPECT_NE(w->measuringFont().family(), "DejaVu Sans Mono");
    // A cancelled font dialog leaves the text box font as it was.
    prompts.answerFont(std::nullopt);
    w->chooseFont();
    EXPECT_EQ(w->RTF0->font().family(), "DejaVu Sans Mono");
}

TEST_F(OcrWindow, OptionsDialogHandsBackOnlyOnOk)
{
    // The dialog is modal and blocks inside trigger(), so the clicks are queued on a zero timer
    // and run from the dialog's own event loop.
    auto answerDialog = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<ocr::frmProcessOptions*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Verarbeitungsoptionen");
            dialog->chkDeskew->click();
            (ok ? dialog->cmdOK : dialog->cmdCancel)->click();
        });
    };
    answerDialog(false);
    w->action("mnuOptionsProcess")->trigger();
    // Cancel throws away the toggled deskew box.
    EXPECT_EQ(w->configuredJob().ProcessOptions.DeskewOff, TOCRFALSE);
    answerDialog(true);
    w->processOptions();
    // OK copies the dialog's options into the job, so deskew is now off.
    EXPECT_EQ(w->configuredJob().ProcessOptions.DeskewOff, TOCRTRUE);
}

TEST_F(OcrWindow, HelpOpensTheShippedManual)
{
    Recorder recorder;
    // While file URLs go to the recorder, the help item opens nothing on the desktop. The handler
    // is removed right after the call.
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    w->action("mnuHelpTopics")->trigger();
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(recorder.opened.size(), 1);
    // The manual lies under share/folianta and exists on disk, and no error message was shown.
    EXPECT_TRUE(recorder.opened.front().toLocalFile().endsWith("/share/folianta/Texterkennung.html"));
    EXPECT_TRUE(QFile::exists(recorder.opened.front().toLocalFile()));
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST_F(OcrWindow, ClosingShutsTheEngineDownAndHidingKeepsTheText)
{
    w->RTF0->setText("bleibt");
    w->setAppendMode(false);
    // Cancel only hides the window: the text stays and append mode is switched back on.
    w->cAbbruch->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->appendMode());
    EXPECT_EQ(w->RTF0->text(), "bleibt");
    // End closes the window for good. After the deferred delete it is gone, the engine was shut
    // down exactly once, and the text was left on the clipboard.
    w->cEnde->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(ocr_testing::PlaybackEngine::shutdowns, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "bleibt");
}

} // namespace

#include "WindowTest.moc"

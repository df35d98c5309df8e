/*
 * Exercises saving a book from a document window: the extension rule for save-as names, writing
 * the shown page as group 4, and save-as carrying the new path into the viewer, title, menus, tabs
 * and recent list. It also covers re-saving and maximum compression over all pages. The rest are
 * failure paths: a missing folder, injected write errors, refused targets, declined replacement,
 * unstorable pages and cancelled progress. Write errors come from
 * imaging::testhook::failWritesAfter and are switched off with -1 right after each action, so
 * later saves in the same test succeed. Every failure case checks that the file on disk keeps its
 * bytes, the viewer stays dirty and only the expected messages reach the scripted prompts.
 */
#include "tests/viewer/WindowFixture.h"
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/PageWriter.h"
#include "platform/imaging/WriteFaults.h"
#include "viewer/SaveAsName.h"

#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QTabBar>
#include <functional>
#include <tiffio.h>

using namespace testing_support;

TEST(SaveAsName, ExtensionRules)
{
    struct Case {
        const char* path;
        const char* ext;
        const char* result;
    } cases[] = {
        {"/d/buch", ".tif", "/d/buch.tif"},     {"/d/scan.bmp", ".tif", "/d/scan.tif"},
        {"/d/scan.tif", ".tif", "/d/scan.tif"}, {"/d/SCAN.TIF", ".tif", "/d/SCAN.TIF"},
        {"/d/fax.awd", ".tif", "/d/fax.tif"},   {"/d/a.tiff", ".tif", "/d/a.tiff.tif"},
        {"/d.x/buch", ".bmp", "/d.x/buch.bmp"},
    };
    // A new extension replaces a known one or is added when the name has none; a dot in a folder
    // name is not an extension, an existing .tif stays in any case, and .tiff gets .tif appended.
    for (const Case& c : cases)
        EXPECT_EQ(viewer::withExtension(c.path, c.ext), c.result) << c.path;
}

TEST_F(Window, SaveWritesTheDisplayedPageAsGroup4)
{
    open(3);
    w->GehZuSeite("2");
    makeDirty();
    EXPECT_TRUE(w->viewer()->dirty());
    w->saving().save();
    EXPECT_FALSE(w->viewer()->dirty());
    EXPECT_EQ(pageCountOf(path), 3);
    // Only the edited page 2 is recompressed as CCITT group 4; page 1 keeps no compression and
    // page 3 keeps its mark.
    EXPECT_EQ(compressionTag(path, 2), COMPRESSION_CCITTFAX4);
    EXPECT_EQ(compressionTag(path, 1), COMPRESSION_NONE);
    EXPECT_EQ(pageMark(path, 3), 3);
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST_F(Window, SaveAsFollowsTheNewPathEverywhere)
{
    open(2);
    QString chosen = dir.file("kopie.bmp");
    // Filter indices count from 1, matching the TIFF entry that leads the filter list checked
    // below.
    prompts.answerFile(chosen, 1);   // the TIFF entry: the name gets ".tif"
    w->saving().saveAs();
    QString written = dir.file("kopie.tif");
    ASSERT_TRUE(QFile::exists(written));
    // The name typed with .bmp is never written; only its .tif form exists.
    EXPECT_FALSE(QFile::exists(chosen));
    const auto& request = prompts.asked().back().file;
    EXPECT_TRUE(request.save);
    EXPECT_EQ(request.filters, (QStringList{"TIFF-Dateien (*.tif)", "Windows Bitmap (*.bmp)"}));
    EXPECT_EQ(w->viewer()->fileName(), written);
    EXPECT_EQ(w->windowTitle(), "Folianta - kopie.tif");
    EXPECT_EQ(w->action("mnuAktuell")->text(), written);
    EXPECT_EQ(frame->book(1).path, written);
    EXPECT_EQ(frame->tabStrip()->tabText(0), "kopie");
    EXPECT_EQ(frame->findChild<QAction*>("mnuRecent0")->text(), "&1   " + written);
    EXPECT_EQ(pageCountOf(written), 2);
    // After the dialog the admin filter and its index are back to empty and 0.
    EXPECT_EQ(w->admin()->adminFilter(), "");
    EXPECT_EQ(w->admin()->adminFilterIndex(), 0);

    // The bound file chosen again: written in place, nothing else changes.
    prompts.answerFile(written, 1);
    // The book is dirty again, so choosing its own bound file must still write it.
    makeDirty();
    w->saving().saveAs();
    EXPECT_FALSE(w->viewer()->dirty());
    EXPECT_EQ(w->viewer()->fileName(), written);

    // Cancel changes nothing.
    prompts.cancelFile();
    // A cancelled dialog makes saveAs return false.
    EXPECT_FALSE(w->saving().saveAs());
}

TEST_F(Window, ResaveAllAndMaxCompressionOnBlackAndWhiteAndGrey)
{
    open(3, PageKind::BlackWhite, COMPRESSION_PACKBITS);
    w->saving().maxCompression();
    for (int p = 1; p <= 3; ++p) {
        EXPECT_EQ(compressionTag(path, p), COMPRESSION_CCITTFAX4) << p;
        EXPECT_EQ(pageMark(path, p), p);
    }
    EXPECT_EQ(page(), 1);
    QByteArray compressed = fileBytes(path);
    // Pages already in group 4 are not rewritten, so the bytes match; resaveAll rewrites them
    // anyway.
    w->saving().maxCompression();   // already group 4: left alone
    EXPECT_EQ(fileBytes(path), compressed);
    w->saving().resaveAll();        // rewritten all the same
    for (int p = 1; p <= 3; ++p)
        EXPECT_EQ(compressionTag(path, p), COMPRESSION_CCITTFAX4);

    open(2, PageKind::Gray8, COMPRESSION_LZW, "grau.tif");
    QByteArray grey = fileBytes(path);
    w->saving().maxCompression();
    // Maximum compression leaves grey pages untouched, and re-saving keeps them in LZW rather than
    // group 4.
    EXPECT_EQ(fileBytes(path), grey);
    w->saving().resaveAll();
    EXPECT_EQ(compressionTag(path, 1), COMPRESSION_LZW);
    EXPECT_EQ(compressionTag(path, 2), COMPRESSION_LZW);
    EXPECT_EQ(pageMark(path, 2), 2);
}

TEST_F(Window, AFailingSaveAsKeepsTheBookAndTheChanges)
{
    open(3);
    QByteArray original = fileBytes(path);
    makeDirty();
    // The folder gibtsnicht does not exist, so the write fails, and the last check shows it is not
    // created either.
    prompts.answerFile(dir.file("gibtsnicht/neu.tif"), 1);
    w->saving().saveAs();
    ASSERT_FALSE(prompts.messages().isEmpty());
    EXPECT_TRUE(prompts.messages().last().contains(" Fehlercode = "));
    EXPECT_EQ(prompts.asked().back().icon, prompt::Icon::Critical);
    EXPECT_TRUE(w->viewer()->dirty());
    EXPECT_EQ(w->viewer()->fileName(), path);
    EXPECT_EQ(frame->book(1).path, path);
    EXPECT_EQ(fileBytes(path), original);
    EXPECT_FALSE(QFile::exists(dir.file("gibtsnicht")));
}

TEST_F(Window, AFailingSaveLeavesTheBookByteIdenticalAndTheChangesUnsaved)
{
    open(4);
    w->GehZuSeite("3");
    QByteArray original = fileBytes(path);
    makeDirty();
    for (int error : {ENOSPC, EIO}) {
        // Writes fail from the point set by the first argument, once with a full disk and once
        // with an I/O error; -1 turns the hook off before the checks.
        imaging::testhook::failWritesAfter(100, error);
        w->saving().save();
        imaging::testhook::failWritesAfter(-1);
        ASSERT_FALSE(prompts.messages().isEmpty());
        EXPECT_TRUE(prompts.messages().last().contains(" Fehlercode = ")) << prompts.messages().last().toStdString();
        EXPECT_EQ(fileBytes(path), original);
        EXPECT_TRUE(w->viewer()->dirty());
        // Only buch.tif remains in the folder, so a failed save leaves no partial or extra file
        // beside the book.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"buch.tif"});
    }
    EXPECT_TRUE(prompts.messages().first().endsWith("Fehlercode = 244A"));   // the disk is full
    // With the hook off, the same changes are saved and page 4 keeps its mark.
    w->saving().save();
    EXPECT_FALSE(w->viewer()->dirty());
    EXPECT_EQ(pageMark(path, 4), 4);
}

TEST_F(Window, SavingWhereItCannotBeDoneSaysWhyAndLosesNothing)
{
    open(2);
    QDir().mkpath(dir.file("ordner.tif"));
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* code;
    } cases[] = {
        {"target is a folder", [&] { prompts.answerFile(dir.file("ordner.tif"), 1); w->saving().saveAs(); }, "230E"},
        {"several pages as a bitmap", [&] { prompts.answerFile(dir.file("bild.bmp"), 2); w->saving().saveAs(); }, "2323"},
        {"book deleted after opening", [&] { QFile::remove(path); w->saving().save(); }, "2215"},
    };
    // Each case starts dirty with cleared prompts and must yield exactly one message ending in its
    // own error code, while the viewer stays bound to the original path and dirty.
    for (const Case& c : cases) {
        makeDirty();
        prompts.clear();
        c.act();
        ASSERT_EQ(prompts.messages().size(), 1) << c.what;
        EXPECT_TRUE(prompts.messages()[0].endsWith(QString(" Fehlercode = ") + c.code))
            << c.what << ": " << prompts.messages()[0].toStdString();
        EXPECT_TRUE(w->viewer()->dirty()) << c.what;
        EXPECT_EQ(w->viewer()->fileName(), path) << c.what;
    }
    // The refused bitmap was not written, and the folder named like a book is still a folder.
    EXPECT_FALSE(QFile::exists(dir.file("bild.bmp")));
    EXPECT_TRUE(QFileInfo(dir.file("ordner.tif")).isDir());
}

TEST_F(Window, AFailedSaveAfterYesStopsTheCommandThatAskedAndKeepsTheChanges)
{
    open(3);
    QByteArray original = fileBytes(path);
    makeDirty();
    struct Case {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"next page", [&] { w->navigation().nextPage(); }},
        {"last page", [&] { w->navigation().lastPage(); }},
        {"go to", [&] { w->GehZuSeite("3"); }},
        {"thumbnail", [&] { w->navigation().thumbnailClicked(2); }},
        {"close", [&] { EXPECT_FALSE(frame->subWindowOf(w)->close()); }},
        {"exit", [&] { EXPECT_FALSE(frame->exitProgram()); }},
    };
    for (const Case& c : cases) {
        prompts.clear();
        prompts.answer(prompt::Answer::Yes);
        // With the hook at 0, the save the user agrees to with Yes fails with a full disk.
        imaging::testhook::failWritesAfter(0, ENOSPC);
        c.act();
        imaging::testhook::failWritesAfter(-1);
        QStringList messages = prompts.messages();
        // Two messages per case: the save question, then the failure; the asking command is then
        // dropped, so the page stays 1, the window stays open and exit returns false.
        ASSERT_EQ(messages.size(), 2) << c.what;
        EXPECT_EQ(messages[0], "Sollen die Änderungen gespeichert werden?") << c.what;
        EXPECT_TRUE(messages[1].endsWith(" Fehlercode = 244A")) << c.what << ": " << messages[1].toStdString();
        EXPECT_EQ(page(), 1) << c.what;
        EXPECT_TRUE(w->viewer()->dirty()) << c.what;
        EXPECT_EQ(frame->bookCount(), 1) << c.what;
    }
    // None of the six failed saves changed the file.
    EXPECT_EQ(fileBytes(path), original);

    // Once the save succeeds the command goes on.
    prompts.answer(prompt::Answer::Yes);
    // With no hook set, Yes saves and the page turn goes on to page 2.
    w->navigation().nextPage();
    EXPECT_EQ(page(), 2);
    EXPECT_NE(fileBytes(path), original);
}

TEST_F(Window, SaveAsAsksBeforeReplacingAnotherFile)
{
    open(2);
    QString other = dir.file("andere.tif");
    writeBook(other, BookShape{5});
    QByteArray otherBytes = fileBytes(other);
    struct Case {
        const char* what;
        QString typed;      // what the dialog returns; the TIFF entry adds ".tif"
        prompt::Answer answer;
        bool replaced;
    } cases[] = {
        {"chosen in the dialog, No", other, prompt::Answer::No, false},
        {"made by adding .tif, No", dir.file("andere"), prompt::Answer::No, false},
        {"made by adding .tif, Yes", dir.file("andere"), prompt::Answer::Yes, true},
    };
    for (const Case& c : cases) {
        prompts.clear();
        makeDirty();
        prompts.answerFile(c.typed, 1);
        prompts.answer(c.answer);
        // After No the save-as dialog opens again, and the queued cancel ends it, so saveAs
        // returns false.
        if (!c.replaced)
            prompts.cancelFile();   // after No the dialog asks again
        EXPECT_EQ(w->saving().saveAs(), c.replaced) << c.what;
        ASSERT_EQ(prompts.messages().size(), 1) << c.what;
        EXPECT_EQ(prompts.messages()[0], "Die Datei " + other + " ist bereits vorhanden. Ersetzen?");
        // Index 0 is the file dialog and index 1 the replace question, whose default button is No.
        EXPECT_EQ(prompts.asked()[1].buttons, prompt::Buttons::YesNoDefaultNo);
        // Replacing takes two prompts, the dialog and the question; declining takes three, adding
        // the cancelled second dialog.
        EXPECT_EQ(prompts.asked().size(), c.replaced ? 2u : 3u) << c.what;
        EXPECT_EQ(w->admin()->adminFilter(), "") << c.what;
        if (c.replaced) {
            EXPECT_EQ(pageCountOf(other), 2);
            EXPECT_EQ(w->viewer()->fileName(), other);
        } else {
            EXPECT_EQ(fileBytes(other), otherBytes) << c.what;
            EXPECT_EQ(w->viewer()->fileName(), path) << c.what;
            EXPECT_TRUE(w->viewer()->dirty()) << c.what;
        }
    }

    // The book itself, also through the extension rule, is saved without a question.
    prompts.clear();
    makeDirty();
    // After the Yes case the book is andere.tif, so this name, extended to andere.tif, is the book
    // itself.
    prompts.answerFile(dir.file("andere"), 1);
    EXPECT_TRUE(w->saving().saveAs());
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_FALSE(w->viewer()->dirty());
}

TEST_F(Window, AfterNoToReplacingSaveAsAsksForAnotherName)
{
    open(2);
    const QString other = dir.file("andere.tif");
    writeBook(other, BookShape{5});
    const QByteArray otherBytes = fileBytes(other);
    // Named in the dialog, or by the book's open request without one: after No the dialog comes,
    // in the folder of the declined name, as often as the chosen name is declined.
    for (bool byRequest : {false, true}) {
        SCOPED_TRACE(byRequest ? "named by the open request" : "named in the dialog");
        prompts.clear();
        makeDirty();
        const QString chosen = dir.file(byRequest ? "zweiter.tif" : "erster.tif");
        // An open request naming the other file supplies the first target without a dialog, so
        // that run has one prompt fewer, 4 instead of 5.
        frame->book(1).openRequest = byRequest ? other : QString();
        if (!byRequest)
            prompts.answerFile(other, 1);
        prompts.answer(prompt::Answer::No);
        prompts.answerFile(other, 1);
        prompts.answer(prompt::Answer::No);
        prompts.answerFile(chosen, 1);
        EXPECT_TRUE(w->saving().saveAs());
        const auto& asked = prompts.asked();
        ASSERT_EQ(asked.size(), byRequest ? 4u : 5u);
        EXPECT_EQ(asked.back().kind, testing_support::Asked::Kind::File);
        EXPECT_TRUE(asked.back().file.save);
        // The repeated dialog opens in the folder of the declined name, here the temporary folder.
        EXPECT_EQ(asked.back().file.directory, dir.path());
        EXPECT_EQ(fileBytes(other), otherBytes);
        EXPECT_EQ(pageCountOf(chosen), 2);
        EXPECT_EQ(w->viewer()->fileName(), chosen);
        EXPECT_FALSE(w->viewer()->dirty());
    }
}

TEST_F(Window, ResaveStopsAtAPageItCannotStoreAndSaysWhich)
{
    open(3, PageKind::Gray8, COMPRESSION_LZW);
    // Page 2 as another program stored it.
    const QString zstd = dir.file("zstd.tif");
    BookShape shape;
    shape.pages = 1;
    shape.kind = PageKind::Gray8;
    shape.compression = COMPRESSION_ZSTD;
    writeBook(zstd, shape);
    imaging::replacePages(path, zstd, 1, 2, 1);
    const QByteArray before = fileBytes(path);
    // Page 2 is now stored as ZSTD; re-saving stops there with one critical message naming the
    // page, the file and the compression, and the file keeps its bytes.
    w->saving().resaveAll();
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].startsWith("Seite 2 von " + path + " kann nicht gespeichert werden"))
        << prompts.messages()[0].toStdString();
    EXPECT_TRUE(prompts.messages()[0].contains("(ZSTD)"));
    EXPECT_EQ(prompts.asked().back().icon, prompt::Icon::Critical);
    EXPECT_EQ(fileBytes(path), before);
}

TEST_F(Window, LongPageWorkShowsProgressAndAbbrechenLeavesTheBook)
{
    open(6, PageKind::BlackWhite, COMPRESSION_PACKBITS);
    const QByteArray before = fileBytes(path);
    // The scripted prompts cancel the progress dialog when it reaches step 3, so maxCompression
    // stops partway through the six pages.
    prompts.cancelProgressAt(3);
    w->saving().maxCompression();
    ASSERT_EQ(prompts.progressSteps().size(), 1u);
    EXPECT_EQ(prompts.progressSteps()[0], 3);
    const auto shown = std::find_if(prompts.asked().begin(), prompts.asked().end(),
                                    [](const Asked& a) { return a.kind == Asked::Kind::Progress; });
    ASSERT_NE(shown, prompts.asked().end());
    EXPECT_EQ(shown->text, "Schwarzweiß-Seiten werden komprimiert ...");
    // Although steps were done before the cancel, the book keeps its bytes.
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_TRUE(prompts.messages().isEmpty()); // a cancelled run is no failure
    EXPECT_EQ(page(), 1);

    w->saving().resaveAll();
    // Without a cancel the last recorded step is 6, the page count, and every page ends in group
    // 4.
    EXPECT_EQ(prompts.progressSteps().back(), 6);
    for (int p = 1; p <= 6; ++p)
        EXPECT_EQ(compressionTag(path, p), COMPRESSION_CCITTFAX4) << p;
}

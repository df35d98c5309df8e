// The main frame and its document windows, driven headless with scripted answers.
#include "app/ProgramIcon.h"
#include "app/RecentFiles.h"
#include "app/Settings.h"
#include "app/frmMDI.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/instance/SingleInstance.h"
#include "platform/profile/SettingsStore.h"
#include "tests/support/Books.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDir.h"
#include "viewer/PageField.h"
#include "viewer/Saving.h"
#include "viewer/ToolPanel.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTabBar>
#include <QPaintEvent>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testing_support;
using prompt::Answer;

namespace {

// Each test gets its own temporary folder for books and a scripted prompt that gives the dialogs'
// answers, so the frame runs without a user.
class Frame : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedPrompt prompts;

    // Writes a book with `pages` pages (five unless given) under `name` in the temporary folder
    // and returns its full path, which the tests then compare with the viewer's file name and the
    // book table.
    QString book(const QString& name, int pages = 5)
    {
        QString path = dir.file(name);
        BookShape shape;
        shape.pages = pages;
        writeBook(path, shape);
        return path;
    }

    // Opens through the frame's start request, the same route a command line takes: the request is
    // stored in startbefehl() and open() acts on it. An empty request makes open() ask for a file
    // instead.
    static void openIn(app::frmMDI& frame, const QString& request)
    {
        frame.startbefehl() = request;
        frame.open();
    }

    // Closes the book's sub-window as its close box would; false means the close was refused, for
    // example when the save question was answered Cancel.
    static bool closeWindow(app::frmMDI& frame, int index)
    {
        return frame.subWindowOf(frame.documentWindow(index))->close();
    }

    // What the window system sends when the window has to be drawn again.
    static void repaint(QWidget* w)
    {
        // The paint event is sent directly, so the frame's handling runs before the next check; a
        // request handed over by another start is picked up on such a repaint.
        QPaintEvent event(w->rect());
        QApplication::sendEvent(w, &event);
    }

    // Inverting every pixel and handing the image back as edited marks the book as changed, so
    // closing or exiting asks the save question.
    static void makeDirty(viewer::frmSample* w)
    {
        QImage changed = w->viewer()->image();
        changed.invertPixels();
        w->viewer()->setEditedImage(changed);
    }
};

// Copy numbers count openings of the same file: buch.tif gets 1, anderes.tif 1, buch.tif again 2.
// Closing anderes.tif renumbers the rest, so the former third window carries tag "2" and both buch
// windows show their copy number in the caption.
TEST_F(Frame, SameFileTwiceGetsCopyNumbersAndClosingRenumbers)
{
    QString a = book("buch.tif");
    QString b = book("anderes.tif");
    app::frmMDI frame("");
    ASSERT_TRUE(frame.load(nullptr));
    EXPECT_EQ(frame.windowTitle(), "Folianta 1.0");
    EXPECT_FALSE(frame.tabStrip()->isVisibleTo(&frame));

    openIn(frame, a);
    openIn(frame, b);
    openIn(frame, a);
    ASSERT_EQ(frame.bookCount(), 3);
    EXPECT_EQ(frame.book(1).copyNumber, 1);
    EXPECT_EQ(frame.book(2).copyNumber, 1);
    EXPECT_EQ(frame.book(3).copyNumber, 2);
    EXPECT_EQ(frame.documentWindow(3)->windowTitle(), "Folianta - buch.tif");
    EXPECT_EQ(frame.tabStrip()->tabText(2), "buch");
    EXPECT_EQ(frame.tabStrip()->toolTip(), "Buch auswählen");

    ASSERT_TRUE(closeWindow(frame, 2));
    ASSERT_EQ(frame.bookCount(), 2);
    EXPECT_EQ(frame.tabStrip()->count(), 2);
    EXPECT_TRUE(frame.documentWindow(1)->windowTitle().startsWith("Buch.tif(1) - "));
    EXPECT_TRUE(frame.documentWindow(2)->windowTitle().startsWith("Buch.tif(2) - "));
    EXPECT_EQ(frame.documentWindow(2)->tag(), "2");
    EXPECT_EQ(frame.tabStrip()->tabText(0), "Buch");
    // The book in front after the close is the former third window, now book 2.
    EXPECT_EQ(frame.activeBook(), 2);

    ASSERT_TRUE(closeWindow(frame, 1));
    ASSERT_TRUE(closeWindow(frame, 1));
    EXPECT_EQ(frame.bookCount(), 0);
    EXPECT_FALSE(frame.tabStrip()->isVisibleTo(&frame));
    EXPECT_EQ(app::readSetting("vorlak", "Folianta", "x"), "");
}

// A "/N" suffix asks for page N and turns on double pages (Doppel checked, buchseite shown); 9
// beyond a five-page book and 0 both fall back to page 1. The open request is emptied once it has
// been served.
TEST_F(Frame, CommandLineFormsOpenTheRequestedPage)
{
    QString path = book("band.tif", 5);
    struct Case {
        QString commandLine;
        int page;
        bool doublePages;
    } cases[] = {
        {path, 1, false},
        {"\"" + path + "\"", 1, false},
        {path + "/3", 3, true},
        {path + "/9", 1, true},   // beyond the end: page 1
        {path + "/0", 1, true},
    };
    for (const Case& c : cases) {
        app::frmMDI frame(c.commandLine);
        ASSERT_TRUE(frame.load(nullptr));
        ASSERT_EQ(frame.bookCount(), 1) << c.commandLine.toStdString();
        viewer::frmSample* w = frame.documentWindow(1);
        EXPECT_EQ(w->viewer()->fileName(), path);
        EXPECT_EQ(w->viewer()->shownPage(), c.page) << c.commandLine.toStdString();
        EXPECT_EQ(w->panel().Doppel()->isChecked(), c.doublePages) << c.commandLine.toStdString();
        EXPECT_EQ(w->panel().buchseite()->isHidden(), !c.doublePages);
        EXPECT_TRUE(frame.book(1).openRequest.isEmpty());
        EXPECT_TRUE(prompts.messages().isEmpty());
    }
}

// Recent entries run newest first with the prefix "&1   " (three spaces). Every document window
// has its own entries showing the same list; the third stays hidden with only two files known.
TEST_F(Frame, RecentFilesFillEveryFileMenuAndSurviveARestart)
{
    QString a = book("a.tif");
    QString b = book("b.tif");
    {
        app::frmMDI frame("");
        frame.load(nullptr);
        openIn(frame, a);
        openIn(frame, b);
        for (const QVector<QAction*>& items :
             {frame.documentWindow(1)->recentActions(), frame.documentWindow(2)->recentActions()}) {
            EXPECT_EQ(items[0]->text(), "&1   " + b);
            EXPECT_FALSE(items[0]->isSeparator());
            EXPECT_EQ(items[1]->text(), "&2   " + a);
            EXPECT_FALSE(items[2]->isVisible());
        }
    }
    // After a restart the list comes from storage. Choosing entry 2 opens a.tif and moves it to
    // the top, so entry 1 then reads a.
    app::frmMDI restarted("");
    restarted.load(nullptr);
    QAction* first = restarted.findChild<QAction*>("mnuRecent0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), "&1   " + b);
    restarted.findChild<QAction*>("mnuRecent1")->trigger();
    ASSERT_EQ(restarted.bookCount(), 1);
    EXPECT_EQ(restarted.documentWindow(1)->viewer()->fileName(), a);
    EXPECT_EQ(first->text(), "&1   " + a);
}

// A second start while the first runs asks whether to start a new instance; No makes load() return
// false and leaves the quoted request, page suffix included, in the "vorlak" setting for the first
// instance.
TEST_F(Frame, SecondStartHandsItsRequestToTheFirst)
{
    QString a = book("erstes.tif");
    QString b = book("zweites.tif", 3);
    instance::SingleInstance firstInstance;
    app::frmMDI first(a);
    ASSERT_TRUE(first.load(&firstInstance));
    first.show();
    QApplication::processEvents();
    ASSERT_EQ(first.bookCount(), 1);

    instance::SingleInstance secondInstance;
    app::frmMDI second("\"" + b + "/2\"");
    prompts.answer(Answer::No);
    EXPECT_FALSE(second.load(&secondInstance));
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].text, "Neue Instanz des Programms starten ?");
    EXPECT_EQ(prompts.asked()[0].title, "Folianta");
    EXPECT_EQ(app::readSetting("vorlak", "Folianta"), "\"" + b + "/2\"");
    EXPECT_EQ(second.bookCount(), 0);
    // The first instance comes to the front, maximised.
    QDeadlineTimer deadline(5000);
    // Bringing the first instance to the front arrives through the event loop, so the loop is run
    // until it is maximised or five seconds pass.
    while (!first.isMaximized() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(first.isMaximized());

    // The first instance serves the waiting request on its next repaint: it opens zweites.tif at
    // page 2 and writes "aktiv" back.
    repaint(first.documentWindow(1));
    QApplication::processEvents();
    ASSERT_EQ(first.bookCount(), 2);
    EXPECT_EQ(app::readSetting("vorlak", "Folianta"), "aktiv");
    EXPECT_EQ(first.documentWindow(2)->viewer()->fileName(), b);
    EXPECT_EQ(first.documentWindow(2)->viewer()->shownPage(), 2);

    // A request for the window's own book opens nothing.
    app::writeSetting("vorlak", "Folianta", a);
    // The request names the book this window already shows, so no new book opens.
    repaint(first.documentWindow(1));
    QApplication::processEvents();
    EXPECT_EQ(first.bookCount(), 2);

    // Answered Yes, the second start runs beside the first under the bare title.
    app::frmMDI third("");
    prompts.answer(Answer::Yes);
    // Answered Yes, load() succeeds beside the first instance.
    EXPECT_TRUE(third.load(&secondInstance));
    EXPECT_EQ(third.windowTitle(), "Folianta");
}

// Cancel keeps the window and its tab on close and makes exitProgram() return false. Yes saves and
// closes every book; the file's bytes change but it still holds all five pages.
TEST_F(Frame, SaveQuestionOnCloseAndOnExit)
{
    QString path = book("geaendert.tif");
    QByteArray original = fileBytes(path);
    app::frmMDI frame(path);
    frame.load(nullptr);
    viewer::frmSample* w = frame.documentWindow(1);
    makeDirty(w);

    prompts.answer(Answer::Cancel);
    EXPECT_FALSE(closeWindow(frame, 1));
    EXPECT_EQ(frame.bookCount(), 1);
    EXPECT_EQ(frame.tabStrip()->count(), 1);
    EXPECT_EQ(prompts.messages().last(), "Sollen die Änderungen gespeichert werden?");

    prompts.answer(Answer::Cancel);
    EXPECT_FALSE(frame.exitProgram());
    EXPECT_EQ(frame.bookCount(), 1);

    prompts.answer(Answer::Yes);
    EXPECT_TRUE(frame.exitProgram());
    EXPECT_EQ(frame.bookCount(), 0);
    EXPECT_NE(fileBytes(path), original);
    EXPECT_EQ(pageCountOf(path), 5);
}

// No closes the window without writing: the file keeps its original bytes.
TEST_F(Frame, ClosingWithoutSavingLeavesTheFileAlone)
{
    QString path = book("unberuehrt.tif");
    QByteArray original = fileBytes(path);
    app::frmMDI frame(path);
    frame.load(nullptr);
    makeDirty(frame.documentWindow(1));
    prompts.answer(Answer::No);
    EXPECT_TRUE(closeWindow(frame, 1));
    EXPECT_EQ(fileBytes(path), original);
}

// A "NEU:" request opens the named scan file even with the file dialog cancelled, and closing its
// window offers to delete that file; No keeps it.
TEST_F(Frame, ScanStartOffersToDeleteItsFileOnClose)
{
    QString scan = book("scan.tif", 1);
    app::frmMDI frame("NEU:" + scan);
    prompts.cancelFile();
    frame.load(nullptr);
    ASSERT_EQ(frame.bookCount(), 1);
    prompts.answer(Answer::No);
    ASSERT_TRUE(closeWindow(frame, 1));
    EXPECT_TRUE(QFile::exists(scan));
    EXPECT_EQ(prompts.asked().back().text, "Datei " + scan + " löschen ?");
    EXPECT_EQ(prompts.asked().back().title, "Scan-Programm beenden");

    // The offer stays with the frame: the window opened afterwards with a cancelled dialog asks
    // again on close, and Yes deletes the scan file.
    prompts.cancelFile();
    frame.startbefehl().clear();
    frame.open();
    prompts.answer(Answer::Yes);
    ASSERT_TRUE(closeWindow(frame, 1));
    EXPECT_FALSE(QFile::exists(scan));
}

// A cancelled file dialog still leaves one book without a file, tabbed "1: Ohne Namen", and shows
// no message.
TEST_F(Frame, CancelledOpenLeavesAnEmptyWindow)
{
    app::frmMDI frame("");
    frame.load(nullptr);
    prompts.cancelFile();
    frame.open();
    ASSERT_EQ(frame.bookCount(), 1);
    EXPECT_TRUE(frame.documentWindow(1)->viewer()->fileName().isEmpty());
    EXPECT_EQ(frame.tabStrip()->tabText(0), "1: Ohne Namen");
    EXPECT_TRUE(prompts.messages().isEmpty());
}

// Three unreadable files: plain text, a book cut to a third of its bytes, and an empty file. Each
// still gets a window and a message, and none of them is written to.
TEST_F(Frame, BadFilesGiveAMessageAndStayUntouched)
{
    QString text = dir.file("brief.tif");
    {
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        f.write("Dies ist kein Bild.\n");
    }
    QString good = book("ganz.tif", 3);
    QString truncated = dir.file("abgeschnitten.tif");
    {
        QByteArray bytes = fileBytes(good);
        QFile f(truncated);
        f.open(QIODevice::WriteOnly);
        f.write(bytes.left(bytes.size() / 3));
    }
    QString empty = dir.file("leer.tif");
    QFile(empty).open(QIODevice::WriteOnly);

    for (const QString& path : {text, truncated, empty}) {
        QByteArray before = fileBytes(path);
        prompts.clear();
        app::frmMDI frame(path);
        frame.load(nullptr);
        ASSERT_EQ(frame.bookCount(), 1);
        viewer::frmSample* w = frame.documentWindow(1);
        QStringList messages = prompts.messages();
        ASSERT_FALSE(messages.isEmpty()) << path.toStdString();
        // Only the cut-off book shows an image: its warning mentions damage, while the other two
        // get a critical message with an error code.
        if (path == truncated) {
            // What can be read of a cut-off book opens; the user learns that the rest could not.
            EXPECT_TRUE(messages[0].contains("beschädigt")) << messages[0].toStdString();
            EXPECT_EQ(prompts.asked()[0].icon, prompt::Icon::Warning);
            EXPECT_TRUE(w->viewer()->hasImage());
        } else {
            EXPECT_TRUE(messages[0].contains(" Fehlercode = ")) << messages[0].toStdString();
            EXPECT_EQ(prompts.asked()[0].icon, prompt::Icon::Critical);
            EXPECT_FALSE(w->viewer()->hasImage());
        }
        EXPECT_EQ(fileBytes(path), before);
    }
}

// With a single page every navigation entry and both page buttons are off, single-page mode is
// checked and locked, and saving stays available.
TEST_F(Frame, OnePageBookHasNavigationDisabled)
{
    QString path = book("blatt.tif", 1);
    app::frmMDI frame(path);
    frame.load(nullptr);
    viewer::frmSample* w = frame.documentWindow(1);
    for (const char* name : {"mnuBack", "mnuFirst", "mnuGoTo", "mnuLast", "mnuNext", "mnuPrevious"})
        EXPECT_FALSE(w->action(name)->isEnabled()) << name;
    EXPECT_FALSE(w->panel().vor()->isEnabled());
    EXPECT_FALSE(w->panel().rueck()->isEnabled());
    EXPECT_TRUE(w->panel().einzeln()->isChecked());
    EXPECT_FALSE(w->panel().einzeln()->isEnabled());
    EXPECT_TRUE(w->action("mnuSave")->isEnabled());
}

// A chosen file that no longer exists still yields a window, but with no file, copy number 0, one
// message and no recent entry.
TEST_F(Frame, OnlyABookThatOpenedGetsACopyNumberAndARecentEntry)
{
    QString other = book("anderes.tif");
    app::frmMDI frame("");
    frame.load(nullptr);
    // The file chosen in the dialog is gone before it can be opened.
    prompts.answerFile(dir.file("verschwunden.tif"), 1);
    frame.open();
    ASSERT_EQ(frame.bookCount(), 1);
    EXPECT_FALSE(frame.book(1).hasFile);
    EXPECT_EQ(frame.book(1).copyNumber, 0);
    EXPECT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(app::recentFiles().isEmpty());

    // Opening anderes.tif twice and closing the second copy leaves window 1 captioned "Ohne
    // Namen": the failed book takes no part in copy numbering, and the recent list holds
    // anderes.tif only once.
    openIn(frame, other);
    openIn(frame, other);
    ASSERT_TRUE(closeWindow(frame, 3));
    EXPECT_EQ(frame.documentWindow(1)->windowTitle(), "Ohne Namen");
    EXPECT_EQ(app::recentFiles(), QStringList{other});
}

// A new book named through the Save As dialog gets a file and copy number 1, and renumbering
// treats it like any opened file.
TEST_F(Frame, ANewBookNamedBySaveAsGetsCopyNumberOne)
{
    QString other = book("anderes.tif");
    app::frmMDI frame("");
    frame.load(nullptr);
    QString named = dir.file("neu.tif");
    prompts.answerFile(named, 1);
    frame.newBook(1);
    ASSERT_EQ(frame.bookCount(), 1);
    EXPECT_TRUE(frame.book(1).hasFile);
    EXPECT_EQ(frame.book(1).copyNumber, 1);
    openIn(frame, other);
    ASSERT_TRUE(closeWindow(frame, 2));
    EXPECT_TRUE(frame.documentWindow(1)->windowTitle().startsWith("Neu.tif(1) - "))
        << frame.documentWindow(1)->windowTitle().toStdString();

    // Saved as a file another window shows, the book becomes its second copy.
    openIn(frame, other);
    // Saved over a file another window shows, after agreeing to replace it, the book becomes that
    // file's second copy.
    prompts.answerFile(other, 1);
    prompts.answer(Answer::Yes);   // replace it
    frame.documentWindow(1)->saving().saveAs();
    EXPECT_EQ(frame.book(1).copyNumber, 2);
}

// A folder as the request opens the file dialog in that folder; the one prompt is that dialog, and
// the file chosen there becomes book 1.
TEST_F(Frame, AFolderOnTheCommandLineShowsTheOpenDialogThere)
{
    QString folder = dir.file("ordner");
    QDir().mkpath(folder);
    QString inside = dir.file("ordner/buch.tif");
    BookShape shape;
    writeBook(inside, shape);
    prompts.answerFile(inside, 1);
    app::frmMDI frame(folder);
    frame.load(nullptr);
    ASSERT_EQ(frame.bookCount(), 1);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].kind, Asked::Kind::File);
    EXPECT_EQ(prompts.asked()[0].file.directory, folder);
    EXPECT_EQ(frame.documentWindow(1)->viewer()->fileName(), inside);
    EXPECT_EQ(frame.book(1).path, inside);
}

// With only one book in the table, a window tagged "7" repaints while a request waits; the request
// is still served and opens zwei.tif as book 2.
TEST_F(Frame, AHandoverNeverReadsPastTheBookTable)
{
    QString a = book("eins.tif");
    QString b = book("zwei.tif");
    app::frmMDI frame(a);
    frame.load(nullptr);
    viewer::frmSample* w = frame.documentWindow(1);
    // A window whose tag outlived its book (it is being closed) repaints with a request waiting.
    w->setTag("7");
    app::writeSetting("vorlak", "Folianta", b);
    repaint(w);
    QApplication::processEvents();
    EXPECT_EQ(frame.bookCount(), 2);
    EXPECT_EQ(frame.documentWindow(2)->viewer()->fileName(), b);
}

// A plain file where the settings store's folder should be makes every store of the recent list
// fail; two openings still give only one warning.
TEST_F(Frame, AnUnwritableConfigFolderIsReportedOnce)
{
    QString a = book("a.tif");
    QString b = book("b.tif");
    // The settings store's folder is taken by a plain file: nothing can be stored there.
    QDir().mkpath(dir.configDir());
    QFile blocker(dir.configDir() + "/store");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    app::frmMDI frame("");
    frame.load(nullptr);
    openIn(frame, a);
    openIn(frame, b);
    EXPECT_EQ(frame.bookCount(), 2);
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.messages()[0], "Die Liste der zuletzt geöffneten Dateien kann nicht gespeichert werden, "
                                     "weil der Ordner " + dir.configDir() + " nicht beschreibbar ist.");
    EXPECT_EQ(prompts.asked()[0].icon, prompt::Icon::Warning);
}

// Each sub-window fills the document area to within two pixels, and the last opened is active.
TEST_F(Frame, BookWindowsFillTheDocumentAreaAndTheChosenOneIsActive)
{
    QString a = book("eins.tif");
    QString b = book("zwei.tif");
    app::frmMDI frame("");
    frame.load(nullptr);
    frame.resize(900, 700);
    frame.show();
    openIn(frame, a);
    openIn(frame, b);
    QApplication::processEvents();
    const QRect area = frame.mdiArea()->viewport()->rect();
    for (int i = 1; i <= 2; ++i) {
        QMdiSubWindow* sub = frame.subWindowOf(frame.documentWindow(i));
        EXPECT_TRUE(area.contains(sub->geometry())) << i;
        EXPECT_GE(sub->width(), area.width() - 2) << i;
        EXPECT_GE(sub->height(), area.height() - 2) << i;
    }
    EXPECT_EQ(frame.mdiArea()->activeSubWindow(), frame.subWindowOf(frame.documentWindow(2)));
    // Choosing the first tab activates its window, maximised.
    frame.selectTab(0);
    QApplication::processEvents();
    EXPECT_EQ(frame.mdiArea()->activeSubWindow(), frame.subWindowOf(frame.documentWindow(1)));
    EXPECT_TRUE(frame.subWindowOf(frame.documentWindow(1))->isMaximized());

    // A larger frame: the windows follow.
    frame.resize(1100, 800);
    QApplication::processEvents();
    EXPECT_GE(frame.subWindowOf(frame.documentWindow(1))->width(), frame.mdiArea()->viewport()->width() - 2);
}

// Exiting stores the frame's place and state; the next frame comes back at 60, 70 with 700 by 500,
// and after a maximised exit it comes back maximised.
TEST_F(Frame, TheFrameComesBackWhereItStoodWithOurIcon)
{
    {
        app::frmMDI frame("");
        frame.load(nullptr);
        frame.show();
        frame.setGeometry(60, 70, 700, 500);
        QApplication::processEvents();
        ASSERT_TRUE(frame.exitProgram());
    }
    {
        app::frmMDI frame("");
        frame.load(nullptr);
        EXPECT_EQ(frame.geometry(), QRect(60, 70, 700, 500));
        EXPECT_FALSE(frame.windowState() & Qt::WindowMaximized);
        frame.show();
        frame.showMaximized();
        QApplication::processEvents();
        ASSERT_TRUE(frame.exitProgram());
    }
    {
        app::frmMDI frame("");
        frame.load(nullptr);
        EXPECT_TRUE(frame.windowState() & Qt::WindowMaximized);
    }
    // A place no screen shows any more is brought back onto the screen.
    profile::saveSetting("Folianta", "Window", "Left", "-30000");
    profile::saveSetting("Folianta", "Window", "State", "0");
    {
        app::frmMDI frame("");
        frame.load(nullptr);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(frame.geometry().center()));
        EXPECT_EQ(frame.size(), QSize(700, 500));
    }

    // Every window wears the program's own icon.
    QString a = book("eins.tif");
    app::frmMDI frame(a);
    frame.load(nullptr);
    frame.show();
    // The frame and the book's sub-window both show the program icon, compared pixel for pixel at
    // 32 pixels.
    const QImage ours = app::programIcon().pixmap(32).toImage();
    ASSERT_FALSE(ours.isNull());
    EXPECT_EQ(frame.windowIcon().pixmap(32).toImage(), ours);
    EXPECT_EQ(frame.subWindowOf(frame.documentWindow(1))->windowIcon().pixmap(32).toImage(), ours);
}

TEST_F(Frame, DroppedFilesOpenAsBooks)
{
    QString a = book("eins.tif");
    QString b = book("zwei.tif");
    app::frmMDI frame("");
    frame.load(nullptr);
    frame.show();
    QMimeData data;
    // Two local files and one web address are dropped: the drag is accepted, the two files open in
    // drop order, and the web address opens nothing.
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl("https://example.org/x.tif")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &drop);
    QApplication::processEvents();
    ASSERT_EQ(frame.bookCount(), 2);
    EXPECT_EQ(frame.documentWindow(1)->viewer()->fileName(), a);
    EXPECT_EQ(frame.documentWindow(2)->viewer()->fileName(), b);
}

} // namespace

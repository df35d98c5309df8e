// The scan commands of the document window, with SANE's test backend as the scanner: grey at
// depth 1 (black and white) at 50 dpi, a 20 x 20 mm area, the feeder selected (ten sheets).
#include "platform/scanning/ImgScan.h"
#include "platform/imaging/WriteFaults.h"
#include "platform/win/Win.h"
#include "tests/support/TestScanners.h"
#include "tests/viewer/WindowFixture.h"
#include "viewer/acquire/Scanning.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <functional>
#include <tiffio.h>

namespace {

using testing_support::compressionTag;
using testing_support::pageCountOf;
using testing_support::pageMark;

// Each scan opens the test device "test:0" through the stored profile, so SetUp writes it before
// any window exists.
class Scan : public Window {
protected:
    testing_support::TestScanners scanners;

    void SetUp() override
    {
        // The source every scan opens, and what it remembers of its settings.
        win::WriteProfileStringA("Tesmo", "Scanner", "test:0");
    }
    // Adds the option to the comma list under "Optionen" and stores its value. For example,
    // "source" then "depth" gives "source,depth". It must be called before open() for the scan to
    // read it.
    void remember(const char* option, const char* value)
    {
        char names[256] = {};
        win::GetProfileStringA("SANE test:0", "Optionen", "", names, sizeof names);
        std::string list = names;
        list += (list.empty() ? "" : ",") + std::string(option);
        win::WriteProfileStringA("SANE test:0", "Optionen", list.c_str());
        win::WriteProfileStringA("SANE test:0", option, value);
    }
    scanning::ImgScan* control() const { return w->scanning().control(); }
    // Waits up to 60 s, handling events in 50 ms slices. It returns even if the presence check has
    // not answered, and the test's checks then fail.
    void waitForPresence()
    {
        QElapsedTimer waited;
        waited.start();
        while (!control()->presenceAnswered() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Returns bits per sample, not the photometric tag. Pages are counted from 1, TIFF directories
    // from 0. With the tag absent, TIFFGetFieldDefaulted gives the TIFF default of 1.
    int photometric(const QString& file, int page)
    {
        TIFF* t = TIFFOpen(file.toLocal8Bit().constData(), "r");
        TIFFSetDirectory(t, tdir_t(page - 1));
        uint16_t bits = 0;
        TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFClose(t);
        return bits;
    }
};

TEST_F(Scan, SourceAndCaptureFollowDiscovery)
{
    open(2);
    waitForPresence();
    EXPECT_TRUE(control()->scannerPresent());
    EXPECT_TRUE(w->action("mnuQuelle")->isEnabled());
    EXPECT_TRUE(w->action("mnuErfassen")->isEnabled());
}

TEST_F(Scan, FeederScanIntoANewBook)
{
    open(1);
    prompts.answerFile(dir.file("neu.tif"));
    w->scanning().capture();
    // The feeder's ten sheets, each stored as group 4 and shown as it came.
    const QString book = dir.file("neu.tif");
    ASSERT_EQ(pageCountOf(book), 10);
    // Only the first and last pages are checked for group 4.
    for (int p : {1, 10})
        EXPECT_EQ(compressionTag(book, p), COMPRESSION_CCITTFAX4);
    EXPECT_EQ(w->viewer()->fileName(), book);
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join('|').toStdString();
    EXPECT_FALSE(w->action("mnuNext")->isEnabled());
}

TEST_F(Scan, TheToolButtonScansAPageNotInAFileIntoTheViewAndThenSaves)
{
    open(1);
    // A blank page with no file name is what makes addScan ask whether to save it first.
    w->viewer()->blankImage(500, 400, 200, 200);
    w->viewer()->setFileName(QString());
    prompts.answer(prompt::Answer::No);   // "Soll die angezeigte Seite gespeichert werden?"
    const QString book = dir.file("gescannt.tif");
    prompts.answerFile(book);
    w->scanning().addScan();
    // The shown page first, the feeder's ten sheets after it, all in the file the user named.
    ASSERT_EQ(pageCountOf(book), 11);
    EXPECT_EQ(compressionTag(book, 11), COMPRESSION_CCITTFAX4);
    EXPECT_EQ(w->viewer()->fileName(), book);
    // The book opened by the fixture stays at its single page; the scan went only to the new file.
    EXPECT_EQ(pageCountOf(path), 1);
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Soll die angezeigte Seite gespeichert werden?")});
}

TEST_F(Scan, InsertPutsThePagesBeforeTheShownPageAndReportsEach)
{
    // The flatbed gives one sheet, so exactly one page is inserted.
    remember("source", "Flatbed");
    open(5);
    w->GehZuSeite(QStringLiteral("3"));
    ASSERT_EQ(page(), 3);
    std::vector<int32_t> scanned;
    QObject::connect(control(), &scanning::ImgScan::pageScanned, control(), [&](int32_t n) { scanned.push_back(n); });
    w->scanning().insertScan();
    ASSERT_EQ(pageCountOf(path), 6);
    // The inserted page is reported by its book position, 3.
    EXPECT_EQ(scanned, std::vector<int32_t>{3});
    EXPECT_EQ(page(), 3);
    EXPECT_EQ(w->state().openedPageTotal, 6);
    // The book's own pages 1 and 2 stay in front, 3 to 5 follow the scanned one.
    EXPECT_EQ(pageMark(path, 2), 2);
    EXPECT_GT(pageMark(path, 3), 5);   // all black
    EXPECT_EQ(pageMark(path, 4), 3);
    EXPECT_EQ(pageMark(path, 6), 5);
}

TEST_F(Scan, RescanReplacesThePage)
{
    remember("source", "Flatbed");
    open(3);
    w->GehZuSeite(QStringLiteral("2"));
    w->scanning().rescan();
    // A rescan keeps the page count at 3 and replaces only page 2, as group 4.
    ASSERT_EQ(pageCountOf(path), 3);
    EXPECT_EQ(pageMark(path, 1), 1);
    EXPECT_GT(pageMark(path, 2), 5);
    EXPECT_EQ(pageMark(path, 3), 3);
    EXPECT_EQ(compressionTag(path, 2), COMPRESSION_CCITTFAX4);
}

TEST_F(Scan, GreyPagesStayGrey)
{
    remember("source", "Flatbed");
    remember("depth", "8");
    open(2);
    w->scanning().appendScan();
    ASSERT_EQ(pageCountOf(path), 3);
    // With depth 8 remembered, the appended page keeps 8 bits per sample and is not stored as
    // group 4.
    EXPECT_EQ(photometric(path, 3), 8);
    EXPECT_NE(compressionTag(path, 3), COMPRESSION_CCITTFAX4);
    EXPECT_EQ(page(), 3);
}

TEST_F(Scan, CancelKeepsThePagesThatCameIn)
{
    open(1);
    // The user cancels while the fourth sheet is being read: the three before it stay.
    QObject::connect(control(), &scanning::ImgScan::pageReading, control(), [this](int32_t n) {
        // The cancel comes while sheet 4 is read, so sheets 1 to 3 are appended to the book's one
        // page, giving 4.
        if (n == 4)
            control()->cancelScan();
    });
    w->scanning().appendScan();
    EXPECT_EQ(pageCountOf(path), 4);
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Scanvorgang wurde abgebrochen")});
    EXPECT_TRUE(w->action("mnuAppendTwain")->isEnabled());
}

TEST_F(Scan, ASlowScannersPagesArePlacedAsTheyCome)
{
    open(1);
    // As with a scanner that takes longer for a page than pages are held together.
    control()->placeTogetherMs = 0;
    QStringList events;
    QObject::connect(control(), &scanning::ImgScan::pageReading, control(), [&](int32_t n) {
        // pageReading counts sheets from 1 and pageScanned gives the book page. The book starts
        // with one page, so sheet 1 becomes page 2. Cancelling at sheet 3 keeps pages 2 and 3.
        if (n > 0)
            events << QStringLiteral("lesen %1").arg(n);
        if (n == 3)
            control()->cancelScan();
    });
    QObject::connect(control(), &scanning::ImgScan::pageScanned, control(), [&](int32_t n) {
        events << QStringLiteral("Seite %1").arg(n);
        // The page is in the book when the window hears of it.
        EXPECT_EQ(pageCountOf(path), n);
    });
    w->scanning().appendScan();
    EXPECT_EQ(events, (QStringList{"lesen 1", "Seite 2", "lesen 2", "Seite 3", "lesen 3"}));
    EXPECT_EQ(pageCountOf(path), 3);
}

TEST_F(Scan, DeviceFaultsKeepTheBookAndSayWhy)
{
    struct Case {
        const char* status;
        const char* text;
    } cases[] = {{"SANE_STATUS_JAMMED", "Papierstau"},
                 {"SANE_STATUS_COVER_OPEN", "Abdeckplatte des Scanners ist nicht geschlossen"},
                 {"SANE_STATUS_NO_DOCS", "Kein Papier in Vorlageneinzug"},
                 {"SANE_STATUS_CANCELLED", "Scanvorgang wurde abgebrochen"}};
    open(2);
    // The same window scans once for each status. The profile is rewritten each round, so only
    // that status is in force.
    for (const Case& c : cases) {
        win::WriteProfileStringA("SANE test:0", "Optionen", "read-return-value");
        win::WriteProfileStringA("SANE test:0", "read-return-value", c.status);
        prompts.clear();
        w->scanning().appendScan();
        // A device fault adds no page; the book keeps its 2.
        EXPECT_EQ(pageCountOf(path), 2) << c.status;
        EXPECT_EQ(control()->scanStatus() != 0, true) << c.status;
        EXPECT_EQ(prompts.messages(), QStringList{QString::fromUtf8(c.text)}) << c.status;
    }
}

} // namespace

namespace {

using testing_support::fileBytes;

TEST_F(Scan, LaterScansFindTheScannerFreeAfterACaptureOrARescan)
{
    remember("source", "Flatbed");
    // The flatbed gives one sheet per command. The first lambda captures into a new book and the
    // second rescans the open one.
    const std::function<void()> firstCommands[] = {
        [this] {
            prompts.answerFile(dir.file("neu.tif"));
            w->scanning().capture();
            EXPECT_EQ(pageCountOf(dir.file("neu.tif")), 1);
        },
        [this] { w->scanning().rescan(); },
    };
    for (const auto& first : firstCommands) {
        // neu.tif is removed so that the capture in each round writes a new book.
        QFile::remove(dir.file("neu.tif"));
        open(2);
        first();
        prompts.clear();
        // Appending in another book's window, then in the book's own.
        const QString other = dir.file("anderes.tif");
        testing_support::writeBook(other, {});
        // The second book is opened in the same frame, and its window is the one that appends.
        frame->startbefehl() = other;
        frame->open();
        ASSERT_EQ(frame->bookCount(), 2);
        frame->documentWindow(2)->scanning().appendScan();
        EXPECT_EQ(pageCountOf(other), 4);
        const QString own = w->viewer()->fileName();
        // The count is read just before the append, so the check holds after either a capture or a
        // rescan.
        const int pages = pageCountOf(own);
        w->scanning().appendScan();
        EXPECT_EQ(pageCountOf(own), pages + 1);
        EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join('|').toStdString();
        // The frame is dropped so the next round starts with a new window and scanner state.
        frame.reset();
    }
}

TEST_F(Scan, PagesTheBookCannotTakeAreKeptForABookElsewhere)
{
    open(2);
    const QByteArray before = fileBytes(path);
    // Making the book read-only makes every append fail.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QDir().mkpath(dir.file("anderswo"));
    const QString taken = dir.file("anderswo/vorhanden.tif");
    testing_support::writeBook(taken, {});
    const QByteArray takenBefore = fileBytes(taken);
    const QString rescued = dir.file("anderswo/gerettet.tif");
    // Yes; a file that is there is refused and the question comes again; yes, a new name
    // (without its ending).
    prompts.answer(prompt::Answer::Yes);
    prompts.answerFile(taken);
    prompts.answer(prompt::Answer::Yes);
    prompts.answerFile(dir.file("anderswo/gerettet"));
    w->scanning().appendScan();

    // Neither the read-only book nor the refused existing file may change.
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(fileBytes(taken), takenBefore);
    const int kept = pageCountOf(rescued);
    ASSERT_GE(kept, 1);
    for (int p = 1; p <= kept; ++p)
        EXPECT_EQ(compressionTag(rescued, p), COMPRESSION_CCITTFAX4) << p;
    // One page is reported in the singular, more in the plural.
    const QString count = kept == 1 ? QStringLiteral("1 gescannte Seite wurde nicht gespeichert.")
                                    : QStringLiteral("%1 gescannte Seiten wurden nicht gespeichert.").arg(kept);
    const QString offer =
        QStringLiteral("\n\nSollen die gescannten Seiten als neues Buch an einem anderen Ort gespeichert werden?");
    const QStringList said = prompts.messages();
    ASSERT_EQ(said.size(), 2) << said.join('|').toStdString();
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("Das Buch %1 kann nicht geschrieben werden: ").arg(path)))
        << said[0].toStdString();
    EXPECT_TRUE(said[0].endsWith(u'\n' + count + offer)) << said[0].toStdString();
    EXPECT_EQ(said[1], QStringLiteral("Die Datei %1 ist bereits vorhanden; die gescannten Seiten werden nur in ein "
                                      "neues Buch gespeichert.\n")
                               .arg(taken) + count + offer);
    // Once the pages are saved elsewhere, none are left waiting.
    EXPECT_EQ(control()->unstoredPages(), 0);
    EXPECT_TRUE(w->action("mnuAppendTwain")->isEnabled());
}

TEST_F(Scan, AFullDiskStopsTheScanAndSaysHowManyPagesAreNotStored)
{
    open(2);
    // Each page is placed as it comes; the disk is full after the second.
    control()->placeTogetherMs = 0;
    // The book starts with 2 pages. Pages 3 and 4 are written, then writes fail, so page 5 is the
    // one reported as not stored.
    QObject::connect(control(), &scanning::ImgScan::pageScanned, control(), [](int32_t n) {
        if (n == 4)
            imaging::testhook::failWritesAfter(0, ENOSPC);
    });
    // No to the offer lets the unsaved page go.
    prompts.answer(prompt::Answer::No);
    w->scanning().appendScan();
    imaging::testhook::failWritesAfter(-1);
    EXPECT_EQ(pageCountOf(path), 4);
    const QStringList said = prompts.messages();
    ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("Das Buch %1 kann nicht geschrieben werden: ").arg(path)));
    EXPECT_TRUE(said[0].contains(QStringLiteral("Fehlercode = 244A.\n1 gescannte Seite wurde nicht gespeichert.")))
        << said[0].toStdString();
    // No: the page is let go.
    EXPECT_EQ(control()->unstoredPages(), 0);

    // A new capture whose pages cannot even be held for the book still to be named.
    prompts.clear();
    // Writes fail from the start, so even holding the captured pages before a book is named fails,
    // and the message says so.
    imaging::testhook::failWritesAfter(0, ENOSPC);
    prompts.answer(prompt::Answer::No);
    w->scanning().capture();
    imaging::testhook::failWritesAfter(-1);
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].startsWith(QStringLiteral("Die gescannten Seiten können nicht gespeichert werden: ")))
        << prompts.messages()[0].toStdString();
}

} // namespace

// The book's file as it really is: changed on disk by another window or program while it is open,
// partly damaged, cut off, with pages that cannot be decoded, or too large for the memory left.
#include "tests/viewer/WindowFixture.h"
#include "tests/support/Children.h"
#include "platform/imaging/AtomicFile.h"
#include "platform/imaging/ImgThumbnail.h"
#include "platform/imaging/PageIndex.h"
#include "platform/imaging/PageWriter.h"
#include "platform/imaging/WriteFaults.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

using namespace testing_support;

namespace {

QList<int> marks(const QString& path)
{
    QList<int> out;
    for (int p = 1; p <= pageCountOf(path); ++p)
        out << pageMark(path, p);
    return out;
}

void changePixels(viewer::frmSample* window)
{
    QImage changed = window->viewer()->image();
    changed.invertPixels();
    window->viewer()->setEditedImage(changed);
}

// Where the data of a page lies in the file (its first strip).
std::pair<qint64, qint64> dataOfPage(const QString& path, int page)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    TIFFSetDirectory(tif, tdir_t(page - 1));
    const std::pair<qint64, qint64> at{qint64(TIFFGetStrileOffset(tif, 0)), qint64(TIFFGetStrileByteCount(tif, 0))};
    TIFFClose(tif);
    return at;
}

qint64 dataOf(const QString& path, int page)
{
    return dataOfPage(path, page).first;
}

void cutAt(const QString& path, qint64 size)
{
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);
}

// Gives a page a width no picture can have; the chain of pages stays whole.
void spoilWidth(const QString& path, int page)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    ASSERT_NE(tif, nullptr);
    TIFFSetDirectory(tif, tdir_t(page - 1));
    const qint64 ifd = qint64(TIFFCurrentDirOffset(tif));
    TIFFClose(tif);
    QByteArray bytes = fileBytes(path);
    auto u16 = [&](qint64 at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    for (int i = 0; i < u16(ifd); ++i) {
        const qint64 entry = ifd + 2 + 12 * i;
        if (u16(entry) != TIFFTAG_IMAGEWIDTH)
            continue;
        const char value[] = {4, 0, 1, 0, 0, 0, char(0xF0), char(0xFF), char(0xFF), 0x7F};
        bytes.replace(entry + 2, 10, QByteArray(value, 10));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST_F(Window, TwoWindowsOnOneBookNeverActOnAStalePageNumber)
{
    open(5);
    frame->startbefehl() = path;
    frame->open();
    ASSERT_EQ(frame->bookCount(), 2);
    viewer::frmSample* first = frame->documentWindow(1);
    viewer::frmSample* second = frame->documentWindow(2);
    second->GehZuSeite("4");
    first->GehZuSeite("2");
    first->movePage().toEnd();
    ASSERT_EQ(marks(path), (QList<int>{1, 3, 4, 5, 2}));

    // The second window shows the page marked 4, now the third: that page is the one that moves.
    second->movePage().toStart();
    EXPECT_EQ(marks(path), (QList<int>{4, 1, 3, 5, 2}));
    EXPECT_EQ(second->viewer()->shownPage(), 1);
    EXPECT_TRUE(prompts.messages().isEmpty());

    // Another program takes away the page the first window shows: nothing moves, the user is told.
    imaging::deletePages(path, 5, 1);
    first->movePage().toStart();
    EXPECT_EQ(marks(path), (QList<int>{4, 1, 3, 5}));
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].contains("nicht mehr vorhanden"));
    EXPECT_EQ(first->viewer()->shownPage(), 4);
    EXPECT_EQ(first->strip()->thumbCount(), 4);

    // A changed page follows its page too: saved where it stands now, not where it stood.
    changePixels(second);
    imaging::movePage(path, 1, 4);
    EXPECT_TRUE(second->saving().save());
    EXPECT_EQ(marks(path), (QList<int>{1, 3, 5, 0}));
    EXPECT_EQ(second->viewer()->shownPage(), 4);

    // A changed page whose page went away can no longer be saved in place.
    prompts.clear();
    changePixels(first);
    imaging::deletePages(path, int(marks(path).indexOf(5)) + 1, 1);
    const QByteArray now = fileBytes(path);
    EXPECT_FALSE(first->saving().save());
    EXPECT_EQ(fileBytes(path), now);
    EXPECT_TRUE(first->viewer()->dirty());
    ASSERT_FALSE(prompts.messages().isEmpty());
    EXPECT_TRUE(prompts.messages()[0].contains("Speichern als"));
}

TEST_F(Window, APageThatCannotBeShownSaysWhyAndTheWindowGoesOn)
{
    path = dir.file("kaputt.tif");
    BookShape shape;
    shape.kind = PageKind::Gray8;
    shape.compression = COMPRESSION_LZW;
    writeBook(path, shape);
    // Page 1's data is noise that no decoder takes; its directory is sound.
    QByteArray bytes = fileBytes(path);
    const auto [at, size] = dataOfPage(path, 1);
    for (qint64 n = 0; n < size; ++n)
        bytes[at + n] = char(0xFF);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    frame = std::make_unique<app::frmMDI>(path);
    frame->load(nullptr);
    w = frame->documentWindow(1);
    ASSERT_FALSE(prompts.messages().isEmpty());
    EXPECT_TRUE(prompts.messages()[0].contains(" Fehlercode = "));
    EXPECT_FALSE(w->viewer()->hasImage());

    prompts.clear();
    viewer::pageInfo(w, *w->viewer());
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].startsWith("Seite 1 kann nicht angezeigt werden: "));
    EXPECT_TRUE(prompts.messages()[0].endsWith("Fehlercode = 2223"));

    w->navigation().nextPage();
    EXPECT_TRUE(w->viewer()->hasImage());
    EXPECT_EQ(page(), 2);

    // Memory running out while a page is decoded: said, and the window goes on.
    prompts.clear();
    imaging::testhook::failDecodes(true);
    w->navigation().nextPage();
    imaging::testhook::failDecodes(false);
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].endsWith("Fehlercode = 2205"));
    w->navigation().previousPage();
    EXPECT_TRUE(w->viewer()->hasImage());
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(fileBytes(path), bytes);
}

TEST_F(Window, APartlyDamagedBookOpensItsReadablePagesAndIsWrittenOnlyWhenSaved)
{
    path = dir.file("beschaedigt.tif");
    BookShape shape;
    shape.pages = 5;
    writeBook(path, shape);
    cutAt(path, dataOf(path, 4) + 3);
    const QByteArray damaged = fileBytes(path);

    frame = std::make_unique<app::frmMDI>(path);
    frame->load(nullptr);
    w = frame->documentWindow(1);
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].contains("beschädigt: 2 Seiten konnten nicht gelesen werden"))
        << prompts.messages()[0].toStdString();
    EXPECT_EQ(prompts.asked()[0].icon, prompt::Icon::Warning);
    EXPECT_EQ(w->viewer()->pageTotal(), 3);
    EXPECT_EQ(w->strip()->thumbCount(), 3);

    // Paging and page commands leave it as it is.
    w->navigation().lastPage();
    w->movePage().toStart();
    EXPECT_EQ(fileBytes(path), damaged);

    // Saving asks first; No keeps the book and the changes.
    prompts.clear();
    changePixels(w);
    EXPECT_FALSE(w->saving().save());
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].contains("nur noch die 3 Seiten"));
    EXPECT_EQ(prompts.asked()[0].buttons, prompt::Buttons::YesNoDefaultNo);
    EXPECT_EQ(fileBytes(path), damaged);
    EXPECT_TRUE(w->viewer()->dirty());

    // Yes: under its name, with the readable pages.
    prompts.answer(prompt::Answer::Yes);
    EXPECT_TRUE(w->saving().save());
    EXPECT_EQ(marks(path), (QList<int>{1, 2, 0}));
    EXPECT_FALSE(w->viewer()->dirty());
    EXPECT_EQ(w->viewer()->unreadablePages(), 0);
}

// A big book's pages are counted after its first page shows: what it could not give is told
// then, once, with the book on screen.
TEST_F(Window, ADamagedBigBookTellsWhatItCouldNotGiveOnceItsPagesAreCounted)
{
    path = dir.file("dick.tif");
    BookShape shape;
    shape.pages = 300;
    shape.height = 310;
    writeBook(path, shape);
    cutAt(path, dataOf(path, 280) + 3);

    imaging::testhook::holdCounting(true); // as on a slow disk
    frame = std::make_unique<app::frmMDI>(path);
    frame->load(nullptr);
    w = frame->documentWindow(1);
    QSignalSpy counted(w->viewer(), &imaging::ImgEdit::pagesCounted);
    EXPECT_TRUE(w->viewer()->hasImage());
    EXPECT_TRUE(prompts.messages().isEmpty());
    imaging::testhook::holdCounting(false);
    ASSERT_TRUE(counted.wait(20000));
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].contains("beschädigt: 21 Seiten konnten nicht gelesen werden. Angezeigt "
                                               "werden die 279 Seiten"))
        << prompts.messages()[0].toStdString();
    EXPECT_EQ(w->viewer()->pageTotal(), 279);
}

// The window counts only the readable pages, the file all of them: a page command would act on
// another page than the one on view, and write to a book the user has not agreed to change.
TEST_F(Window, PagesOfADamagedBookChangeOnlyAfterItWasSaved)
{
    path = dir.file("beschaedigt.tif");
    BookShape shape;
    shape.pages = 5;
    writeBook(path, shape);
    spoilWidth(path, 2);
    const QByteArray damaged = fileBytes(path);
    frame = std::make_unique<app::frmMDI>(path);
    frame->load(nullptr);
    w = frame->documentWindow(1);
    ASSERT_EQ(w->viewer()->pageTotal(), 4);

    w->GehZuSeite("3"); // the file's page 4
    const QString source = dir.file("quelle.tif");
    writeBook(source);
    for (const char* command : {"mnuDeletePage", "mnuInsertLeer", "mnuAppendFile"}) {
        SCOPED_TRACE(command);
        prompts.clear();
        prompts.answerFile(source, 1);
        QAction* action = w->findChild<QAction*>(command);
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_EQ(fileBytes(path), damaged);
        EXPECT_EQ(prompts.messages().size(), 1);
    }
    prompts.clear();
    w->movePage().toStart();
    EXPECT_EQ(fileBytes(path), damaged);
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].contains("beschädigt")) << prompts.messages()[0].toStdString();

    // Saved with its readable pages, the book is whole again and its pages change.
    prompts.answer(prompt::Answer::Yes);
    ASSERT_TRUE(w->saving().save());
    EXPECT_EQ(marks(path), (QList<int>{1, 3, 4, 5}));
    w->GehZuSeite("3");
    w->findChild<QAction*>("mnuDeletePage")->trigger();
    EXPECT_EQ(marks(path), (QList<int>{1, 3, 5}));
}

TEST_F(Window, SaveAsAfterTheBookWasCutOrReplacedOnDiskKeepsTheEditAndEveryReadablePage)
{
    open(4);
    w->GehZuSeite("2");
    changePixels(w);
    cutAt(path, dataOf(path, 4) + 3);
    prompts.answerFile(dir.file("gerettet.tif"), 1);
    EXPECT_TRUE(w->saving().saveAs());
    EXPECT_EQ(marks(dir.file("gerettet.tif")), (QList<int>{1, 0, 3}));
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].startsWith("1 Seite der bisherigen Datei konnte nicht mehr gelesen werden"))
        << prompts.messages()[0].toStdString();

    // Replaced by another file under its name: the book as it was read goes to the new name.
    open(3, PageKind::BlackWhite, 1, "zwei.tif");
    changePixels(w);
    const QString other = dir.file("fremd.tif");
    BookShape shape;
    shape.pages = 1;
    shape.width = 80;
    writeBook(other, shape);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    prompts.answerFile(dir.file("alt.tif"), 1);
    EXPECT_TRUE(w->saving().saveAs());
    EXPECT_EQ(marks(dir.file("alt.tif")), (QList<int>{0, 2, 3}));
}

TEST_F(Window, OpeningABookRemovesWhatAKilledSaveLeftBehind)
{
    path = dir.file("buch.tif");
    writeBook(path);
    const pid_t child = fork();
    if (child == 0) {
        imaging::detail::AtomicFile killed(path);
        killed.write("halb", 4);
        _exit(0); // as if killed: no commit, no clean-up
    }
    int status = 0;
    ASSERT_TRUE(testing_support::awaitChild(child, &status, std::chrono::seconds(60)));
    auto temporaries = [&] { return QDir(dir.path()).entryList({".buch.tif.~folianta-*"}, QDir::Files | QDir::Hidden); };
    ASSERT_EQ(temporaries().size(), 1);
    frame = std::make_unique<app::frmMDI>(path);
    frame->load(nullptr);
    EXPECT_TRUE(temporaries().isEmpty());
    EXPECT_EQ(frame->documentWindow(1)->viewer()->pageTotal(), 3);
}

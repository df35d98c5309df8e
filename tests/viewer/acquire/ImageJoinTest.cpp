// "&Bilder verketten": a folder of pictures joined into one black-and-white book.
#include "platform/imaging/BookFile.h"
#include "platform/imaging/Threshold.h"
#include "platform/imaging/WriteFaults.h"
#include "tests/viewer/WindowFixture.h"
#include "viewer/acquire/ImageJoin.h"
#include "platform/os/NameOrder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QPainter>
#include <cerrno>
#include <functional>
#include <tiffio.h>

using namespace testing_support;

// Digit runs compare by value and letters ignore case: "seite2" precedes "seite10" and "seite100",
// and "anhang" comes first. Names that compare equal, such as "Seite2"/"seite2" and
// "seite2"/"seite02b", must still land in the fixed order shown, so sortNames has to break those
// ties the same way every time.
TEST(NameOrder, NumbersCountAsNumbers)
{
    QStringList names = {"seite10.jpg", "Seite2.jpg", "seite1.jpg", "seite02b.jpg", "anhang.jpg", "seite2.jpg",
                         "seite100.jpg", "seite9a.jpg"};
    os::sortNames(names);
    EXPECT_EQ(names, (QStringList{"anhang.jpg", "seite1.jpg", "Seite2.jpg", "seite2.jpg", "seite02b.jpg",
                                  "seite9a.jpg", "seite10.jpg", "seite100.jpg"}));
}

namespace {

// Each test gets an empty folder "bilder" under the test directory and drives ImageJoin through
// scripted prompts. join points into the current window, so it must be taken again after every
// frame.reset().
class Join : public Window {
protected:
    QString folder;
    viewer::ImageJoin* join = nullptr;

    void SetUp() override
    {
        folder = dir.file("bilder");
        // The folder exists before any window opens, so pictures can be saved before or after
        // openWindow.
        QDir().mkpath(folder);
    }
    void openWindow()
    {
        open(2);
        join = &w->imageJoin();
    }
    // Runs the menu command with these answers; the new book is named `book` (empty: cancelled).
    void verketten(const QString& typedFolder, const QString& extension, const QString& book = {})
    {
        // Answers are queued before the command runs, in the order it asks: source folder, then
        // type, then the file dialog for the new book.
        prompts.answerInput(typedFolder);
        prompts.answerInput(extension);
        if (book.isEmpty())
            prompts.cancelFile();
        else
            prompts.answerFile(book);
        join->verketten();
    }
    // Entries in display order; the tests compare them with the expected sorted names.
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < join->List1->count(); ++i)
            out << join->List1->item(i)->text();
        return out;
    }
    QString picture(const QString& name, const QImage& image)
    {
        QString path = folder + "/" + name;
        // A picture that fails to save shows up as a failure with its name instead of as a shorter
        // list later.
        EXPECT_TRUE(image.save(path)) << qPrintable(name);
        return path;
    }
};

// A picture with a dark block whose place tells the pictures apart.
QImage sample(int variant, QImage::Format format)
{
    // The background grey is qGray(235,225,200) = 224 and the block's is qGray(40,30,30) = 33.
    // They fall on either side of 128, so the two-colour conversion has a clear dark block.
    // Variant 2 puts the 12-pixel-wide block at x 25..36.
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(qRgb(235, 225, 200));
    QPainter p(&image);
    p.fillRect(5 + 10 * variant, 10, 12, 30, qRgb(40, 30, 30));
    p.end();
    // The picture is drawn once in RGB and converted afterwards, so the same content can be stored
    // as grey or as colour.
    return image.convertToFormat(format);
}

// A page pixel counts as dark when its grey is below 128. An expected pixel counts as dark when
// its palette index is 1, so `expected` must be an indexed image. A size mismatch, or any single
// pixel that disagrees, makes the result false.
bool sameTwoColours(const QImage& page, const QImage& expected)
{
    if (page.size() != expected.size())
        return false;
    int differ = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            differ += (qGray(page.pixel(x, y)) < 128) != (expected.pixelIndex(x, y) == 1);
    return differ == 0;
}

} // namespace

// Only a recognised picture type or an empty type passes, and only together with a folder. Type
// matching ignores case, since ".PNG" lists both a.png and b.PNG.
TEST_F(Join, FolderAndTypeAreChecked)
{
    picture("a.png", sample(0, QImage::Format_Grayscale8));
    picture("b.PNG", sample(1, QImage::Format_Grayscale8));
    picture("c.jpg", sample(2, QImage::Format_RGB32));
    const QString refused =
        "Nur Bilder können verkettet werden; geben Sie einen Bildtyp (.jpg .gif .png .tif) an und wählen Sie ein "
        "Quellverzeichnis zum Speichern aus\nSie müssen den Befehl 'Dateien verketten' wiederholen";
    struct Case {
        QString folder;
        QString extension;
        bool accepted;
        QStringList list;
    } cases[] = {
        {"", ".png", false, {}},
        {folder, ".bmp", false, {}},
        {folder, ".jpeg", false, {}},
        {folder, ".PNG", true, {"a.png", "b.PNG"}},
        {folder + "/", ".j", true, {}},   // ".j" is part of the type list, yet names no file
        {folder, "", true, {"a.png", "b.PNG", "c.jpg"}},
    };
    for (const Case& c : cases) {
        // A fresh window for each case, so List1 and sourceField cannot carry over from the case
        // before.
        frame.reset();
        openWindow();
        prompts.clear();
        verketten(c.folder, c.extension);
        const auto& asked = prompts.asked();
        // Both prompts are asked even for a refused case. The check also keeps asked[1] in range.
        ASSERT_GE(asked.size(), 2u);
        EXPECT_EQ(asked[0].text, "Geben Sie das Quellverzeichnis an");
        EXPECT_EQ(asked[0].title, "Verzeichnis");
        EXPECT_EQ(asked[1].text, "Datei-Typ der Quelle angeben (Extension mit Punkt z.B.  .jpg)");
        EXPECT_EQ(asked[1].title, "Bildtyp");
        if (!c.accepted) {
            EXPECT_EQ(prompts.messages(), QStringList{refused}) << qPrintable(c.extension);
            // A refused run records no source folder.
            EXPECT_TRUE(join->sourceField.isEmpty());
            continue;
        }
        EXPECT_TRUE(prompts.messages().isEmpty()) << qPrintable(c.extension);
        EXPECT_EQ(join->sourceField, folder + "/") << qPrintable(c.folder);   // one "/", never two
        EXPECT_EQ(listed(), c.list) << qPrintable(c.extension);
    }
}

// seite10 must come after seite2 even though "1" sorts before "2" as text, and PNG, JPEG and TIFF
// sources all end up as the same kind of page.
TEST_F(Join, MixedPicturesInNameOrderBecomeOneBlackAndWhiteBook)
{
    openWindow();
    const QString first = picture("seite1.png", sample(0, QImage::Format_Grayscale8));
    const QString second = picture("seite2.jpg", sample(2, QImage::Format_RGB32));
    const QString tenth = folder + "/seite10.tif";
    BookShape grey;
    grey.pages = 1;
    grey.width = 80;
    grey.height = 60;
    grey.kind = PageKind::Gray8;
    writeBook(tenth, grey);   // one black row at the top on white
    const QString book = dir.file("verkettet.tif");
    // An empty type lists every picture type in the folder.
    verketten(folder, "", book);
    EXPECT_EQ(listed(), (QStringList{"seite1.png", "seite2.jpg", "seite10.tif"}));
    EXPECT_TRUE(join->List1->isVisible());
    EXPECT_TRUE(join->Frame3->isVisible());
    // The new book is already the viewer's file once the list is shown, before Start is pressed.
    EXPECT_EQ(w->viewer()->fileName(), book);
    join->List1->selectAll();
    join->start();

    EXPECT_TRUE(prompts.messages().isEmpty()) << qPrintable(prompts.messages().join('|'));
    auto joined = imaging::BookFile::open(book);
    ASSERT_EQ(joined->pageCount(), 3);
    for (int p = 1; p <= 3; ++p) {
        // Every page is stored black and white with CCITT group 4, whatever the source's format or
        // depth.
        EXPECT_EQ(joined->info(p).pageType, imaging::pagetype::BlackWhite) << p;
        EXPECT_EQ(compressionTag(book, p), COMPRESSION_CCITTFAX4) << p;
    }
    EXPECT_TRUE(sameTwoColours(joined->decode(1), imaging::detail::toTwoColours(QImage(first))));
    EXPECT_TRUE(sameTwoColours(joined->decode(2), imaging::detail::toTwoColours(QImage(second))));
    const QImage last = joined->decode(3);
    // The TIFF's one black row must survive at y = 0 only: the pixel at (40,0) is dark and the one
    // at (40,1) is light.
    EXPECT_LT(qGray(last.pixel(40, 0)), 128);
    EXPECT_GT(qGray(last.pixel(40, 1)), 128);
    // At the end of the run the list is hidden and emptied, the frame is hidden, both acquire
    // commands are usable again and the book counts as saved.
    EXPECT_FALSE(join->List1->isVisible());
    EXPECT_EQ(join->List1->count(), 0);
    EXPECT_FALSE(join->Frame3->isVisible());
    EXPECT_TRUE(w->action("mnuVerketten")->isEnabled());
    EXPECT_TRUE(w->action("mnuWebsite")->isEnabled());
    EXPECT_FALSE(w->viewer()->dirty());
}

// The first picture is already the book's first page when the list appears. Marking only that
// entry therefore adds nothing, and the book keeps one page instead of getting it twice.
TEST_F(Join, OnlyTheFirstMarkedGivesAOnePageBook)
{
    openWindow();
    const QString first = picture("1.jpg", sample(1, QImage::Format_Grayscale8));
    picture("2.jpg", sample(3, QImage::Format_Grayscale8));
    const QString book = dir.file("eins.tif");
    verketten(folder, ".jpg", book);
    join->List1->item(0)->setSelected(true);
    join->start();
    ASSERT_EQ(pageCountOf(book), 1);
    EXPECT_TRUE(sameTwoColours(imaging::BookFile::open(book)->decode(1), imaging::detail::toTwoColours(QImage(first))));
    EXPECT_TRUE(prompts.messages().isEmpty());
}

// The first case makes every write fail at once with ENOSPC. The second case makes the book
// read-only.
TEST_F(Join, ABookThatCannotBeWrittenStopsTheJoinWithOneMessage)
{
    struct Case {
        const char* what;
        std::function<void(const QString& book)> fault;
    } cases[] = {
        {"voll", [](const QString&) { imaging::testhook::failWritesAfter(0, ENOSPC); }},
        {"schreibgeschützt",
         [](const QString& book) { QFile::setPermissions(book, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther); }},
    };
    for (int i = 0; i < 5; ++i)
        picture(QStringLiteral("seite%1.png").arg(i + 1), sample(i, QImage::Format_Grayscale8));
    for (const Case& c : cases) {
        frame.reset();
        openWindow();
        const QString book = dir.file(QStringLiteral("buch-%1.tif").arg(c.what));
        verketten(folder, ".png", book);
        // The book with the first picture is written during the menu command, before any fault is
        // set.
        ASSERT_EQ(pageCountOf(book), 1) << c.what;
        const QByteArray before = fileBytes(book);
        prompts.clear();
        join->List1->selectAll();
        // The fault is set only after that first write, so only the join's appends meet it.
        c.fault(book);
        join->start();
        // The hook is switched off right after the run, or the next case's first page could not be
        // written.
        imaging::testhook::failWritesAfter(-1);
        // A failed append must leave the book byte for byte as it was.
        EXPECT_EQ(fileBytes(book), before) << c.what;
        const QStringList said = prompts.messages();
        ASSERT_EQ(said.size(), 1) << c.what << ": " << qPrintable(said.join('|'));
        EXPECT_TRUE(said[0].startsWith(QStringLiteral("Das Buch %1 kann nicht geschrieben werden: ").arg(book)))
            << qPrintable(said[0]);
        // Five pictures are marked and the first is already in the book, so 4 are reported as not
        // added. There is one message in all, not one per picture.
        EXPECT_TRUE(said[0].endsWith(QStringLiteral(".\nDas Verketten wurde beendet; 4 der markierten Bilder wurden "
                                                    "nicht angefügt.")))
            << qPrintable(said[0]);
        EXPECT_FALSE(join->List1->isVisible());
        EXPECT_TRUE(w->action("mnuVerketten")->isEnabled());
        EXPECT_TRUE(w->action("mnuWebsite")->isEnabled());
    }
}

TEST_F(Join, TheJoinShowsHowFarItIsAndACancelKeepsThePagesJoinedSoFar)
{
    openWindow();
    // With six pictures the first goes into the book at once, which leaves five for the run; that
    // is the "5" in the progress title.
    for (int i = 0; i < 6; ++i)
        picture(QStringLiteral("seite%1.png").arg(i + 1), sample(i, QImage::Format_Grayscale8));
    const QString book = dir.file("abgebrochen.tif");
    verketten(folder, ".png", book);
    prompts.clear();
    // "Abbrechen" once the second of the five pictures after the first is in.
    prompts.cancelProgressAt(2);
    join->List1->selectAll();
    join->start();
    // The progress display is the only thing asked during the run.
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].kind, Asked::Kind::Progress);
    EXPECT_EQ(prompts.asked()[0].text, QStringLiteral("Die Bilder werden verkettet ..."));
    EXPECT_EQ(prompts.asked()[0].title, QStringLiteral("5"));
    EXPECT_EQ(prompts.progressSteps().back(), 2);
    // The first page and the two pictures joined before the cancel: a whole book, saved.
    ASSERT_EQ(pageCountOf(book), 3);
    auto joined = imaging::BookFile::open(book);
    for (int p = 1; p <= 3; ++p)
        EXPECT_TRUE(sameTwoColours(joined->decode(p),
                                   imaging::detail::toTwoColours(QImage(folder + QStringLiteral("/seite%1.png").arg(p)))))
            << p;
    EXPECT_FALSE(join->List1->isVisible());
    EXPECT_TRUE(w->action("mnuVerketten")->isEnabled());
    EXPECT_EQ(w->viewer()->fileName(), book);
    EXPECT_FALSE(w->viewer()->dirty());
    // The wait cursor is taken away even when the run is cancelled.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// folianta-batch as a child process over books in a temporary folder: usage errors, a folder with
// a damaged book among good ones, outputs never half written nor replaced without --force, page
// ranges, a page that cannot be decoded, and recognition with and without --store.
#include "batch/BookExports.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/WriteFaults.h"
#include "platform/imaging/PageTextRecord.h"
#include "platform/imaging/TiffSupport.h"
#include "platform/ocrengine/SamplePage.h"
#include "tests/platform/pdf/PdfTools.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>

using testing_support::TempDir;
using testing_support::textPage;

namespace {

// Outcome of one run: the exit code, or -1 when the program did not exit normally (crash or kill),
// together with both output streams decoded as UTF-8.
struct Result {
    int status = -1;
    QString out;
    QString err;
};

// The program with args in folder; a run that does not end within limitMs fails the test.
Result runBatch(const QString& folder, const QStringList& args, int limitMs = 120000)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    // FOLIANTA_BATCH_PROGRAM expands to the program's path as a string literal, and relative names
    // in args resolve against folder.
    p.start(QStringLiteral(FOLIANTA_BATCH_PROGRAM), args);
    EXPECT_TRUE(p.waitForStarted(10000));
    const bool ended = p.waitForFinished(limitMs);
    EXPECT_TRUE(ended) << "folianta-batch did not end";
    // A run that hangs is killed so the remaining checks can go on; its status then reads as -1
    // because the exit was not normal.
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    Result r;
    // Using -1 for an abnormal exit means a crash never matches the 0, 1 or 2 that the tests
    // expect.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// One page as writeBook lays it down: a picture, an optional text record stored in the page's
// directory, and an optional switch that replaces the picture data with junk.
struct Page {
    QImage picture;                    // Format_Grayscale8
    std::optional<imaging::PageText> text; // kept in the book
    bool damagedData = false;          // strips that no decoder reads
};

// Written with libtiff, LZW-coded grey pages, so that the books do not depend on our writers.
void writeBook(const QString& path, const std::vector<Page>& pages)
{
    imaging::detail::initTiff();
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(tif, nullptr);
    for (const Page& page : pages) {
        const QImage& grey = page.picture;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(grey.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(grey.height()));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        // All rows go into a single strip, so for a damaged page the one raw junk strip stands in
        // for the whole picture while the page's tags stay valid.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(grey.height()));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        if (page.text) {
            // The record is set as a tag of the current page before TIFFWriteDirectory, so it
            // belongs to this page and not the next one.
            const QByteArray record = imaging::encodePageText(*page.text);
            ASSERT_TRUE(TIFFSetField(tif, imaging::kPageTextTag, uint32_t(record.size()), record.constData()));
        }
        if (page.damagedData) {
            // 4096 bytes of 0xff written as strip 0, so the page can be listed but its picture
            // cannot be decoded.
            QByteArray junk(4096, '\xff');
            ASSERT_GT(TIFFWriteRawStrip(tif, 0, junk.data(), junk.size()), 0);
        } else {
            for (int y = 0; y < grey.height(); ++y)
                ASSERT_EQ(TIFFWriteScanline(tif, const_cast<uchar*>(grey.constScanLine(y)), uint32_t(y)), 1);
        }
        // Each directory written closes one page and starts the next, so the book holds
        // pages.size() pages in the order given.
        ASSERT_TRUE(TIFFWriteDirectory(tif));
    }
    TIFFClose(tif);
}

// A white grey picture; the default 600×400 matches the size that keptPage gives to textPage.
QImage blank(int width = 600, int height = 400)
{
    QImage grey(width, height, QImage::Format_Grayscale8);
    grey.fill(255);
    return grey;
}

// A page with its text kept: the words are set in a line, the picture blank.
Page keptPage(const char* line)
{
    // The words are carried only in the kept text record, so exports show exactly this line
    // without any recognition run.
    return {blank(), textPage({{{line}}}, QSize(600, 400)), false};
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file reads as empty, which never equals any expected content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Everything in folder, hidden files too: what a run left behind.
QStringList entries(const QString& folder)
{
    // Hidden files are listed too, so a temporary file left beside an output would show up;
    // sorting by name lets the result be compared with fixed lists.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

void expectSoundPdf(const QString& pdf)
{
    int status = -1;
    // qpdf --check returns status 0 only for a file it finds sound, and its report is printed when
    // the check fails.
    const QString check = pdftools::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &status);
    EXPECT_EQ(status, 0) << check.toStdString();
    const QString fonts = pdftools::run(QStringLiteral("pdffonts"), {pdf});
    // Every font embedded, with a Unicode map: the last columns "yes yes yes".
    const QStringList lines = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_FALSE(lines.isEmpty()) << "no font: the text layer is missing";
    for (const QString& line : lines) {
        EXPECT_TRUE(line.contains(QStringLiteral("yes yes yes"))) << line.toStdString();
    }
}

QString pdfText(const QString& pdf)
{
    // The "-" sends the extracted text to standard output, which pdftools::run returns.
    return pdftools::run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
}

} // namespace

TEST(Batch, HelpIsGermanAndUsageErrorsEndWithTwo)
{
    TempDir dir;
    const Result help = runBatch(dir.path(), {QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("Aufruf: folianta-batch")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("Rückgabewert")));
    // Every option must appear in the help text.
    for (const char* option : {"--lang", "--jobs", "--recognise", "--store", "--pages", "--pdf", "--txt", "--hocr", "--out-dir", "--force"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;

    writeBook(dir.file(QStringLiteral("a.tif")), {keptPage("Wort")});
    // Each case must fail before any work is done. The cases are: no arguments, a book with no
    // output, two books without --out-dir, --store with an output, a reversed range, page 0, a
    // non-numeric --jobs value, an unknown option, --out-dir combined with a named output, one
    // name used for two outputs, and --pdf without a book.
    const std::vector<QStringList> wrong = {
        {},
        {QStringLiteral("a.tif")},                                                                  // nothing to do
        {QStringLiteral("--pdf"), QStringLiteral("x.pdf"), QStringLiteral("a.tif"), QStringLiteral("a.tif")}, // two books, no --out-dir
        {QStringLiteral("--store"), QStringLiteral("--pdf"), QStringLiteral("x.pdf"), QStringLiteral("a.tif")},
        {QStringLiteral("--pages"), QStringLiteral("7-3"), QStringLiteral("--pdf"), QStringLiteral("x.pdf"), QStringLiteral("a.tif")},
        {QStringLiteral("--pages"), QStringLiteral("0"), QStringLiteral("--pdf"), QStringLiteral("x.pdf"), QStringLiteral("a.tif")},
        {QStringLiteral("--jobs"), QStringLiteral("null"), QStringLiteral("--pdf"), QStringLiteral("x.pdf"), QStringLiteral("a.tif")},
        {QStringLiteral("--schnell"), QStringLiteral("--pdf"), QStringLiteral("x.pdf"), QStringLiteral("a.tif")},
        {QStringLiteral("--out-dir"), QStringLiteral("aus"), QStringLiteral("--pdf=x.pdf"), QStringLiteral("a.tif")},
        {QStringLiteral("--pdf"), QStringLiteral("x.pdf"), QStringLiteral("--txt"), QStringLiteral("x.pdf"), QStringLiteral("a.tif")},
        {QStringLiteral("--pdf")},
    };
    for (const QStringList& args : wrong) {
        const Result r = runBatch(dir.path(), args);
        // Status 2 marks usage errors, apart from 1 for failed work, and every message points to
        // --help.
        EXPECT_EQ(r.status, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("folianta-batch --help"))) << r.err.toStdString();
    }
    // No usage error may create a file; the folder still holds only the book.
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("a.tif")});
}

TEST(Batch, AFolderWithADamagedBookDoesTheOthersAndNamesIt)
{
    TempDir dir;
    const QString books = dir.file(QStringLiteral("Bücher"));
    ASSERT_TRUE(QDir().mkpath(books));
    // Name order as a file manager shows it: band2 before band10.
    writeBook(books + QStringLiteral("/band10.tif"), {keptPage("Zehnter Band"), keptPage("Schluß folgt")});
    writeBook(books + QStringLiteral("/band2.tif"), {keptPage("Größe und Maß"), keptPage("Übersicht")});
    // A short file that no reader takes as a book; the run must name it as unreadable.
    writeFile(books + QStringLiteral("/kaputt.tif"), QByteArray("II*\0", 4) + QByteArray(64, '\x7f'));
    // Not a .tif, so it is skipped and never mentioned.
    writeFile(books + QStringLiteral("/notizen.txt"), "kein Buch");
    // Cut off in its last page: the pages before it could be read, but the book is not whole.
    const QString cut = books + QStringLiteral("/gekürzt.tif");
    writeBook(cut, {keptPage("eins"), keptPage("zwei"), keptPage("drei")});
    // Keeps the first three quarters of the bytes, for example 4000 of 4000 become 3000, so the
    // last page is cut while the earlier ones stay readable.
    writeFile(cut, bytesOf(cut).left(bytesOf(cut).size() * 3 / 4));

    const Result r = runBatch(dir.path(), {QStringLiteral("--out-dir"), QStringLiteral("aus"), QStringLiteral("--pdf"),
                                           QStringLiteral("--txt"), QStringLiteral("--hocr"), QStringLiteral("Bücher")});
    // Status 1 means some books failed while the others were still done.
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    const QString out = dir.file(QStringLiteral("aus"));
    // Output names come from each book's base name plus the format's extension, inside "aus"
    // relative to the working directory; the damaged books leave nothing behind.
    EXPECT_EQ(entries(out), (QStringList{QStringLiteral("band10.hocr"), QStringLiteral("band10.pdf"), QStringLiteral("band10.txt"),
                                         QStringLiteral("band2.hocr"), QStringLiteral("band2.pdf"), QStringLiteral("band2.txt")}));
    // Books are named as found under the folder given on the command line, and the two kinds of
    // failure get different messages.
    EXPECT_TRUE(r.err.contains(QStringLiteral("„Bücher/kaputt.tif“ kann nicht gelesen werden"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("„Bücher/gekürzt.tif“ ist beschädigt"))) << r.err.toStdString();
    // band2 is reported before band10, so numbers inside names are compared by value.
    EXPECT_LT(r.err.indexOf(QStringLiteral("band2.tif")), r.err.indexOf(QStringLiteral("band10.tif")));
    EXPECT_FALSE(r.err.contains(QStringLiteral("notizen")));
    // The last line names the failed book only.
    const QString last = r.err.trimmed().split(u'\n').last();
    // The count is 4 because only the .tif files are books: kaputt, gekürzt, band2 and band10.
    EXPECT_TRUE(last.startsWith(QStringLiteral("2 von 4 Büchern gescheitert")) && last.contains(QStringLiteral("kaputt.tif"))
                && last.contains(QStringLiteral("gekürzt.tif")) && !last.contains(QStringLiteral("band")))
        << last.toStdString();

    const QString pdf = out + QStringLiteral("/band2.pdf");
    expectSoundPdf(pdf);
    EXPECT_EQ(pdftools::info(pdf, QStringLiteral("Pages")), QStringLiteral("2"));
    const QString text = pdfText(pdf);
    for (const char* word : {"Größe", "Maß", "Übersicht"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << text.toStdString();
    // Each page's text ends with a newline, and pages are separated by a form feed.
    EXPECT_EQ(QString::fromUtf8(bytesOf(out + QStringLiteral("/band10.txt"))), QStringLiteral("Zehnter Band\n\fSchluß folgt\n"));
    const QString hocr = QString::fromUtf8(bytesOf(out + QStringLiteral("/band2.hocr")));
    // One ocr_page element for each page of the book.
    EXPECT_EQ(hocr.count(QStringLiteral("class=\"ocr_page\"")), 2);
}

TEST(Batch, AnOutputFileIsReplacedOnlyWithForce)
{
    TempDir dir;
    writeBook(dir.file(QStringLiteral("a.tif")), {keptPage("Neuer Text")});
    const QString pdf = dir.file(QStringLiteral("a.pdf"));
    writeFile(pdf, "alt");

    const Result kept = runBatch(dir.path(), {QStringLiteral("--pdf"), QStringLiteral("a.pdf"), QStringLiteral("a.tif")});
    // Without --force the run fails, names the option, and leaves the old "alt" bytes untouched.
    EXPECT_EQ(kept.status, 1);
    EXPECT_TRUE(kept.err.contains(QStringLiteral("--force"))) << kept.err.toStdString();
    EXPECT_EQ(bytesOf(pdf), QByteArray("alt"));

    const Result replaced = runBatch(dir.path(), {QStringLiteral("--force"), QStringLiteral("--pdf"), QStringLiteral("a.pdf"), QStringLiteral("a.tif")});
    EXPECT_EQ(replaced.status, 0) << replaced.err.toStdString();
    expectSoundPdf(pdf);
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Neuer Text")));
    // Replacing the file leaves no temporary file beside it.
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("a.tif")}));

    // Not even --force writes over the book itself, nor lets a second book of the same name
    // write over the first one's output.
    const QByteArray book = bytesOf(dir.file(QStringLiteral("a.tif")));
    // The book is also given as its own --txt output; even with --force the run fails and the book
    // keeps its bytes.
    const Result itself = runBatch(dir.path(), {QStringLiteral("--force"), QStringLiteral("--txt"), QStringLiteral("a.tif"), QStringLiteral("a.tif")});
    EXPECT_EQ(itself.status, 1);
    EXPECT_EQ(bytesOf(dir.file(QStringLiteral("a.tif"))), book);
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("zweit"))));
    writeBook(dir.file(QStringLiteral("zweit/a.tif")), {keptPage("Anderer Text")});
    // Both books would produce aus/a.txt. The first one writes it, and the second fails and is
    // named in the last line.
    const Result twice = runBatch(dir.path(), {QStringLiteral("--force"), QStringLiteral("--out-dir"), QStringLiteral("aus"),
                                               QStringLiteral("--txt"), QStringLiteral("a.tif"), QStringLiteral("zweit/a.tif")});
    EXPECT_EQ(twice.status, 1);
    EXPECT_TRUE(twice.err.trimmed().split(u'\n').last().contains(QStringLiteral("zweit/a.tif"))) << twice.err.toStdString();
    // The file holds the first book's text, so the second book did not write over it.
    EXPECT_EQ(bytesOf(dir.file(QStringLiteral("aus/a.txt"))), QByteArray("Neuer Text\n"));
}

TEST(Batch, PagesTakesARangeAndRefusesOneBeyondTheBook)
{
    TempDir dir;
    writeBook(dir.file(QStringLiteral("a.tif")), {keptPage("eins"), keptPage("zwei"), keptPage("drei"), keptPage("vier")});
    const Result r = runBatch(dir.path(), {QStringLiteral("--pages"), QStringLiteral("2-3"), QStringLiteral("--txt"), QStringLiteral("a.txt"),
                                           QStringLiteral("--pdf"), QStringLiteral("a.pdf"), QStringLiteral("a.tif")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // "2-3" exports pages 2 and 3 inclusive, and both outputs hold exactly those two pages.
    EXPECT_EQ(QString::fromUtf8(bytesOf(dir.file(QStringLiteral("a.txt")))), QStringLiteral("zwei\n\fdrei\n"));
    EXPECT_EQ(pdftools::info(dir.file(QStringLiteral("a.pdf")), QStringLiteral("Pages")), QStringLiteral("2"));

    const Result to = runBatch(dir.path(), {QStringLiteral("--pages"), QStringLiteral("3-"), QStringLiteral("--txt"), QStringLiteral("b.txt"), QStringLiteral("a.tif")});
    EXPECT_EQ(to.status, 0) << to.err.toStdString();
    // "3-" runs from page 3 to the last page.
    EXPECT_EQ(QString::fromUtf8(bytesOf(dir.file(QStringLiteral("b.txt")))), QStringLiteral("drei\n\fvier\n"));

    const Result beyond = runBatch(dir.path(), {QStringLiteral("--pages"), QStringLiteral("3-9"), QStringLiteral("--txt"), QStringLiteral("c.txt"), QStringLiteral("a.tif")});
    EXPECT_EQ(beyond.status, 1);
    // A range past the book's end fails, the message names the book's 4 pages, and no output file
    // is created.
    EXPECT_TRUE(beyond.err.contains(QStringLiteral("4 Seiten"))) << beyond.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("c.txt"))));
}

TEST(Batch, APageThatCannotBeDecodedIsNamedAndLeavesNoFile)
{
    TempDir dir;
    std::vector<Page> pages = {keptPage("gut"), keptPage("schlecht"), keptPage("gut")};
    // Only the middle page has undecodable data; the pages before and after it are whole.
    pages[1].damagedData = true;
    writeBook(dir.file(QStringLiteral("a.tif")), pages);
    writeBook(dir.file(QStringLiteral("b.tif")), {keptPage("heil")});

    const Result r = runBatch(dir.path(), {QStringLiteral("--out-dir"), QStringLiteral("."), QStringLiteral("--pdf"),
                                           QStringLiteral("a.tif"), QStringLiteral("b.tif")});
    EXPECT_EQ(r.status, 1);
    // The message names the book and the page number, counted from 1.
    EXPECT_TRUE(r.err.contains(QStringLiteral("„a.tif“, Seite 2"))) << r.err.toStdString();
    // a.pdf is not written at all, not even with its good pages, while b.pdf is. With "." as the
    // output folder the outputs go beside the books.
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("a.tif"), QStringLiteral("b.pdf"), QStringLiteral("b.tif")}));

    // An output folder that is not there, and a language that is not installed, are named too.
    const Result noFolder = runBatch(dir.path(), {QStringLiteral("--pdf"), QStringLiteral("fehlt/b.pdf"), QStringLiteral("b.tif")});
    // The output folder does not exist, and the run fails naming it.
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_TRUE(noFolder.err.contains(QStringLiteral("fehlt"))) << noFolder.err.toStdString();
    const Result noLanguage = runBatch(dir.path(), {QStringLiteral("--recognise"), QStringLiteral("--lang"), QStringLiteral("deu+xyz"),
                                                    QStringLiteral("--txt"), QStringLiteral("b.txt"), QStringLiteral("b.tif")});
    EXPECT_EQ(noLanguage.status, 1);
    // One language of a "+" list that is not installed fails the run before any output is made.
    EXPECT_TRUE(noLanguage.err.contains(QStringLiteral("„xyz“ ist nicht installiert"))) << noLanguage.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("b.txt"))));
}

TEST(Batch, RecognitionLeavesTheBookAloneUnlessStoreIsGiven)
{
    TempDir dir;
    ocrengine::sample::PageLayout layout;
    layout.size = QSize(1240, 700);
    layout.lines = 4;
    // A rendered picture with no kept text, so only recognition can give its words; the test
    // expects "Kapitel" among them.
    const ocrengine::sample::RenderedPage rendered = ocrengine::sample::renderPage(layout);
    const QString book = dir.file(QStringLiteral("a.tif"));
    // Page 1 needs recognition and page 2 already has kept text, so progress counts one page:
    // "Seite 1 von 1".
    writeBook(book, {{rendered.picture, std::nullopt, false}, keptPage("schon erkannt")});
    // A time stamp in the past, so that any write would show.
    const QByteArray before = bytesOf(book);
    // Access and modification time are both set to 1000000000 seconds, so any write to the book
    // would change the modification time.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(book).constData(), times, 0), 0);

    const Result read = runBatch(dir.path(), {QStringLiteral("--recognise"), QStringLiteral("--jobs"), QStringLiteral("1"),
                                              QStringLiteral("--txt"), QStringLiteral("a.txt"), QStringLiteral("a.tif")});
    EXPECT_EQ(read.status, 0) << read.err.toStdString();
    EXPECT_TRUE(read.err.contains(QStringLiteral("Texterkennung: Seite 1 von 1"))) << read.err.toStdString();
    // Without --store the book keeps its bytes and its time stamp.
    EXPECT_EQ(bytesOf(book), before);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(book).constData(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    const QString text = QString::fromUtf8(bytesOf(dir.file(QStringLiteral("a.txt"))));
    EXPECT_TRUE(text.contains(QStringLiteral("Kapitel"))) << text.toStdString();
    // The kept text of page 2 follows the recognised page after a form feed.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\fschon erkannt\n"))) << text.toStdString();

    // --store with no output writes the recognised text into the book.
    const Result stored = runBatch(dir.path(), {QStringLiteral("--recognise"), QStringLiteral("--store"), QStringLiteral("a.tif")});
    EXPECT_EQ(stored.status, 0) << stored.err.toStdString();
    const auto opened = imaging::BookFile::open(book);
    ASSERT_EQ(opened->pageCount(), 2);
    // Page numbers are counted from 1, so this is the page that was recognised.
    const auto record = imaging::pageTextRecord(*opened, 1);
    ASSERT_TRUE(record.has_value());
    const auto kept = imaging::decodePageText(*record);
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->blocks.empty());

    // What is kept is exported without recognising again.
    const Result again = runBatch(dir.path(), {QStringLiteral("--txt"), QStringLiteral("b.txt"), QStringLiteral("a.tif")});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    // Byte-equal output shows that the stored text is exported just as the recognised text was.
    EXPECT_EQ(bytesOf(dir.file(QStringLiteral("b.txt"))), bytesOf(dir.file(QStringLiteral("a.txt"))));
}

TEST(Batch, ProgressIsOneLineOnATerminalAndALinePerPageElsewhere)
{
    TempDir dir;
    writeBook(dir.file(QStringLiteral("a.tif")), {keptPage("eins"), keptPage("zwei"), keptPage("drei")});
    const Result piped = runBatch(dir.path(), {QStringLiteral("--txt"), QStringLiteral("a.txt"), QStringLiteral("a.tif")});
    EXPECT_EQ(piped.status, 0);
    // On a pipe each update is a full line, with no carriage return.
    EXPECT_FALSE(piped.err.contains(u'\r'));
    for (int page = 1; page <= 3; ++page)
        EXPECT_TRUE(piped.err.contains(QStringLiteral("a.tif: Text: Seite %1 von 3\n").arg(page))) << piped.err.toStdString();

    // script(1) gives the program a terminal as its standard error.
    const QString command = QStringLiteral("'%1' --txt b.txt a.tif").arg(QStringLiteral(FOLIANTA_BATCH_PROGRAM));
    QProcess script;
    script.setWorkingDirectory(dir.path());
    // script -q stays quiet, -e returns the child's exit code and -c runs the command; the
    // terminal's output comes back on script's standard output, and /dev/null is given as the file
    // to record to.
    script.start(QStringLiteral("script"), {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
    ASSERT_TRUE(script.waitForFinished(60000));
    EXPECT_EQ(script.exitCode(), 0);
    const QString seen = QString::fromUtf8(script.readAllStandardOutput());
    // On a terminal each update starts with a carriage return and ends with ESC[K, which clears
    // the rest of the line, so every update overwrites the one before it.
    EXPECT_TRUE(seen.contains(QStringLiteral("\ra.tif: Text: Seite 1 von 3\033[K\ra.tif: Text: Seite 2 von 3\033[K"))) << seen.toStdString();
    // The closing message clears the progress line before it is written.
    EXPECT_TRUE(seen.contains(QStringLiteral("\r\033[Ka.tif: fertig: b.txt"))) << seen.toStdString();
}

TEST(Batch, AnInterruptedRunLeavesNoOutputAndKeepsWhatWasStored)
{
    TempDir dir;
    ocrengine::sample::PageLayout layout;
    layout.size = QSize(1240, 700);
    layout.lines = 4;
    // Pages enough that the last is far from reached when the signal comes, however quickly
    // each is read and however busy the machine is.
    std::vector<Page> pages;
    // Twelve different layouts give twelve pages to recognise, one at a time because of --jobs 1.
    for (int variant = 0; variant < 12; ++variant) {
        layout.variant = variant;
        pages.push_back({ocrengine::sample::renderPage(layout).picture, std::nullopt, false});
    }
    const QString book = dir.file(QStringLiteral("a.tif"));
    writeBook(book, pages);

    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(FOLIANTA_BATCH_PROGRAM), {QStringLiteral("--recognise"), QStringLiteral("--store"), QStringLiteral("--jobs"),
                                                     QStringLiteral("1"), QStringLiteral("--pdf"), QStringLiteral("a.pdf"), QStringLiteral("a.tif")});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray err;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Waits until the first page is reported, the process ends, or 120 seconds pass; each wait
    // lasts up to one second.
    while (!err.contains("Seite 1 von 12") && std::chrono::steady_clock::now() < deadline && p.state() == QProcess::Running) {
        p.waitForReadyRead(1000);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("Seite 1 von 12")) << err.toStdString();
    ::kill(pid_t(p.processId()), SIGINT);
    // SIGINT is sent once page 1 has been reported, and the program must end by itself after it.
    ASSERT_TRUE(p.waitForFinished(60000));
    err += p.readAllStandardError();
    // A normal exit with code 1 shows that the signal was handled, not that the process was killed
    // by it.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("Abgebrochen")) << err.toStdString();
    // Neither a.pdf nor any temporary file is left behind.
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("a.tif")});
    // The page that came back before the signal is kept in the book; the last one was not reached.
    const auto opened = imaging::BookFile::open(book);
    // Stored text of page 1 survives the interruption, while page 12 has none.
    EXPECT_TRUE(imaging::pageTextRecord(*opened, 1).has_value());
    EXPECT_FALSE(imaging::pageTextRecord(*opened, 12).has_value());
}

// A full disk cannot be had on demand from outside: the writers' seam makes it, in this process.
TEST(Batch, AFullDiskLeavesNoOutputAndSaysSo)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("a.tif"));
    writeBook(path, {keptPage("eins"), keptPage("zwei")});
    const auto book = imaging::BookFile::open(path);
    // Drives the export code directly for the inclusive page range 1..2, taking each page's text
    // from its kept record.
    batch::ExportJob job;
    job.book = book.get();
    job.first = 1;
    job.last = 2;
    // The book was written with text on every page, so the record is there to dereference.
    job.text = [&](int32_t page) { return imaging::decodePageText(*imaging::pageTextRecord(*book, page)); };
    const QString full = imaging::errorFor(imaging::status::DiskFull).description();
    for (const batch::Format format : {batch::Format::Pdf, batch::Format::Txt, batch::Format::Hocr}) {
        // The hook lets a number of writes go through and then makes later ones fail with ENOSPC,
        // so the failure comes part way through the output. Calling it with -1 turns this off
        // before the checks and before the next format.
        imaging::testhook::failWritesAfter(5, ENOSPC);
        // Here "aus" is the output file itself; the returned message is the error text.
        const QString message = batch::writeOutput(format, dir.file(QStringLiteral("aus")), job);
        imaging::testhook::failWritesAfter(-1);
        // The message must name the book's path and the description of a full disk.
        EXPECT_TRUE(message.contains(path) && message.contains(full)) << batch::formatName(format).toStdString() << ": " << message.toStdString();
        // After the failure no partial "aus" or temporary file remains.
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("a.tif")}) << batch::formatName(format).toStdString();
    }
}

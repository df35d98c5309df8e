// "Als durchsuchbares &PDF speichern..." and "&Text exportieren..." as the user meets them: the
// questions in their order, what the files say when a PDF reader or a text tool reads them, and
// that a cancelled or failed export leaves nothing half written under the chosen name.
#include "app/frmMDI.h"
#include "booktext/BookText.h"
#include "platform/imaging/Annotation.h"
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageTextRecord.h"
#include "platform/imaging/TiffSupport.h"
#include "platform/imaging/WriteFaults.h"
#include "tests/platform/pdf/PdfTools.h"
#include "tests/support/Books.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextPages.h"
#include "viewer/BookRecognition.h"
#include "viewer/SearchablePdf.h"
#include "viewer/TextExport.h"
#include "viewer/frmSample.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <tiffio.h>

using testing_support::Asked;
using testing_support::textPage;

namespace {

constexpr int kWidth = 1240, kHeight = 1754; // a small page at 300 dots per inch

struct StoredPage {
    std::optional<imaging::PageText> text;
    bool annotated = false;
};

// Group-4 pages as a scanner stores them, each with a black bar and, where given, its kept text
// and a red box as annotation.
void writeBook(const QString& path, const std::vector<StoredPage>& pages)
{
    imaging::detail::initTiff();
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(tif, nullptr);
    for (const StoredPage& page : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        if (page.text) {
            const QByteArray record = imaging::encodePageText(*page.text);
            ASSERT_TRUE(TIFFSetField(tif, imaging::kPageTextTag, uint32_t(record.size()), record.constData()));
        }
        if (page.annotated) {
            imaging::Annotation box;
            box.kind = imaging::AnnotationKind::FilledRect;
            box.bounds = QRect(200, 200, 300, 200);
            box.colour = Qt::red;
            const QByteArray record = imaging::encodeAnnotations({box});
            ASSERT_TRUE(TIFFSetField(tif, imaging::kAnnotationTag, uint32_t(record.size()), record.constData()));
        }
        std::vector<uint8_t> rows(size_t(kWidth / 8) * kHeight, 0);
        std::fill(rows.begin(), rows.begin() + 40 * (kWidth / 8), uint8_t(0xff));
        ASSERT_GE(TIFFWriteEncodedStrip(tif, 0, rows.data(), tmsize_t(rows.size())), 0);
        ASSERT_TRUE(TIFFWriteDirectory(tif));
    }
    TIFFClose(tif);
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class Export : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    testing_support::ScriptedPrompt prompts;
    std::unique_ptr<app::frmMDI> frame;
    viewer::frmSample* w = nullptr;
    QString book = dir.file(QStringLiteral("Beispiel.tif"));

    // Page 1 with umlauts and "ß", page 2 with a word split at its line end, page 3 never
    // recognised and annotated.
    void open()
    {
        writeBook(book, {{textPage({{{"Größe Straße über Öfen"}}}, QSize(kWidth, kHeight))},
                         {textPage({{{"Die Wörter wer-", "den verbunden."}}}, QSize(kWidth, kHeight))},
                         {std::nullopt, true}});
        ASSERT_FALSE(HasFatalFailure());
        frame = std::make_unique<app::frmMDI>(book);
        frame->load(nullptr);
        frame->show();
        ASSERT_EQ(frame->bookCount(), 1);
        w = frame->documentWindow(1);
    }

    std::vector<Asked::Kind> kinds() const
    {
        std::vector<Asked::Kind> out;
        for (const Asked& a : prompts.asked())
            out.push_back(a.kind);
        return out;
    }

    // Every file in the folder but the book: what an export left behind.
    QStringList leftBehind() const
    {
        QStringList out = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        out.removeAll(QStringLiteral("Beispiel.tif"));
        return out;
    }
};

TEST_F(Export, SearchablePdfOfTheWholeBook)
{
    open();
    ASSERT_FALSE(HasFatalFailure());
    prompts.answerPageRange(prompt::PageRangeAnswer{1, 3, false, false});
    prompts.answerFile(dir.file(QStringLiteral("Ausgabe")), 1);
    prompts.answer(prompt::Answer::No); // page 3 goes in as a picture alone
    w->action(QStringLiteral("mnuSearchablePdf"))->trigger();

    using K = Asked::Kind;
    EXPECT_EQ(kinds(), (std::vector<K>{K::PageRange, K::File, K::Message, K::Progress}));
    EXPECT_TRUE(prompts.lastPageRange().offerAnnotations);
    EXPECT_EQ(prompts.lastPageRange().pageTotal, 3);
    EXPECT_EQ(prompts.asked()[1].file.directory, dir.file(QStringLiteral("Beispiel.pdf")));
    EXPECT_EQ(prompts.asked()[2].text,
              QStringLiteral("Eine von 3 Seiten hat keinen erkannten Text. Seiten ohne Text kommen nur als Bild ins "
                             "PDF. Soll sie zuerst erkannt werden?"));
    EXPECT_EQ(prompts.progressSteps().back(), 3);

    const QString pdf = dir.file(QStringLiteral("Ausgabe.pdf"));
    ASSERT_EQ(leftBehind(), QStringList{QStringLiteral("Ausgabe.pdf")});
    pdftools::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    EXPECT_EQ(pdftools::info(pdf, QStringLiteral("Title")), QStringLiteral("Beispiel"));
    EXPECT_TRUE(pdftools::info(pdf, QStringLiteral("Page size")).startsWith(QStringLiteral("297.6 x 420.96 pts")));
    const QString text = pdftools::run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                                                     QStringLiteral("-")});
    for (const char* word : {"Größe", "Straße", "über", "Öfen", "Wörter"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word << " not in " << text.toStdString();
    const auto images = pdftools::images(pdf);
    ASSERT_EQ(images.size(), 3u);
    for (const auto& image : images)
        EXPECT_EQ(image.encoding, QStringLiteral("ccitt")) << "page " << image.page;
    // name, type, encoding, emb, sub, uni, object: the Unicode map is what makes "ß" copy as itself.
    const QString fonts = pdftools::run(QStringLiteral("pdffonts"), {pdf});
    const QStringList rows = fonts.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3) << fonts.toStdString();
    EXPECT_TRUE(rows[2].simplified().contains(QRegularExpression(QStringLiteral(" yes yes yes [0-9]+ [0-9]+$"))))
        << fonts.toStdString();
}

TEST_F(Export, SearchablePdfOfARangeWithAnnotations)
{
    open();
    ASSERT_FALSE(HasFatalFailure());
    // The user asks to recognise the page without text first: the export waits for the
    // recognition, and the page's text goes into the book and into the PDF.
    prompts.answerPageRange(prompt::PageRangeAnswer{2, 3, false, true});
    prompts.answerFile(dir.file(QStringLiteral("Teil.pdf")), 1);
    prompts.answer(prompt::Answer::Yes);
    w->action(QStringLiteral("mnuSearchablePdf"))->trigger();

    const QStringList messages = prompts.messages();
    ASSERT_EQ(messages.size(), 1) << messages.join(u'|').toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Eine von 2 Seiten hat keinen erkannten Text.")));
    EXPECT_FALSE(w->bookRecognition().running());
    const QString pdf = dir.file(QStringLiteral("Teil.pdf"));
    EXPECT_EQ(pdftools::info(pdf, QStringLiteral("Pages")), QStringLiteral("2"));
    const auto images = pdftools::images(pdf);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].encoding, QStringLiteral("ccitt"));
    EXPECT_EQ(images[1].encoding, QStringLiteral("image")); // drawn with its red box
    EXPECT_EQ(pdftools::render(pdf, 2, 75).pixel(87, 75), qRgb(255, 0, 0));
    const auto words = pdftools::words(pdf, 1);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[1].text, QStringLiteral("Wörter"));
    // The recognised page keeps its text in the book: a page of a black bar and a red box reads
    // as no words, but it is no longer a page without text.
    const auto book3 = booktext::loadBookText(*imaging::BookFile::open(book));
    ASSERT_EQ(book3.pages.size(), 3u);
    EXPECT_TRUE(book3.pages[2].has_value());
}

// The save dialog's type, or the ending typed, chooses the form.
TEST_F(Export, TextAsPlainTextOrHocr)
{
    open();
    ASSERT_FALSE(HasFatalFailure());
    const struct {
        const char* typed;
        int filterIndex;
        const char* written;
        bool hocr;
    } cases[] = {
        {"Text", 1, "Text.txt", false},
        {"Seiten", 2, "Seiten.hocr", true},
        {"Seiten.html", 1, "Seiten.html", true},
        {"Notiz.txt", 2, "Notiz.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.clear();
        prompts.answerPageRange(prompt::PageRangeAnswer{1, 3, false, false});
        prompts.answerFile(dir.file(QString::fromUtf8(c.typed)), c.filterIndex);
        prompts.answer(prompt::Answer::No);
        w->action(QStringLiteral("mnuTextExport"))->trigger();
        EXPECT_FALSE(prompts.lastPageRange().offerAnnotations);
        const QByteArray bytes = contents(dir.file(QString::fromUtf8(c.written)));
        if (!c.hocr) {
            EXPECT_EQ(bytes.toStdString(), std::string("Größe Straße über Öfen\n\fDie Wörter werden\nverbunden.\n\f"));
            continue;
        }
        EXPECT_EQ(bytes.count("class='ocr_page'") + bytes.count("class=\"ocr_page\""), 3);
        EXPECT_TRUE(bytes.contains("<title>Beispiel</title>"));
        EXPECT_TRUE(bytes.contains("Straße"));
        // The page without text keeps its size.
        EXPECT_TRUE(bytes.contains("bbox 0 0 1240 1754; ppageno 2")) << bytes.toStdString();
    }
}

// Cancelled on the way, stopped by a full disk, or named as the book itself: nothing is written
// under the chosen name, and a file that was there stays as it was.
TEST_F(Export, NothingHalfWritten)
{
    open();
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray bookBytes = contents(book);
    for (const auto& [command, name] : {std::pair{"mnuSearchablePdf", "Ziel.pdf"}, std::pair{"mnuTextExport", "Ziel.txt"}}) {
        SCOPED_TRACE(command);
        const QString target = dir.file(QString::fromLatin1(name));
        QFile::remove(target);
        // "Abbrechen" at the second page: no file.
        prompts.clear();
        prompts.answerPageRange(prompt::PageRangeAnswer{1, 3, false, false});
        prompts.answerFile(target, 1);
        prompts.answer(prompt::Answer::No);
        prompts.cancelProgressAt(2);
        w->action(QString::fromLatin1(command))->trigger();
        EXPECT_TRUE(leftBehind().isEmpty()) << leftBehind().join(' ').toStdString();
        EXPECT_EQ(prompts.messages().size(), 1); // the question about the page without text; a cancel says nothing

        // A full disk under an existing file: it stays, and the user is told.
        {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("alt");
        }
        prompts.clear();
        prompts.answerPageRange(prompt::PageRangeAnswer{1, 3, false, false});
        prompts.answerFile(target, 1);
        prompts.answer(prompt::Answer::Yes); // replace it
        prompts.answer(prompt::Answer::No);
        imaging::testhook::failWritesAfter(10, ENOSPC);
        w->action(QString::fromLatin1(command))->trigger();
        imaging::testhook::failWritesAfter(-1);
        EXPECT_EQ(contents(target), QByteArray("alt"));
        EXPECT_EQ(leftBehind(), QStringList{QString::fromLatin1(name)});
        ASSERT_EQ(prompts.messages().size(), 3);
        EXPECT_TRUE(prompts.messages()[2].startsWith(QStringLiteral("Die Datei ") + target
                                                     + QStringLiteral(" kann nicht geschrieben werden")))
            << prompts.messages()[2].toStdString();
        QFile::remove(target);
    }

    // A name that leads to the book itself (a link to it) is refused and the dialog asked again:
    // the file would follow the link and take the book's place.
    const QString link = dir.file(QStringLiteral("Verweis.txt"));
    ASSERT_TRUE(QFile::link(book, link));
    prompts.clear();
    prompts.answerPageRange(prompt::PageRangeAnswer{1, 3, false, false});
    prompts.answerFile(link, 1);
    prompts.cancelFile();
    w->action(QStringLiteral("mnuTextExport"))->trigger();
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].contains(QStringLiteral("ist das Buch selbst")));
    EXPECT_EQ(prompts.asked().back().kind, Asked::Kind::File);
    EXPECT_EQ(contents(book), bookBytes);
    EXPECT_EQ(leftBehind(), QStringList{QStringLiteral("Verweis.txt")});
}

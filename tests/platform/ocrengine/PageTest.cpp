// Whole pages through the C++ interface, with the real worker and Tesseract: the structure of a
// page in reading order, its boxes on the page as stored, pages that cannot be read, and the
// recognition languages.
#include "platform/ocrengine/PageReader.h"
#include "platform/ocrengine/RecognitionLanguages.h"
#include "platform/ocrengine/SamplePage.h"
#include "tests/platform/ocrengine/EngineFixture.h"

#include <QFile>
#include <QPainter>
#include <QTransform>
#include <tiffio.h>

namespace ocrtest {
namespace {

using ocrengine::sample::PageLayout;
using ocrengine::sample::RenderedPage;

// An A5 page: quicker to read than A4, and as much of a page to the engine.
PageLayout a5(int columns, int variant, bool footnote = false)
{
    PageLayout layout;
    layout.size = QSize(1748, 2480);
    layout.columns = columns;
    layout.variant = variant;
    layout.footnote = footnote;
    return layout;
}

QStringList wordsOf(const imaging::PageText& text)
{
    QStringList words;
    for (const auto& block : text.blocks)
        for (const auto& paragraph : block.paragraphs)
            for (const auto& line : paragraph.lines)
                for (const auto& word : line.words)
                    words << word.text;
    return words;
}

double errorRate(const QStringList& expected, const imaging::PageText& text)
{
    return ocrengine::sample::characterErrorRate(expected.join(QLatin1Char(' ')).simplified(),
                                            wordsOf(text).join(QLatin1Char(' ')));
}

// The share of the picture's ink that lies in some word's box: near 1 when the boxes are where
// the words are on the page as stored.
double inkCovered(const QImage& grey, const imaging::PageText& text)
{
    QImage covered(grey.size(), QImage::Format_Grayscale8);
    covered.fill(0);
    {
        QPainter p(&covered);
        for (const auto& block : text.blocks)
            for (const auto& paragraph : block.paragraphs)
                for (const auto& line : paragraph.lines)
                    for (const auto& word : line.words)
                        p.fillRect(word.box, Qt::white);
    }
    qint64 ink = 0, inside = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        const uchar* mask = covered.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            if (row[x] < 128) {
                ++ink;
                inside += mask[x] != 0;
            }
    }
    return ink ? double(inside) / double(ink) : 0.0;
}

// The picture turned about its centre by degrees (clockwise), on white paper of the same size.
QImage skewed(const QImage& picture, double degrees)
{
    QImage out(picture.size(), QImage::Format_Grayscale8);
    out.fill(255);
    out.setDotsPerMeterX(picture.dotsPerMeterX());
    out.setDotsPerMeterY(picture.dotsPerMeterY());
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(picture.width() / 2.0, picture.height() / 2.0);
    p.rotate(degrees);
    p.translate(-picture.width() / 2.0, -picture.height() / 2.0);
    p.drawImage(0, 0, picture);
    return out;
}

class WholePage : public EngineTest {
protected:
    ocrengine::PageResult readPicture(const QImage& picture, const ocrengine::PageOptions& options = {})
    {
        const QString book = dir_.file(QStringLiteral("seite.tif"));
        writeTiff(book, {picture});
        ocrengine::PageReader reader(options);
        return reader.read(book, 1);
    }
};

TEST_F(WholePage, TwoColumnsAHeadingAndAFootnoteComeOutInReadingOrder)
{
    const RenderedPage page = ocrengine::sample::renderPage(a5(2, 3, true));
    const ocrengine::PageResult r = readPicture(page.picture);
    ASSERT_EQ(r.status, TOCR_OK) << r.message.toStdString();
    EXPECT_EQ(r.text.pageSize, page.picture.size());
    EXPECT_EQ(r.text.dpiX, 300);
    EXPECT_EQ(r.text.languages, QStringList{QStringLiteral("deu")});
    // Read line by line across both columns, or the columns swapped, the text would be far off.
    EXPECT_LT(errorRate(page.lines(), r.text), 0.02) << wordsOf(r.text).join(' ').toStdString();

    // The heading, each column and the footnote are blocks of their own, in that order; each
    // word lies in its line, each line in its paragraph, each paragraph in its block.
    std::vector<QRect> areas = {QRect()};
    areas.insert(areas.end(), page.columnAreas.begin(), page.columnAreas.end());
    areas.push_back(page.footnoteArea);
    size_t area = 0;
    for (const auto& block : r.text.blocks) {
        ASSERT_FALSE(block.paragraphs.empty());
        const QRect first = block.paragraphs.front().lines.front().words.front().box;
        // Blocks move forward through the areas, never back.
        while (area + 1 < areas.size() && areas[area + 1].adjusted(-20, -20, 20, 20).contains(first.center()))
            ++area;
        for (const auto& paragraph : block.paragraphs) {
            EXPECT_TRUE(block.box.adjusted(-2, -2, 2, 2).contains(paragraph.box));
            for (const auto& line : paragraph.lines) {
                EXPECT_TRUE(paragraph.box.adjusted(-2, -2, 2, 2).contains(line.box));
                for (const auto& word : line.words) {
                    EXPECT_TRUE(line.box.adjusted(-2, -2, 2, 2).contains(word.box)) << word.text.toStdString();
                    EXPECT_GT(word.confidence, 0.0f);
                    if (area > 0) {
                        EXPECT_TRUE(areas[area].adjusted(-20, -20, 20, 20).contains(word.box.center()))
                            << word.text.toStdString() << " read in area " << area;
                    }
                }
            }
        }
    }
    EXPECT_EQ(area, areas.size() - 1) << "the footnote is read last";
    // Unicode, not a code page: the umlauts and ß of the text are there as they are.
    const QString all = wordsOf(r.text).join(' ');
    EXPECT_TRUE(all.contains(QStringLiteral("ü")) || all.contains(QStringLiteral("ä")) || all.contains(QStringLiteral("ö")));
}

TEST_F(WholePage, BoxesAreInPixelsOfThePageAsStored)
{
    const RenderedPage page = ocrengine::sample::renderPage(a5(1, 4));
    const struct {
        const char* what;
        QImage stored;
    } cases[] = {
        {"upright", page.picture},
        {"stored on its side, its orientation found", page.picture.transformed(QTransform().rotate(90))},
        {"skewed by 1.5°, straightened to be read", skewed(page.picture, 1.5)},
    };
    for (const auto& c : cases) {
        const ocrengine::PageResult r = readPicture(c.stored);
        ASSERT_EQ(r.status, TOCR_OK) << c.what << ": " << r.message.toStdString();
        EXPECT_EQ(r.text.pageSize, c.stored.size()) << c.what;
        EXPECT_LT(errorRate(page.lines(), r.text), 0.03) << c.what;
        EXPECT_GT(inkCovered(c.stored.convertToFormat(QImage::Format_Grayscale8), r.text), 0.97) << c.what;
    }
}

TEST_F(WholePage, APageThatCannotBeReadFailsNamingThePage)
{
    const RenderedPage page = ocrengine::sample::renderPage(a5(1, 5));
    const QString book = dir_.file(QStringLiteral("buch.tif"));
    QImage dot(1, 1, QImage::Format_Grayscale8);
    dot.fill(255);
    writeTiff(book, {page.picture, dot});
    // 8000 x 8000 pixels: the header says so, no pixel needs reading.
    const QString huge = dir_.file(QStringLiteral("riesig.tif"));
    {
        TIFF* tif = TIFFOpen(QFile::encodeName(huge).constData(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8000u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8000u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8000u);
        std::vector<uchar> row(1000, 0);
        for (uint32_t y = 0; y < 8000; ++y)
            TIFFWriteScanline(tif, row.data(), y);
        TIFFClose(tif);
    }
    // A page whose strip lies beyond the end of the file.
    const QString damaged = dir_.file(QStringLiteral("kaputt.tif"));
    writeTiff(damaged, {page.picture});
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() / 3));
    }

    ocrengine::PageReader reader;
    const struct {
        const char* what;
        QString path;
        int32_t page;
        int32_t status;
    } cases[] = {
        {"a page of a single pixel", book, 2, TOCRERR_IMAGETOOSMALL},
        {"a page beyond the book", book, 3, TOCRERR_BADPAGENO},
        {"a page of 64 million pixels", huge, 1, TOCRERR_IMAGETOOLARGE},
        {"a page cut off", damaged, 1, TOCRERR_BADINPUTFILE},
        {"no book", dir_.file(QStringLiteral("fehlt.tif")), 1, TOCRERR_OPENINPUT},
    };
    for (const auto& c : cases) {
        const ocrengine::PageResult r = reader.read(c.path, c.page);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_TRUE(r.message.startsWith(QStringLiteral("Texterkennung: Seite %1: ").arg(c.page)))
            << c.what << ": " << r.message.toStdString();
        EXPECT_TRUE(r.text.isEmpty()) << c.what;
    }
    // The same reader goes on with the next page.
    const ocrengine::PageResult good = reader.read(book, 1);
    ASSERT_EQ(good.status, TOCR_OK) << good.message.toStdString();
    EXPECT_LT(errorRate(page.lines(), good.text), 0.03);
}

TEST_F(WholePage, AnInterruptEndsTheReadAtOnceAndTheNextPageGetsAFreshWorker)
{
    const RenderedPage page = ocrengine::sample::renderPage(a5(1, 6));
    const QString book = dir_.file(QStringLiteral("buch.tif"));
    writeTiff(book, {page.picture});
    ocrengine::PageReader reader;
    ASSERT_TRUE(reader.warmUp());
    const pid_t first = reader.workerPid();
    // Stopped, the worker cannot answer before the interrupt comes.
    kill(first, SIGSTOP);
    const ocrengine::PageResult r = reader.read(book, 1, [&](pid_t) { reader.interrupt(); });
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_EQ(reader.workerPid(), 0);
    EXPECT_TRUE(reader.read(book, 1).cancelled) << "interrupted until reset";

    reader.resetInterrupt();
    const ocrengine::PageResult next = reader.read(book, 1);
    ASSERT_EQ(next.status, TOCR_OK) << next.message.toStdString();
    EXPECT_NE(reader.workerPid(), first);
}

TEST_F(EngineTest, TheRecognitionLanguagesAreCheckedAndApplyToEveryJob)
{
    const QStringList installed = ocrengine::installedLanguages();
    for (const char* language : {"deu", "eng", "fra", "frk", "lat"})
        EXPECT_TRUE(installed.contains(QLatin1String(language))) << language << " is installed by the setup";
    EXPECT_FALSE(installed.contains(QStringLiteral("osd"))) << "orientation data reads no text";
    EXPECT_EQ(ocrengine::recognitionLanguages(), QStringList{QStringLiteral("deu")});

    const struct {
        const char* given;
        const char* named;
    } refused[] = {{"deu+kli", "kli"}, {"deu++frk", "deu++frk"}, {"../deu", "../deu"}, {"osd", "osd"}};
    for (const auto& c : refused) {
        messages_.clear();
        EXPECT_EQ(TOCRSetLanguages(c.given), TOCRERR_BADLANGUAGE) << c.given;
        EXPECT_EQ(messages_, QStringList{QStringLiteral("Texterkennung: Die Erkennungssprache „%1“ ist nicht installiert.")
                                             .arg(QLatin1String(c.named))})
            << c.given;
        EXPECT_EQ(ocrengine::recognitionLanguages(), QStringList{QStringLiteral("deu")}) << "the choice stays as it was";
    }

    // A marked rectangle and a whole page alike. The English model has no ß: what it reads of
    // "Straße" shows which model read the picture.
    const auto sharp = ocrengine::sample::render({QStringLiteral("Die Straße am großen Fluß grüßt.")}, QSize(1800, 300));
    const struct {
        const char* languages;
        QStringList expected;
        bool sharpS;
    } chosen[] = {
        {"eng", {QStringLiteral("eng")}, false},
        {" deu + frk + deu ", {QStringLiteral("deu"), QStringLiteral("frk")}, true},
        {nullptr, {QStringLiteral("deu")}, true},
    };
    for (const auto& c : chosen) {
        ASSERT_EQ(TOCRSetLanguages(c.languages), TOCR_OK) << c.languages;
        EXPECT_EQ(ocrengine::recognitionLanguages(), c.expected);
        const JobRun rectangle = runPicture(sharp.picture);
        ASSERT_EQ(rectangle.jobStatus, TOCRJOBSTATUS_DONE);
        EXPECT_EQ(rectangle.text().contains(QChar(0xDF)), c.sharpS) << rectangle.text().toStdString();

        const QString book = dir_.file(QStringLiteral("seite.tif"));
        writeTiff(book, {sharp.picture});
        ocrengine::PageReader reader;
        const ocrengine::PageResult page = reader.read(book, 1);
        ASSERT_EQ(page.status, TOCR_OK) << page.message.toStdString();
        EXPECT_EQ(page.text.languages, c.expected);
        EXPECT_EQ(wordsOf(page.text).join(' ').contains(QChar(0xDF)), c.sharpS) << wordsOf(page.text).join(' ').toStdString();
    }
}

} // namespace
} // namespace ocrtest

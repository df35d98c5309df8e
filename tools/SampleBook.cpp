// Renders the sample book: a few pages of German text at 300 dpi, black and white, group 4,
// one of them a landscape scan of two facing pages. Usage: folianta_samplebook OUTPUT.tif
#include "platform/imaging/ImageError.h"
#include "platform/imaging/PageWriter.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>
#include <cstdio>

namespace {

// Drives the page margins, line gaps and the resolution stored in each image; the pixel sizes of
// A4 below are fixed numbers and do not follow it.
constexpr int kDpi = 300;
constexpr int kA4Width = 2480;  // 210 mm at 300 dpi
constexpr int kA4Height = 3508; // 297 mm

// drawPage picks these paragraphs in a cycle, so an index past the end wraps to the start. The
// text is UTF-8 and is read with QString::fromUtf8, so the umlauts come out intact.
const char* const kParagraphs[] = {
    "Wer ein altes Buch aufschlägt, hört zuerst das Papier. Es knistert ein wenig, als wollte es sich "
    "bemerkbar machen, bevor die Buchstaben zu sprechen beginnen. Die Seiten sind gelblich geworden, "
    "an den Rändern fleckig, und doch steht jede Zeile noch so gerade da wie am Tag, an dem sie gedruckt wurde.",
    "Ein gescanntes Buch bewahrt diesen Zustand. Jede Seite wird zu einem Bild, und aus den Bildern wird "
    "eine einzige Datei, die man durchblättern, vergrößern und drehen kann. Nichts geht verloren, wenn man "
    "eine Seite einfügt, verschiebt oder löscht; die übrigen Seiten bleiben unverändert, Bit für Bit.",
    "Besonders schön sind Doppelseiten: Links die gerade, rechts die ungerade Seitenzahl, dazwischen der "
    "Falz, der beim Scannen einen leichten Schatten wirft. Wer nach Seite 37 sucht, findet sie auf dem "
    "Scan, der die Seiten 36 und 37 nebeneinander zeigt.",
    "Größere Bibliotheken führen Verzeichnisse über ihre Bestände, kleinere verlassen sich auf das "
    "Gedächtnis der Bibliothekarin. Beides hat Vorzüge: Das Verzeichnis irrt sich nie, die Bibliothekarin "
    "weiß dafür, welches Buch sich lohnt.",
    "Zum Schluss noch ein Satz mit allen Umlauten: Fünf Bäcker überprüfen größere Öfen, während die "
    "Äbtissin übermütig Käse aus Übersee verköstigt.",
};

// The family is chosen once, on the first call, through the static initialiser. Later calls only
// build a QFont of that family at the given size. Point sizes turn into pixels through the image's
// resolution: 11 pt at 300 dpi is about 46 px.
QFont bookFont(int pointSize)
{
    static const QString family = [] {
        for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
            // addApplicationFont returns a negative id when the file is missing or cannot be
            // loaded. In that case the next path is tried, and after the last one the generic
            // "Serif" is used.
            if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
                return QFontDatabase::applicationFontFamilies(id).first();
        }
        return QStringLiteral("Serif");
    }();
    QFont f(family);
    f.setPointSizeF(pointSize);
    return f;
}

// Lays out one book page into rect: a heading, text and the page number at the foot.
void drawPage(QPainter& p, const QRect& rect, int pageNumber, const QString& heading, int firstParagraph, int count)
{
    // 300 * 2 / 3 = 200 px, two thirds of an inch on every side of rect.
    const int margin = kDpi * 2 / 3;
    QRect text = rect.adjusted(margin, margin, -margin, -margin);
    p.setFont(bookFont(18));
    // The heading is measured with the same flags it is drawn with, so the body starts below the
    // heading as wrapped. A heading on two lines pushes the text down by one more line; after it
    // comes a gap of kDpi / 3 = 100 px.
    const QRect headingRect = p.boundingRect(text, Qt::AlignHCenter | Qt::TextWordWrap, heading);
    p.drawText(text, Qt::AlignHCenter | Qt::TextWordWrap, heading);
    text.setTop(headingRect.bottom() + kDpi / 3);
    p.setFont(bookFont(11));
    for (int i = 0; i < count; ++i) {
        // For example, firstParagraph 2 with count 4 draws the paragraphs 2, 3, 4 and then 0
        // again.
        const QString para = QString::fromUtf8(kParagraphs[(firstParagraph + i) % std::size(kParagraphs)]);
        // Each paragraph is measured before it is drawn, so the next one starts kDpi / 6 = 50 px
        // below where this one really ends.
        const QRect used = p.boundingRect(text, Qt::TextWordWrap | Qt::AlignJustify, para);
        p.drawText(text, Qt::TextWordWrap | Qt::AlignJustify, para);
        text.setTop(used.bottom() + kDpi / 6);
    }
    p.setFont(bookFont(10));
    // The number is placed in the whole rect, not in the text area, with its bottom edge margin /
    // 2 = 100 px above the foot. It therefore sits in the bottom margin wherever the text ends.
    p.drawText(rect.adjusted(0, 0, 0, -margin / 2), Qt::AlignHCenter | Qt::AlignBottom, QString::number(pageNumber));
}

// The image starts white in RGB32. 300 / 0.0254 rounds to 11811 dots per metre, which the image
// reports as 300 dpi; the font sizes depend on this value.
QImage blankPage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(int(std::lround(kDpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(kDpi / 0.0254)));
    return image;
}

// Tags the image as a black-and-white page with Group 4 compression and kGroup4Options; the pixels
// are passed on as painted.
imaging::PageContent bwPage(const QImage& image)
{
    imaging::PageContent c;
    c.image = image;
    c.pageType = imaging::pagetype::BlackWhite;
    c.compression = imaging::compression::Group4;
    c.options = imaging::kGroup4Options;
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the tool run without a display. A platform already set in the
    // environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application is built before argc is checked because QGuiApplication takes its own
    // options out of argv. It must also exist before QFontDatabase and QPainter are used.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: folianta_samplebook OUTPUT.tif\n");
        return 2;
    }
    // Keyed by page number in the book: 1 is the title, 2 to 4 are the chapters and 5 is the
    // spread, written in that ascending order.
    std::map<int32_t, imaging::PageContent> pages;

    QImage title = blankPage(kA4Width, kA4Height);
    {
        QPainter p(&title);
        p.setFont(bookFont(36));
        p.drawText(title.rect().adjusted(0, kA4Height / 4, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("Beispielbuch"));
        p.setFont(bookFont(16));
        p.drawText(title.rect().adjusted(0, kA4Height / 4 + kDpi, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromUtf8("Vom Lesen und Blättern\nin gescannten Büchern"));
    }
    pages[1] = bwPage(title);

    const char* const headings[] = {"Erstes Kapitel: Papier", "Zweites Kapitel: Bilder", "Drittes Kapitel: Seiten"};
    // Book pages 2 to 4 carry the printed numbers 1 to 3. Each takes 4 paragraphs starting at its
    // own index.
    for (int i = 0; i < 3; ++i) {
        QImage page = blankPage(kA4Width, kA4Height);
        QPainter p(&page);
        drawPage(p, page.rect(), i + 1, QString::fromUtf8(headings[i]), i, 4);
        pages[2 + i] = bwPage(page);
    }

    // A scan of two facing pages: the even page on the left, the fold in the middle.
    QImage spread = blankPage(kA4Height, kA4Width);
    {
        QPainter p(&spread);
        // The spread is 3508 × 2480 px, so each half is 1754 px wide and gets its own margins from
        // drawPage.
        const int half = spread.width() / 2;
        drawPage(p, QRect(0, 0, half, spread.height()), 4, QString::fromUtf8("Viertes Kapitel: Doppelseiten"), 2, 2);
        drawPage(p, QRect(half, 0, half, spread.height()), 5, QString::fromUtf8("Fortsetzung"), 3, 2);
        p.setPen(QPen(Qt::black, 4));
        // The fold is a 4 px line down the middle, stopping kDpi / 4 = 75 px short of the top and
        // bottom edges.
        p.drawLine(half, kDpi / 4, half, spread.height() - kDpi / 4);
    }
    pages[5] = bwPage(spread);

    try {
        // Exit codes: 0 when written, 1 when writeBook throws an ImageError (its message and
        // status are printed in hex), 2 for wrong usage.
        imaging::writeBook(QString(), QString::fromLocal8Bit(argv[1]), imaging::filetype::Tiff, pages);
    } catch (const imaging::ImageError& e) {
        std::fprintf(stderr, "folianta_samplebook: %s (%X)\n", e.what(), unsigned(e.status()));
        return 1;
    }
    return 0;
}

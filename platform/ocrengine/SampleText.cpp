/*
 * Test helpers around rendered German text: drawing lines into a 300 dpi greyscale picture and
 * measuring the ink of each, decoding result items and page text into plain strings, and scoring
 * recognised text against the known text by edit distance. The serif family is looked up once and
 * shared by render and renderPage.
 */
#include "platform/ocrengine/SampleText.h"

#include "platform/ocrengine/Windows1252.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace ocrengine::sample {

namespace {

// The bounding box of the dark pixels inside area.
QRect inkOf(const QImage& grey, const QRect& area)
{
    // Starts inverted, so that an area without dark pixels leaves right < left and gives an empty
    // QRect.
    int left = area.right() + 1, right = area.left() - 1, top = area.bottom() + 1, bottom = area.top() - 1;
    for (int y = std::max(0, area.top()); y <= std::min(grey.height() - 1, area.bottom()); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = std::max(0, area.left()); x <= std::min(grey.width() - 1, area.right()); ++x) {
            // Below 128 of 255 counts as ink.
            if (row[x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < left ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

QString serifFamily()
{
    // Runs once per process: the first font file that loads gives the family; if none does, the
    // generic name "Serif" is left to Qt's font matching.
    static const QString family = [] {
        for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
            if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
                return QFontDatabase::applicationFontFamilies(id).first();
        }
        return QStringLiteral("Serif");
    }();
    return family;
}

Rendered render(const QStringList& lines, QSize size, double pointSize)
{
    constexpr int kDpi = 300;
    Rendered r;
    r.lines = lines;
    r.picture = QImage(size, QImage::Format_Grayscale8);
    r.picture.fill(255);
    r.picture.setDotsPerMeterX(11811);
    r.picture.setDotsPerMeterY(11811);

    QFont font(serifFamily());
    font.setPixelSize(int(std::lround(pointSize * kDpi / 72)));
    const QFontMetrics metrics(font);
    // Lines stand 1.5 heights apart, and left starts a quarter inch, 75 pixels, in.
    const int step = metrics.height() * 3 / 2;
    const int left = kDpi / 4;
    // The block of lines is centred vertically, but starts no higher than 50 pixels from the top.
    int top = std::max(kDpi / 6, (size.height() - step * int(lines.size())) / 2);

    QPainter p(&r.picture);
    p.setFont(font);
    p.setPen(Qt::black);
    std::vector<QRect> rows;
    for (const QString& line : lines) {
        const QRect slot(0, top, size.width(), metrics.height());
        p.drawText(slot.adjusted(left, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, line);
        rows.push_back(slot);
        top += step;
    }
    // The painter is ended before the pixels are read back for the ink.
    p.end();
    for (const QRect& slot : rows)
        r.lineInk.push_back(inkOf(r.picture, slot));
    return r;
}

QStringList germanLines()
{
    return {
        QStringLiteral("Die Brüder Grimm (1785–1863) sammelten"),
        QStringLiteral("Märchen für ein großes Wörterbuch; Sei-"),
        QStringLiteral("te 2480 [Band 3] nennt „Straße“ und Fuß."),
    };
}

QString fromWindows1252(int code)
{
    const auto c = ocrengine::fromWindows1252(uint8_t(code));
    // Codes without a character come back as U+FFFD.
    return c ? QString(QChar(*c)) : QStringLiteral("\uFFFD");
}

QString textOf(const std::vector<TOCRRESULTSITEM>& items)
{
    QString text;
    for (const TOCRRESULTSITEM& item : items)
        text += item.Code == TOCRCHAR_LINEEND ? QStringLiteral("\n") : fromWindows1252(item.Code);
    return text;
}

QString wordsOf(const imaging::PageText& text)
{
    QStringList words;
    for (const auto& block : text.blocks)
        for (const auto& paragraph : block.paragraphs)
            for (const auto& line : paragraph.lines)
                for (const auto& word : line.words)
                    words << word.text;
    return words.join(QLatin1Char(' '));
}

double characterErrorRate(const QString& expected, const QString& actual)
{
    // With nothing expected, any output counts as entirely wrong: 1.0.
    if (expected.isEmpty())
        return actual.isEmpty() ? 0.0 : 1.0;
    // Two rows of the edit-distance table suffice; after each swap, previous holds the row just
    // finished.
    std::vector<int> previous(actual.size() + 1), current(actual.size() + 1);
    for (qsizetype j = 0; j <= actual.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= expected.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= actual.size(); ++j) {
            const int substitute = previous[j - 1] + (expected[i - 1] == actual[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitute});
        }
        std::swap(previous, current);
    }
    // Counts UTF-16 units: "Haus" read as "Hans" is one substitution, 1 / 4 = 0.25, and extra
    // output can push the rate above 1, as "a" read as "abc" gives 2.
    return double(previous[actual.size()]) / double(expected.size());
}

} // namespace ocrengine::sample

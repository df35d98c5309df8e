/*
 * Builds test pages whose text is known: pseudo-random German sentences from fixed word lists, set
 * with Qt into a white 300 dpi greyscale image. A Draw seeded from the layout's variant picks the
 * words, so the same variant always gives the same page. renderPage draws the heading first, then
 * the footnote at the bottom, which moves the bottom of the body up, and last the columns, each
 * continuing the word list where the previous one stopped. Alongside the picture it records each
 * line as drawn and the rectangles the columns and footnote cover.
 */
#include "platform/ocrengine/SamplePage.h"

#include "platform/ocrengine/SampleText.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <random>

namespace ocrengine::sample {

namespace {

constexpr int kDpi = 300;

const char* const kNouns[] = {
    "Buch", "Seite", "Bibliothek", "Straße", "Fluss", "Garten", "Kirche", "Stadt", "Brücke", "Schule",
    "Zeitung", "Bürger", "Händler", "Müller", "Bäcker", "Gemeinde", "Kaufmann", "Rathaus", "Ufer", "Wald",
    "Jahrhundert", "Geschichte", "Urkunde", "Kapelle", "Mühle", "Grenze", "Herzog", "Kloster", "Schrift",
    "Gelehrte", "Drucker", "Papier", "Tinte", "Sammlung", "Verzeichnis", "Räume", "Türme", "Höfe", "Äcker",
    "Größe", "Übersetzung", "Öffnung", "Reise", "Brief", "Winter", "Sommer", "Abend", "Morgen", "Markt",
};
const char* const kVerbs[] = {
    "schreibt", "liest", "bewahrt", "findet", "beschreibt", "sammelt", "druckt", "überprüft", "erzählt",
    "führt", "öffnet", "kennt", "verlässt", "erreicht", "bringt", "zählt", "nennt", "sieht", "trägt",
};
const char* const kAdjectives[] = {
    "alte", "neue", "große", "kleine", "schöne", "fremde", "gelehrte", "stille", "breite", "hohe",
    "frühere", "spätere", "berühmte", "dunkle", "helle", "weite", "gedruckte", "schwere", "grüne",
};
const char* const kLinks[] = {
    "und", "aber", "doch", "denn", "auch", "noch", "schon", "dort", "hier", "oft", "wieder", "damals",
    "heute", "zuerst", "später", "seitdem", "jedoch", "außerdem", "deshalb",
};
const char* const kPrepositions[] = {"in", "an", "auf", "über", "unter", "vor", "hinter", "neben", "zwischen", "mit", "nach", "bei"};
const char* const kArticles[] = {"die", "der", "das", "eine", "jede", "manche", "unsere", "seine", "ihre"};

// An own draw from the generator, not a distribution of the library, so that every build and
// every library makes the same text.
struct Draw {
    std::mt19937 generator;
    template <size_t N>
    const char* from(const char* const (&words)[N]) { return words[generator() % N]; }
    int below(int n) { return int(generator() % uint32_t(n)); }
};

QString capitalised(QString word)
{
    if (!word.isEmpty())
        word[0] = word[0].toUpper();
    return word;
}

QString sentence(Draw& d)
{
    QStringList words;
    words << d.from(kArticles) << d.from(kAdjectives) << d.from(kNouns) << d.from(kVerbs);
    // Four sentence shapes, each adding three to five words to the four-word start; case 1 adds a
    // year from 1500 to 1979.
    switch (d.below(4)) {
    case 0: words << d.from(kPrepositions) << d.from(kArticles) << d.from(kNouns); break;
    case 1: words << QString::number(1500 + d.below(480)) << d.from(kLinks) << d.from(kArticles) << d.from(kNouns); break;
    case 2: words << d.from(kArticles) << d.from(kNouns) << d.from(kLinks) << d.from(kAdjectives) << d.from(kNouns); break;
    default: words << d.from(kLinks) << d.from(kPrepositions) << d.from(kArticles) << d.from(kAdjectives) << d.from(kNouns); break;
    }
    words[0] = capitalised(words[0]);
    // German nouns are capitalised; so is every word the list has capitalised already.
    if (d.below(3) == 0)
        words[words.size() - 2] += QLatin1Char(',');
    words.back() += QLatin1Char('.');
    return words.join(QLatin1Char(' '));
}

// The words set into lines of at most width pixels, none split.
QStringList wrapped(const QStringList& words, const QFontMetrics& metrics, int width, int maxLines)
{
    QStringList lines;
    QString line;
    for (const QString& word : words) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // A word is never split: when it does not fit, it starts the next line, and a first word
        // wider than width still gets a line of its own.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            // Once maxLines lines are full the remaining words are dropped; the caller counts what
            // was used.
            if (int(lines.size()) == maxLines)
                return lines;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty() && int(lines.size()) < maxLines)
        lines << line;
    return lines;
}

QFont serif(double pointSize, bool bold = false)
{
    QFont font(serifFamily());
    // Points to pixels at 300 dpi: 11 pt gives 11 * 300 / 72 = 45.8, rounded to 46 pixels.
    font.setPixelSize(int(std::lround(pointSize * kDpi / 72)));
    font.setBold(bold);
    return font;
}

} // namespace

QStringList germanProse(int count, int variant)
{
    // The seed depends only on variant, so each variant yields its own fixed word sequence.
    Draw d{std::mt19937(uint32_t(variant) * 7919u + 17u)};
    QStringList words;
    // Whole sentences are added until there are enough words, then the list is cut to count, which
    // may end mid-sentence.
    while (int(words.size()) < count)
        words << sentence(d).split(QLatin1Char(' '));
    words.resize(count);
    return words;
}

QStringList RenderedPage::lines() const
{
    QStringList all;
    if (!heading.isEmpty())
        all << heading;
    for (const QStringList& column : columns)
        all << column;
    all << footnote;
    return all;
}

RenderedPage renderPage(const PageLayout& layout)
{
    RenderedPage page;
    page.picture = QImage(layout.size, QImage::Format_Grayscale8);
    page.picture.fill(255);
    // 11811 dots per metre is 300 dots per inch, 300 / 0.0254.
    page.picture.setDotsPerMeterX(11811);
    page.picture.setDotsPerMeterY(11811);

    // On A4, 2480 pixels wide, the margin is 248 pixels on every side, leaving a body 1984 pixels
    // wide.
    const int margin = layout.size.width() / 10;
    // Integer arithmetic: 300 * 100 / 254 = 118 pixels.
    const int gap = kDpi * 100 / 254;     // 1 cm between columns
    const QRect body(margin, margin, layout.size.width() - 2 * margin, layout.size.height() - 2 * margin);
    const QFont headingFont = serif(layout.pointSize * 1.6, true), textFont = serif(layout.pointSize),
                noteFont = serif(layout.pointSize * 0.8);
    // Measured on the picture: its resolution is not the screen's.
    const QFontMetrics headingMetrics(headingFont, &page.picture), textMetrics(textFont, &page.picture),
        noteMetrics(noteFont, &page.picture);

    Draw d{std::mt19937(uint32_t(layout.variant) + 1u)};
    page.heading = QStringLiteral("%1. Kapitel: %2").arg(1 + layout.variant).arg(d.from(kNouns));
    QPainter p(&page.picture);
    p.setPen(Qt::black);
    p.setFont(headingFont);
    p.drawText(QRect(body.left(), body.top(), body.width(), headingMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
               page.heading);
    // The heading takes one line and leaves one empty line below it.
    int top = body.top() + headingMetrics.height() * 2;

    int bottom = body.bottom();
    if (layout.footnote) {
        // The footnote starts with the marker "1", is set upwards from the body's bottom and keeps
        // at most three lines; its seed differs from the body text's, so it says something else.
        page.footnote = wrapped(QStringList{QStringLiteral("1")} + germanProse(40, layout.variant * 31 + 5), noteMetrics,
                                body.width(), 3);
        const int step = noteMetrics.lineSpacing();
        const int noteTop = bottom - step * int(page.footnote.size());
        p.setFont(noteFont);
        for (int i = 0; i < int(page.footnote.size()); ++i)
            p.drawText(QRect(body.left(), noteTop + i * step, body.width(), noteMetrics.height()),
                       Qt::AlignLeft | Qt::AlignTop, page.footnote[i]);
        page.footnoteArea = QRect(body.left(), noteTop, body.width(), step * int(page.footnote.size()));
        // Two empty line steps separate the columns from the footnote.
        bottom = noteTop - step * 2;
    }

    const int columns = std::max(1, layout.columns);
    // With two columns on A4: (1984 - 118) / 2 = 933 pixels each.
    const int width = (body.width() - gap * (columns - 1)) / columns;
    const int step = textMetrics.lineSpacing() * 6 / 5;
    // At least one line, even when the space left is smaller than one step.
    const int fit = std::max(1, (bottom - top) / step);
    const int lines = layout.lines > 0 ? std::min(layout.lines, fit) : fit;
    // About twelve words a line for every column; when the words run out, the later columns come
    // out shorter.
    const QStringList words = germanProse(lines * columns * 12, layout.variant * 31 + 1);
    p.setFont(textFont);
    qsizetype used = 0;
    for (int c = 0; c < columns; ++c) {
        const QStringList rest = words.mid(used);
        QStringList column = wrapped(rest, textMetrics, width, lines);
        for (const QString& line : column)
            used += line.count(QLatin1Char(' ')) + 1;
        const int left = body.left() + c * (width + gap);
        for (int i = 0; i < int(column.size()); ++i)
            p.drawText(QRect(left, top + i * step, width, textMetrics.height()), Qt::AlignLeft | Qt::AlignTop, column[i]);
        // The area's height is the line steps used, not the height of the ink.
        page.columnAreas.push_back(QRect(left, top, width, step * int(column.size())));
        page.columns.push_back(std::move(column));
    }
    return page;
}

} // namespace ocrengine::sample

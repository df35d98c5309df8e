#pragma once
// German text rendered at 300 dpi with a known content, for the engine's tests and benchmark:
// a picture, the text it shows, and the character error rate of what came back.
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/imaging/PageText.h"
#include "platform/ocrengine/TOCRDll.h"

namespace ocrengine::sample {

struct Rendered {
    QImage picture;             // Format_Grayscale8, 300 dpi
    QStringList lines;          // the text of each line, as drawn
    std::vector<QRect> lineInk; // the ink of each line in picture pixels
};

// The family of DejaVu Serif, the font the samples are set in. Needs a QGuiApplication.
QString serifFamily();

// Draws lines left-aligned in DejaVu Serif of the given size on a white picture of size pixels,
// one below the other at 1.5 line spacing. Needs a QGuiApplication (fonts).
Rendered render(const QStringList& lines, QSize size, double pointSize = 12);

// Three lines of German with umlauts, ß, digits, brackets, quotes and a hyphenated line end.
QStringList germanLines();

// The text of result items: Windows-1252 codes decoded, line ends as "\n".
QString textOf(const std::vector<TOCRRESULTSITEM>& items);
QString fromWindows1252(int code);

// The words of a page's text in reading order, separated by one blank: what a page's known text
// is compared with.
QString wordsOf(const imaging::PageText& text);

// Levenshtein distance of the two texts divided by the length of expected.
double characterErrorRate(const QString& expected, const QString& actual);

} // namespace ocrengine::sample

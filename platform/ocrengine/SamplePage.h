#pragma once
// Whole pages of German prose rendered at 300 dpi with their known text, for the tests and the
// benchmark of whole pages and books: a heading across the page, the text in one or two columns,
// and a footnote below, each set as a book sets it.
#include <QImage>
#include <QRect>
#include <QStringList>
#include <vector>

namespace ocrengine::sample {

struct PageLayout {
    QSize size{2480, 3508};     // A4
    int columns = 1;
    int variant = 0;            // which text: each variant says something else, always the same
    bool footnote = false;
    double pointSize = 11;
    int lines = 0;              // lines of each column; 0: as many as the page holds
};

struct RenderedPage {
    QImage picture;                     // Format_Grayscale8, 300 dpi
    QString heading;
    std::vector<QStringList> columns;   // each column's lines as drawn, left column first
    QStringList footnote;
    std::vector<QRect> columnAreas;     // where each column's lines were set
    QRect footnoteArea;                 // empty without a footnote

    // Everything in reading order, one line a line: the heading, the columns, the footnote.
    QStringList lines() const;
};

// Needs a QGuiApplication (fonts).
RenderedPage renderPage(const PageLayout& layout);

// Sentences of common German words (umlauts, ß, now and then a number), count words long.
QStringList germanProse(int count, int variant);

} // namespace ocrengine::sample

#pragma once
// The recognised text of a whole page, as it is kept in the book beside the page's pixels: blocks
// in reading order, their paragraphs, lines and words, each word with its box and the engine's
// confidence. Boxes are page pixels of the page as it is stored (after any turn the user made),
// so that the text follows the page through every page operation as annotations do.
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace imaging {

// No coordinate of a page's text (box corners and far edges, page pixels) lies beyond this on
// either side: far beyond any page, and small enough that a far edge, a turn about the page and
// a scale stay inside int. A stored record beyond it is damaged.
constexpr int kMaxTextCoordinate = 1 << 24;

struct TextWord {
    QRect box;                  // page pixels
    QString text;               // as recognised, Unicode; never empty, never containing blanks
    float confidence = 0;       // 0..1
    bool operator==(const TextWord&) const = default;
};

struct TextLine {
    QRect box;
    std::vector<TextWord> words;     // left to right as read
    bool operator==(const TextLine&) const = default;
};

struct TextParagraph {
    QRect box;
    std::vector<TextLine> lines;     // top to bottom as read
    bool operator==(const TextParagraph&) const = default;
};

struct TextBlock {
    QRect box;
    std::vector<TextParagraph> paragraphs;
    bool operator==(const TextBlock&) const = default;
};

struct PageText {
    QSize pageSize;             // pixels of the page the boxes belong to
    int dpiX = 300;             // the page's resolution when it was read
    int dpiY = 300;
    QStringList languages;      // the recognition languages it was read with ("deu", "frk", ...)
    std::vector<TextBlock> blocks;   // in reading order: columns, headings and footnotes as read

    bool operator==(const PageText&) const = default;
    bool isEmpty() const { return blocks.empty(); }
};

} // namespace imaging

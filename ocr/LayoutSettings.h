#pragma once
// How recognised text is laid out and cleaned up; kept with the recognition window's settings.

namespace ocr {

struct LayoutSettings {
    bool Format = false;        // word mode; else the character stream
    bool CollapseY = false;     // a vertical gap becomes one line break, not one per line height
    bool LeftMargin = false;    // reproduce horizontal positions and vertical gaps (word mode)
    float MinXSpaceFac = 0;     // horizontal gap, relative to the word, that asks for positioning
    float MinYSpaceFac = 0;     // vertical gap, in lines, that asks for blank lines
    float Schwelle = 0;         // confidence below which a character shows red
    bool Klammern = false;      // square and curly brackets become parentheses
    bool Absatz = false;        // join the lines of a paragraph, drop end-of-line hyphens
    bool Zahlwort = false;      // 3fach becomes 3-fach (word mode)
    bool Lexikon = false;       // apply the user's abbreviation lexicon afterwards
};

} // namespace ocr

#include "platform/ocrengine/ResultItems.h"

#include "platform/ocrengine/Windows1252.h"

#include <QString>
#include <algorithm>
#include <cstring>

namespace ocrengine {

namespace {

int16_t clamp16(int32_t v)
{
    return int16_t(std::clamp<int32_t>(v, 0, 32767));
}

TOCRRESULTSITEM item(uint8_t code, float confidence, int32_t left, int32_t top, int32_t width, int32_t height)
{
    TOCRRESULTSITEM it{};
    it.Code = int16_t(code);
    it.Confidence = std::clamp(confidence, 0.0f, 1.0f);
    it.Left = clamp16(left);
    it.Top = clamp16(top);
    it.Width = clamp16(width);
    it.Height = clamp16(height);
    return it;
}

// One character of the result before it becomes an item.
struct Glyph {
    uint8_t code;
    float confidence;
    wire::Box box;
};

// The characters of a word: each symbol in Windows-1252, several when it is a ligature (its box
// shared out evenly), "?" when it has no equivalent or is disabled or rejected.
std::vector<Glyph> glyphsOf(const Word& word, const ItemFilters& filters)
{
    std::vector<Glyph> glyphs;
    bool allPoor = true;
    for (const Symbol& s : word.symbols) {
        std::string codes = nearestWindows1252(QString::fromUtf8(s.utf8.data(), qsizetype(s.utf8.size())));
        float confidence = s.confidence;
        const bool unusable = codes.empty() || std::any_of(codes.begin(), codes.end(), [&](char c) {
            return uint8_t(c) < 32 || filters.disabled[uint8_t(c)];
        });
        const bool rejected = filters.rejectCharacters && confidence < kCharacterRejectBelow;
        allPoor = allPoor && rejected;
        if (unusable || rejected) {
            if (filters.disabled['?'])
                continue;
            codes.assign(1, '?');
            confidence = kStandInConfidence;
        }
        const int32_t width = s.box.right - s.box.left;
        const int n = int(codes.size());
        for (int i = 0; i < n; ++i) {
            wire::Box part = s.box;
            part.left = s.box.left + width * i / n;
            part.right = s.box.left + width * (i + 1) / n;
            glyphs.push_back({uint8_t(codes[size_t(i)]), confidence, part});
        }
    }
    // A "word" of nothing but rejected marks is a speck or a smear, not text.
    if (allPoor)
        glyphs.clear();
    return glyphs;
}

} // namespace

// Rubbish is what a smear, a picture or a border makes of itself: words the engine is not sure of,
// and mostly not letters or digits. (The engine is sure of many a single mark in a smear, so the
// words decide; and a line of real words it doubts, say with characters disabled, is no rubbish.)
bool isRubbish(const Line& line)
{
    double sum = 0;
    size_t count = 0, alphanumeric = 0;
    for (const Word& w : line.words) {
        sum += double(w.confidence) * double(w.symbols.size());
        count += w.symbols.size();
        for (const Symbol& s : w.symbols) {
            const QString text = QString::fromUtf8(s.utf8.data(), qsizetype(s.utf8.size()));
            if (!text.isEmpty() && text.front().isLetterOrNumber())
                ++alphanumeric;
        }
    }
    return count > 0 && sum / double(count) < kLineRejectBelow && alphanumeric * 2 < count;
}

std::vector<TOCRRESULTSITEM> buildItems(const std::vector<Line>& lines, const ItemFilters& filters)
{
    std::vector<TOCRRESULTSITEM> items;
    for (const Line& line : lines) {
        if (filters.rejectLines && isRubbish(line))
            continue;
        const int32_t top = line.box.top;
        const int32_t height = line.box.bottom - line.box.top;
        const std::vector<Glyph>* previous = nullptr;
        float previousConfidence = 0;
        std::vector<std::vector<Glyph>> words;
        words.reserve(line.words.size());
        for (const Word& word : line.words) {
            words.push_back(glyphsOf(word, filters));
            const std::vector<Glyph>& glyphs = words.back();
            if (glyphs.empty())
                continue;
            if (previous) {
                // The space spans the gap; how sure it is follows the less sure of its words.
                const int32_t from = previous->back().box.right;
                const int32_t to = glyphs.front().box.left;
                items.push_back(item(TOCRCHAR_SPACE, std::min(previousConfidence, word.confidence), from, top,
                                     std::max(0, to - from), height));
            }
            for (const Glyph& g : glyphs)
                items.push_back(item(g.code, g.confidence, g.box.left, g.box.top, g.box.right - g.box.left,
                                     g.box.bottom - g.box.top));
            previous = &glyphs;
            previousConfidence = word.confidence;
        }
        if (previous)
            items.push_back(item(TOCRCHAR_LINEEND, 1.0f, previous->back().box.right, top, 0, height));
    }
    return items;
}

std::vector<char> resultBytes(const std::vector<TOCRRESULTSITEM>& items, int32_t dpi)
{
    TOCRRESULTSHEADER header{};
    header.XPixelsPerInch = dpi;
    header.YPixelsPerInch = dpi;
    header.NumItems = int32_t(items.size());
    double sum = 0;
    int count = 0;
    for (const TOCRRESULTSITEM& it : items)
        if (it.Code != TOCRCHAR_SPACE && it.Code != TOCRCHAR_LINEEND) {
            sum += it.Confidence;
            ++count;
        }
    header.MeanConfidence = count ? float(sum / count) : 0.0f;
    std::vector<char> bytes(sizeof header + items.size() * sizeof(TOCRRESULTSITEM));
    std::memcpy(bytes.data(), &header, sizeof header);
    if (!items.empty())
        std::memcpy(bytes.data() + sizeof header, items.data(), items.size() * sizeof(TOCRRESULTSITEM));
    return bytes;
}

} // namespace ocrengine

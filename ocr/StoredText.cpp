#include "ocr/StoredText.h"
#include "ocr/Cp1252.h"

#include <QHash>
#include <algorithm>
#include <limits>

namespace ocr {
namespace {

// The engine's confidence of a character it could only give as "?".
constexpr float kDoubtful = 0.01f;

int16_t coordinate(int v)
{
    return int16_t(std::clamp(v, 0, int(std::numeric_limits<int16_t>::max())));
}

std::optional<uint8_t> codeOf(QChar c)
{
    static const QHash<char16_t, uint8_t> codes = [] {
        QHash<char16_t, uint8_t> table;
        for (int code = 255; code >= 1; --code)
            table.insert(fromCp1252(uint8_t(code)).unicode(), uint8_t(code));
        return table;
    }();
    const auto found = codes.constFind(c.unicode());
    if (found == codes.constEnd() || *found < 32)
        return std::nullopt;
    return *found;
}

// The codes of a word and the confidence each carries.
std::vector<std::pair<uint8_t, float>> codesOf(const QString& word, float confidence)
{
    std::vector<std::pair<uint8_t, float>> out;
    for (const QChar c : word) {
        if (const auto code = codeOf(c)) {
            out.emplace_back(*code, confidence);
            continue;
        }
        const QString nearest = QString(c).normalized(QString::NormalizationForm_KC);
        bool known = !nearest.isEmpty() && nearest != QString(c);
        for (const QChar n : nearest)
            known = known && codeOf(n).has_value();
        if (known) {
            for (const QChar n : nearest)
                out.emplace_back(*codeOf(n), confidence);
        } else {
            out.emplace_back(uint8_t('?'), kDoubtful);
        }
    }
    return out;
}

TOCRRESULTSITEM item(uint8_t code, float confidence, int left, int top, int width, int height)
{
    TOCRRESULTSITEM it{};
    it.Code = int16_t(code);
    it.Confidence = confidence;
    it.Left = coordinate(left);
    it.Top = coordinate(top);
    it.Width = coordinate(width);
    it.Height = coordinate(height);
    return it;
}

// Where each block is shown: the window lays text out by where it stood on the page, line by
// line from the top, so blocks side by side (columns) would run into each other's lines. A block
// that stands beside one before it in reading order goes below the lowest of them, at the left
// edge of the first, so that the text reads top to bottom as the page is read.
std::vector<QPoint> blockShifts(const imaging::PageText& text)
{
    std::vector<QPoint> shifts;
    int bottom = std::numeric_limits<int>::min();
    int left = std::numeric_limits<int>::max();
    for (const imaging::TextBlock& block : text.blocks) {
        QPoint shift;
        if (!shifts.empty() && block.box.top() <= bottom) {
            constexpr int kGap = 60;   // a blank line's room between the moved block and the one above
            shift = QPoint(left - block.box.left(), bottom + kGap - block.box.top());
        }
        shifts.push_back(shift);
        bottom = std::max(bottom, block.box.bottom() + shift.y());
        left = std::min(left, block.box.left() + shift.x());
    }
    return shifts;
}

} // namespace

Results resultsOf(const imaging::PageText& text)
{
    Results r;
    r.header.XPixelsPerInch = text.dpiX;
    r.header.YPixelsPerInch = text.dpiY;
    double confidences = 0;
    int characters = 0;
    const std::vector<QPoint> shifts = blockShifts(text);
    for (size_t k = 0; k < text.blocks.size(); ++k) {
        const QPoint shift = shifts[k];
        for (const imaging::TextParagraph& paragraph : text.blocks[k].paragraphs) {
            for (const imaging::TextLine& line : paragraph.lines) {
                if (line.words.empty())
                    continue;
                const QRect l = line.box.translated(shift);
                for (size_t w = 0; w < line.words.size(); ++w) {
                    const imaging::TextWord& word = line.words[w];
                    const QRect b = word.box.translated(shift);
                    if (w > 0) {
                        const QRect before = line.words[w - 1].box.translated(shift);
                        const int gapLeft = before.right() + 1;
                        r.items.push_back(item(TOCRCHAR_SPACE, 1.0f, gapLeft, l.top(), std::max(0, b.left() - gapLeft),
                                               l.height()));
                    }
                    const auto codes = codesOf(word.text, word.confidence);
                    const int n = int(codes.size());
                    for (int i = 0; i < n; ++i) {
                        // The word's width shared out evenly: the layout measures words, not letters.
                        const int left = b.left() + b.width() * i / n;
                        const int right = b.left() + b.width() * (i + 1) / n;
                        r.items.push_back(item(codes[size_t(i)].first, codes[size_t(i)].second, left, b.top(),
                                               std::max(1, right - left), b.height()));
                        confidences += codes[size_t(i)].second;
                        ++characters;
                    }
                }
                r.items.push_back(item(TOCRCHAR_LINEEND, 1.0f, l.right() + 1, l.top(), 0, l.height()));
            }
        }
    }
    r.header.NumItems = int32_t(r.items.size());
    r.header.MeanConfidence = characters > 0 ? float(confidences / characters) : 0.0f;
    return r;
}

} // namespace ocr

/*
 * Builds a PageText from the engine's flat item stream: WordBuilder gathers characters into words,
 * each line-end item closes a line, and the lines are then split into paragraphs of a single block
 * using the medians of line heights and gaps. characterOf maps item codes through a table built
 * once, on first use.
 */
#include "booktext/EngineText.h"

#include <QStringDecoder>
#include <algorithm>

namespace booktext {

namespace {

// The character of a Windows-1252 code. The five codes the code page leaves open keep their own
// value, as the recognition window reads them.
QChar characterOf(uint8_t code)
{
    // All 256 byte values are decoded at once; without the codec, or if it yields other than 256
    // units, Latin-1 is used, which maps each byte to the code point of the same value.
    static const QString table = [] {
        QByteArray all(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        QStringDecoder cp1252("windows-1252");
        QString decoded = cp1252.isValid() ? QString(cp1252.decode(all)) : QString::fromLatin1(all);
        if (decoded.size() != 256)
            decoded = QString::fromLatin1(all);
        // Codes the decoder left unmapped become their own value, so each code still has exactly
        // one character.
        for (int i = 0; i < 256; ++i)
            if (decoded[i] == QChar::ReplacementCharacter)
                decoded[i] = QChar(char16_t(i));
        return decoded;
    }();
    return table[code];
}

struct WordBuilder {
    QString text;
    QRect box;
    double confidence = 0;
    int characters = 0;

    void add(const TOCRRESULTSITEM& item)
    {
        text += characterOf(uint8_t(item.Code));
        box = box.united(QRect(item.Left, item.Top, std::max<int>(item.Width, 0), std::max<int>(item.Height, 0)));
        confidence += std::clamp(double(item.Confidence), 0.0, 1.0);
        ++characters;
    }
    // Moves the word into line, if there is one.
    void finish(std::vector<imaging::TextWord>& line)
    {
        // The mean confidence: 0.9, 0.7 and 1.0 give about 0.867. The reset makes a second finish,
        // as at a space before a line end, add nothing.
        if (characters > 0)
            line.push_back({box, text, float(confidence / characters)});
        *this = {};
    }
};

QRect spanOf(const auto& elements)
{
    QRect r;
    for (const auto& e : elements)
        r = r.united(e.box);
    return r;
}

int median(std::vector<int> v)
{
    if (v.empty())
        return 0;
    // The upper median: {10, 12, 30, 40} gives index 2, which is 30. An empty list, such as a
    // single line's gaps, gives 0.
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

} // namespace

imaging::PageText pageTextFromEngine(const TOCRRESULTSHEADER& header, std::span<const TOCRRESULTSITEM> items,
                                 QSize pageSize, const QStringList& languages)
{
    imaging::PageText page;
    page.pageSize = pageSize;
    page.dpiX = header.XPixelsPerInch > 0 ? header.XPixelsPerInch : 300;
    page.dpiY = header.YPixelsPerInch > 0 ? header.YPixelsPerInch : 300;
    page.languages = languages;

    std::vector<imaging::TextLine> lines;
    imaging::TextLine line;
    WordBuilder word;
    auto endLine = [&] {
        word.finish(line.words);
        if (!line.words.empty()) {
            line.box = spanOf(line.words);
            lines.push_back(std::move(line));
        }
        line = {};
    };
    for (const TOCRRESULTSITEM& item : items) {
        if (item.Code == TOCRCHAR_LINEEND)
            endLine();
        else if (item.Code < TOCRCHAR_SPACE || item.Code > 255)
            continue;
        else if (characterOf(uint8_t(item.Code)).isSpace()) // the space, and the no-break space
            word.finish(line.words);
        else
            word.add(item);
    }
    endLine();
    if (lines.empty())
        return page;

    std::vector<int> heights, gaps;
    for (size_t i = 0; i < lines.size(); ++i) {
        heights.push_back(lines[i].box.height());
        if (i > 0)
            gaps.push_back(std::max(0, lines[i].box.top() - (lines[i - 1].box.top() + lines[i - 1].box.height())));
    }
    const int height = median(heights), gap = median(gaps);
    imaging::TextBlock block;
    imaging::TextParagraph paragraph;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            const QRect above = lines[i - 1].box, here = lines[i].box;
            const int space = here.top() - (above.top() + above.height());
            const bool newColumn = here.top() < above.top();
            // Example with median height 20 and median gap 5: a space of 16 gives 64 > 60 and 16 >
            // 10, so a new paragraph starts. A space of 15 gives 60, not above 60, so the line
            // stays in the paragraph.
            if (newColumn || (4 * space > 3 * height && space > 2 * gap)) {
                paragraph.box = spanOf(paragraph.lines);
                block.paragraphs.push_back(std::move(paragraph));
                paragraph = {};
            }
        }
        paragraph.lines.push_back(std::move(lines[i]));
    }
    paragraph.box = spanOf(paragraph.lines);
    block.paragraphs.push_back(std::move(paragraph));
    block.box = spanOf(block.paragraphs);
    page.blocks.push_back(std::move(block));
    return page;
}

} // namespace booktext

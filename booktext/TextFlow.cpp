#include "booktext/TextFlow.h"

namespace booktext {

namespace {

// A hyphen at the end of a word with a letter before it: not a dash standing alone, nor "5-".
bool endsWithBreakHyphen(const QString& word)
{
    return word.size() >= 2 && isBreakHyphen(word.back()) && word[word.size() - 2].isLetter();
}

} // namespace

bool isBreakHyphen(QChar c)
{
    switch (c.unicode()) {
    case u'-':
    case u'\u00AC': // ¬
    case u'\u00AD': // soft hyphen
    case u'\u2010':
    case u'\u2011':
    case u'\u2E17': // ⸗
        return true;
    default:
        return false;
    }
}

std::vector<FlowWord> flowOf(const imaging::PageText& text)
{
    std::vector<FlowWord> flow;
    int32_t lineNumber = 0;
    for (const imaging::TextBlock& block : text.blocks) {
        bool blockStart = true;
        for (const imaging::TextParagraph& paragraph : block.paragraphs) {
            bool paragraphStart = true;
            // Where the last line of this paragraph so far ended with a hyphen: the next line
            // that has words may take it up.
            size_t openHyphen = SIZE_MAX;
            for (const imaging::TextLine& line : paragraph.lines) {
                if (line.words.empty())
                    continue;
                if (openHyphen != SIZE_MAX)
                    flow[openHyphen].hyphenBreak = true;
                for (size_t i = 0; i < line.words.size(); ++i) {
                    FlowWord w;
                    w.word = &line.words[i];
                    w.line = lineNumber;
                    w.lineStart = i == 0;
                    w.paragraphStart = i == 0 && paragraphStart;
                    w.blockStart = i == 0 && blockStart;
                    flow.push_back(w);
                }
                openHyphen = endsWithBreakHyphen(line.words.back().text) ? flow.size() - 1 : SIZE_MAX;
                paragraphStart = blockStart = false;
                ++lineNumber;
            }
        }
    }
    return flow;
}

QStringView readPart(const FlowWord& w)
{
    QStringView text(w.word->text);
    return w.hyphenBreak ? text.chopped(1) : text;
}

} // namespace booktext

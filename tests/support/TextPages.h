#pragma once
// Recognised pages made up for tests: paragraphs of lines of words, laid out on a grid so that
// every word has a box of its own (a character 20 pixels wide, a line 60 pixels high).
#include "platform/imaging/PageText.h"

#include <QStringList>
#include <initializer_list>

namespace testing_support {

// Each paragraph is a list of lines, each line its words separated by blanks. Paragraphs follow
// each other down the page with a line's room between them; blocks likewise.
inline imaging::PageText textPage(std::initializer_list<std::initializer_list<std::initializer_list<const char*>>> blocks,
                              QSize size = QSize(2480, 3508))
{
    imaging::PageText page;
    page.pageSize = size;
    page.languages = {QStringLiteral("deu")};
    int y = 100;
    float confidence = 0.5f;
    for (const auto& paragraphs : blocks) {
        imaging::TextBlock block;
        for (const auto& lines : paragraphs) {
            imaging::TextParagraph paragraph;
            for (const char* text : lines) {
                imaging::TextLine line;
                int x = 100;
                for (const QString& w : QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts)) {
                    const int width = 20 * int(w.size());
                    line.words.push_back({QRect(x, y + int(line.words.size() % 3), width, 40), w, confidence});
                    confidence = confidence > 0.9f ? 0.5f : confidence + 0.1f;
                    x += width + 20;
                }
                line.box = QRect(100, y, x - 120, 43);
                paragraph.lines.push_back(line);
                paragraph.box = paragraph.box.united(line.box);
                y += 60;
            }
            block.paragraphs.push_back(paragraph);
            block.box = block.box.united(paragraph.box);
            y += 60;
        }
        page.blocks.push_back(block);
    }
    return page;
}

} // namespace testing_support

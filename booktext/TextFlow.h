#pragma once
// A page's words as they are read: in reading order, with where lines, paragraphs and blocks begin
// and which line ends split a word with a hyphen. Search, the text exports and the context of a
// hit all read a page so, so that they agree on what the text says.
#include "platform/imaging/PageText.h"

#include <vector>

namespace booktext {

struct FlowWord {
    const imaging::TextWord* word = nullptr; // into the PageText read, which must outlive the flow
    int32_t line = 0;                    // the line's number in reading order over the page
    bool lineStart = false;
    bool paragraphStart = false;
    bool blockStart = false;
    // The last word of a line, split by a hyphen whose other part begins the next line of the
    // paragraph: read as one word with that part, the hyphen left out.
    bool hyphenBreak = false;
};

// The words of every line of text, in reading order. Lines without words are passed over.
std::vector<FlowWord> flowOf(const imaging::PageText& text);

// The word as it is read in the flow: without its hyphen at a hyphen break.
QStringView readPart(const FlowWord& w);

// A hyphen that splits a word at the end of a line: "-", the sign "¬", the soft hyphen, the
// hyphen and non-breaking hyphen of Unicode, and the double oblique hyphen of old print "⸗".
bool isBreakHyphen(QChar c);

} // namespace booktext

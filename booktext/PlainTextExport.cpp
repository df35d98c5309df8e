#include "booktext/PlainTextExport.h"
#include "booktext/TextFlow.h"

#include <QIODevice>

namespace booktext {

QString plainText(const imaging::PageText& text)
{
    QString out;
    const std::vector<FlowWord> flow = flowOf(text);
    bool joining = false; // the word before was split by a hyphen: this one ends it
    bool joined = false;  // the word before ended such a word: the rest of its line starts a line
    for (const FlowWord& w : flow) {
        if (joining) {
            out += readPart(w);
            joining = w.hyphenBreak;
            joined = true;
            continue;
        }
        if (w.blockStart || w.paragraphStart) {
            if (!out.isEmpty())
                out += QStringLiteral("\n\n");
        } else if (w.lineStart || joined) {
            out += u'\n';
        } else {
            out += u' ';
        }
        out += readPart(w);
        joining = w.hyphenBreak;
        joined = false;
    }
    if (!out.isEmpty())
        out += u'\n';
    return out;
}

bool PlainTextExport::addPage(const imaging::PageText* text)
{
    QByteArray bytes;
    if (!first_)
        bytes += '\f';
    first_ = false;
    if (text)
        bytes += plainText(*text).toUtf8();
    return out_.write(bytes) == bytes.size();
}

} // namespace booktext

#include "booktext/PlainTextExport.h"
#include "booktext/TextFlow.h"

#include <QIODevice>

namespace booktext {

QString plainText(const img::PageText& text)
{
    QString out;
    const std::vector<FlowWord> flow = flowOf(text);
    bool joining = false; // the word before was split by a hyphen: this one ends it
    for (size_t i = 0; i < flow.size(); ++i) {
        const FlowWord& w = flow[i];
        if (joining) {
            out += readPart(w);
            joining = w.hyphenBreak;
            continue;
        }
        if (w.blockStart || w.paragraphStart) {
            if (!out.isEmpty())
                out += QStringLiteral("\n\n");
        } else if (w.lineStart) {
            out += u'\n';
        } else {
            out += u' ';
        }
        out += readPart(w);
        joining = w.hyphenBreak;
    }
    if (!out.isEmpty())
        out += u'\n';
    return out;
}

bool PlainTextExport::addPage(const img::PageText* text)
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

/*
 * Writes hOCR incrementally. The header goes out on the first addPage or finish, each addPage
 * emits one whole ocr_page built as a single string, and finish closes body and html. All output
 * passes through write, where a short write sticks, so every later call returns false.
 */
#include "booktext/HocrExport.h"

#include <QIODevice>
#include <cmath>

namespace booktext {

namespace {

QString bbox(const QRect& r)
{
    // Right and bottom are exclusive and summed in 64 bits: QRect(10, 20, 30, 40) gives "bbox 10
    // 20 40 60".
    return QStringLiteral("bbox %1 %2 %3 %4")
        .arg(r.left())
        .arg(r.top())
        .arg(int64_t(r.left()) + r.width())
        .arg(int64_t(r.top()) + r.height());
}

int wordConfidence(float c)
{
    // Maps 0..1 to 0..100, rounded: 0.876 gives 88. Values above 1 give 100, while zero, negatives
    // and NaN give 0.
    return c > 0 ? int(std::lround(std::min(c, 1.0f) * 100)) : 0;
}

} // namespace

QString xmlEscaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); continue;
        case u'<': out += QStringLiteral("&lt;"); continue;
        case u'>': out += QStringLiteral("&gt;"); continue;
        case u'"': out += QStringLiteral("&quot;"); continue;
        case u'\'': out += QStringLiteral("&#39;"); continue;
        default: break;
        }
        // A valid surrogate pair is copied whole; a lone surrogate falls through and is dropped by
        // the range test below.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        const char16_t u = c.unicode();
        // Tabs, line breaks and characters from U+0020 up are kept, except surrogates, U+FFFE and
        // U+FFFF; every other control character is dropped.
        const bool allowed = u == u'\t' || u == u'\n' || u == u'\r' || (u >= 0x20 && u < 0xD800) || (u > 0xDFFF && u < 0xFFFE);
        if (allowed)
            out += c;
    }
    return out;
}

HocrExport::HocrExport(QIODevice& out, const QString& title, const QString& image)
    : out_(out), title_(title), image_(image)
{
}

bool HocrExport::write(const QString& s)
{
    if (ok_) {
        const QByteArray bytes = s.toUtf8();
        // Once a write comes back short, ok_ stays false and no later text is written, so a
        // partial page is not followed by more.
        ok_ = out_.write(bytes) == bytes.size();
    }
    return ok_;
}

void HocrExport::start()
{
    if (started_)
        return;
    started_ = true;
    write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"\n"
                         "    \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
                         "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"de\" lang=\"de\">\n"
                         " <head>\n"
                         "  <title>")
          + xmlEscaped(title_)
          + QStringLiteral("</title>\n"
                           "  <meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\"/>\n"
                           "  <meta name=\"ocr-system\" content=\"Folianta\"/>\n"
                           "  <meta name=\"ocr-capabilities\" content=\"ocr_page ocr_carea ocr_par ocr_line "
                           "ocrx_word\"/>\n"
                           " </head>\n"
                           " <body>\n"));
}

bool HocrExport::addPage(int32_t page, const imaging::PageText* text, QSize size)
{
    start();
    // An empty size, such as the default, takes the text's own page size. With no text, expandedTo
    // below turns a default (-1, -1) size into a 0 0 box.
    if (size.isEmpty() && text)
        size = text->pageSize;
    const QString n = QString::number(page);
    // The picture's name is quoted as hOCR quotes strings: a quote or backslash in it escaped
    // with a backslash.
    QString image = image_;
    // Backslashes are escaped first, so the backslashes added before quotes are not doubled again.
    image.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    QString properties = QStringLiteral("image \"") + image + QStringLiteral("\"; ")
                         + bbox(QRect(QPoint(0, 0), size.expandedTo(QSize(0, 0))))
                         + QStringLiteral("; ppageno ") + QString::number(page - 1);
    if (text)
        properties += QStringLiteral("; scan_res %1 %2").arg(text->dpiX).arg(text->dpiY);
    QString s = QStringLiteral("  <div class=\"ocr_page\" id=\"page_") + n + QStringLiteral("\" title=\"")
                + xmlEscaped(properties) + QStringLiteral("\">\n");
    if (text) {
        // Only the first language is written, as the lang attribute of each paragraph; none is
        // written when the list is empty.
        const QString language = text->languages.isEmpty()
                                     ? QString()
                                     : QStringLiteral(" lang=\"") + xmlEscaped(text->languages.front()) + u'"';
        // The counters are not reset per block or line, so ids such as line_5_12 are unique within
        // the page and, with the page number, within the document.
        int blockNo = 0, paragraphNo = 0, lineNo = 0, wordNo = 0;
        for (const imaging::TextBlock& block : text->blocks) {
            s += QStringLiteral("   <div class=\"ocr_carea\" id=\"block_%1_%2\" title=\"%3\">\n")
                     .arg(n, QString::number(++blockNo), bbox(block.box));
            for (const imaging::TextParagraph& paragraph : block.paragraphs) {
                s += QStringLiteral("    <p class=\"ocr_par\" id=\"par_%1_%2\"%3 title=\"%4\">\n")
                         .arg(n, QString::number(++paragraphNo), language, bbox(paragraph.box));
                for (const imaging::TextLine& line : paragraph.lines) {
                    s += QStringLiteral("     <span class=\"ocr_line\" id=\"line_%1_%2\" title=\"%3\">")
                             .arg(n, QString::number(++lineNo), bbox(line.box));
                    for (const imaging::TextWord& word : line.words)
                        s += QStringLiteral("\n      <span class=\"ocrx_word\" id=\"word_%1_%2\" title=\"%3; "
                                            "x_wconf %4\">%5</span>")
                                 .arg(n, QString::number(++wordNo), bbox(word.box),
                                      QString::number(wordConfidence(word.confidence)), xmlEscaped(word.text));
                    s += QStringLiteral("\n     </span>\n");
                }
                s += QStringLiteral("    </p>\n");
            }
            s += QStringLiteral("   </div>\n");
        }
    }
    s += QStringLiteral("  </div>\n");
    return write(s);
}

bool HocrExport::finish()
{
    start();
    // Calls start first, so a range with no pages still yields a complete document.
    return write(QStringLiteral(" </body>\n</html>\n"));
}

} // namespace booktext

// The text of pages exported as plain text and as hOCR, read back as their readers read them.
#include "booktext/HocrExport.h"
#include "booktext/PlainTextExport.h"
#include "tests/support/TextPages.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace booktext;
using testing_support::textPage;

// A null page counts as a page that has no text. A paragraph ends with a blank line, and a form
// feed comes between pages but not after the last one.
TEST(PlainTextExport, PagesParagraphsAndLinesAsTheyRead)
{
    // The words are laid out to trace the joins: aufge- and schlagen become aufgeschlagen on the
    // first line, with hat, left on a line of its own. Papier¬ is joined with its ¬ dropped. Ein-
    // ends its paragraph, so it keeps its hyphen and joins nothing.
    const imaging::PageText first = textPage({{{"Wer ein altes", "Buch aufge-", "schlagen hat,", "hört"}, {"das Papier¬", "knistern."}},
                                          {{"Fußnote Ein-"}, {"und Aus-", "gang"}}});
    const imaging::PageText second = textPage({{{"Zweite Seite"}}});
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    PlainTextExport text(out);
    ASSERT_TRUE(text.addPage(&first));
    // The null page writes no text, but the form feeds on each side of it still appear, which
    // gives the two form feeds in a row below.
    ASSERT_TRUE(text.addPage(nullptr));
    ASSERT_TRUE(text.addPage(&second));
    EXPECT_EQ(out.data().toStdString(),
              std::string("Wer ein altes\nBuch aufgeschlagen\nhat,\nhört\n\ndas Papierknistern.\n\n"
                             "Fußnote Ein-\n\nund Ausgang\n\f\fZweite Seite\n"));
}

// Writes to /dev/full fail for lack of space, and an unbuffered file makes the failure show up in
// the write that addPage makes rather than later at close.
TEST(PlainTextExport, AFullDiskIsTold)
{
    QFile full(QStringLiteral("/dev/full"));
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    PlainTextExport text(full);
    const imaging::PageText page = textPage({{{"Wort"}}});
    EXPECT_FALSE(text.addPage(&page));
}

namespace {

// One hOCR element that has a class, with its title attribute and the text that sits directly
// inside it.
struct Element {
    QString cls;
    QString title;
    QString text;
};

// Every element with a class, as a conforming XML reader sees the document.
std::vector<Element> readHocr(const QByteArray& bytes, QString* error)
{
    // open mirrors the element nesting: each open element has the index of its entry, or SIZE_MAX
    // if it has no class, so end tags stay paired.
    std::vector<Element> out;
    QXmlStreamReader xml(bytes);
    std::vector<size_t> open;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            EXPECT_EQ(xml.namespaceUri(), QStringLiteral("http://www.w3.org/1999/xhtml"));
            const QString cls = xml.attributes().value(QStringLiteral("class")).toString();
            if (!cls.isEmpty()) {
                out.push_back({cls, xml.attributes().value(QStringLiteral("title")).toString(), {}});
                open.push_back(out.size() - 1);
            } else {
                open.push_back(SIZE_MAX);
            }
        } else if (xml.isEndElement()) {
            open.pop_back();
        } else if (xml.isCharacters() && !open.empty() && open.back() != SIZE_MAX) {
            out[open.back()].text += xml.text();
        }
    }
    *error = xml.hasError() ? xml.errorString() : QString();
    return out;
}

} // namespace

TEST(HocrExport, EveryWordWithItsBoxInADocumentAParserReads)
{
    imaging::PageText page = textPage({{{"Grüße aus", "<Köln> & \"Bonn\""}}, {{"O'Neill"}}});
    // U+0001 and U+FFFF are not allowed in XML, so they must be dropped from the word, leaving
    // Grüße.
    page.blocks[0].paragraphs[0].lines[0].words[0].text = QStringLiteral("Gr\u0001üße\uFFFF");
    // 0.954 must show as x_wconf 95 in the word's title.
    page.blocks[0].paragraphs[0].lines[0].words[0].confidence = 0.954f;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The document title and the image name both carry markup characters and quotes; the title
    // must be escaped as text, and the image name quoted inside the title attribute.
    HocrExport hocr(out, QStringLiteral("Buch <1> & \"2\""), QStringLiteral("buch \"1\".tif"));
    // Page number 3 appears as ppageno 2 in the title checked below.
    ASSERT_TRUE(hocr.addPage(3, &page));
    // A null page still gets an ocr_page element whose size comes from this argument, but it has
    // no content areas and no scan_res.
    ASSERT_TRUE(hocr.addPage(4, nullptr, QSize(100, 200)));
    ASSERT_TRUE(hocr.finish());

    QString error;
    const std::vector<Element> elements = readHocr(out.data(), &error);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    std::map<QString, int> count;
    QStringList words;
    for (const Element& e : elements) {
        ++count[e.cls];
        if (e.cls == QStringLiteral("ocrx_word"))
            words << e.text;
    }
    // All the content comes from the first page: two blocks, each with one paragraph, giving three
    // lines and six words. The second page adds only its ocr_page.
    EXPECT_EQ(count, (std::map<QString, int>{{"ocr_page", 2}, {"ocr_carea", 2}, {"ocr_par", 2}, {"ocr_line", 3},
                                              {"ocrx_word", 6}}));
    // What XML does not allow is left out of a word; everything else reads back as recognised.
    EXPECT_EQ(words, (QStringList{"Grüße", "aus", "<Köln>", "&", "\"Bonn\"", "O'Neill"}));
    EXPECT_EQ(elements[0].title, QStringLiteral("image \"buch \\\"1\\\".tif\"; bbox 0 0 2480 3508; ppageno 2; scan_res 300 300"));
    const QRect box = page.blocks[0].paragraphs[0].lines[0].words[0].box;
    const auto first = std::find_if(elements.begin(), elements.end(), [](const Element& e) { return e.cls == "ocrx_word"; });
    // The bbox holds left, top, right and bottom, with right as left plus width and bottom as top
    // plus height.
    EXPECT_EQ(first->title, QStringLiteral("bbox %1 %2 %3 %4; x_wconf 95")
                                .arg(box.left())
                                .arg(box.top())
                                .arg(box.left() + box.width())
                                .arg(box.top() + box.height()));
    // The null page has no child elements, so its ocr_page is the last classed element read.
    EXPECT_EQ(elements.back().cls, QStringLiteral("ocr_page"));
    EXPECT_EQ(elements.back().title, QStringLiteral("image \"buch \\\"1\\\".tif\"; bbox 0 0 100 200; ppageno 3"));
    // The escaping is checked in the raw bytes, because the reader would decode the entities back
    // to plain text.
    EXPECT_TRUE(out.data().contains("<title>Buch &lt;1&gt; &amp; &quot;2&quot;</title>"));
}

// Which links of a web page are listed, where they are fetched from, and the names they are
// stored under: nothing a page writes may name a place outside the target folder.
#include "viewer/acquire/WebLinks.h"

#include <gtest/gtest.h>

using viewer::pictureLinks;
using viewer::storedName;

namespace {

// Each link becomes its entry, a space and its fully encoded URL, one link per line, so a whole
// list compares as one string. An empty list gives an empty string.
QString listed(const QVector<viewer::WebLink>& links)
{
    QStringList lines;
    for (const auto& link : links)
        lines << link.entry + u' ' + link.url.toString(QUrl::FullyEncoded);
    return lines.join(u'\n');
}

} // namespace

TEST(WebLinks, LinksAreResolvedLikeABrowserAndReducedToTheirLastName)
{
    // The base ends in a slash, so relative names resolve inside teil. "../c.jpg" climbs to buch,
    // and "..\\..\\i.jpg" climbs two levels to the server root, as the expected list shows:
    // backslashes count like slashes.
    const QUrl base(QStringLiteral("http://server/buch/teil/"));
    const QString page = QStringLiteral(
        "<a href=\"a.jpg\">" "<A HREF=\"./b.jpg\">" "<a Href=\"../c.jpg\">" "<a href=\"/d.jpg\">"
        "<a href=\"http://other:8080/e.jpg\">" "<a href=\"https://server/f.jpg\">" "<a href=\"//cdn/g.jpg\">"
        "<a href=\"bilder/h.jpg\">" "<a href=\"..\\..\\i.jpg\">" "<a href=\" j.jpg \">"
        "<a href=\"Seite%201.jpg\">" "<a href=\"Seite 2.jpg\">" "<a href=\"k.jpg?x=1&amp;y=2.jpg\">"
        // Not taken: another case, another type, another scheme, no name.
        "<a href=\"x.JPG\">" "<a href=\"seite.htm\">" "<a href=\"file:///etc/x.jpg\">"
        "<a href=\"ftp://server/x.jpg\">" "<a href=\"javascript:x.jpg\">" "<a href=\"\">"
        "<a href=\"bilder/.jpg/\">" "<a href=\"http:///x.jpg\">");
    // The expected list keeps the page's order. The entry is the text after the last slash as
    // written on the page, escapes and query included, with "&amp;" read as "&". Only the URL is
    // encoded, so "Seite 2.jpg" gets %20 in the URL alone, and the spaces around " j.jpg " are
    // dropped.
    EXPECT_EQ(listed(pictureLinks(page, QStringLiteral(".jpg"), base)),
              "a.jpg http://server/buch/teil/a.jpg\n"
              "b.jpg http://server/buch/teil/b.jpg\n"
              "c.jpg http://server/buch/c.jpg\n"
              "d.jpg http://server/d.jpg\n"
              "e.jpg http://other:8080/e.jpg\n"
              "f.jpg https://server/f.jpg\n"
              "g.jpg http://cdn/g.jpg\n"
              "h.jpg http://server/buch/teil/bilder/h.jpg\n"
              "i.jpg http://server/i.jpg\n"
              "j.jpg http://server/buch/teil/j.jpg\n"
              "Seite%201.jpg http://server/buch/teil/Seite%201.jpg\n"
              "Seite 2.jpg http://server/buch/teil/Seite%202.jpg\n"
              "k.jpg?x=1&y=2.jpg http://server/buch/teil/k.jpg?x=1&y=2.jpg");
}

TEST(WebLinks, TheTypeFieldMayNameSeveralTypesAndAnOpenQuoteEndsTheSearch)
{
    const QUrl base(QStringLiteral("http://server/"));
    const QString page = QStringLiteral("<a href=\"a.png\"><a href=\"b.gif\"><a href=\"c.tif\"><a href=\"d.jpg");
    // One type field holds two types, so a.png and b.gif are listed and c.tif is not.
    EXPECT_EQ(listed(pictureLinks(page, QStringLiteral(".png.gif"), base)),
              "a.png http://server/a.png\nb.gif http://server/b.gif");
    // The href for d.jpg is never closed, so the search ends there with nothing found.
    EXPECT_EQ(listed(pictureLinks(page, QStringLiteral(".jpg"), base)), "");
    // An href= with no value lists nothing, and neither does an empty type field.
    EXPECT_EQ(listed(pictureLinks(QStringLiteral("xx href="), QStringLiteral(".jpg"), base)), "");
    EXPECT_EQ(listed(pictureLinks(page, QString(), base)), "");
}

TEST(WebLinks, StoredNamesStayPlainNames)
{
    // Each entry is decoded only when the result stays one plain name. Otherwise it is kept as
    // written, or it becomes empty when no name is left.
    const struct {
        const char* entry;
        const char* name;
    } cases[] = {
        {"Seite%201.jpg", "Seite 1.jpg"},
        {"B%C3%A4r.jpg", "Bär.jpg"},
        {"100%25.jpg", "100%.jpg"},
        // Decoding would make a folder, a control character or an unreadable name of it.
        {"..%2F..%2Fx.jpg", "..%2F..%2Fx.jpg"},
        {"a%2Fb%20c.jpg", "a%2Fb c.jpg"},
        {"x%00.jpg", "x%00.jpg"},
        {"x%FF.jpg", "x%FF.jpg"},
        {"..jpg", "..jpg"},
        // No plain name at all.
        {"", ""},
        {".", ""},
        {"..", ""},
        {"%2e%2e", "%2e%2e"},
        {"a\tb.jpg", ""},
        {"a\\b.jpg", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(storedName(QString::fromUtf8(c.entry)), QString::fromUtf8(c.name)) << c.entry;
}

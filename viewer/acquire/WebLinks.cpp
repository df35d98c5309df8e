#include "viewer/acquire/WebLinks.h"

namespace viewer {

namespace {

bool plainName(QStringView name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::ReplacementCharacter)
            return false;
    return true;
}

// The link as a browser reads the attribute: surrounding blanks dropped, "&amp;" as "&",
// backslashes as slashes.
QString cleanLink(QStringView raw)
{
    QString link = raw.trimmed().toString();
    if (link.contains(u'&'))
        link.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    link.replace(u'\\', u'/');
    return link;
}

bool isAsciiLetter(QChar c, char16_t lower)
{
    return (c.unicode() | 0x20) == lower;
}

// Where the next "href=" (case ignored) begins at or after from; -1 when there is none. A page
// is mostly text around its links: looking for the equals sign first and then at the letters
// before it skips that text many times faster than a search without regard to case.
qsizetype findHref(QStringView page, qsizetype from)
{
    for (qsizetype equals = page.indexOf(u'=', from + 4); equals >= 0; equals = page.indexOf(u'=', equals + 1)) {
        const qsizetype h = equals - 4;
        if (isAsciiLetter(page[h], u'h') && isAsciiLetter(page[h + 1], u'r') && isAsciiLetter(page[h + 2], u'e')
            && isAsciiLetter(page[h + 3], u'f'))
            return h;
    }
    return -1;
}

} // namespace

bool isWebAddress(const QString& source)
{
    return source.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
        || source.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

QVector<WebLink> pictureLinks(const QString& page, const QString& extension, const QUrl& base)
{
    QVector<WebLink> links;
    const QStringView text(page);
    for (qsizetype hit = findHref(text, 0); hit >= 0; hit = findHref(text, hit)) {
        const qsizetype start = hit + 6;
        const qsizetype end = start <= text.size() ? text.indexOf(u'"', start) : -1;
        if (end < 0)
            break;
        hit = end;
        const QStringView raw = text.sliced(start, end - start).trimmed();
        // Most links of a page are of another type: they are turned down before anything is
        // copied. Only "&amp;" and backslashes make the cleaned link end differently.
        if (!raw.contains(u'&') && !raw.contains(u'\\') && (raw.isEmpty() || !extension.contains(raw.right(4))))
            continue;
        const QString link = cleanLink(raw);
        if (!extension.contains(link.right(4)) || link.isEmpty())
            continue;
        const QUrl url = base.resolved(QUrl(link, QUrl::TolerantMode));
        const QString scheme = url.scheme();
        if (!url.isValid() || url.host().isEmpty()
            || (scheme.compare(u"http", Qt::CaseInsensitive) != 0 && scheme.compare(u"https", Qt::CaseInsensitive) != 0))
            continue;
        const QString entry = link.mid(link.lastIndexOf(u'/') + 1);
        if (storedName(entry).isEmpty())
            continue;
        links.append({entry, url});
    }
    return links;
}

QString storedName(const QString& entry)
{
    if (!entry.contains(u'%'))
        return plainName(entry) ? entry : QString();
    QString decoded = QUrl::fromPercentEncoding(entry.toUtf8());
    if (plainName(decoded))
        return decoded;
    QString blanks = entry;
    blanks.replace(QStringLiteral("%20"), QStringLiteral(" "));
    return plainName(blanks) ? blanks : QString();
}

} // namespace viewer

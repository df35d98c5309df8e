#include "viewer/acquire/WebLinks.h"

namespace viewer {

namespace {

bool plainName(const QString& name)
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
QString cleanLink(QString link)
{
    link = link.trimmed();
    link.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    link.replace(u'\\', u'/');
    return link;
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
    const QString marker = QStringLiteral("href=");
    for (qsizetype hit = page.indexOf(marker, 0, Qt::CaseInsensitive); hit >= 0;
         hit = page.indexOf(marker, hit, Qt::CaseInsensitive)) {
        const qsizetype start = hit + 6;
        const qsizetype end = start <= page.size() ? page.indexOf(u'"', start) : -1;
        if (end < 0)
            break;
        hit = end;
        const QString link = cleanLink(page.mid(start, end - start));
        if (!extension.contains(link.right(4)) || link.isEmpty())
            continue;
        const QUrl url = base.resolved(QUrl(link, QUrl::TolerantMode));
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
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
    const QString decoded = QUrl::fromPercentEncoding(entry.toUtf8());
    if (plainName(decoded))
        return decoded;
    QString blanks = entry;
    blanks.replace(QStringLiteral("%20"), QStringLiteral(" "));
    return plainName(blanks) ? blanks : QString();
}

} // namespace viewer

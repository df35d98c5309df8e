/*
 * String helpers for open requests: quote handling, absolute paths, capitalisation and the name
 * after the last slash.
 */
#include "app/Request.h"

namespace app {

QString unquoted(const QString& request)
{
    if (request.size() >= 2 && request.startsWith('"') && request.endsWith('"'))
        return request.mid(1, request.size() - 2);
    return request;
}

QString absoluteRequest(const QString& request)
{
    bool quoted = request.size() >= 2 && request.startsWith('"') && request.endsWith('"');
    Request r = splitRequest(unquoted(request));
    QString out = absolutePath(r.path);
    if (!r.page.isEmpty())
        out += '/' + r.page;
    return quoted ? '"' + out + '"' : out;
}

QString capitalise(const QString& text)
{
    if (text.isEmpty())
        return text;
    // E.g. "sCAN" gives "Scan".
    return text.left(1).toUpper() + text.mid(1).toLower();
}

QString shortNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

} // namespace app

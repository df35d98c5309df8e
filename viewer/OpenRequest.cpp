/*
 * Splits an open request into its path and page, and makes paths absolute so they can be compared;
 * both functions depend only on the file system and the current folder.
 */
#include "viewer/OpenRequest.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace viewer {

Request splitRequest(const QString& request)
{
    // A path that exists is taken whole, so a file or folder whose own name ends in "/12" is never
    // split into a path and a page.
    if (request.isEmpty() || QFileInfo::exists(request))
        return {request, {}};
    static const QRegularExpression pagePart(QStringLiteral("^(.*)/([0-9]+)$"));
    QRegularExpressionMatch m = pagePart.match(request);
    // The path part must not be empty, so "/3" stays a path.
    if (m.hasMatch() && !m.captured(1).isEmpty())
        return {m.captured(1), m.captured(2)};
    return {request, {}};
}

QString absolutePath(const QString& path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace viewer

#pragma once
// An open request: a path, optionally followed by "/" and a file page number ("book.tif/3").
#include <QString>

namespace app {

struct Request {
    QString path;
    QString page;   // the digits after the path; empty when the request names no page
};

// Splits a request into path and page. When the whole text names an existing file or folder it
// is all path; otherwise a trailing "/" and digits are the page; otherwise it is all path.
Request splitRequest(const QString& request);

// The request with surrounding double quotes removed.
QString unquoted(const QString& request);

// The request with its path made absolute, quotes and page kept: what a second start hands over,
// since the running instance works in another folder.
QString absoluteRequest(const QString& request);

// The path made absolute against the current folder, so that equal files compare equal.
QString absolutePath(const QString& path);

// First character upper case, all others lower case.
QString capitalise(const QString& text);

// The text after the last "/".
QString shortNameOf(const QString& path);

} // namespace app

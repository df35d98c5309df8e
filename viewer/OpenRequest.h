#pragma once
// What a document window opens: a path, optionally followed by "/" and a file page number
// ("book.tif/3"), as the command line, a recent file or a second start names it.
#include <QString>

namespace viewer {

struct Request {
    QString path;
    QString page;   // the digits after the path; empty when the request names no page
};

// Splits a request into path and page. When the whole text names an existing file or folder it
// is all path; otherwise a trailing "/" and digits are the page; otherwise it is all path.
Request splitRequest(const QString& request);

// The path made absolute against the current folder, so that equal files compare equal.
QString absolutePath(const QString& path);

} // namespace viewer

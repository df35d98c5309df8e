#pragma once
// An open request as the frame handles it: from the command line, quoted or not, and handed to a
// running instance. What a request names is read by viewer/OpenRequest.h.
#include "viewer/OpenRequest.h"

#include <QString>

namespace app {

using viewer::Request;
using viewer::absolutePath;
using viewer::splitRequest;

// The request with surrounding double quotes removed.
QString unquoted(const QString& request);

// The request with its path made absolute, quotes and page kept: what a second start hands over,
// since the running instance works in another folder.
QString absoluteRequest(const QString& request);

// First character upper case, all others lower case.
QString capitalise(const QString& text);

// The text after the last "/".
QString shortNameOf(const QString& path);

} // namespace app

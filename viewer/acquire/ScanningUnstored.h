#pragma once
// Scanned pages that their book could not take (a full or read-only disk): the user hears which
// error stopped the write and how many scanned pages are not stored, and may store the pages
// the scanning control kept as a new book elsewhere; they are dropped only when the user says so.
#include <QString>

class QWidget;

namespace imaging {
class ImageError;
}
namespace scanning {
class ImgScan;
}

namespace viewer {

// error: what stopped the write; book: the file the pages were meant for, empty for a book that
// has no name yet.
void offerUnstoredScans(QWidget* owner, scanning::ImgScan& scan, const imaging::ImageError& error, const QString& book);

} // namespace viewer

#pragma once
// The books of a call: each argument a book, or a folder standing for each TIFF and bitmap in it
// in name order as a file manager shows them.
#include <QString>
#include <QStringList>
#include <vector>

namespace batch {

struct BookEntry {
    QString path;       // as given, or the folder's path joined with the file's name
    QString problem;    // German; not empty when the argument gives no book (an empty folder)
};

std::vector<BookEntry> listBooks(const QStringList& inputs);

// True for the names of files that may be books (.tif, .tiff, .bmp in any case).
bool looksLikeBook(const QString& fileName);

} // namespace batch

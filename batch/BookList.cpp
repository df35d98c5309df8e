#include "batch/BookList.h"

#include "platform/os/NameOrder.h"

#include <QDir>
#include <QFileInfo>

namespace batch {

bool looksLikeBook(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == QLatin1String("tif") || suffix == QLatin1String("tiff") || suffix == QLatin1String("bmp");
}

std::vector<BookEntry> listBooks(const QStringList& inputs)
{
    std::vector<BookEntry> books;
    for (const QString& input : inputs) {
        const QFileInfo info(input);
        if (!info.isDir()) {
            // A name that does not exist is a book that cannot be opened: it fails as one.
            books.push_back({input, {}});
            continue;
        }
        // Hidden files are left out: among them the temporaries of a save under way.
        QStringList names = QDir(input).entryList(QDir::Files | QDir::NoDotAndDotDot);
        names.erase(std::remove_if(names.begin(), names.end(), [](const QString& n) { return !looksLikeBook(n); }), names.end());
        os::sortNames(names);
        if (names.isEmpty()) {
            books.push_back({input, QStringLiteral("Im Ordner „%1“ ist kein Buch (keine TIFF- oder BMP-Datei).").arg(input)});
            continue;
        }
        for (const QString& name : names)
            books.push_back({QDir(input).filePath(name), {}});
    }
    return books;
}

} // namespace batch

/*
 * Builds the window and tab captions of a book from its table record: a book with a file shows its
 * capitalised name, and one without a file shows a fixed no-name text.
 */
#include "app/BookTable.h"
#include "app/Request.h"

#include <QFileInfo>
#include <QLocale>

namespace app {

QString nameBeforeDot(const QString& shortName, bool* hasDot)
{
    qsizetype dot = shortName.indexOf('.');
    if (hasDot)
        *hasDot = dot >= 0;
    return dot >= 0 ? shortName.left(dot) : QString();
}

QString addedWindowCaption(const BookRecord& record, int index)
{
    if (!record.hasFile)
        return QStringLiteral("Bestimmungstabelle ") + QString::number(index) + QStringLiteral(": ") + kNoName;
    QDateTime modified = QFileInfo(record.path).lastModified();
    // E.g. short name "SCAN.TIF" as copy 2 gives "Scan.tif(2) - " followed by the file's
    // modification time in the locale's short format.
    return capitalise(record.shortName) + QStringLiteral("(") + QString::number(record.copyNumber) +
           QStringLiteral(") - ") + QLocale().toString(modified, QLocale::ShortFormat);
}

QString addedTabCaption(const BookRecord& record, int index, bool* set)
{
    *set = true;
    if (!record.hasFile)
        return QString::number(index) + QStringLiteral(": ") + kNoName;
    bool hasDot = false;
    QString stem = nameBeforeDot(record.shortName, &hasDot);
    *set = hasDot;
    return QString::number(index) + QStringLiteral(": ") + capitalise(stem);
}

QString renumberedWindowCaption(const BookRecord& record, int index)
{
    return record.hasFile ? addedWindowCaption(record, index) : kNoName;
}

} // namespace app

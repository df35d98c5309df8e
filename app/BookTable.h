#pragma once
// The table of open books: one record per document window, in tab order.
#include <QDateTime>
#include <QString>

namespace app {

struct BookRecord {
    int16_t copyNumber = 0;
    bool hasFile = false;
    QString shortName;
    QString path;
    QString folder;
    QDateTime createdAt;
    QString openRequest;
};

inline const QString kNoName = QStringLiteral("Ohne Namen");
inline const QString kNewBookName = QStringLiteral("NEU");

// The name up to, not including, its first "."; empty when it has none (no caption is set then).
QString nameBeforeDot(const QString& shortName, bool* hasDot = nullptr);

// Captions of a book when it enters the table (index is 1-based).
QString addedWindowCaption(const BookRecord& record, int index);
QString addedTabCaption(const BookRecord& record, int index, bool* set);
// Captions after another book was closed.
QString renumberedWindowCaption(const BookRecord& record, int index);

} // namespace app

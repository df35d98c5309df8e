#include "platform/profile/ProfileFile.h"
#include "platform/profile/ConfigDir.h"

#include <QFile>

namespace profile {
namespace {

// The file as lines; a file that cannot be read, or is not text, reads as empty.
QStringList loadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = file.readAll();
    if (data.contains('\0'))
        return {};
    QString text = QString::fromUtf8(data);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool isSectionLine(const QString& line, QString* name)
{
    QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith('[') || !t.endsWith(']'))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

bool splitKey(const QString& line, QString* key, QString* value)
{
    qsizetype eq = line.indexOf('=');
    if (eq <= 0)
        return false;
    QString t = line.left(eq).trimmed();
    if (t.isEmpty() || t.startsWith(';'))
        return false;
    *key = t;
    *value = line.mid(eq + 1).trimmed();
    return true;
}

} // namespace

// Calls visit(key, value) for every key of section, in stored order, until it returns false.
template <typename Visit> void forEachKey(const QString& path, const QString& section, Visit visit)
{
    bool inSection = false;
    for (const QString& line : loadLines(path)) {
        QString name;
        if (isSectionLine(line, &name)) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString k, v;
        if (inSection && splitKey(line, &k, &v) && !visit(k, v))
            return;
    }
}

QString ProfileFile::read(const QString& section, const QString& key, const QString& defaultValue) const
{
    QString found = defaultValue;
    forEachKey(path_, section, [&](const QString& k, const QString& v) {
        if (k.compare(key, Qt::CaseInsensitive) != 0)
            return true;
        found = v;
        return false;
    });
    return found.left(kReadBufferSize - 1);
}

QStringList ProfileFile::keys(const QString& section) const
{
    QStringList out;
    forEachKey(path_, section, [&](const QString& k, const QString&) {
        out << k;
        return true;
    });
    return out;
}

bool ProfileFile::write(const QString& section, const QString& key, const QString& value) const
{
    // A value is one line: line breaks would split it into a second key on the next read.
    QString clean = value;
    clean.replace('\r', ' ').replace('\n', ' ');

    QStringList lines = loadLines(path_);
    qsizetype sectionAt = -1, insertAt = -1;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name;
        if (isSectionLine(lines[i], &name)) {
            if (inSection)
                break;
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection) {
                sectionAt = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        QString k, v;
        if (splitKey(lines[i], &k, &v)) {
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                lines[i] = k + '=' + clean;
                return writeFileAtomically(path_, (lines.join('\n') + '\n').toUtf8());
            }
        }
        if (!lines[i].trimmed().isEmpty())
            insertAt = i + 1;
    }
    if (sectionAt < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << '[' + section + ']';
        insertAt = lines.size();
    }
    lines.insert(insertAt, key + '=' + clean);
    return writeFileAtomically(path_, (lines.join('\n') + '\n').toUtf8());
}

} // namespace profile

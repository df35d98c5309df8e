#include "platform/profile/ProfileFile.h"
#include "platform/profile/ConfigDir.h"

#include <QFile>
#include <QStringDecoder>

namespace profile {
namespace {

// The file as it is on disk, line by line, without the line feeds. Lines are kept as bytes:
// a write changes one line and must give every other line back exactly as it was, whatever
// it holds (a stray NUL, a path in another encoding, a carriage return).
struct Lines {
    QList<QByteArray> lines;
    bool read = true;   // false: the file exists but could not be read
};

Lines loadLines(const QString& path)
{
    Lines out;
    QFile file(path);
    if (!file.exists())
        return out;
    if (!file.open(QIODevice::ReadOnly)) {
        out.read = false;
        return out;
    }
    QByteArray data = file.readAll();
    out.lines = data.split('\n');
    if (!out.lines.isEmpty() && out.lines.last().isEmpty())
        out.lines.removeLast();
    return out;
}

// UTF-8 where the bytes are UTF-8; otherwise the older single-byte encoding of such files.
QString decode(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// The text of a line as far as it can be read; empty for a line with a NUL in it, which is
// neither a section nor a key (it is kept, but never trusted).
QString textOf(QByteArray line)
{
    if (line.contains('\0'))
        return {};
    if (line.endsWith('\r'))
        line.chop(1);
    return decode(line);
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

// Calls visit(index, key, value) for every key of section, in stored order, until it returns false.
template <typename Visit> void forEachKey(const QList<QByteArray>& lines, const QString& section, Visit visit)
{
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString text = textOf(lines[i]);
        QString name;
        if (isSectionLine(text, &name)) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString k, v;
        if (inSection && splitKey(text, &k, &v) && !visit(i, k, v))
            return;
    }
}

QByteArray joined(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& line : lines)
        out += line + '\n';
    return out;
}

} // namespace

QString ProfileFile::read(const QString& section, const QString& key, const QString& defaultValue) const
{
    QString found = defaultValue;
    forEachKey(loadLines(path_).lines, section, [&](qsizetype, const QString& k, const QString& v) {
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
    forEachKey(loadLines(path_).lines, section, [&](qsizetype, const QString& k, const QString&) {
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

    Lines file = loadLines(path_);
    if (!file.read)
        return false;   // never replace a file that could not be read with a single key
    QList<QByteArray>& lines = file.lines;

    // A key's line is rewritten with its own name bytes and line ending.
    qsizetype found = -1;
    forEachKey(lines, section, [&](qsizetype i, const QString& k, const QString&) {
        if (k.compare(key, Qt::CaseInsensitive) != 0)
            return true;
        found = i;
        return false;
    });
    if (found >= 0) {
        QByteArray& line = lines[found];
        const bool crlf = line.endsWith('\r');
        line = line.left(line.indexOf('=') + 1) + clean.toUtf8() + (crlf ? "\r" : "");
        return writeFileAtomically(path_, joined(lines));
    }

    // A new key goes after the last non-blank line of the first section of that name.
    qsizetype sectionAt = -1, insertAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString text = textOf(lines[i]);
        QString name;
        if (isSectionLine(text, &name)) {
            if (sectionAt >= 0)
                break;
            if (name.compare(section, Qt::CaseInsensitive) == 0)
                sectionAt = insertAt = i + 1;
            continue;
        }
        if (sectionAt >= 0 && !lines[i].trimmed().isEmpty())
            insertAt = i + 1;
    }
    const bool crlf = !lines.isEmpty() && lines.first().endsWith('\r');
    const QByteArray ending = crlf ? "\r" : "";
    if (sectionAt < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << ending;
        lines << '[' + section.toUtf8() + ']' + ending;
        insertAt = lines.size();
    }
    lines.insert(insertAt, key.toUtf8() + '=' + clean.toUtf8() + ending);
    return writeFileAtomically(path_, joined(lines));
}

} // namespace profile

#pragma once
// A profile file of sections and keys ("[section]" lines and "key=value" lines), read and written
// the way the program's settings file always was: a missing file or key reads as the default,
// values are returned exactly as stored (cut to the buffer size), and every write rewrites the
// file atomically.
#include <QString>
#include <QStringList>

namespace profile {

// Characters a read returns at most.
constexpr int kReadBufferSize = 2048;

class ProfileFile {
public:
    explicit ProfileFile(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }

    QString read(const QString& section, const QString& key, const QString& defaultValue) const;
    // Keys of a section in stored order.
    QStringList keys(const QString& section) const;
    bool write(const QString& section, const QString& key, const QString& value) const;

private:
    QString path_;
};

} // namespace profile

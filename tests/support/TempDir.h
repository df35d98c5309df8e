#pragma once
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

// A temporary folder that is also the user's config folder for the test's lifetime,
// so settings and the mailbox never touch the developer's own.
class TempDir {
public:
    TempDir();
    ~TempDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    QString configDir() const;

private:
    QTemporaryDir dir_;
    QByteArray oldConfig_;
    bool hadConfig_ = false;
};

} // namespace testing_support

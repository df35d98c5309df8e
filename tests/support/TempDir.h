#pragma once
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

// A temporary folder that is also the user's config folder and runtime folder for the test's
// lifetime, so settings, the mailbox and the instance socket never touch the developer's own.
class TempDir {
public:
    TempDir();
    ~TempDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    QString configDir() const;
    QString runtimeDir() const;

private:
    QTemporaryDir dir_;
    QByteArray oldConfig_;
    bool hadConfig_ = false;
    QByteArray oldRuntime_;
    bool hadRuntime_ = false;
};

} // namespace testing_support

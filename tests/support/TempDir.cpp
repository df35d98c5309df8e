/*
 * Redirects XDG_CONFIG_HOME and XDG_RUNTIME_DIR to subfolders of a fresh temporary folder for the
 * object's lifetime. The destructor puts back the earlier values, or unsets a variable that was
 * not set before.
 */
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <cstdlib>

namespace testing_support {

TempDir::TempDir()
{
    // The had flags are needed because qgetenv gives an empty array for both an unset and an empty
    // variable.
    hadConfig_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    oldConfig_ = qgetenv("XDG_CONFIG_HOME");
    hadRuntime_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    QDir(dir_.path()).mkpath("config");
    qputenv("XDG_CONFIG_HOME", QDir(dir_.path()).filePath("config").toLocal8Bit());
    // The runtime folder must be private, as the user's own is.
    QDir(dir_.path()).mkpath("runtime");
    // Owner-only read, write and execute, the mode 0700.
    QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toLocal8Bit());
}

TempDir::~TempDir()
{
    if (hadConfig_)
        qputenv("XDG_CONFIG_HOME", oldConfig_);
    else
        qunsetenv("XDG_CONFIG_HOME");
    if (hadRuntime_)
        qputenv("XDG_RUNTIME_DIR", oldRuntime_);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

QString TempDir::runtimeDir() const
{
    return QDir(dir_.path()).filePath("runtime");
}

QString TempDir::configDir() const
{
    // The program's own folder inside the redirected XDG_CONFIG_HOME.
    return QDir(dir_.path()).filePath("config/folianta");
}

} // namespace testing_support

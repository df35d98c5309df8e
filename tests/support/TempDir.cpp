#include "tests/support/TempDir.h"

#include <QDir>
#include <cstdlib>

namespace testing_support {

TempDir::TempDir()
{
    hadConfig_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    oldConfig_ = qgetenv("XDG_CONFIG_HOME");
    QDir(dir_.path()).mkpath("config");
    qputenv("XDG_CONFIG_HOME", QDir(dir_.path()).filePath("config").toLocal8Bit());
}

TempDir::~TempDir()
{
    if (hadConfig_)
        qputenv("XDG_CONFIG_HOME", oldConfig_);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString TempDir::configDir() const
{
    return QDir(dir_.path()).filePath("config/folianta");
}

} // namespace testing_support

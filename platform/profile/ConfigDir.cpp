/*
 * Works out the folder that holds the settings and writes files there so that readers see either
 * the old file or the whole new one.
 */
#include "platform/profile/ConfigDir.h"

#include <QDir>
#include <QSaveFile>

namespace profile {

QString configDir()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset, empty or relative XDG_CONFIG_HOME falls back to the .config folder in the home
    // folder.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/folianta");
}

bool writeFileAtomically(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // After a short write the temporary file is dropped, so any existing file stays as it was.
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace profile

/*
 * Maps an application name to its own profile file under the config folder and passes each read or
 * write to a ProfileFile made for that call. Nothing is cached between calls, so every call reads
 * the file again.
 */
#include "platform/profile/SettingsStore.h"
#include "platform/profile/ConfigDir.h"
#include "platform/profile/ProfileFile.h"

namespace profile {

QString settingsFile(const QString& application)
{
    QString name = application;
    // A slash would turn the name into a subfolder: "a/b" becomes "a_b.ini".
    name.replace('/', '_');
    return configDir() + QStringLiteral("/store/") + name + QStringLiteral(".ini");
}

QString getSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultValue)
{
    return ProfileFile(settingsFile(application)).read(section, key, defaultValue);
}

bool saveSetting(const QString& application, const QString& section, const QString& key, const QString& value)
{
    return ProfileFile(settingsFile(application)).write(section, key, value);
}

QVector<QPair<QString, QString>> getAllSettings(const QString& application, const QString& section)
{
    ProfileFile file(settingsFile(application));
    QVector<QPair<QString, QString>> out;
    // Each value is read in a fresh pass over the file, so a section of n keys is read n+1 times.
    // A key repeated in the section is listed twice, each time with its first value.
    for (const QString& key : file.keys(section))
        out.push_back({key, file.read(section, key, {})});
    return out;
}

} // namespace profile

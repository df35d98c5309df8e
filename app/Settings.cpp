/*
 * Reads and writes single values of Folianta.ini in the user's config folder; each call builds a
 * fresh ProfileFile on that path.
 */
#include "app/Settings.h"
#include "platform/profile/ConfigDir.h"
#include "platform/profile/ProfileFile.h"

namespace app {

QString settingsFilePath()
{
    return profile::configDir() + QStringLiteral("/Folianta.ini");
}

QString readSetting(const QString& section, const QString& key, const QString& defaultValue)
{
    return profile::ProfileFile(settingsFilePath()).read(section, key, defaultValue);
}

void writeSetting(const QString& section, const QString& key, const QString& value)
{
    profile::ProfileFile(settingsFilePath()).write(section, key, value);
}

} // namespace app

#pragma once
// The program's settings file, Folianta.ini, in the user's config folder. It carries only the
// mailbox through which a second start hands its request to the running instance.
#include <QString>

namespace app {

QString settingsFilePath();
QString readSetting(const QString& section, const QString& key, const QString& defaultValue = {});
void writeSetting(const QString& section, const QString& key, const QString& value);

// The mailbox: section and key, and the value that says the last request was taken.
inline const QString kMailboxSection = QStringLiteral("vorlak");
inline const QString kMailboxKey = QStringLiteral("Folianta");
inline const QString kMailboxTaken = QStringLiteral("aktiv");

} // namespace app

#pragma once
// The per-user settings store: text values under application, section and key.
// One file per application in the config folder's "store" subfolder, written atomically.
#include <QPair>
#include <QString>
#include <QVector>

namespace profile {

QString getSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultValue = {});
// False when the value could not be stored (the folder cannot be written, the file cannot be read).
bool saveSetting(const QString& application, const QString& section, const QString& key, const QString& value);
// All keys and values of a section, in stored order.
QVector<QPair<QString, QString>> getAllSettings(const QString& application, const QString& section);

// The file behind an application's settings.
QString settingsFile(const QString& application);

} // namespace profile

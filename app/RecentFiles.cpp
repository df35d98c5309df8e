/*
 * Keeps recent file paths under numbered keys RecentFile1, RecentFile2 and so on, and turns them
 * into menu captions and back.
 */
#include "app/RecentFiles.h"
#include "platform/profile/SettingsStore.h"

namespace app {
namespace {
const QString kApplication = QStringLiteral("Folianta");
const QString kSection = QStringLiteral("Recent Files");

QString keyOf(int n)
{
    return QStringLiteral("RecentFile") + QString::number(n);
}
} // namespace

bool storeRecentFile(const QString& path)
{
    bool stored = true;
    auto entries = profile::getAllSettings(kApplication, kSection);
    if (!entries.isEmpty()) {
        int u = int(entries.size()) - 1;
        int k = -1;
        for (int i = 0; i < entries.size(); ++i) {
            if (entries[i].second == path) {
                k = i;
                break;
            }
        }
        // n bounds the shift: a path found before the last entry moves only the keys above it
        // down; a list shorter than five shifts keys 4 to 1; a longer one overwrites its last key.
        int n = (k >= 0 && k < u) ? k + 1 : (entries.size() < kRecentFiles ? kRecentFiles : u + 1);
        for (int j = n - 1; j >= 1; --j) {
            QString value = profile::getSetting(kApplication, kSection, keyOf(j));
            // Skipping empty values and path itself keeps an old copy of path from moving down the
            // list.
            if (!value.isEmpty() && value != path)
                stored = profile::saveSetting(kApplication, kSection, keyOf(j + 1), value) && stored;
        }
    }
    // stored turns false once any write fails, yet the first key is written regardless.
    return profile::saveSetting(kApplication, kSection, keyOf(1), path) && stored;
}

QStringList recentFiles()
{
    // An empty first key means no list, whatever the other keys hold.
    if (profile::getSetting(kApplication, kSection, keyOf(1)).isEmpty())
        return {};
    QStringList out;
    for (const auto& entry : profile::getAllSettings(kApplication, kSection))
        out << entry.second;
    return out;
}

QString recentCaption(int index, const QString& path)
{
    return QStringLiteral("&") + QString::number(index + 1) + QStringLiteral("   ") + path;
}

QString pathOfRecentCaption(const QString& caption)
{
    // Five characters skip the "&", the number and the three spaces recentCaption puts first,
    // which holds while the number has one digit.
    return caption.mid(5);
}

} // namespace app

#include "platform/profile/ConfigDir.h"
#include "platform/profile/ProfileFile.h"
#include "platform/win/Win.h"

#include <QDir>
#include <algorithm>
#include <cstring>

namespace win {
namespace {

profile::ProfileFile file()
{
    return profile::ProfileFile(profilePath());
}

QString text(const char* s)
{
    return QString::fromUtf8(s ? s : "");
}

} // namespace

QString profilePath()
{
    return QDir(profile::configDir()).filePath(QStringLiteral("win.ini"));
}

int GetProfileIntA(const char* section, const char* key, int defaultValue)
{
    // A marker that no stored value can hold tells a missing key from an empty one.
    const QString missing = QStringLiteral("\x01");
    QString value = file().read(text(section), text(key), missing);
    if (value == missing)
        return defaultValue;
    // As Windows reads it: an optional sign and the leading digits; no digits read as 0.
    QByteArray digits = value.trimmed().toLatin1();
    qsizetype i = 0;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '-' || digits[i] == '+'))
        negative = digits[i++] == '-';
    int64_t n = 0;
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i)
        n = std::min<int64_t>(n * 10 + (digits[i] - '0'), int64_t(1) << 32);
    return int(uint32_t(negative ? -n : n));
}

uint32_t GetProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                           uint32_t size)
{
    if (!buffer || size == 0)
        return 0;
    QByteArray value = file().read(text(section), text(key), text(defaultValue)).toUtf8();
    uint32_t n = std::min<uint32_t>(uint32_t(value.size()), size - 1);
    std::memcpy(buffer, value.constData(), n);
    buffer[n] = '\0';
    return n;
}

bool WriteProfileStringA(const char* section, const char* key, const char* value)
{
    // Removing keys or sections (a null key or value) is not offered: nothing here needs it.
    if (!section || !key || !value)
        return false;
    return file().write(text(section), text(key), text(value));
}

} // namespace win

#include "platform/os/NameOrder.h"

#include <algorithm>

namespace os {
namespace {

// Compares two runs of digits by value: leading zeros aside, the longer run is the larger number.
int compareNumbers(QStringView a, QStringView b)
{
    auto significant = [](QStringView s) {
        qsizetype i = 0;
        while (i + 1 < s.size() && s[i] == u'0')
            ++i;
        return s.mid(i);
    };
    const QStringView x = significant(a), y = significant(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    const int c = x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int naturalCompare(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype i2 = i, j2 = j;
            while (i2 < a.size() && a[i2].isDigit())
                ++i2;
            while (j2 < b.size() && b[j2].isDigit())
                ++j2;
            if (int c = compareNumbers(QStringView(a).mid(i, i2 - i), QStringView(b).mid(j, j2 - j)))
                return c;
            i = i2;
            j = j2;
            continue;
        }
        const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return 0;
}

} // namespace

bool nameBefore(const QString& a, const QString& b)
{
    const int c = naturalCompare(a, b);
    // Names equal but for case or leading zeros still get one fixed order.
    return c != 0 ? c < 0 : a < b;
}

void sortNames(QStringList& names)
{
    std::sort(names.begin(), names.end(), nameBefore);
}

} // namespace os

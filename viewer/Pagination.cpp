/*
 * Pure arithmetic with no state, used by the navigation: text to number, file page to book page
 * and back, and the shift a pagination number needs.
 */
#include "viewer/Pagination.h"

#include <cmath>

namespace viewer {

double leadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    qsizetype start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    qsizetype digits = i;
    // Only ASCII digits count, since isDigit also accepts other scripts. Examples: " 12.5x" gives
    // 12.5, "+.5" gives 0.5, "." or "-" gives 0.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    bool any = i > digits;
    if (i < text.size() && text[i] == '.') {
        qsizetype frac = ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
            ++i;
        any = any || i > frac;
    }
    if (!any)
        return 0;
    bool ok = false;
    double value = text.mid(start, i - start).toDouble(&ok);
    // A digit run too long for a double gives infinity; that reads as 0.
    return ok && std::isfinite(value) ? value : 0;
}

int Blatt(double n)
{
    // floor rounds down for negatives too: Blatt(7) = 4, Blatt(−1) = 0.
    return int(std::floor(n / 2.0)) + 1;
}

int buchseite(int s)
{
    return 2 * s - 2;
}

PageFields displayRule(int filePage, int pageShift, int bookOffset)
{
    return {filePage + pageShift, buchseite(filePage) + pageShift + bookOffset};
}

int shiftForNumber(int n, int shownPage, bool singlePage)
{
    return singlePage ? n - shownPage : 2 * (Blatt(n) - shownPage) - 1;
}

bool atMostDoubleZero(const QString& text)
{
    // True for "", "0" and "00", and also for any text that sorts before "00", such as one
    // starting with a blank; "000" and "1" give false.
    return QString::compare(text, QStringLiteral("00"), Qt::CaseSensitive) <= 0;
}

} // namespace viewer

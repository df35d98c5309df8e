#pragma once
// The arithmetic between file pages and the page numbers printed in the book.
#include <QString>

namespace viewer {

// Reads the longest leading decimal number after leading blanks; text without one gives 0.
double leadingNumber(const QString& text);

// The file page that holds book page n: the integer part of n / 2, plus 1.
int Blatt(double n);
// The unshifted number of the left book page of file page s: 2·s − 2.
int buchseite(int s);

// What the two page fields show for a file page.
struct PageFields {
    int seite = 0;
    int buchseite = 0;
};
PageFields displayRule(int filePage, int pageShift, int bookOffset);

// The shift that numbers the displayed page n (single-page layout) or its spread (double-page).
int shiftForNumber(int n, int shownPage, bool singlePage);

// Compares as text, the way the page fields test for an empty or zero entry.
bool atMostDoubleZero(const QString& text);

} // namespace viewer

#pragma once
// The one folding that query and text both go through before they are compared, so that a search
// finds a word however the book or the user spells it:
//   - letter case does not count (Unicode's simple case folding);
//   - "ß" and "ẞ" read as "ss", "ä", "ö", "ü" as "ae", "oe", "ue" (also written with a combining
//     diaeresis or the small "e" above of old print), so that "Strasse" finds "Straße" and
//     "Müller" finds "Mueller", and each the other way round;
//   - the long "ſ" of old print reads as "s";
//   - other accents are left out ("é" reads as "e"), the ligatures "ﬀ" to "ﬆ" read as their letters;
//   - the typographic apostrophes "’", "‘" and "ʼ" read as "'";
//   - the soft hyphen is left out wherever it stands;
//   - any run of white space reads as one blank, none at either end.
// Everything else, punctuation included, is compared as it stands.
#include <QString>

namespace booktext {

// Appends text folded to out. Blanks collapse with a blank that out already ends with.
void appendFolded(QStringView text, QString& out);
QString folded(QStringView text);

} // namespace booktext

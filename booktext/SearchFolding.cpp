/*
 * Folds text one code point at a time into a growing output string: appendFolded splits UTF-16
 * into code points, appendChar maps each one, and folded trims the trailing blank. Some steps look
 * at what out already ends with (the umlaut marks, the collapsing of blanks), so text folded in
 * several calls into the same out reads as if folded at once.
 */
#include "booktext/SearchFolding.h"

namespace booktext {

namespace {

// Sees only lower case, since the letter before the mark was already lowered when it was appended:
// "A" plus U+0308 gives "a", then "e".
bool endsWithUmlautBase(const QString& out)
{
    if (out.isEmpty())
        return false;
    const QChar c = out.back();
    return c == u'a' || c == u'o' || c == u'u';
}

void appendChar(char32_t c, QString& out);

// Each part goes through appendChar again, so "é" gives "e" and its combining accent, which is
// then dropped, and "ﬁ" gives "f" and "i".
void appendDecomposed(const QString& parts, QString& out)
{
    for (QChar part : parts)
        appendChar(part.unicode(), out);
}

void appendChar(char32_t c, QString& out)
{
    // Printable ASCII without the blank; capitals are lowered by adding 32, so 'A' (65) becomes
    // 'a' (97).
    if (c < 0x80 && c > u' ') { // most of any text: straight through
        out += QChar(char16_t(c >= u'A' && c <= u'Z' ? c + 32 : c));
        return;
    }
    // Combining marks are dropped, except that a diaeresis or small "e" above after a, o or u adds
    // an "e": "u" plus U+0308 reads "ue".
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        // The diaeresis and the small "e" above make an umlaut of the letter before them.
        if ((c == U'\u0308' || c == U'\u0364') && endsWithUmlautBase(out))
            out += u'e';
        return;
    default: break;
    }
    if (QChar::isSpace(c)) {
        // No blank at the start of out and none after a blank, so leading white space vanishes and
        // a run becomes one blank.
        if (!out.isEmpty() && out.back() != u' ')
            out += u' ';
        return;
    }
    // Folding comes first so that capitals reach the lower-case cases below, such as "Ä" reaching
    // "ae".
    c = QChar::toCaseFolded(c);
    switch (c) {
    case U'\u00AD': return; // soft hyphen
    case U'\u00DF': out += QStringLiteral("ss"); return;
    case U'\u00E4': out += QStringLiteral("ae"); return;
    case U'\u00F6': out += QStringLiteral("oe"); return;
    case U'\u00FC': out += QStringLiteral("ue"); return;
    case U'\u017F': out += u's'; return; // ſ, in case the case folding kept it
    case U'\u2018':
    case U'\u2019':
    case U'\u02BC': out += u'\''; return;
    default: break;
    }
    const QChar::Decomposition tag = QChar::decompositionTag(c);
    // Only canonical decompositions and the compatibility ligatures U+FB00 to U+FB06 are split;
    // other compatibility forms stay as they are.
    if (tag == QChar::Canonical || (tag == QChar::Compat && c >= 0xFB00 && c <= 0xFB06)) {
        appendDecomposed(QChar::decomposition(c), out);
        return;
    }
    // Code points above U+FFFF are written back as a surrogate pair.
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(char16_t(c));
    }
}

} // namespace

void appendFolded(QStringView text, QString& out)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A lone surrogate goes on as its own unit.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        appendChar(c, out);
    }
}

QString folded(QStringView text)
{
    QString out;
    // The extra room is for characters that grow, such as "ß" becoming "ss".
    out.reserve(text.size() + 8);
    appendFolded(text, out);
    if (out.endsWith(u' '))
        out.chop(1);
    return out;
}

} // namespace booktext

#include "platform/ocrengine/Windows1252.h"

#include <array>

namespace ocrengine {

namespace {

// 0x80..0x9F, where the code page differs from Latin-1; 0 marks the undefined codes.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Characters without a compatibility decomposition that still have an obvious stand-in.
struct Stand {
    char16_t from;
    const char* to;   // Windows-1252 bytes
};
constexpr Stand kStandIns[] = {
    {0x0131, "i"},    {0x0141, "L"},    {0x0142, "l"},    {0x0110, "\xD0"}, {0x0111, "d"},
    {0x0126, "H"},    {0x0127, "h"},    {0x0166, "T"},    {0x0167, "t"},    {0x0138, "k"},
    {0x2010, "-"},    {0x2011, "-"},    {0x2012, "\x96"}, {0x2015, "\x97"}, {0x2212, "-"},
    {0x2043, "-"},    {0x00AD, "-"},    {0x201B, "\x91"}, {0x201F, "\x93"}, {0x2032, "'"},
    {0x2033, "\""},   {0x2035, "`"},    {0x2044, "/"},    {0x2215, "/"},    {0x2217, "*"},
    {0x2219, "\xB7"}, {0x2022, "\x95"}, {0x25CF, "\x95"}, {0x2023, "\x95"}, {0x2027, "\xB7"},
    {0x2264, "<="},   {0x2265, ">="},   {0x2260, "!="},   {0x2248, "~"},    {0x00D0, "\xD0"},
    {0x0259, "e"},    {0x018F, "E"},    {0x2116, "No"},   {0x2190, "<-"},   {0x2192, "->"},
};

bool isCombiningMark(QChar c)
{
    const auto cat = c.category();
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
}

// Windows-1252 bytes for text whose every character has a code or a stand-in; empty otherwise.
std::string direct(const QString& text)
{
    std::string out;
    for (QChar c : text) {
        if (isCombiningMark(c))
            continue;
        if (const auto code = toWindows1252(c.unicode())) {
            out.push_back(char(*code));
            continue;
        }
        const Stand* stand = nullptr;
        for (const Stand& s : kStandIns)
            if (s.from == c.unicode())
                stand = &s;
        if (!stand)
            return {};
        out += stand->to;
    }
    return out;
}

} // namespace

std::optional<char16_t> fromWindows1252(uint8_t code)
{
    if (code >= 0x80 && code <= 0x9F) {
        const char16_t c = kHigh[code - 0x80];
        return c ? std::optional<char16_t>(c) : std::nullopt;
    }
    return char16_t(code);
}

std::optional<uint8_t> toWindows1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return uint8_t(c);
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] && kHigh[i] == c)
            return uint8_t(0x80 + i);
    return std::nullopt;
}

std::string nearestWindows1252(const QString& symbol)
{
    if (symbol.isEmpty())
        return {};
    // Compose first, so that a letter the engine gave as base plus accent finds its own code.
    const QString composed = symbol.normalized(QString::NormalizationForm_C);
    std::string out = direct(composed);
    if (!out.empty())
        return out;
    // Then the compatibility form without accents: "ﬁ" is "fi", "ă" is "a", "①" is "1".
    return direct(symbol.normalized(QString::NormalizationForm_KD));
}

} // namespace ocrengine

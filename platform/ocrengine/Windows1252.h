#pragma once
// The results speak Windows-1252; the engine speaks Unicode.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

namespace ocrengine {

// The Unicode character of a code, or nothing for the five codes the code page leaves undefined.
std::optional<char16_t> fromWindows1252(uint8_t code);
std::optional<uint8_t> toWindows1252(char32_t c);

// The codes for one recognised symbol: its own code; else its nearest equivalent, which may be
// several characters (a ligature becomes its letters); else empty when there is none.
std::string nearestWindows1252(const QString& symbol);

} // namespace ocrengine

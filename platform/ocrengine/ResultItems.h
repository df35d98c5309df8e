#pragma once
// From what the engine recognised to the result bytes: Windows-1252 items with a space between
// words and a line end after every line, after the rejection filters the options ask for.
#include "platform/ocrengine/Records.h"
#include "platform/ocrengine/TOCRDll.h"

#include <array>
#include <vector>

namespace ocrengine {

struct ItemFilters {
    bool rejectCharacters = true;  // poorly recognised characters become "?"
    bool rejectLines = true;       // lines that read like rubbish are dropped
    std::array<bool, 256> disabled{};
};

// A character read with less confidence than this is rejected; a line whose words average less
// is rubbish when it is mostly not letters and digits either.
constexpr float kCharacterRejectBelow = 0.25f;
constexpr float kLineRejectBelow = 0.40f;
// The confidence of a "?" that stands for a character the code page cannot show, or a rejected
// one: low, so that the window marks it, but not 0, which it would not.
constexpr float kStandInConfidence = 0.01f;

// A line that reads like rubbish: what a smear, a picture or a border makes of itself.
bool isRubbish(const Line& line);

std::vector<TOCRRESULTSITEM> buildItems(const std::vector<Line>& lines, const ItemFilters& filters);

// Header and items as the caller receives them.
std::vector<char> resultBytes(const std::vector<TOCRRESULTSITEM>& items, int32_t dpi);

} // namespace ocrengine

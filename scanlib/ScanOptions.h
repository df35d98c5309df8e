#pragma once
// The capability table of a TWAIN connection and its storage in the Windows profile file.
#include "platform/twain/Twain.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace tarnex {

struct CapabilityRow {
    const char* key;        // profile key
    uint16_t capability;
    uint16_t itemType;
    bool supported = false;
    uint32_t value = 0;     // fixed numbers: whole part in the low, fraction in the high half
    char text[34] = {};     // the text row's value
    uint32_t count = 0;     // the half-tone row's number of items
};

struct ScanOptions {
    std::array<CapabilityRow, 19> rows;
    twain::ImageLayout layout;   // current
    twain::ImageLayout cached;   // taken at open
    uint16_t sourceProtocolMajor = 1;
    uint16_t sourceProtocolMinor = 9;
};

// The table in its order, nothing supported yet.
ScanOptions freshOptions();

// The options of a state block (one per TWAIN connection); created on first use.
ScanOptions& optionsOf(uint32_t stateBlock);
void forgetOptions(uint32_t stateBlock);

// "Tesmo " and the product name.
std::string profileSection(const std::string& productName);

// Reads every row from the source and the layout; a failure other than conditions 0 and 6
// ends it with the mapped error. keepLayoutOnBadCap: a layout the source does not report
// (condition 6) leaves the previous one.
int32_t probe(twain::HWND owner, ScanOptions& options, bool keepLayoutOnBadCap);
// Writes the supported rows and the frame under section.
void saveOptions(const ScanOptions& options, const std::string& section);
// Reads the section and sets the rows and the frame on the source.
int32_t applyOptions(twain::HWND owner, ScanOptions& options, const std::string& section);
// Resets every supported row and the layout to the source's own.
int32_t defaultOptions(twain::HWND owner, ScanOptions& options);

} // namespace tarnex

/*
 * Keeps a table of capability rows plus an image layout for each state block, and moves it between
 * a TWAIN source and a profile section. probe must run first: it marks which rows the source
 * supports and fixes the cached layout. saveOptions, applyOptions and defaultOptions then touch
 * only supported rows. A Fix32 row holds its whole part in the low 16 bits and its fraction in the
 * high 16, and the profile stores the two as separate numbers under a key and its fractionKey.
 * applyOptions compares the stored frame with the cached one and sets the layout only when they
 * differ.
 */
#include "scanlib/ScanOptions.h"
#include "scanlib/Internal.h"

#include <cstring>
#include <map>

namespace tarnex {
namespace {

using namespace twain;

// A fixed row's fraction is kept under its key with the last character raised by one.
std::string fractionKey(const char* key)
{
    // Example: "Xres" becomes "Xret". An empty key is returned unchanged.
    std::string k = key;
    if (!k.empty())
        k.back() = char(k.back() + 1);
    return k;
}

// The frame keys, in the order they are stored, with the frame field each holds.
struct FrameKey {
    const char* key;
    Fix32 Frame::*field;
};
// Save and apply both walk these keys in the order left, right, top, bottom.
constexpr FrameKey kFrameKeys[] = {{"Seitengröße links", &Frame::left},
                                   {"Seitengröße rechts", &Frame::right},
                                   {"Seitengröße oben", &Frame::top},
                                   {"Seitengröße unten", &Frame::bottom}};

void writeNumber(const std::string& section, const std::string& key, uint32_t value)
{
    // Only the low 16 bits are written, as decimal text.
    win::WriteProfileStringA(section.c_str(), key.c_str(), std::to_string(value & 0xFFFF).c_str());
}

bool sameFrame(const Frame& a, const Frame& b)
{
    // Compares the four Fix32 fields byte by byte.
    return std::memcmp(&a, &b, sizeof(Frame)) == 0;
}

Container containerOf(const CapabilityRow& row)
{
    Container c;
    c.capability = row.capability;
    c.itemType = row.itemType;
    c.value = row.value;
    // String rows are sent as array containers with count 10. The row's current value is carried
    // along for every type.
    if (row.itemType == type::Str32) {
        c.kind = container::Array;
        c.count = 10;
    }
    return c;
}

} // namespace

ScanOptions freshOptions()
{
    ScanOptions o;
    // Each row pairs a profile key with its capability and item type. The keys are written to the
    // profile as they stand, so renaming one loses any saved value.
    const CapabilityRow rows[19] = {
        {"PixelType", cap::PixelType, type::UInt16},        {"Einheiten", cap::Units, type::UInt16},
        {"Autobright", cap::AutoBright, type::Bool},        {"Helligkeit", cap::Brightness, type::Fix32},
        {"Kontrast", cap::Contrast, type::Fix32},           {"Filter", cap::Filter, type::UInt16},
        {"Gamma", cap::Gamma, type::Fix32},                 {"Halbton", cap::Halftones, type::Str32},
        {"Textmarker", cap::Highlight, type::Fix32},        {"Schattierung", cap::Shadow, type::Fix32},
        {"Xres", cap::XResolution, type::Fix32},            {"Yres", cap::YResolution, type::Fix32},
        {"STD-Seitengröße", cap::SupportedSizes, type::UInt16}, {"Schwellenwert", cap::Threshold, type::Fix32},
        {"Bitdepth", cap::BitDepth, type::UInt16},          {"Xzoom", cap::XScaling, type::Fix32},
        {"Yzoom", cap::YScaling, type::Fix32},              {"Pixeltyp", cap::PixelFlavor, type::Bool},
        {"BitdepthReduct", cap::BitDepthReduction, type::UInt16}};
    for (size_t i = 0; i < o.rows.size(); ++i)
        o.rows[i] = rows[i];
    return o;
}

ScanOptions& optionsOf(uint32_t stateBlock)
{
    // Keyed by state block, with an entry made on first request. std::map never moves its nodes,
    // so the returned reference stays valid while other entries are added. No lock guards the map.
    static std::map<uint32_t, ScanOptions> all;
    auto it = all.find(stateBlock);
    if (it == all.end())
        it = all.emplace(stateBlock, freshOptions()).first;
    return it->second;
}

void forgetOptions(uint32_t stateBlock)
{
    // Replaced by a fresh table: handles are never reused, so the entry is simply not reached again.
    optionsOf(stateBlock) = freshOptions();
}

std::string profileSection(const std::string& productName)
{
    return "Tesmo " + productName;
}

int32_t probe(HWND owner, ScanOptions& options, bool keepLayoutOnBadCap)
{
    for (CapabilityRow& row : options.rows) {
        Container c = containerOf(row);
        char text[34] = {};
        if (row.itemType == type::Str32)
            c.text = text;
        // Success marks the row supported and takes its value, and for strings its text of up to
        // 34 bytes and its count.
        Result r = capGet(owner, c);
        if (r.ok()) {
            row.supported = true;
            row.value = c.value;
            if (row.itemType == type::Str32) {
                std::memcpy(row.text, text, sizeof text);
                row.count = c.count;
            }
            continue;
        }
        row.supported = false;
        // A BadCap or Success condition only marks the row unsupported. Any other condition stops
        // the loop with capabilityError, leaving later rows and the layout untouched.
        if (r.condition != cc::Success && r.condition != cc::BadCap)
            return capabilityError(r.condition);
    }
    LayoutRequest request;
    Result r = imageLayout(owner, request);
    // Success or CheckStatus adopts the source's layout. Any other failure clears it, except that
    // BadCap with keepLayoutOnBadCap keeps the previous one. The cached copy always ends up equal
    // to the result.
    if (r.ok() || r.rc == rc::CheckStatus)
        options.layout = request.layout;
    else if (!(keepLayoutOnBadCap && r.condition == cc::BadCap))
        options.layout = ImageLayout{};
    options.cached = options.layout;
    return 0;
}

void saveOptions(const ScanOptions& options, const std::string& section)
{
    for (const CapabilityRow& row : options.rows) {
        if (!row.supported)
            continue;
        if (row.itemType == type::Str32) {
            // strnlen caps the text at the 34-byte buffer even when no terminator is present.
            win::WriteProfileStringA(section.c_str(), row.key, std::string(row.text, strnlen(row.text, 34)).c_str());
            continue;
        }
        writeNumber(section, row.key, row.value);
        if (row.itemType == type::Fix32)
            writeNumber(section, fractionKey(row.key), row.value >> 16);
    }
    for (const FrameKey& k : kFrameKeys) {
        const Fix32& f = options.layout.frame.*(k.field);
        // The whole part is written as unsigned, and applyOptions undoes this through int16_t. For
        // example, -1 is saved as 65535 and read back as -1.
        writeNumber(section, k.key, uint16_t(f.whole));
        writeNumber(section, fractionKey(k.key), f.frac);
    }
}

int32_t applyOptions(HWND owner, ScanOptions& options, const std::string& section)
{
    const char* s = section.c_str();
    for (CapabilityRow& row : options.rows) {
        if (!row.supported)
            continue;
        Container c = containerOf(row);
        char text[34] = {};
        if (row.itemType == type::Str32) {
            // Missing keys default to the row's current text or value, so an unsaved row reapplies
            // what the source already has. A missing fraction reads as 0.
            win::GetProfileStringA(s, row.key, row.text, text, sizeof text);
            c.text = text;
        } else if (row.itemType == type::Fix32) {
            uint32_t whole = uint32_t(win::GetProfileIntA(s, row.key, int(row.value & 0xFFFF))) & 0xFFFF;
            uint32_t frac = uint32_t(win::GetProfileIntA(s, fractionKey(row.key).c_str(), 0)) & 0xFFFF;
            c.value = whole | (frac << 16);
        } else {
            c.value = uint32_t(win::GetProfileIntA(s, row.key, int(row.value & 0xFFFF))) & 0xFFFF;
        }
        Result r = capSet(owner, c);
        // CheckStatus counts as success, and the row takes the container's value as it stands
        // after the call.
        if (r.rc == rc::Success || r.rc == rc::CheckStatus) {
            row.value = c.value;
            if (c.text)
                std::memcpy(row.text, text, sizeof text);
            continue;
        }
        // Sources before protocol 1.5 refuse half-tones they do not know; that is no error.
        if (row.capability == cap::Halftones && options.sourceProtocolMajor == 1 && options.sourceProtocolMinor < 5)
            continue;
        // Only a Failure with a condition other than Success or BadCap aborts. Every other refusal
        // just marks the row unsupported, so later saves skip it.
        if (r.rc == rc::Failure && r.condition != cc::Success && r.condition != cc::BadCap)
            return capabilityError(r.condition);
        row.supported = false;
    }
    // A frame that was never stored reads as the source's own, not as an empty area.
    Frame frame;
    for (const FrameKey& k : kFrameKeys) {
        const Fix32& now = options.cached.frame.*(k.field);
        int whole = win::GetProfileIntA(s, k.key, now.whole);
        int frac = win::GetProfileIntA(s, fractionKey(k.key).c_str(), now.frac);
        frame.*(k.field) = Fix32{int16_t(uint16_t(whole)), uint16_t(frac)};
    }
    // An unchanged frame sends no layout call at all.
    if (sameFrame(frame, options.cached.frame))
        return 0;
    LayoutRequest request;
    request.set = true;
    // The rest of the layout is kept and only the frame is replaced.
    request.layout = options.layout;
    request.layout.frame = frame;
    Result r = imageLayout(owner, request);
    if (r.rc == rc::Success || r.rc == rc::CheckStatus) {
        options.layout.frame = frame;
        return 0;
    }
    if (r.condition == cc::SeqError || r.condition == cc::BadDest)
        return TARNEX_SEQUENCE_ERROR;
    return TARNEX_SCANNER_ERROR;
}

int32_t defaultOptions(HWND owner, ScanOptions& options)
{
    for (CapabilityRow& row : options.rows) {
        if (!row.supported)
            continue;
        Container c = containerOf(row);
        char text[34] = {};
        if (row.itemType == type::Str32)
            c.text = text;
        // Each supported row asks the source for its reset value. A row whose reset fails keeps
        // its value.
        if (capGet(owner, c, CapMode::Reset).ok()) {
            row.value = c.value;
            if (c.text)
                std::memcpy(row.text, text, sizeof text);
        }
    }
    LayoutRequest request;
    request.set = true;
    request.reset = true;
    Result r = imageLayout(owner, request);
    if (!r.ok() && r.rc != rc::CheckStatus)
        return r.condition == cc::SeqError || r.condition == cc::BadDest ? TARNEX_SEQUENCE_ERROR : TARNEX_SCANNER_ERROR;
    request.set = false;
    request.reset = false;
    // The reset layout is read back to store it. If that read fails, the old layout stays but 0 is
    // still returned, and the cached copy is not updated in either case.
    if (imageLayout(owner, request).ok())
        options.layout = request.layout;
    return 0;
}

} // namespace tarnex

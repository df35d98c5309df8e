// TWAIN capabilities and the image layout on SANE options.
//
// Pixel type: SANE's mode (line art, grey, colour); a grey mode at depth 1 counts as black and
// white, as some devices offer no line-art mode. Resolutions are in pixels per unit (inches or
// centimetres), brightness and contrast run from -1000 to 1000, highlight, shadow and threshold
// from 0 to 255: SANE percentages and ranges are scaled onto those. The frame is SANE's scan
// area (millimetres) in the current unit. An option the device lacks, or that is inactive in
// the current mode, is condition 6.
#include "platform/twain/TwainState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace twain {
namespace {

using namespace detail;

Result fail(uint16_t condition)
{
    return {rc::Failure, condition};
}

std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Only the text is lowered, so every part passed in must already be lowercase.
bool contains(const std::string& text, const char* part)
{
    return lowered(text).find(part) != std::string::npos;
}

enum class ModeKind { Lineart, Gray, Colour, Other };

// The order of the tests decides names that match more than one kind: "Gray halftone" and "Black &
// White" both count as line art, because those words are tested before grey or colour.
ModeKind kindOf(const std::string& mode)
{
    if (contains(mode, "lineart") || contains(mode, "binary") || contains(mode, "halftone") ||
        contains(mode, "black"))
        return ModeKind::Lineart;
    if (contains(mode, "gray") || contains(mode, "grey"))
        return ModeKind::Gray;
    if (contains(mode, "color") || contains(mode, "colour") || contains(mode, "rgb"))
        return ModeKind::Colour;
    return ModeKind::Other;
}

bool isFeeder(const std::string& source)
{
    return contains(source, "adf") || contains(source, "feeder") || contains(source, "automatic document");
}

const char* resolutionOption(const Device& dev, bool vertical)
{
    const char* specific = vertical ? "y-resolution" : "x-resolution";
    // The axis-specific option is used only while the device reports it active; otherwise the
    // shared "resolution" option serves both axes.
    return dev.active(specific) ? specific : "resolution";
}

// A numeric option on a TWAIN scale: percentages by factor, ranges stretched onto [low, high].
struct Scale {
    double twainLow, twainHigh, percentFactor;
};
// Percentages are scaled by the factor: 50% becomes 500 on the signed scale and 127.5 on the byte
// scale.
constexpr Scale kSigned{-1000, 1000, 10};
constexpr Scale kByte{0, 255, 2.55};

// A percent option is multiplied by the factor. Any other option with a usable range is mapped
// linearly onto the TWAIN span: range 0..100, value 25 on the signed scale gives -1000 + 0.25 *
// 2000 = -500. Without a range, or with hi <= lo, the value passes through unchanged.
double toTwain(const Device& dev, const char* name, double v, const Scale& s)
{
    const SANE_Option_Descriptor* d = dev.active(name);
    double lo = 0, hi = 0;
    if (d && d->unit == SANE_UNIT_PERCENT)
        return v * s.percentFactor;
    if (dev.range(name, lo, hi) && hi > lo)
        return s.twainLow + (v - lo) / (hi - lo) * (s.twainHigh - s.twainLow);
    return v;
}

// This is the inverse of toTwain for the same option, so a value read and written back lands where
// it was. For example, 255 on the byte scale over a device range 0..100 gives 100.
double fromTwain(const Device& dev, const char* name, double v, const Scale& s)
{
    const SANE_Option_Descriptor* d = dev.active(name);
    double lo = 0, hi = 0;
    if (d && d->unit == SANE_UNIT_PERCENT)
        return v / s.percentFactor;
    if (dev.range(name, lo, hi) && hi > lo)
        return lo + (v - s.twainLow) / (s.twainHigh - s.twainLow) * (hi - lo);
    return v;
}

// *scale is written only when a name is returned; callers must not use it after a null result.
const char* scaledOption(uint16_t capability, const Scale** scale)
{
    switch (capability) {
    case cap::Brightness: *scale = &kSigned; return "brightness";
    case cap::Contrast: *scale = &kSigned; return "contrast";
    case cap::Highlight: *scale = &kByte; return "highlight";
    case cap::Shadow: *scale = &kByte; return "shadow";
    case cap::Threshold: *scale = &kByte; return "threshold";
    default: return nullptr;
    }
}

// The SANE options a capability reads or writes, for resetting it to the device's own values.
std::vector<std::string> optionsOf(const Device& dev, uint16_t capability)
{
    // A capability with no option here yields an empty list, so a reset of it restores nothing on
    // the device.
    const Scale* s = nullptr;
    if (const char* name = scaledOption(capability, &s))
        return {name};
    switch (capability) {
    case cap::PixelType: return {"mode", "depth"};
    case cap::BitDepth: return {"depth"};
    case cap::Gamma: return {"analog-gamma"};
    case cap::Halftones: return {"halftone-pattern"};
    case cap::XResolution: return {resolutionOption(dev, false)};
    case cap::YResolution: return {resolutionOption(dev, true)};
    case cap::FeederEnabled: return {"source"};
    default: return {};
    }
}

// Unit 1 returns 2.54 (centimetres per inch); every other unit returns 1. Resolutions are divided
// by this on reading: 300 dpi reads as about 118.1 in unit 1.
double unitsPerInch(uint16_t units)
{
    return units == 1 ? 2.54 : 1.0;
}

Result fromSetStatus(SANE_Status st, bool inexact)
{
    if (st != SANE_STATUS_GOOD)
        return fromSane(st);
    // CheckStatus tells the caller that the device accepted a nearby value instead of the exact
    // one.
    return {inexact ? rc::CheckStatus : rc::Success, cc::Success};
}

Result readPixelType(const Device& dev, uint16_t& out)
{
    std::string mode;
    if (dev.text("mode", mode) != SANE_STATUS_GOOD)
        return fail(cc::BadCap);
    // A device with no depth option keeps 8, so a grey or unrecognised mode then reads as grey
    // (1). Only depth 1 turns such a mode into black and white.
    double depth = 8;
    dev.number("depth", depth);
    switch (kindOf(mode)) {
    case ModeKind::Lineart: out = 0; break;
    case ModeKind::Colour: out = 2; break;
    default: out = depth == 1 ? 0 : 1; break;
    }
    return {};
}

Result writePixelType(Device& dev, uint16_t type)
{
    std::vector<std::string> modes = dev.textChoices("mode");
    if (modes.empty())
        return fail(cc::BadCap);
    // The first mode of the wanted kind in the device's list is taken; an empty string means the
    // device has none.
    auto modeOf = [&](ModeKind k) {
        for (const std::string& m : modes)
            if (kindOf(m) == k)
                return m;
        return std::string();
    };
    std::string mode;
    double depth = 0;   // 0: leave the depth alone unless it is 1
    switch (type) {
    case 0:
        mode = modeOf(ModeKind::Lineart);
        if (mode.empty()) {
            mode = modeOf(ModeKind::Gray);
            depth = 1;
        }
        break;
    case 1: mode = modeOf(ModeKind::Gray); break;
    case 2: mode = modeOf(ModeKind::Colour); break;
    default: return fail(cc::BadValue);
    }
    if (mode.empty())
        return fail(cc::BadValue);
    bool inexact = false;
    SANE_Status st = dev.setText("mode", mode, &inexact);
    if (st != SANE_STATUS_GOOD)
        return fromSane(st);
    double now = 8;
    // Black and white emulated on a grey mode needs depth 1 exactly; a rounded depth would not
    // read back as type 0.
    if (depth == 1) {
        bool depthInexact = false;
        st = dev.setNumber("depth", 1, &depthInexact);
        if (st != SANE_STATUS_GOOD || depthInexact)
            return fail(cc::BadValue);
    } else if (dev.number("depth", now) == SANE_STATUS_GOOD && now == 1) {
        dev.setNumber("depth", 8);
    }
    return {inexact ? rc::CheckStatus : rc::Success, cc::Success};
}

} // namespace

Result capGet(HWND owner, Container& c, CapMode mode)
{
    Connection* conn = connection(owner);
    if (!conn || !conn->handle)
        return fail(cc::SeqError);
    Device dev(conn->handle);
    // Reset first restores the connection's stored defaults for the capability's options, so the
    // value returned below is the one after the reset. Units are not a device option and are reset
    // in the connection alone.
    if (mode == CapMode::Reset) {
        std::map<std::string, std::string> values;
        for (const std::string& name : optionsOf(dev, c.capability))
            if (auto it = conn->defaults.find(name); it != conn->defaults.end())
                values[name] = it->second;
        dev.restore(values);
        if (c.capability == cap::Units)
            conn->units = 0;
    }
    // Every capability reports one value, except halftones, which overwrite the count below.
    c.count = 1;
    double v = 0;
    const Scale* scale = nullptr;
    if (const char* name = scaledOption(c.capability, &scale)) {
        if (dev.number(name, v) != SANE_STATUS_GOOD)
            return fail(cc::BadCap);
        c.itemType = type::Fix32;
        c.value = packFix(toTwain(dev, name, v, *scale));
        return {};
    }
    switch (c.capability) {
    case cap::PixelType: {
        uint16_t t = 0;
        Result r = readPixelType(dev, t);
        c.itemType = type::UInt16;
        c.value = t;
        return r;
    }
    case cap::Units:
        c.itemType = type::UInt16;
        c.value = conn->units;
        return {};
    case cap::XResolution:
    case cap::YResolution: {
        const char* name = resolutionOption(dev, c.capability == cap::YResolution);
        if (dev.number(name, v) != SANE_STATUS_GOOD)
            return fail(cc::BadCap);
        c.itemType = type::Fix32;
        c.value = packFix(v / unitsPerInch(conn->units));
        return {};
    }
    case cap::Gamma:
        if (dev.number("analog-gamma", v) != SANE_STATUS_GOOD)
            return fail(cc::BadCap);
        c.itemType = type::Fix32;
        c.value = packFix(v);
        return {};
    case cap::BitDepth:
        if (dev.number("depth", v) != SANE_STATUS_GOOD)
            return fail(cc::BadCap);
        c.itemType = type::UInt16;
        c.value = uint32_t(std::lround(v));
        return {};
    case cap::Halftones: {
        std::string pattern;
        if (dev.text("halftone-pattern", pattern) != SANE_STATUS_GOOD)
            return fail(cc::BadCap);
        c.itemType = type::Str32;
        if (c.text) {
            // The text buffer must hold at least 34 bytes. At most 33 are copied, so the pattern
            // is always zero-terminated. The count is the number of patterns on offer, kept
            // between 1 and 10.
            std::memset(c.text, 0, 34);
            std::memcpy(c.text, pattern.data(), std::min<size_t>(pattern.size(), 33));
        }
        c.count = uint32_t(std::min<size_t>(std::max<size_t>(dev.textChoices("halftone-pattern").size(), 1), 10));
        return {};
    }
    case cap::FeederEnabled: {
        std::string source;
        if (dev.text("source", source) != SANE_STATUS_GOOD)
            return fail(cc::BadCap);
        c.itemType = type::Bool;
        c.value = isFeeder(source) ? 1 : 0;
        return {};
    }
    // The names are tried in order, and the first one the device can read decides.
    case cap::FeederLoaded:
        // Only devices with a paper sensor say whether paper is in the feeder.
        for (const char* name : {"page-loaded", "adf-loaded", "paper-loaded"})
            if (dev.number(name, v) == SANE_STATUS_GOOD) {
                c.itemType = type::Bool;
                c.value = v != 0 ? 1 : 0;
                return {};
            }
        return fail(cc::BadCap);
    case cap::Compression:
        // Pages come uncompressed.
        c.itemType = type::UInt16;
        c.value = 0;
        return {};
    case cap::XferMech:
        c.itemType = type::UInt16;
        c.value = conn->mechanism;
        return {};
    default:
        return fail(cc::BadCap);
    }
}

Result capSet(HWND owner, const Container& c)
{
    Connection* conn = connection(owner);
    if (!conn || !conn->handle)
        return fail(cc::SeqError);
    // Settings are refused only while a page is being started or read. The dialog and ended phases
    // still accept them.
    if (conn->acquisition.phase == Acquisition::Phase::Starting ||
        conn->acquisition.phase == Acquisition::Phase::Reading)
        return fail(cc::SeqError);
    Device dev(conn->handle);
    // Values other than Fix32 use their low 16 bits: a value of 0x10002 is taken as 2.
    const double number = c.itemType == type::Fix32 ? unpackFix(c.value) : double(c.value & 0xFFFF);
    bool inexact = false;
    const Scale* scale = nullptr;
    if (const char* name = scaledOption(c.capability, &scale))
        return fromSetStatus(dev.setNumber(name, fromTwain(dev, name, number, *scale), &inexact), inexact);
    switch (c.capability) {
    // The pixel type is read from c.value directly, so a Fix32 container is not unpacked here.
    case cap::PixelType: return writePixelType(dev, uint16_t(c.value));
    case cap::Units:
        if (number != 0 && number != 1)
            return fail(cc::BadValue);
        conn->units = uint16_t(number);
        return {};
    case cap::XResolution:
    case cap::YResolution: {
        const char* name = resolutionOption(dev, c.capability == cap::YResolution);
        return fromSetStatus(dev.setNumber(name, number * unitsPerInch(conn->units), &inexact), inexact);
    }
    case cap::Gamma: return fromSetStatus(dev.setNumber("analog-gamma", number, &inexact), inexact);
    case cap::BitDepth: return fromSetStatus(dev.setNumber("depth", number, &inexact), inexact);
    case cap::Halftones:
        if (!c.text)
            return fail(cc::BadValue);
        // strnlen stops at 34, so text that fills the buffer without a terminator is still
        // bounded.
        return fromSetStatus(dev.setText("halftone-pattern", std::string(c.text, strnlen(c.text, 34)), &inexact),
                             inexact);
    case cap::FeederEnabled: {
        std::vector<std::string> choices = dev.textChoices("source");
        if (choices.empty())
            return fail(cc::BadCap);
        // The first source whose feeder-ness matches the wanted state is chosen. Asking for false
        // picks the first source that is not a feeder.
        for (const std::string& s : choices)
            if (isFeeder(s) == (c.value != 0))
                return fromSetStatus(dev.setText("source", s, &inexact), inexact);
        return fail(cc::BadValue);
    }
    case cap::XferMech:
        // Only mechanisms 0 and 2 are accepted. The choice is kept in the connection and touches
        // no device option.
        if (number != 0 && number != 2)
            return fail(cc::BadValue);
        conn->mechanism = uint16_t(number);
        return {};
    default:
        return fail(cc::BadCap);
    }
}

Result imageLayout(HWND owner, LayoutRequest& request)
{
    Connection* conn = connection(owner);
    if (!conn || !conn->handle)
        return fail(cc::SeqError);
    Device dev(conn->handle);
    const char* names[4] = {"tl-x", "tl-y", "br-x", "br-y"};
    // Millimetres, or pixels at the current resolution, per unit of the layout.
    auto perUnit = [&](int i) {
        // For millimetre options the factor is 25.4 times inchesPerUnit, so 10 per unit in
        // centimetres. For pixel options it is the resolution of the corner's axis times
        // inchesPerUnit: even indices are x, odd are y.
        const SANE_Option_Descriptor* d = dev.active(names[i]);
        double inchesPerUnit = unitsPerInch(conn->units) == 1.0 ? 1.0 : 1 / 2.54;
        if (d && d->unit == SANE_UNIT_PIXEL) {
            double dpi = 0;
            dev.number(resolutionOption(dev, i % 2 == 1), dpi);
            return dpi * inchesPerUnit;
        }
        return 25.4 * inchesPerUnit;
    };
    // Set together with reset restores the stored corner defaults. It then falls through to read
    // the frame back, so the caller receives the frame after the reset.
    if (request.set && request.reset) {
        std::map<std::string, std::string> values;
        for (const char* n : names)
            if (auto it = conn->defaults.find(n); it != conn->defaults.end())
                values[n] = it->second;
        dev.restore(values);
    } else if (request.set) {
        if (conn->acquisition.phase == Acquisition::Phase::Starting ||
            conn->acquisition.phase == Acquisition::Phase::Reading)
            return fail(cc::SeqError);
        const Frame& f = request.layout.frame;
        const double wanted[4] = {fromFix32(f.left), fromFix32(f.top), fromFix32(f.right), fromFix32(f.bottom)};
        bool anyInexact = false;
        // Twice: a corner may only be accepted once the other has moved out of its way.
        for (int pass = 0; pass < 2; ++pass) {
            // anyInexact starts over in each pass, so only rounding in the second, final pass is
            // reported.
            anyInexact = false;
            for (int i = 0; i < 4; ++i) {
                bool inexact = false;
                SANE_Status st = dev.setNumber(names[i], wanted[i] * perUnit(i), &inexact);
                if (st != SANE_STATUS_GOOD)
                    return fromSane(st);
                anyInexact = anyInexact || inexact;
            }
        }
        return {anyInexact ? rc::CheckStatus : rc::Success, cc::Success};
    }
    // A plain get, and a reset, read all four corners; a corner the device cannot read fails the
    // whole request.
    double v[4];
    for (int i = 0; i < 4; ++i)
        if (dev.number(names[i], v[i]) != SANE_STATUS_GOOD)
            return fail(cc::BadCap);
    Frame& f = request.layout.frame;
    f.left = toFix32(v[0] / perUnit(0));
    f.top = toFix32(v[1] / perUnit(1));
    f.right = toFix32(v[2] / perUnit(2));
    f.bottom = toFix32(v[3] / perUnit(3));
    // The page number is the count of pages transferred so far plus one, while document and frame
    // are always 1.
    request.layout.documentNumber = 1;
    request.layout.pageNumber = conn->acquisition.pages + 1;
    request.layout.frameNumber = 1;
    return {};
}

} // namespace twain

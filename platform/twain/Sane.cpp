// SANE underneath: its initialisation, device discovery and option access by name.
#include "platform/twain/TwainState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace twain {

// Packs the whole part into the low 16 bits and the fraction into the high 16: 1.5 becomes whole 1
// and frac 0x8000, so 0x80000001.
uint32_t packFix(double value)
{
    Fix32 f = toFix32(value);
    return uint32_t(uint16_t(f.whole)) | (uint32_t(f.frac) << 16);
}

double unpackFix(uint32_t word)
{
    return fromFix32(Fix32{int16_t(word & 0xFFFF), uint16_t(word >> 16)});
}

Fix32 toFix32(double value)
{
    // As TWAIN rounds: to the nearest 1/65536, the fraction always counting upwards.
    double limited = std::clamp(value, -32768.0, 32767.99998);
    // The shift and mask split v: -0.25 gives v = -16384, so whole is -1 and frac 49152, and -1 +
    // 49152/65536 is -0.25 again. The upper clamp keeps v within int32.
    int32_t v = int32_t(std::floor(limited * 65536.0 + 0.5));
    return Fix32{int16_t(v >> 16), uint16_t(v & 0xFFFF)};
}

double fromFix32(Fix32 f)
{
    return f.whole + f.frac / 65536.0;
}

namespace detail {
namespace {

// tried latches after the first sane_init, so a failed start is never retried; version keeps what
// sane_init reported.
struct Sane {
    bool tried = false;
    bool ready = false;
    SANE_Int version = 0;
};

Sane& sane()
{
    static Sane s;
    return s;
}

// Ten significant digits, so 300 prints as "300" and 25.4 as "25.4", the form setValueText reads
// back.
std::string asText(double v)
{
    std::ostringstream out;
    out.precision(10);
    out << v;
    return out.str();
}

// Accepts a leading number and ignores what follows, so "300dpi" gives 300; text with no number,
// NaN and infinities fail.
bool parseNumber(const std::string& text, double& out)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    out = std::strtod(begin, &end);
    return end != begin && std::isfinite(out);
}

} // namespace

// Recursive, because Device methods that take it call one another (snapshot through valueText,
// setValueText through setText) and sourceOpen holds it around them.
std::recursive_mutex& saneLock()
{
    static std::recursive_mutex m;
    return m;
}

// Starts SANE at most once per process, under the lock, so first calls from the discovery thread
// and the interface thread cannot both call sane_init.
bool saneReady()
{
    std::lock_guard lock(saneLock());
    Sane& s = sane();
    if (!s.tried) {
        s.tried = true;
        // Never exited: backends stay loaded for the process, as discovery is done only once.
        s.ready = sane_init(&s.version, nullptr) == SANE_STATUS_GOOD;
    }
    return s.ready;
}

SANE_Int saneVersion()
{
    // Called for its side effect: SANE must be started before its version is read.
    saneReady();
    return sane().version;
}

Result fromSane(SANE_Status status)
{
    // Statuses not listed here, end of file among them, become Bummer.
    switch (status) {
    case SANE_STATUS_GOOD: return {rc::Success, cc::Success};
    case SANE_STATUS_CANCELLED: return {rc::Cancel, cc::Success};
    case SANE_STATUS_UNSUPPORTED: return {rc::Failure, cc::BadCap};
    case SANE_STATUS_INVAL: return {rc::Failure, cc::BadValue};
    case SANE_STATUS_DEVICE_BUSY: return {rc::Failure, cc::MaxConnections};
    case SANE_STATUS_JAMMED: return {rc::Failure, cc::PaperJam};
    case SANE_STATUS_NO_DOCS: return {rc::Failure, cc::NoMedia};
    case SANE_STATUS_COVER_OPEN: return {rc::Failure, cc::Interlock};
    case SANE_STATUS_IO_ERROR: return {rc::Failure, cc::CheckDeviceOnline};
    case SANE_STATUS_NO_MEM: return {rc::Failure, cc::LowMemory};
    case SANE_STATUS_ACCESS_DENIED: return {rc::Failure, cc::Denied};
    default: return {rc::Failure, cc::Bummer};
    }
}

const SANE_Option_Descriptor* Device::active(const char* name, int* index) const
{
    std::lock_guard lock(saneLock());
    // Option 0 is SANE's option count, so names are searched from 1 until the descriptors run out.
    for (int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle_, i);
        if (!d)
            return nullptr;
        // The first option carrying the name decides: if it is inactive, a group or a button, the
        // result is null without searching further.
        if (!d->name || std::strcmp(d->name, name) != 0)
            continue;
        if (!SANE_OPTION_IS_ACTIVE(d->cap) || d->type == SANE_TYPE_GROUP || d->type == SANE_TYPE_BUTTON)
            return nullptr;
        if (index)
            *index = i;
        return d;
    }
}

SANE_Status Device::number(const char* name, double& value) const
{
    std::lock_guard lock(saneLock());
    int index = 0;
    const SANE_Option_Descriptor* d = active(name, &index);
    // Strings and options smaller than one word are refused; for an array option only the first
    // element is returned.
    if (!d || d->type == SANE_TYPE_STRING || d->size < SANE_Int(sizeof(SANE_Word)))
        return SANE_STATUS_UNSUPPORTED;
    std::vector<SANE_Word> words(size_t(d->size) / sizeof(SANE_Word));
    SANE_Status st = sane_control_option(handle_, index, SANE_ACTION_GET_VALUE, words.data(), nullptr);
    if (st != SANE_STATUS_GOOD)
        return st;
    value = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(words[0]) : double(words[0]);
    return SANE_STATUS_GOOD;
}

SANE_Status Device::setNumber(const char* name, double value, bool* inexact)
{
    std::lock_guard lock(saneLock());
    int index = 0;
    const SANE_Option_Descriptor* d = active(name, &index);
    if (!d || d->type == SANE_TYPE_STRING || d->size < SANE_Int(sizeof(SANE_Word)))
        return SANE_STATUS_UNSUPPORTED;
    // Options the software cannot set are refused as well.
    if (!SANE_OPTION_IS_SETTABLE(d->cap))
        return SANE_STATUS_UNSUPPORTED;
    const bool fixed = d->type == SANE_TYPE_FIXED;
    auto toWord = [&](double v) { return fixed ? SANE_FIX(v) : SANE_Word(std::lround(v)); };
    auto fromWord = [&](SANE_Word w) { return fixed ? SANE_UNFIX(w) : double(w); };
    double wanted = value;
    // A value outside the option's constraint is brought to the nearest one the device takes.
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
        const SANE_Range* r = d->constraint.range;
        wanted = std::clamp(wanted, fromWord(r->min), fromWord(r->max));
        if (r->quant > 0) {
            double q = fromWord(r->quant), lo = fromWord(r->min);
            // Snapped to the quantisation grid counted from the minimum: min 50, quant 25 and 110
            // asked give 2.4 steps, rounded to 2, so 100; the result never goes above max.
            wanted = std::min(lo + std::round((wanted - lo) / q) * q, fromWord(r->max));
        }
    } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
        const SANE_Word* list = d->constraint.word_list;
        double best = wanted, distance = INFINITY;
        // list[0] holds the number of entries. The nearest entry wins and on a tie the earlier one
        // stays: with 100, 200 and 300 listed, 150 gives 100.
        for (SANE_Word i = 1; i <= list[0]; ++i) {
            double candidate = fromWord(list[i]);
            if (std::fabs(candidate - wanted) < distance) {
                distance = std::fabs(candidate - wanted);
                best = candidate;
            }
        }
        wanted = best;
    }
    // Any non-zero value sets a boolean option true.
    if (d->type == SANE_TYPE_BOOL)
        wanted = wanted != 0 ? SANE_TRUE : SANE_FALSE;
    // Every element of an array option receives the same value.
    std::vector<SANE_Word> words(size_t(d->size) / sizeof(SANE_Word), toWord(wanted));
    SANE_Int info = 0;
    SANE_Status st = sane_control_option(handle_, index, SANE_ACTION_SET_VALUE, words.data(), &info);
    // Inexact when the backend says it rounded or when the constraint moved the value by more than
    // 1e-9.
    if (inexact)
        *inexact = st == SANE_STATUS_GOOD && ((info & SANE_INFO_INEXACT) || std::fabs(wanted - value) > 1e-9);
    return st;
}

SANE_Status Device::text(const char* name, std::string& value) const
{
    std::lock_guard lock(saneLock());
    int index = 0;
    const SANE_Option_Descriptor* d = active(name, &index);
    if (!d || d->type != SANE_TYPE_STRING)
        return SANE_STATUS_UNSUPPORTED;
    // One byte more than the option's size keeps the text terminated even when the backend fills
    // every byte; a zero size still gets a buffer.
    std::vector<char> buffer(size_t(std::max<SANE_Int>(d->size, 1)) + 1, '\0');
    SANE_Status st = sane_control_option(handle_, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr);
    if (st == SANE_STATUS_GOOD)
        value = buffer.data();
    return st;
}

SANE_Status Device::setText(const char* name, const std::string& value, bool* inexact)
{
    std::lock_guard lock(saneLock());
    int index = 0;
    const SANE_Option_Descriptor* d = active(name, &index);
    if (!d || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap))
        return SANE_STATUS_UNSUPPORTED;
    // The option's size counts the terminator, so a size of 8 takes at most 7 characters.
    if (value.size() + 1 > size_t(d->size))
        return SANE_STATUS_INVAL;
    std::vector<char> buffer(size_t(d->size), '\0');
    std::memcpy(buffer.data(), value.data(), value.size());
    SANE_Int info = 0;
    SANE_Status st = sane_control_option(handle_, index, SANE_ACTION_SET_VALUE, buffer.data(), &info);
    if (inexact)
        *inexact = st == SANE_STATUS_GOOD && (info & SANE_INFO_INEXACT);
    return st;
}

// Empty unless the option is an active string with a list of allowed values.
std::vector<std::string> Device::textChoices(const char* name) const
{
    std::lock_guard lock(saneLock());
    std::vector<std::string> out;
    const SANE_Option_Descriptor* d = active(name);
    if (d && d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s)
            out.emplace_back(*s);
    return out;
}

// Leaves low and high untouched and returns false when there is neither a range nor a non-empty
// word list; a list yields its smallest and largest entries.
bool Device::range(const char* name, double& low, double& high) const
{
    std::lock_guard lock(saneLock());
    const SANE_Option_Descriptor* d = active(name);
    if (!d || d->type == SANE_TYPE_STRING)
        return false;
    const bool fixed = d->type == SANE_TYPE_FIXED;
    auto fromWord = [&](SANE_Word w) { return fixed ? SANE_UNFIX(w) : double(w); };
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
        low = fromWord(d->constraint.range->min);
        high = fromWord(d->constraint.range->max);
        return true;
    }
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list && d->constraint.word_list[0] > 0) {
        const SANE_Word* list = d->constraint.word_list;
        low = high = fromWord(list[1]);
        for (SANE_Word i = 1; i <= list[0]; ++i) {
            low = std::min(low, fromWord(list[i]));
            high = std::max(high, fromWord(list[i]));
        }
        return true;
    }
    return false;
}

// Tries the option as text first, then as a number; empty when neither read succeeds.
std::string Device::valueText(const char* name) const
{
    std::string s;
    if (text(name, s) == SANE_STATUS_GOOD)
        return s;
    double v = 0;
    return number(name, v) == SANE_STATUS_GOOD ? asText(v) : std::string();
}

bool Device::setValueText(const char* name, const std::string& value)
{
    // The option's type chooses the setter; a number is parsed from the text, and a value that
    // doesn't parse is refused without touching the device.
    const SANE_Option_Descriptor* d = active(name);
    if (!d)
        return false;
    if (d->type == SANE_TYPE_STRING)
        return setText(name, value) == SANE_STATUS_GOOD;
    double v = 0;
    return parseNumber(value, v) && setNumber(name, v) == SANE_STATUS_GOOD;
}

std::map<std::string, std::string> Device::snapshot() const
{
    std::lock_guard lock(saneLock());
    std::map<std::string, std::string> out;
    // Records every named, settable option whose value reads back non-empty; options that read
    // back empty, inactive ones among them, are left out.
    for (int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle_, i);
        if (!d)
            break;
        if (!d->name || !*d->name || !SANE_OPTION_IS_SETTABLE(d->cap) || d->type == SANE_TYPE_GROUP ||
            d->type == SANE_TYPE_BUTTON)
            continue;
        std::string v = valueText(d->name);
        if (!v.empty())
            out[d->name] = v;
    }
    return out;
}

void Device::restore(const std::map<std::string, std::string>& values)
{
    // Modes and sources first: they decide which of the other options are active.
    for (const char* first : {"source", "mode", "depth"})
        if (auto it = values.find(first); it != values.end())
            setValueText(first, it->second);
    // Then every value in name order, the first three once more; a value the device refuses is
    // passed over.
    for (const auto& [name, value] : values)
        setValueText(name.c_str(), value);
}

std::map<std::string, std::string> rememberedOptions(const std::string& device)
{
    std::map<std::string, std::string> out;
    // Each device has its own profile section; the key "Optionen" lists the option names,
    // separated by commas, and each name is a key of its own.
    std::string section = "SANE " + device;
    char names[2048] = {};
    win::GetProfileStringA(section.c_str(), "Optionen", "", names, sizeof names);
    std::istringstream list(names);
    std::string name;
    while (std::getline(list, name, ',')) {
        char value[256] = {};
        // Empty names and names whose value is missing or empty are skipped; values longer than
        // 255 characters come back cut.
        if (!name.empty() && win::GetProfileStringA(section.c_str(), name.c_str(), "", value, sizeof value) > 0)
            out[name] = value;
    }
    return out;
}

void rememberOptions(const std::string& device, const std::map<std::string, std::string>& values)
{
    std::string section = "SANE " + device;
    std::string names;
    for (const auto& [name, value] : values) {
        win::WriteProfileStringA(section.c_str(), name.c_str(), value.c_str());
        names += (names.empty() ? "" : ",") + name;
    }
    // The name list is written after the values; a name no longer in the map keeps its old key but
    // drops out of the list, so reading ignores it.
    win::WriteProfileStringA(section.c_str(), "Optionen", names.c_str());
}

} // namespace detail
} // namespace twain

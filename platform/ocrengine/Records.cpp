#include "platform/ocrengine/Records.h"

#include <algorithm>
#include <cstring>

namespace tocr {

namespace {

template <typename T>
void appendRaw(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool takeRaw(const char*& at, const char* end, T& value)
{
    if (size_t(end - at) < sizeof value)
        return false;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return true;
}

} // namespace

void appendLine(std::string& out, const wire::Box& box)
{
    out.push_back(char(wire::Tag::Line));
    appendRaw(out, wire::LineRecord{box});
}

void appendWord(std::string& out, const wire::Box& box, float confidence)
{
    out.push_back(char(wire::Tag::Word));
    appendRaw(out, wire::WordRecord{box, confidence});
}

void appendSymbol(std::string& out, const wire::Box& box, float confidence, const std::string& utf8)
{
    const size_t n = std::min<size_t>(utf8.size(), 255);
    out.push_back(char(wire::Tag::Symbol));
    appendRaw(out, wire::SymbolRecord{box, confidence, uint8_t(n)});
    out.append(utf8.data(), n);
}

bool parseRecords(const char* data, size_t size, std::vector<Line>& lines)
{
    lines.clear();
    const char* at = data;
    const char* end = data + size;
    while (at < end) {
        const auto tag = wire::Tag(*at++);
        switch (tag) {
        case wire::Tag::Line: {
            wire::LineRecord r;
            if (!takeRaw(at, end, r))
                return false;
            lines.push_back({r.box, {}});
            break;
        }
        case wire::Tag::Word: {
            wire::WordRecord r;
            if (!takeRaw(at, end, r) || lines.empty())
                return false;
            lines.back().words.push_back({r.box, r.confidence, {}});
            break;
        }
        case wire::Tag::Symbol: {
            wire::SymbolRecord r;
            if (!takeRaw(at, end, r) || lines.empty() || lines.back().words.empty() || size_t(end - at) < r.utf8Bytes)
                return false;
            lines.back().words.back().symbols.push_back({r.box, r.confidence, std::string(at, r.utf8Bytes)});
            at += r.utf8Bytes;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

} // namespace tocr

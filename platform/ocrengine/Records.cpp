/*
 * Serialises the recognised hierarchy as a flat stream of records, each a tag byte followed by the
 * raw bytes of a wire record struct, and reads such a stream back into nested Blocks. The worker
 * calls the append functions in reading order, parent before children, and parseRecords rebuilds
 * the tree by attaching every record to the latest record of the level above. Records copy struct
 * bytes as they lie in memory, so writer and reader must share one layout.
 */
#include "platform/ocrengine/Records.h"

#include <algorithm>
#include <cstring>

namespace ocrengine {

namespace {

template <typename T>
void appendRaw(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Returns false and leaves at where it was when fewer than sizeof value bytes remain.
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

std::vector<Line> linesOf(const std::vector<Block>& blocks)
{
    std::vector<Line> lines;
    for (const Block& block : blocks)
        for (const Paragraph& paragraph : block.paragraphs)
            lines.insert(lines.end(), paragraph.lines.begin(), paragraph.lines.end());
    return lines;
}

void appendBlock(std::string& out, const wire::Box& box)
{
    out.push_back(char(wire::Tag::Block));
    appendRaw(out, wire::BlockRecord{box});
}

void appendParagraph(std::string& out, const wire::Box& box)
{
    out.push_back(char(wire::Tag::Paragraph));
    appendRaw(out, wire::ParagraphRecord{box});
}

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
    // The byte count travels in one uint8_t, so longer text is cut to its first 255 bytes.
    const size_t n = std::min<size_t>(utf8.size(), 255);
    out.push_back(char(wire::Tag::Symbol));
    appendRaw(out, wire::SymbolRecord{box, confidence, uint8_t(n)});
    out.append(utf8.data(), n);
}

bool parseRecords(const char* data, size_t size, std::vector<Block>& blocks)
{
    blocks.clear();
    const char* at = data;
    const char* end = data + size;
    // Each record belongs to the last one of the level above; none may come without it.
    std::vector<Paragraph>* paragraphs = nullptr;
    std::vector<Line>* lines = nullptr;
    std::vector<Word>* words = nullptr;
    // An empty stream is valid and yields no blocks; on false, blocks keeps what was read before
    // the bad record.
    while (at < end) {
        const auto tag = wire::Tag(*at++);
        switch (tag) {
        case wire::Tag::Block: {
            wire::BlockRecord r;
            if (!takeRaw(at, end, r))
                return false;
            blocks.push_back({r.box, {}});
            // Each push may move the vector it grows, so the pointers to the levels below are set
            // anew from the new back element rather than kept.
            paragraphs = &blocks.back().paragraphs;
            lines = nullptr;
            words = nullptr;
            break;
        }
        case wire::Tag::Paragraph: {
            wire::ParagraphRecord r;
            if (!takeRaw(at, end, r) || !paragraphs)
                return false;
            paragraphs->push_back({r.box, {}});
            lines = &paragraphs->back().lines;
            words = nullptr;
            break;
        }
        case wire::Tag::Line: {
            wire::LineRecord r;
            // A Line straight after a Block, with no Paragraph between, finds lines null and fails
            // the whole parse.
            if (!takeRaw(at, end, r) || !lines)
                return false;
            lines->push_back({r.box, {}});
            words = &lines->back().words;
            break;
        }
        case wire::Tag::Word: {
            wire::WordRecord r;
            if (!takeRaw(at, end, r) || !words)
                return false;
            words->push_back({r.box, r.confidence, {}});
            break;
        }
        case wire::Tag::Symbol: {
            wire::SymbolRecord r;
            // A symbol needs a word to join, and its count of UTF-8 bytes must still be in the
            // buffer after the fixed part.
            if (!takeRaw(at, end, r) || !words || words->empty() || size_t(end - at) < r.utf8Bytes)
                return false;
            words->back().symbols.push_back({r.box, r.confidence, std::string(at, r.utf8Bytes)});
            at += r.utf8Bytes;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

} // namespace ocrengine

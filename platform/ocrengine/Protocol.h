#pragma once
// What the library and its worker process say to each other over their socket.
//
// The library sends one Request per job, with the picture (8-bit grey, one byte per pixel, rows
// without padding) in a memory file passed along as the message's descriptor, then the blacklist
// and the recognition languages ("deu+frk"), both UTF-8, right after the Request. The worker
// answers with one reply: a ReplyHeader followed by the recognised text as tagged records (a
// block, its paragraphs, each paragraph's lines, each line's words, each followed by its symbols).
// The records are plain structs in the machine's own layout; both ends check the magic and the
// version, so that a worker left from another build (an installation half updated) is noticed
// instead of misread: the worker ends on a request it does not know, the library ends a worker
// whose reply it does not know.
#include <cstdint>

namespace ocrengine::wire {

constexpr uint32_t kRequestMagic = 0x51434f54;   // "TOCQ"
constexpr uint32_t kReplyMagic = 0x52434f54;     // "TOCR"
// Raised with every change of a record's layout or meaning.
constexpr uint32_t kProtocolVersion = 2;
constexpr int kMaxBlacklistBytes = 4096;
constexpr int kMaxLanguageBytes = 1024;

struct Request {
    uint32_t magic = kRequestMagic;
    uint32_t version = kProtocolVersion;
    uint32_t sequence = 0;        // echoed in the reply
    int32_t width = 0;
    int32_t height = 0;
    int32_t dpi = 300;
    uint8_t quarterTurns = 0;     // clockwise rotation before recognition
    uint8_t autoOrient = 0;       // find the orientation when the text reads badly
    uint8_t invertPage = 0;
    uint8_t deskew = 0;
    uint8_t removeNoise = 0;
    uint8_t removeLines = 0;
    uint8_t deshade = 0;
    uint8_t tryInverted = 0;      // the engine may read light-on-dark lines
    uint8_t autoSegment = 0;      // find blocks and columns instead of one block
    uint8_t useDictionary = 0;
    uint8_t wholePage = 0;        // boxes back in the input's frame through any straightening
    uint16_t blacklistBytes = 0;
    uint16_t languageBytes = 0;
};

enum class ReplyStatus : int32_t {
    Ok = 0,
    NoLanguageData = 1,   // the engine could not load the model of every language asked for
    BadPicture = 2,       // the picture could not be mapped or converted
};

struct ReplyHeader {
    uint32_t magic = kReplyMagic;
    uint32_t version = kProtocolVersion;
    uint32_t sequence = 0;
    ReplyStatus status = ReplyStatus::Ok;
    int32_t quarterTurns = 0;     // rotation applied in the end (given or found)
    uint32_t bodyBytes = 0;       // bytes of records that follow
};

// Boxes: left, top inclusive; right, bottom exclusive; in the pixels of the rotated picture.
struct Box {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

enum class Tag : uint8_t { Block = 'B', Paragraph = 'P', Line = 'L', Word = 'W', Symbol = 'S' };

struct BlockRecord {
    Box box;
};

struct ParagraphRecord {
    Box box;
};

struct LineRecord {
    Box box;
};

struct WordRecord {
    Box box;
    float confidence = 0;         // 0..1
};

struct SymbolRecord {
    Box box;
    float confidence = 0;         // 0..1
    uint8_t utf8Bytes = 0;        // the text follows
};

} // namespace ocrengine::wire

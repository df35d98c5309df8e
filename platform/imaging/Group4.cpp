/*
 * Encodes a one-bit-per-pixel image as a CCITT group 4 bit stream. Each line is first reduced to
 * the positions where its colour changes. Those positions are then coded against the previous
 * line's positions in pass, vertical or horizontal mode. A BitWriter packs the variable-length
 * codes into bytes. Two buffers of change positions trade places after every coded line, so the
 * line just coded becomes the reference for the next one. A line identical to the one above skips
 * the change scan entirely.
 */
#include "platform/imaging/Group4.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace imaging::detail {

namespace {

// A code word of up to 16 bits, right-aligned in bits, with its bit count in length.
struct Code {
    uint16_t bits = 0;
    uint8_t length = 0;
};

// The run-length code words, as the fax recommendation lists them.
constexpr const char* kWhiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};
constexpr const char* kBlackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111"};
// Make-up codes for 64, 128, ... 1728.
constexpr const char* kWhiteMakeUp[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};
constexpr const char* kBlackMakeUp[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101"};
// Make-up codes for 1792, 1856, ... 2560, the same for both colours.
constexpr const char* kLongMakeUp[13] = {"00000001000",  "00000001100",  "00000001101",  "000000010010",
                                         "000000010011", "000000010100", "000000010101", "000000010110",
                                         "000000010111", "000000011100", "000000011101", "000000011110",
                                         "000000011111"};

constexpr Code code(const char* text)
{
    Code c;
    // Each character shifts in one bit, so "011" gives bits 3 and length 3; the text must be at
    // most 16 characters long.
    for (; *text; ++text, ++c.length)
        c.bits = uint16_t(c.bits << 1 | (*text == '1' ? 1 : 0));
    return c;
}

// Every run length up to 2560 of one colour: its make-up code (length 0 when none) and its
// terminating code.
struct RunCodes {
    // Index 0 stays empty because runs under 64 need no make-up code. Indices 1 to 27 cover 64 to
    // 1728, and 28 to 40 cover 1792 to 2560.
    std::array<Code, 41> makeUp{};   // by length / 64
    std::array<Code, 64> terminating{};
};

constexpr RunCodes runCodes(const char* const (&terminating)[64], const char* const (&makeUp)[27])
{
    RunCodes r;
    for (int i = 0; i < 64; ++i)
        r.terminating[size_t(i)] = code(terminating[i]);
    for (int i = 0; i < 27; ++i)
        r.makeUp[size_t(i) + 1] = code(makeUp[i]);
    for (int i = 0; i < 13; ++i)
        r.makeUp[size_t(i) + 28] = code(kLongMakeUp[i]);
    return r;
}

constexpr RunCodes kWhite = runCodes(kWhiteTerminating, kWhiteMakeUp);
constexpr RunCodes kBlack = runCodes(kBlackTerminating, kBlackMakeUp);
constexpr Code kPass = code("0001");
constexpr Code kHorizontal = code("001");
// By a1 - b1, from -3 to 3.
constexpr Code kVertical[7] = {code("0000010"), code("000010"), code("010"), code("1"),
                               code("011"),     code("000011"), code("0000011")};
constexpr Code kEndOfLine = code("000000000001");

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

    void put(Code c)
    {
        // held_ keeps the bits not yet written in its low count_ bits. Since count_ is below 32
        // before a put and a code adds at most 16 bits, held_ never needs more than 48 bits.
        held_ = held_ << c.length | c.bits;
        count_ += c.length;
        if (count_ >= 32) {
            count_ -= 32;
            // The 32 bits just above the count_ leftover bits are the oldest pending ones. Older
            // bits further up are cut off by the 32-bit cast.
            const uint32_t word = uint32_t(held_ >> count_);
            const uint8_t bytes[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
            out_.insert(out_.end(), bytes, bytes + 4);
        }
    }

    // count V0 codes, each a single one bit.
    void ones(uint32_t count)
    {
        // Sixteen at a time, because one Code holds at most 16 bits.
        for (; count >= 16; count -= 16)
            put(Code{0xFFFF, 16});
        if (count)
            put(Code{uint16_t((1u << count) - 1), uint8_t(count)});
    }

    void run(uint32_t length, const RunCodes& codes)
    {
        // Each pass emits the 2560 make-up code. The loop leaves less than 2624, so length / 64 is
        // at most 40. For example, 2700 gives 2560, then make-up 2 (128) and terminating 12.
        for (; length >= 2624; length -= 2560)
            put(codes.makeUp[40]);
        if (length >= 64) {
            put(codes.makeUp[length / 64]);
            length %= 64;
        }
        // Every run ends with a terminating code, even a run of zero.
        put(codes.terminating[length]);
    }

    // Pads the last byte with zero bits.
    void flush()
    {
        // Whole pending bytes are written first. A partial byte is then shifted up so that its
        // missing low bits are zero.
        while (count_ >= 8) {
            count_ -= 8;
            out_.push_back(uint8_t(held_ >> count_));
        }
        if (count_ > 0)
            out_.push_back(uint8_t(held_ << (8 - count_)));
        count_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t held_ = 0;
    int count_ = 0;
};

constexpr int kEnd = 4; // copies of the width after the last change, so look-ahead needs no checks

// The positions in the line where the colour changes, the pixel before the first counting as
// white, followed by kEnd copies of width. Returns the number of changes.
uint32_t changesOf(const uint8_t* line, uint32_t width, uint32_t* out)
{
    // The line is read in 8-byte words. A short last word is zero-padded, and changes found at or
    // past width are dropped.
    const size_t lineBytes = (size_t(width) + 7) / 8;
    uint32_t n = 0;
    uint64_t before = 0; // the last pixel of the previous word
    for (size_t at = 0; at < lineBytes; at += 8) {
        uint64_t word = 0;
        const size_t take = std::min<size_t>(8, lineBytes - at);
        if (take == 8) {
            std::memcpy(&word, line + at, 8);
        } else {
            uint8_t tail[8] = {};
            std::memcpy(tail, line + at, take);
            std::memcpy(&word, tail, 8);
        }
        // After the swap, pixel k of the word is bit 63 - k, so counting leading zeros gives a
        // pixel's offset.
        word = __builtin_bswap64(word); // the first pixel in the top bit
        // A bit is set where a pixel differs from the one before it. The word's first pixel is
        // compared with the last pixel of the previous word, which is white before the line
        // starts. For a line byte 0x0F, pixels 0000 1111 give a single change at 4.
        uint64_t changed = word ^ (word >> 1 | before << 63);
        before = word & 1;
        while (changed) {
            const int skip = __builtin_clzll(changed);
            const uint32_t pos = uint32_t(at * 8) + uint32_t(skip);
            if (pos >= width)
                break;
            // out must have room for width + kEnd entries, since at most width changes can occur.
            out[n++] = pos;
            changed &= ~(uint64_t(1) << (63 - skip));
        }
    }
    for (int i = 0; i < kEnd; ++i)
        out[n + uint32_t(i)] = width;
    return n;
}

} // namespace

std::vector<uint8_t> encodeGroup4(const uint8_t* rows, size_t bytesPerLine, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out;
    out.reserve(size_t(height) * 4 + 64);
    BitWriter bits(out);
    // Each buffer holds up to width changes plus kEnd end markers. The extra slot gives one spare
    // entry.
    std::vector<uint32_t> first(size_t(width) + 1 + kEnd), second(first.size());
    uint32_t* reference = first.data();
    uint32_t* coding = second.data();
    for (int i = 0; i < kEnd; ++i)
        reference[i] = width; // the line above the first is white
    uint32_t referenceChanges = 0;
    const size_t wholeBytes = width / 8;
    // Keeps only the used high bits of a partial last byte. It is read only when width % 8 is not
    // 0.
    const uint8_t lastMask = uint8_t(0xFF << (8 - width % 8));
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* line = rows + size_t(y) * bytesPerLine;
        // A line like the one above (margins, the space between lines of text) changes colour
        // where that one does: a vertical code of no offset for every change and for the end.
        if (y > 0) {
            const uint8_t* above = line - bytesPerLine;
            if (std::memcmp(line, above, wholeBytes) == 0 &&
                (width % 8 == 0 || ((line[wholeBytes] ^ above[wholeBytes]) & lastMask) == 0)) {
                // One V0 code for each change of the line above plus one for the end at width. The
                // reference buffer is not swapped, so it still describes this line.
                bits.ones(referenceChanges + 1);
                continue;
            }
        }
        referenceChanges = changesOf(line, width, coding);
        // a0 starts just before the line, on white.
        int64_t a0 = -1;
        uint32_t colour = 0;
        size_t ia = 0, ib = 0;
        for (;;) {
            // ia and ib only move forward, because a0 only grows within a line.
            while (int64_t(coding[ia]) <= a0)
                ++ia;
            while (int64_t(reference[ib]) <= a0)
                ++ib;
            // b1 changes to the colour opposite a0's: to black at even places, to white at odd.
            const size_t kb = ib + ((ib & 1) != colour ? 1 : 0);
            const uint32_t a1 = coding[ia], b1 = reference[kb], b2 = reference[kb + 1];
            // Pass mode: the reference colour run ends before a1, so a0 moves to b2 and keeps its
            // colour.
            if (b2 < a1) {
                bits.put(kPass);
                a0 = b2;
            } else if (const int64_t d = int64_t(a1) - int64_t(b1); d >= -3 && d <= 3) {
                bits.put(kVertical[d + 3]);
                a0 = a1;
                colour ^= 1;
            } else {
                // The kEnd copies of width make this look-ahead, and reference[kb + 1], stay
                // within the buffers.
                const uint32_t a2 = coding[ia + 1];
                bits.put(kHorizontal);
                // At the line start a0 is -1, yet the first run is counted from pixel 0.
                const uint32_t start = a0 < 0 ? 0 : uint32_t(a0);
                // The run a0-a1 is in a0's colour and a1-a2 in the other. After both runs the
                // colour at a2 is a0's again, so colour stays unchanged.
                bits.run(a1 - start, colour ? kBlack : kWhite);
                bits.run(a2 - a1, colour ? kWhite : kBlack);
                a0 = a2;
            }
            if (a0 >= int64_t(width))
                break;
        }
        // The line just coded becomes the reference for the next line.
        std::swap(reference, coding);
    }
    // The two end-of-line codes together form EOFB, which ends the page.
    bits.put(kEndOfLine);
    bits.put(kEndOfLine);
    bits.flush();
    return out;
}

} // namespace imaging::detail

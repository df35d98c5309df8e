// The records against bytes packed by hand, little-endian, at the offsets callers rely on.
#include "platform/ocrengine/TOCRDll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The buffer starts zero-filled, so every byte not written by put stays 0, just as the
// value-initialised records leave their unset fields.
struct Bytes {
    std::vector<unsigned char> data;
    explicit Bytes(size_t size) : data(size, 0) {}
    void put(size_t at, uint64_t value, int width)
    {
        // Bytes are written low byte first (little-endian): put(at, 0x0A0B, 2) writes 0x0B and
        // then 0x0A.
        for (int i = 0; i < width; ++i)
            data[at + size_t(i)] = uint8_t(value >> (8 * i));
    }
    void putFloat(size_t at, float f)
    {
        uint32_t bits;
        // memcpy takes the float's bit pattern as it is, without any numeric conversion.
        std::memcpy(&bits, &f, 4);
        put(at, bits, 4);
    }
};

template <typename T>
std::vector<unsigned char> bytesOf(const T& record)
{
    std::vector<unsigned char> out(sizeof record);
    // The record's memory is copied raw, padding included. This is why every record is
    // value-initialised with {} before comparison.
    std::memcpy(out.data(), &record, sizeof record);
    return out;
}

TEST(RecordLayout, JobInfoWithItsProcessOptions)
{
    static const char path[] = "seite.tif";
    TOCRJOBINFO job{};
    job.StructId = 0x01020304;
    job.JobType = TOCRJOBTYPE_DIBCLIPBOARD;
    job.InputFile = path;
    job.PageNo = 7;
    TOCRPROCESSOPTIONS& o = job.ProcessOptions;
    o.StructId = 0x0A0B0C0D;
    o.InvertWholePage = TOCRTRUE;
    o.DeskewOff = 0x1111;
    o.Orientation = TOCRORIENT_OFF;
    o.Reserved = 0x5A;
    o.NoiseRemoveOff = 0x2222;
    o.LineRemoveOff = 0x3333;
    o.DeshadeOff = 0x4444;
    o.InvertOff = 0x5555;
    o.SectioningOn = 0x6666;
    o.MergeBreakOff = 0x7777;
    o.LineRejectOff = 0x1234;
    o.CharacterRejectOff = 0x4321;
    o.LexOff = TOCRTRUE;
    o.DisableCharacter[0] = 0x0102;
    o.DisableCharacter['e'] = TOCRTRUE;
    o.DisableCharacter[255] = 0x0A0B;

    // The 560 bytes are a 20-byte job header followed by the 540-byte options record.
    Bytes b(560);
    b.put(0, 0x01020304, 4);
    b.put(4, 2, 4);
    // The file path pointer takes 8 bytes at offset 8, right after the two 4-byte fields, so it
    // stays aligned.
    b.put(8, reinterpret_cast<uintptr_t>(path), 8);
    b.put(16, 7, 4);
    const size_t p = 20;
    b.put(p + 0, 0x0A0B0C0D, 4);
    // TOCRTRUE is stored as 0xFFFF in a 2-byte field.
    b.put(p + 4, 0xFFFF, 2);
    b.put(p + 6, 0x1111, 2);
    // TOCRORIENT_OFF takes one byte, with the value 255.
    b.put(p + 8, 255, 1);
    b.put(p + 9, 0x5A, 1);
    b.put(p + 10, 0x2222, 2);
    b.put(p + 12, 0x3333, 2);
    b.put(p + 14, 0x4444, 2);
    b.put(p + 16, 0x5555, 2);
    b.put(p + 18, 0x6666, 2);
    b.put(p + 20, 0x7777, 2);
    b.put(p + 22, 0x1234, 2);
    b.put(p + 24, 0x4321, 2);
    b.put(p + 26, 0xFFFF, 2);
    b.put(p + 28, 0x0102, 2);
    // The disabled-character table holds 2 bytes per code, starting at p+28. The entry for 'e'
    // sits at p+28+202, and the table of 256 entries ends at exactly 28+512 = 540.
    b.put(p + 28 + 2 * 'e', 0xFFFF, 2);
    b.put(p + 28 + 2 * 255, 0x0A0B, 2);
    EXPECT_EQ(bytesOf(job), b.data);
    EXPECT_EQ(sizeof(TOCRPROCESSOPTIONS), 540u);
}

TEST(RecordLayout, ResultsHeaderAndItem)
{
    TOCRRESULTSHEADER h{};
    h.StructId = 0;
    h.XPixelsPerInch = 300;
    h.YPixelsPerInch = 0x01020304;
    h.NumItems = 42;
    h.MeanConfidence = 0.75f;
    Bytes hb(20);
    // A zero StructId leaves bytes 0 to 3 as the buffer's zeros.
    hb.put(4, 300, 4);
    hb.put(8, 0x01020304, 4);
    hb.put(12, 42, 4);
    hb.putFloat(16, 0.75f);
    EXPECT_EQ(bytesOf(h), hb.data);

    TOCRRESULTSITEM it{};
    it.StructId = 0x0102;
    it.Code = 228; // ä
    it.Confidence = 0.5f;
    it.Left = 1000;
    it.Top = -2;
    it.Width = 0x1234;
    it.Height = 0x7FFF;
    Bytes ib(16);
    ib.put(0, 0x0102, 2);
    ib.put(2, 228, 2);
    ib.putFloat(4, 0.5f);
    ib.put(8, 1000, 2);
    // A Top of -2 is stored in two's complement as 0xFFFE.
    ib.put(10, 0xFFFE, 2);
    ib.put(12, 0x1234, 2);
    ib.put(14, 0x7FFF, 2);
    EXPECT_EQ(bytesOf(it), ib.data);
}

} // namespace

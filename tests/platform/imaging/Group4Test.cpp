// The group 4 coder: for lines of every kind it must give exactly the strip libtiff's own coder
// gives, and libtiff must read the pixels back from it.
#include "platform/imaging/Group4.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <tiffio.h>

using imaging::detail::encodeGroup4;

namespace {

struct Lines {
    uint32_t width = 0, height = 0;
    size_t stride = 0;            // wider than the pixels need: the coder must ignore the rest
    std::vector<uint8_t> bits;

    Lines(uint32_t w, uint32_t h) : width(w), height(h), stride((w + 7) / 8 + 3), bits(stride * h, 0) {}
    void set(uint32_t x, uint32_t y, bool black)
    {
        uint8_t& byte = bits[y * stride + x / 8];
        const uint8_t mask = uint8_t(0x80 >> (x % 8));
        byte = black ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
    }
    bool at(uint32_t x, uint32_t y) const { return bits[y * stride + x / 8] & (0x80 >> (x % 8)); }
    // The lines without the bytes between them, the bits past the width clear.
    std::vector<uint8_t> packed() const
    {
        const size_t lineBytes = (width + 7) / 8;
        std::vector<uint8_t> out(lineBytes * height, 0);
        for (uint32_t y = 0; y < height; ++y) {
            std::memcpy(out.data() + y * lineBytes, bits.data() + y * stride, lineBytes);
            if (width % 8)
                out[y * lineBytes + lineBytes - 1] &= uint8_t(0xFF << (8 - width % 8));
        }
        return out;
    }
};

TIFF* openPage(const QString& path, const char* mode, uint32_t width, uint32_t height)
{
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), mode);
    if (t && mode[0] == 'w') {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    }
    return t;
}

// libtiff's own coding of the lines.
std::vector<uint8_t> libtiffStrip(const Lines& lines, const QString& path)
{
    TIFF* t = openPage(path, "w", lines.width, lines.height);
    std::vector<uint8_t> packed = lines.packed();
    TIFFWriteEncodedStrip(t, 0, packed.data(), tmsize_t(packed.size()));
    TIFFClose(t);
    t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    std::vector<uint8_t> raw(size_t(TIFFRawStripSize(t, 0)));
    TIFFReadRawStrip(t, 0, raw.data(), tmsize_t(raw.size()));
    TIFFClose(t);
    return raw;
}

// What libtiff reads from a strip.
std::vector<uint8_t> decoded(const std::vector<uint8_t>& strip, const Lines& lines, const QString& path)
{
    TIFF* t = openPage(path, "w", lines.width, lines.height);
    TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(strip.data()), tmsize_t(strip.size()));
    TIFFClose(t);
    t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    std::vector<uint8_t> out(size_t(TIFFStripSize(t)));
    const tmsize_t got = TIFFReadEncodedStrip(t, 0, out.data(), tmsize_t(out.size()));
    TIFFClose(t);
    if (got != tmsize_t(out.size()))
        out.clear();
    return out;
}

struct Case {
    const char* name;
    uint32_t width, height;
    void (*draw)(Lines&);
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

void noise(Lines& l, double black)
{
    std::mt19937 random(7);
    std::bernoulli_distribution pick(black);
    for (uint32_t y = 0; y < l.height; ++y)
        for (uint32_t x = 0; x < l.width; ++x)
            l.set(x, y, pick(random));
}

const Case kCases[] = {
    {"white", 300, 4, [](Lines&) {}},
    {"black", 300, 4, [](Lines& l) { noise(l, 1.0); }},
    {"one_pixel_wide", 1, 6, [](Lines& l) { l.set(0, 1, true); l.set(0, 2, true); l.set(0, 4, true); }},
    {"dense_noise", 203, 40, [](Lines& l) { noise(l, 0.5); }},
    {"sparse_noise", 1000, 30, [](Lines& l) { noise(l, 0.02); }},
    // Every run length up to past the longest make-up code, white and black, each line under a
    // white one so that it is coded in runs.
    {"every_run_length", 5404, 5402,
     [](Lines& l) {
         for (uint32_t run = 0; 2 * run + 1 < l.height; ++run)
             for (uint32_t x = run; x < 2 * run; ++x)
                 l.set(x, 2 * run + 1, true);
     }},
    // Runs longer than 2560 and lines that differ by long stretches: horizontal codes.
    {"long_runs", 9000, 3,
     [](Lines& l) {
         for (uint32_t x = 2600; x < 8000; ++x)
             l.set(x, 0, true);
         for (uint32_t x = 0; x < 6000; ++x)
             l.set(x, 1, true);
         for (uint32_t x = 8990; x < 9000; ++x)
             l.set(x, 2, true);
     }},
    // Edges that move by up to five pixels from line to line, either way: every vertical code,
    // pass codes where the line below leaves out a black stretch, and lines like the one above.
    {"moving_edges", 640, 64,
     [](Lines& l) {
         std::mt19937 random(11);
         std::uniform_int_distribution<int> shift(-5, 5);
         std::vector<int> edges;
         for (int x = 3; x < 630; x += 17)
             edges.push_back(x);
         for (uint32_t y = 0; y < l.height; ++y) {
             for (size_t i = 0; i + 1 < edges.size(); i += 2) {
                 if ((y + i) % 7 == 3)
                     continue; // a stretch left out
                 for (int x = edges[i]; x < edges[i + 1]; ++x)
                     l.set(uint32_t(x), y, true);
             }
             for (int& e : edges)
                 e = y % 4 == 1 ? e : std::clamp(e + shift(random), 0, 639);
             std::sort(edges.begin(), edges.end());
         }
     }},
};

class Group4 : public ::testing::TestWithParam<Case> {};

TEST_P(Group4, SameStripAsLibtiffAndReadBackUnchanged)
{
    testing_support::TempDir dir;
    const Case& c = GetParam();
    Lines lines(c.width, c.height);
    c.draw(lines);
    // Bits past the width are not pixels, whether they differ from the line above or not.
    for (uint32_t y = 0; y < lines.height; ++y)
        for (size_t b = (c.width + 7) / 8; b < lines.stride; ++b)
            lines.bits[y * lines.stride + b] = 0xA5;
    if (c.width % 8)
        for (uint32_t y = 0; y < lines.height; ++y)
            for (uint32_t x = c.width; x % 8; ++x)
                lines.set(x, y, (x + y / 2) % 2);

    const std::vector<uint8_t> ours = encodeGroup4(lines.bits.data(), lines.stride, c.width, c.height);
    EXPECT_EQ(ours, libtiffStrip(lines, dir.file("libtiff.tif")));
    std::vector<uint8_t> back = decoded(ours, lines, dir.file("ours.tif"));
    EXPECT_EQ(back, lines.packed());
}

INSTANTIATE_TEST_SUITE_P(Lines, Group4, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

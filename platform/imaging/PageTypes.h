#pragma once
#include <cstdint>

namespace imaging {

// Colour types of a page, in the order of the "&Neu" menu.
namespace pagetype {
constexpr int16_t BlackWhite = 1;
constexpr int16_t Gray4 = 2;
constexpr int16_t Gray8 = 3;
constexpr int16_t Palette4 = 4;
constexpr int16_t Palette8 = 5;
constexpr int16_t Rgb24 = 6;
constexpr int16_t Bgr24 = 7;
} // namespace pagetype

namespace filetype {
constexpr int16_t Tiff = 1;
constexpr int16_t Fax = 2;   // fax documents: read and written by an outside converter only
constexpr int16_t Bmp = 3;
} // namespace filetype

// Compression codes of the family. 5 is what black-and-white pages are saved with.
namespace compression {
constexpr int16_t None = 1;
constexpr int16_t Group3Fax = 2;        // CCITT group 3, one-dimensional
constexpr int16_t Group3Huffman = 3;    // CCITT modified Huffman run length
constexpr int16_t PackBits = 4;
constexpr int16_t Group4 = 5;
constexpr int16_t Jpeg = 6;
constexpr int16_t Lzw = 9;
constexpr int16_t Deflate = 10;
} // namespace compression

// The options word saved together with group 4 by the save commands.
constexpr int32_t kGroup4Options = 26;

} // namespace imaging

#pragma once
// Black-and-white pages coded as CCITT group 4 (two-dimensional, no end-of-line codes, the first
// line against an all-white one, ended by EOFB), as one TIFF strip of compression 4 holds them.
// Written for speed: a scanner's feeder delivers pages faster than a coder that looks at every
// pixel keeps up with, so lines are looked at as 64-bit words and coded from where their colour
// changes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging::detail {

// rows: height lines of width pixels, bytesPerLine apart, most significant bit first, a set bit
// black (bits past width are ignored). The result is padded with zero bits to a whole byte.
std::vector<uint8_t> encodeGroup4(const uint8_t* rows, size_t bytesPerLine, uint32_t width, uint32_t height);

} // namespace imaging::detail

#pragma once
// The compression an existing image file was stored with, for the options of the compression page.
#include <QString>
#include <cstdint>
#include <optional>

namespace ambrel::sheet {

// fileBits describe how the first page's data is laid out, in the bit positions the options word
// is derived from (see optionsFromFileBits):
//   0x100   group 3 lines end with EOL codes
//   0x200   lines start on byte boundaries (modified Huffman, group 3 with fill bits, group 4)
//   0x800   group 3 with 2-D coding (together with 0x100: 0x900)
//   0x2000  fax data stored most significant bit first
struct FileCompression {
    int16_t type = 0;      // compression type code; 0 for a compression the sheet does not know
    int32_t fileBits = 0;
};

// Nothing when path is not a readable TIFF file.
std::optional<FileCompression> readFileCompression(const QString& path);

} // namespace ambrel::sheet

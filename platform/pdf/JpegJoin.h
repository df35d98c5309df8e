#pragma once
// A page stored as JPEG in several strips, made one JPEG stream without decoding its pixels.
#include <QByteArray>
#include <cstdint>
#include <vector>

namespace pdf {

enum class JpegColours { Grey, YCbCr, Rgb };

// The strips (each a JPEG stream of rowsPerStrip rows, the last one of the rows left; tables may
// be left out of them and given once in tables) set one under the other as one JPEG stream of
// width x height. Their DCT coefficients are copied as they are and only coded again, so the
// stream decodes to the strips' pixels bit for bit. Empty when the strips do not fit together:
// damaged, other sizes, samplings or quantisation tables, or strips whose height is not a whole
// number of the coder's block rows.
QByteArray joinJpegStrips(const QByteArray& tables, const std::vector<QByteArray>& strips, uint32_t width,
                          uint32_t height, uint32_t rowsPerStrip, JpegColours colours);

// One JPEG stream of a strip that leaves its tables to tables: the tables put in after its start.
// Empty when either is no JPEG stream.
QByteArray withTables(const QByteArray& tables, const QByteArray& strip);

} // namespace pdf

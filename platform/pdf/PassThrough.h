#pragma once
// Which stored pages go into a PDF as they are stored, and in what form.
#include "platform/pdf/PdfWriter.h"
#include "platform/pdf/StoredPage.h"

#include <optional>

namespace pdf {

// The stored page as a picture PDF readers decode themselves, its coded data passed on:
// - group 4 in one strip: the strip, its bits turned round when stored least significant bit
//   first, shown inverted when stored white on black (photometric 1);
// - JPEG (grey, YCbCr or RGB) in strips: one strip with its tables put in, several joined into one
//   stream by their coefficients (JpegJoin.h).
// Nothing for every other page, which the caller decodes and writes as pixels: among them group 4
// in several strips, which cannot be put one under the other as they are (each strip's first line is
// coded against a white line and each ends in its own end mark); the writer codes the decoded page
// again in one stream with our own coder, without loss.
std::optional<CodedPicture> codedPicture(const StoredPage& page);

} // namespace pdf

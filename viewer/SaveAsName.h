#pragma once
#include <QString>

namespace viewer {

// The path a save-as writes for a chosen file type: unchanged when it already ends with the
// type's extension (case ignored); otherwise an extension within the last four characters is
// dropped and the lower-case extension appended ("scan.bmp" saved as TIFF gives "scan.tif").
QString withExtension(const QString& path, const QString& extension);

} // namespace viewer

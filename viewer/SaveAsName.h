#pragma once
#include <QString>

class QWidget;

namespace viewer {

// The path a save-as writes for a chosen file type: unchanged when it already ends with the
// type's extension (case ignored); otherwise an extension within the last four characters is
// dropped and the lower-case extension appended ("scan.bmp" saved as TIFF gives "scan.tif").
QString withExtension(const QString& path, const QString& extension);

// False when path names an existing file other than book (which may be empty) and the user does
// not want it replaced.
bool mayReplace(const QString& path, const QString& book, QWidget* owner);

} // namespace viewer

#pragma once
// The image-options library, loaded at run time the first time it is needed: first from the
// folder of the executable, then from the library path. The program never links it; when it
// cannot be loaded, every call here says so and the controls carry on without it.
#include "platform/imaging/BookFile.h"

#include <QString>
#include <cstdint>

class QWidget;

namespace imaging::ambrel {

bool available();
// Xlate through the library; false when it cannot be loaded.
bool xlate(int32_t code, int32_t& hresult, QString& text);
// Shows the sheet for one page (file type, colour = page type, size from width/height/resolution,
// resolution, compression) read-only when asked; false when the library cannot be loaded.
bool showPageProperties(QWidget* parent, const imaging::PageInfo& info, int16_t fileType, const QString& filePath,
                        bool readOnly);

} // namespace imaging::ambrel

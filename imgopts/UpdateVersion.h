#pragma once
// Moves the image family's per-user settings from the former maker's key to the current one,
// once per process. Returns 0 or the error number of the key-tree call that failed; after a
// failure a later call tries again.
#include "imgopts/AmbrelExport.h"

#include <cstdint>

AMBREL_EXPORT int32_t UpdateVersion(int32_t unused);

namespace ambrel::version {
// Key names below the user's SOFTWARE key.
inline constexpr const char* kFormerMaker = "Haldenau Bildsysteme";
inline constexpr const char* kCurrentMaker = "Lindwerk Bildsysteme";
// Set to the text "1" in the current maker's key once the settings were moved.
inline constexpr const char* kMarker = "Ambrel Migrated";
// The family's components whose keys move.
inline constexpr const char* kComponents[] = {"Image Viewer", "Image Thumbnail", "Image Admin", "Image Scan"};
} // namespace ambrel::version

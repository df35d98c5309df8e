#pragma once
// Status codes of the image controls. They are the family's internal error codes, so the
// image-options library translates them into the error number and the German description.
#include <cstdint>

namespace imaging::status {
constexpr int32_t Ok = 0;
constexpr int32_t OutOfMemory = 0x2205;
constexpr int32_t Cancelled = 0x220C;        // the user pressed Cancel in a dialog
constexpr int32_t FileNotFound = 0x2215;
constexpr int32_t FileExists = 0x2217;
constexpr int32_t AccessDenied = 0x221A;     // read-only or unreadable path
constexpr int32_t InvalidFile = 0x2223;      // damaged file: broken directory chain, truncated data
constexpr int32_t InvalidPage = 0x2264;      // page number outside the book
constexpr int32_t InvalidFormat = 0x230E;    // not an image file this control reads or writes
constexpr int32_t NoImage = 0x230F;          // nothing is displayed
constexpr int32_t InvalidOptions = 0x2323;
constexpr int32_t InvalidClipboard = 0x2340;
constexpr int32_t PageInUse = 0x2357;        // the page on view is no longer in its file: changed elsewhere
constexpr int32_t InvalidCompression = 0x2387;
constexpr int32_t PathNotFound = 0x241E;
constexpr int32_t DiskFull = 0x244A;
constexpr int32_t TempFileFailed = 0x271A;   // the file written beside the book could not be made
constexpr int32_t InvalidPageType = 0x2740;
constexpr int32_t InternalError = 0x274F;
} // namespace imaging::status

namespace imaging {
// The error number every dialog-showing operation raises on Cancel.
constexpr int32_t kCancelNumber = 32755;
} // namespace imaging

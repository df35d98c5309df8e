#pragma once
// The automation argument the image controls pass to the library: a 16-byte record with a
// 16-bit type, three reserved words and an 8-byte value. Text is a pointer to UTF-8 owned by
// the caller; the record never owns it.
#include <cstddef>
#include <cstdint>
#include <type_traits>

enum VARTYPE_CODE : uint16_t {
    VT_EMPTY = 0,
    VT_I2 = 2,      // 16-bit integer
    VT_I4 = 3,      // 32-bit integer
    VT_R4 = 4,      // single float
    VT_R8 = 5,      // double
    VT_BSTR = 8,    // text
    VT_ERROR = 10,  // an error code; a missing optional argument arrives as this
    VT_BOOL = 11,   // 16-bit boolean, true is -1
};

struct VARIANT {
    uint16_t vt = VT_EMPTY;
    uint16_t wReserved1 = 0;
    uint16_t wReserved2 = 0;
    uint16_t wReserved3 = 0;
    union {
        int16_t iVal;
        int32_t lVal;
        float fltVal;
        double dblVal;
        const char* strVal;
        int32_t scode;
        int16_t boolVal;
        int64_t llVal = 0;
    };
};

static_assert(sizeof(VARIANT) == 16, "VARIANT must stay 16 bytes");
static_assert(std::is_standard_layout_v<VARIANT>, "VARIANT must stay standard-layout");
static_assert(offsetof(VARIANT, vt) == 0 && offsetof(VARIANT, wReserved3) == 6 && offsetof(VARIANT, lVal) == 8,
              "VARIANT layout: type word, three reserved words, value at byte 8");

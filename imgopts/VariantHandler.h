#pragma once
// Reads typed values out of an automation argument. Every Get answers
//   0  the value was read (or the argument is missing and optional: the default was given),
//   1  the argument has a type this Get does not accept (output untouched),
//   2  the argument is missing but required (output untouched).
// A missing argument is one of type VT_ERROR, or no argument at all (never given to the handler).
#include "imgopts/AmbrelExport.h"
#include "imgopts/Variant.h"

#include <string>

class AMBREL_EXPORT CVariantHandler {
public:
    CVariantHandler();
    explicit CVariantHandler(const VARIANT& value);

    void SetVariant(const VARIANT& value);

    // VT_I4 as is, VT_I2 widened with its sign.
    int32_t GetLong(int32_t& out, int32_t defaultValue, int32_t required) const;
    // VT_I2 only.
    int32_t GetShort(int16_t& out, int16_t defaultValue, int32_t required) const;
    // VT_BOOL: its low byte, so true reads as 255.
    int32_t GetBool(int32_t& out, int32_t defaultValue, int32_t required) const;
    // VT_I2 and VT_I4 converted, VT_R4 as is.
    int32_t GetFloat(float& out, float defaultValue, int32_t required) const;
    // VT_I2, VT_I4 and VT_R4 converted, VT_R8 as is.
    int32_t GetDouble(double& out, double defaultValue, int32_t required) const;
    // VT_BSTR only; a null text reads as empty.
    int32_t GetCString(std::string& out, const std::string& defaultValue, int32_t required) const;

private:
    VARIANT m_value;
    bool m_given = false;
};

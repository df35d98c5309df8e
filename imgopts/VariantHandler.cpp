/*
 * Each Get first treats a record that was never set, or one of type VT_ERROR, as missing and hands
 * it to missing. Otherwise it reads the union member that matches the type tag and returns
 * kWrongType for any other tag. SetVariant stores a copy of the record and marks it as given.
 */
#include "imgopts/VariantHandler.h"

namespace {
constexpr int32_t kRead = 0;
constexpr int32_t kWrongType = 1;
constexpr int32_t kRequired = 2;

// A nonzero required leaves out unchanged. Otherwise out takes the default, so an omitted optional
// argument counts as read.
template <typename T>
int32_t missing(T& out, const T& defaultValue, int32_t required)
{
    if (required)
        return kRequired;
    out = defaultValue;
    return kRead;
}
} // namespace

CVariantHandler::CVariantHandler() = default;

CVariantHandler::CVariantHandler(const VARIANT& value)
{
    SetVariant(value);
}

void CVariantHandler::SetVariant(const VARIANT& value)
{
    m_value = value;
    m_given = true;
}

int32_t CVariantHandler::GetLong(int32_t& out, int32_t defaultValue, int32_t required) const
{
    if (!m_given || m_value.vt == VT_ERROR)
        return missing(out, defaultValue, required);
    switch (m_value.vt) {
    case VT_I4: out = m_value.lVal; return kRead;
    case VT_I2: out = m_value.iVal; return kRead;
    default: return kWrongType;
    }
}

int32_t CVariantHandler::GetShort(int16_t& out, int16_t defaultValue, int32_t required) const
{
    if (!m_given || m_value.vt == VT_ERROR)
        return missing(out, defaultValue, required);
    if (m_value.vt != VT_I2)
        return kWrongType;
    out = m_value.iVal;
    return kRead;
}

int32_t CVariantHandler::GetBool(int32_t& out, int32_t defaultValue, int32_t required) const
{
    if (!m_given || m_value.vt == VT_ERROR)
        return missing(out, defaultValue, required);
    if (m_value.vt != VT_BOOL)
        return kWrongType;
    // VT_BOOL true is -1, which is 0xFFFF as unsigned, and the mask turns it into 255. A value
    // whose low byte is zero, such as 0x0100, reads as 0.
    out = int32_t(uint16_t(m_value.boolVal) & 0xFF);
    return kRead;
}

int32_t CVariantHandler::GetFloat(float& out, float defaultValue, int32_t required) const
{
    if (!m_given || m_value.vt == VT_ERROR)
        return missing(out, defaultValue, required);
    switch (m_value.vt) {
    case VT_I2: out = float(m_value.iVal); return kRead;
    // A float holds 24 significant bits, so a VT_I4 of 16777217 reads as 16777216.
    case VT_I4: out = float(m_value.lVal); return kRead;
    case VT_R4: out = m_value.fltVal; return kRead;
    default: return kWrongType;
    }
}

int32_t CVariantHandler::GetDouble(double& out, double defaultValue, int32_t required) const
{
    if (!m_given || m_value.vt == VT_ERROR)
        return missing(out, defaultValue, required);
    switch (m_value.vt) {
    case VT_I2: out = m_value.iVal; return kRead;
    case VT_I4: out = m_value.lVal; return kRead;
    case VT_R4: out = m_value.fltVal; return kRead;
    case VT_R8: out = m_value.dblVal; return kRead;
    default: return kWrongType;
    }
}

int32_t CVariantHandler::GetCString(std::string& out, const std::string& defaultValue, int32_t required) const
{
    if (!m_given || m_value.vt == VT_ERROR)
        return missing(out, defaultValue, required);
    if (m_value.vt != VT_BSTR)
        return kWrongType;
    // The characters are copied into out, so out does not depend on the caller's text after the
    // call.
    out = m_value.strVal ? m_value.strVal : "";
    return kRead;
}

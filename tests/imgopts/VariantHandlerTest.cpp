/*
 * Tests CVariantHandler, which reads a held VARIANT into a requested C++ type through its Get
 * methods, each returning 0 on success, 1 when the held type is refused, and 2 when the argument
 * is missing but the last argument asks for it. A table fixes which of the six getters accept each
 * held type, and spot checks confirm the converted values. The second test shows that a VT_ERROR
 * argument and a default-constructed handler both count as missing: with 0 as the last argument
 * the default is written, with 1 the target is left alone.
 */
#include "imgopts/VariantHandler.h"

#include <gtest/gtest.h>

namespace {

// Only vt is set; each test then fills the union member that matches the type.
VARIANT make(uint16_t vt)
{
    VARIANT v;
    v.vt = vt;
    return v;
}

// The results of every Get for one stored type, in the order Long, Short, Bool, Float, Double, CString.
struct TypeRow {
    VARIANT value;
    int32_t expected[6];
};

// Calls all six getters with 1 as the last argument and collects their codes in the order of
// TypeRow.
std::array<int32_t, 6> results(const CVariantHandler& h)
{
    int32_t l = 0, b = 0;
    int16_t s = 0;
    float f = 0;
    double d = 0;
    std::string t;
    return {h.GetLong(l, 0, 1), h.GetShort(s, 0, 1), h.GetBool(b, 0, 1),
            h.GetFloat(f, 0, 1), h.GetDouble(d, 0, 1), h.GetCString(t, "", 1)};
}

} // namespace

TEST(VariantHandler, AcceptsOnlyItsTypes)
{
    VARIANT i2 = make(VT_I2), i4 = make(VT_I4), r4 = make(VT_R4), r8 = make(VT_R8), str = make(VT_BSTR),
            boolean = make(VT_BOOL), missing = make(VT_ERROR), empty = make(VT_EMPTY);
    i2.iVal = -5;
    i4.lVal = 70000;
    r4.fltVal = 1.5f;
    r8.dblVal = 2.25;
    str.strVal = "Größe";
    boolean.boolVal = -1;
    // Narrowing is refused: a VT_I4 fails GetShort and a VT_R8 fails GetFloat, while text and bool
    // each pass only their own getter plus GetCString for bool; VT_EMPTY is refused by every
    // getter.
    const TypeRow rows[] = {
        {i2, {0, 0, 1, 0, 0, 1}},
        {i4, {0, 1, 1, 0, 0, 1}},
        {r4, {1, 1, 1, 0, 0, 1}},
        {r8, {1, 1, 1, 1, 0, 1}},
        {str, {1, 1, 1, 1, 1, 0}},
        {boolean, {1, 1, 0, 1, 1, 1}},
        {missing, {2, 2, 2, 2, 2, 2}},
        {empty, {1, 1, 1, 1, 1, 1}},
    };
    for (const TypeRow& row : rows) {
        std::array<int32_t, 6> expected;
        std::copy(std::begin(row.expected), std::end(row.expected), expected.begin());
        EXPECT_EQ(results(CVariantHandler(row.value)), expected) << "type " << row.value.vt;
    }

    int32_t l = 0, b = 0;
    int16_t s = 0;
    float f = 0;
    double d = 0;
    std::string t;
    EXPECT_EQ(CVariantHandler(i2).GetLong(l, 0, 1), 0);
    EXPECT_EQ(l, -5);
    EXPECT_EQ(CVariantHandler(i2).GetShort(s, 0, 1), 0);
    EXPECT_EQ(s, -5);
    EXPECT_EQ(CVariantHandler(i4).GetFloat(f, 0, 1), 0);
    EXPECT_EQ(f, 70000.0f);
    EXPECT_EQ(CVariantHandler(r4).GetDouble(d, 0, 1), 0);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(CVariantHandler(boolean).GetBool(b, 0, 1), 0);
    // A boolVal of -1 comes back from GetBool as 255.
    EXPECT_EQ(b, 255);
    EXPECT_EQ(CVariantHandler(str).GetCString(t, "", 1), 0);
    EXPECT_EQ(t, "Größe");
    // A null string reads as success with an empty result, replacing the earlier "x".
    VARIANT nullText = make(VT_BSTR);
    nullText.strVal = nullptr;
    t = "x";
    EXPECT_EQ(CVariantHandler(nullText).GetCString(t, "", 1), 0);
    EXPECT_EQ(t, "");
}

TEST(VariantHandler, MissingArgumentGivesDefaultUnlessRequired)
{
    CVariantHandler missing(make(VT_ERROR));
    CVariantHandler neverGiven;
    for (const CVariantHandler* h : {&missing, &neverGiven}) {
        int32_t l = 11;
        EXPECT_EQ(h->GetLong(l, 7, 1), 2);
        EXPECT_EQ(l, 11);
        EXPECT_EQ(h->GetLong(l, 7, 0), 0);
        EXPECT_EQ(l, 7);
        std::string t = "alt";
        EXPECT_EQ(h->GetCString(t, "Vorgabe", 0), 0);
        EXPECT_EQ(t, "Vorgabe");
    }
    // SetVariant replaces what the handler holds.
    VARIANT i4 = make(VT_I4);
    i4.lVal = 3;
    // After SetVariant the handler no longer counts as missing.
    neverGiven.SetVariant(i4);
    int32_t l = 0;
    EXPECT_EQ(neverGiven.GetLong(l, 7, 1), 0);
    EXPECT_EQ(l, 3);
}

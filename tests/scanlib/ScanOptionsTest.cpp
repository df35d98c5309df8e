// The scanner library's option storage and product-name rule, on a capability table made here.
#include "platform/win/Win.h"
#include "scanlib/Internal.h"
#include "scanlib/ScanOptions.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

std::string read(const char* key)
{
    char buffer[64] = {};
    win::GetProfileStringA("Tesmo Probe", key, "<none>", buffer, sizeof buffer);
    return buffer;
}

TEST(ScanOptions, FixedRowsStoreWholeAndFractionUnderTwoKeys)
{
    testing_support::TempDir temp;
    // Only the three rows marked supported below are expected in the profile; every other row
    // keeps what freshOptions gives it.
    tarnex::ScanOptions o = tarnex::freshOptions();
    for (auto& row : o.rows) {
        if (row.capability == twain::cap::Brightness) {
            row.supported = true;
            row.value = twain::packFix(12.5);
        }
        if (row.capability == twain::cap::Contrast) {
            row.supported = true;
            row.value = twain::packFix(-3.25);
        }
        if (row.capability == twain::cap::Halftones) {
            row.supported = true;
            std::strcpy(row.text, "Dither 4x4");
        }
    }
    o.layout.frame.right = twain::toFix32(8.5);
    // The section name must come out as "Tesmo Probe", since read() looks there.
    tarnex::saveOptions(o, tarnex::profileSection("Probe"));
    // 12.5 is stored as whole 12 and fraction 32768 (half of 65536); the fraction's key ends one
    // letter further on ("Helligkeit", "Helligkeiu").
    EXPECT_EQ(read("Helligkeit"), "12");
    EXPECT_EQ(read("Helligkeiu"), "32768");
    // -3.25 is -4 and three quarters: the whole part in 16 bits, the fraction counting upwards.
    EXPECT_EQ(read("Kontrast"), "65532");
    EXPECT_EQ(read("Kontrasu"), "49152");
    EXPECT_EQ(read("Halbton"), "Dither 4x4");
    EXPECT_EQ(read("Xres"), "<none>");   // unsupported rows are not written
    // The frame's right edge of 8.5 splits the same way into 8 and 32768; the untouched left edge
    // is written as 0.
    EXPECT_EQ(read("Seitengröße rechts"), "8");
    EXPECT_EQ(read("Seitengröße rechtt"), "32768");
    EXPECT_EQ(read("Seitengröße links"), "0");
    EXPECT_EQ(twain::unpackFix(twain::packFix(-3.25)), -3.25);
}

TEST(ScanOptions, ProductNameFromTheWindowTitle)
{
    // In these cases the name is the text after the last dash with its leading space kept, a dash
    // without spaces around it gives an empty name, and a 40-character title without a dash is cut
    // to 33 characters.
    EXPECT_EQ(tarnex::productNameFromTitle("Folianta - Buch - Seite 3"), " Seite 3");
    EXPECT_EQ(tarnex::productNameFromTitle("A-B"), "");
    EXPECT_EQ(tarnex::productNameFromTitle("-"), "");
    EXPECT_EQ(tarnex::productNameFromTitle(std::string(40, 'x')), std::string(33, 'x'));
}

} // namespace

/*
 * When libambrel.so cannot be loaded, the image controls must still answer: xlate and
 * showPageProperties report failure, and translateStatus falls back to one fixed HRESULT and a
 * generic German text for every status.
 */
#include "platform/imaging/AmbrelLoader.h"
#include "platform/imaging/ErrorText.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"

#include <gtest/gtest.h>

// This test program is built in a folder of its own, away from libambrel.so.
TEST(AmbrelMissing, ControlsGoOnWithAPlainText)
{
    ASSERT_FALSE(imaging::ambrel::available());
    int32_t hresult = 0;
    QString text;
    EXPECT_FALSE(imaging::ambrel::xlate(imaging::status::FileNotFound, hresult, text));
    EXPECT_FALSE(imaging::ambrel::showPageProperties(nullptr, imaging::PageInfo{}, 1, QString(), true));
    imaging::TranslatedError t = imaging::translateStatus(imaging::status::FileNotFound);
    // The fallback is the same HRESULT that the library itself uses for its internal-control
    // error.
    EXPECT_EQ(t.hresult, int32_t(0x800A049A));
    EXPECT_EQ(t.description, QStringLiteral("Fehler der Bildsteuerung"));
    EXPECT_EQ(imaging::errorFor(imaging::status::Cancelled).number(), imaging::kCancelNumber);
}

#include "platform/imaging/AmbrelLoader.h"
#include "platform/imaging/ErrorText.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"

#include <gtest/gtest.h>

// This test program is built beside libambrel.so, where the image controls look first.
TEST(AmbrelLoader, TranslatesStatusThroughTheLibrary)
{
    ASSERT_TRUE(img::ambrel::available());
    const std::tuple<int32_t, int32_t, const char*> cases[] = {
        {img::status::FileNotFound, int32_t(0x800A0035), "Datei nicht gefunden"},
        {img::status::Cancelled, int32_t(0x800A7FF3), "Es wurde auf \"Abbrechen\" geklickt"},
        {img::status::InvalidPageType, int32_t(0x800A049B), "Ungültiger Seitentyp"},
        {0x2273, int32_t(0x800A049A), "Interner Steuerfehler"},
    };
    for (const auto& [status, hresult, text] : cases) {
        img::TranslatedError t = img::translateStatus(status);
        EXPECT_EQ(t.hresult, hresult) << std::hex << status;
        EXPECT_EQ(t.description, QString::fromUtf8(text)) << std::hex << status;
    }
    EXPECT_EQ(img::errorFor(img::status::FileNotFound).number(), 53);
    EXPECT_EQ(img::errorFor(img::status::Cancelled).number(), img::kCancelNumber);
}

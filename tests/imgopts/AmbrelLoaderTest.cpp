/*
 * Checks the image controls against the real libambrel.so: engine status codes must come back as
 * the library's HRESULTs and German texts through translateStatus and errorFor, and the
 * page-information sheet must open modal and read-only. The sheet is inspected from a zero-delay
 * timer, because showPageProperties does not return until the sheet closes.
 */
#include "platform/imaging/AmbrelLoader.h"
#include "platform/imaging/ErrorText.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

// This test program is built beside libambrel.so, where the image controls look first.
TEST(AmbrelLoader, TranslatesStatusThroughTheLibrary)
{
    // Every case below depends on the library being found; without it translateStatus falls back
    // to one plain text, and the rest would fail for an unrelated reason.
    ASSERT_TRUE(imaging::ambrel::available());
    // Each entry is an engine status, the HRESULT the library gives for it, and its German
    // description; 0x2273 is a status with no message of its own, so it gets the library's
    // internal-control error.
    const std::tuple<int32_t, int32_t, const char*> cases[] = {
        {imaging::status::FileNotFound, int32_t(0x800A0035), "Datei nicht gefunden"},
        {imaging::status::Cancelled, int32_t(0x800A7FF3), "Es wurde auf \"Abbrechen\" geklickt"},
        {imaging::status::InvalidPageType, int32_t(0x800A049B), "Ungültiger Seitentyp"},
        {0x2273, int32_t(0x800A049A), "Interner Steuerfehler"},
    };
    for (const auto& [status, hresult, text] : cases) {
        imaging::TranslatedError t = imaging::translateStatus(status);
        EXPECT_EQ(t.hresult, hresult) << std::hex << status;
        EXPECT_EQ(t.description, QString::fromUtf8(text)) << std::hex << status;
    }
    // errorFor yields an error whose number is checked here; a cancel must carry kCancelNumber
    // rather than a number taken from its HRESULT.
    EXPECT_EQ(imaging::errorFor(imaging::status::FileNotFound).number(), 53);
    EXPECT_EQ(imaging::errorFor(imaging::status::Cancelled).number(), imaging::kCancelNumber);
}

// The page-information sheet comes up read-only with the page's values.
TEST(AmbrelLoader, ShowsThePageReadOnly)
{
    imaging::PageInfo info;
    info.width = 827;
    info.height = 1169;
    info.xResolution = 100;
    info.yResolution = 100;
    info.pageType = imaging::pagetype::Rgb24;
    info.compressionType = imaging::compression::None;
    QStringList seen;
    // A zero-delay timer runs only once the modal sheet's event loop is turning, so this lambda
    // sees the sheet as the active modal widget.
    QTimer::singleShot(0, [&seen] {
        QWidget* sheet = QApplication::activeModalWidget();
        ASSERT_TRUE(sheet);
        auto* bmp = sheet->findChild<QRadioButton*>("optBmp");
        ASSERT_TRUE(bmp);
        seen << sheet->windowTitle() << QString::number(bmp->isChecked()) << QString::number(bmp->isEnabled());
        auto* tabs = sheet->findChild<QTabWidget*>("tabs");
        // The size tab is opened so cboSize is read as the user would see it.
        tabs->setCurrentIndex(2);
        seen << sheet->findChild<QComboBox*>("cboSize")->currentText();
        // Rejecting ends the modal loop; without it the call below never returns and the test
        // hangs.
        QMetaObject::invokeMethod(sheet, "reject");
    });
    EXPECT_TRUE(imaging::ambrel::showPageProperties(nullptr, info, imaging::filetype::Bmp, QString(), true));
    // 827 by 1169 pixels at 100 dpi is A4; the BMP choice is checked but disabled because the
    // sheet was opened read-only.
    EXPECT_EQ(seen, QStringList({"Seiteneigenschaften", "1", "0", "A4"}));
}

// The scanner library through its exported functions, on SANE's test backend: two devices
// ("test:0", "test:1"), grey at depth 1 (black and white), 50 dpi, a 20 x 20 mm area, the feeder
// selected (it holds ten sheets).
#include "tests/scanlib/ScanFixture.h"

#include <QCoreApplication>
#include <cmath>

namespace scan_tests {
namespace {

using testing_support::Asked;

std::string profileText(const char* section, const char* key)
{
    char buffer[256] = {};
    win::GetProfileStringA(section, key, "<none>", buffer, sizeof buffer);
    return buffer;
}

// Reads a device option as text and parses it; std::stod throws if the text is not a number.
double optionNumber(win::HWND owner, const char* name)
{
    return std::stod(twain::sourceOption(owner, name));
}

TEST_F(ScanFixture, OpenAndCloseLeaveNothingBehind)
{
    // open() has already configured, reopened and refilled the device, so the record checked here
    // belongs to a fresh open.
    ASSERT_EQ(open("test:0"), 0);
    EXPECT_STREQ(nameBuffer, "test:0");
    // record() copies the record out of its global block, so r does not follow later changes to
    // the block.
    TarnexScanner r = record();
    EXPECT_EQ(r.ownerWindow, owner);
    EXPECT_EQ(r.twainWindow, owner);
    // The signature takes up eight bytes and has no terminator, hence the explicit length.
    EXPECT_EQ(std::string(r.signature, 8), "ScanCB**");
    // Opening creates a minimised window of class "TWAIN SCANNER" titled with the device name, and
    // hangs the state block on the owner as the "TWAINScanner" property.
    EXPECT_TRUE(win::IsWindow(r.targetWindow));
    char cls[64] = {};
    win::GetClassNameA(r.targetWindow, cls, sizeof cls);
    EXPECT_STREQ(cls, "TWAIN SCANNER");
    char title[64] = {};
    win::GetWindowTextA(r.targetWindow, title, sizeof title);
    EXPECT_STREQ(title, "test:0");
    EXPECT_TRUE(win::IsIconic(r.targetWindow));
    EXPECT_EQ(win::GetPropA(owner, "TWAINScanner"), r.stateBlock);

    // Closing must undo all of it: the window, the property and every global block allocated since
    // SetUp.
    EXPECT_EQ(IMGCloseScanner(scanner), 0);
    scanner = 0;
    EXPECT_FALSE(win::IsWindow(r.targetWindow));
    EXPECT_EQ(win::GetPropA(owner, "TWAINScanner"), 0u);
    EXPECT_EQ(win::GlobalBlockCount(), blocksBefore);
}

TEST_F(ScanFixture, OpenSequenceErrors)
{
    TarnexHandle h = 0;
    char name[281] = "test:0";
    // Each call is wrong in exactly one way: an owner that is not a window, a null out pointer, a
    // non-zero last argument, a name that looks like a program file, an unknown device.
    EXPECT_EQ(IMGOpenScanner(0xDEAD0000, name, &h, 0), TARNEX_NOT_A_WINDOW);
    EXPECT_EQ(IMGOpenScanner(owner, name, nullptr, 0), TARNEX_NULL_ARGUMENT);
    EXPECT_EQ(IMGOpenScanner(owner, name, &h, 3), TARNEX_SCANNER_ERROR);
    std::snprintf(name, sizeof name, "C:/Scanner/Handler.EXE");
    EXPECT_EQ(IMGOpenScanner(owner, name, &h, 0), TARNEX_HANDLER_PROGRAM);
    std::snprintf(name, sizeof name, "nosuch:7");
    EXPECT_EQ(IMGOpenScanner(owner, name, &h, 0), TARNEX_NO_SOURCES);
    // None of the refused opens leaves the property on the owner.
    EXPECT_EQ(win::GetPropA(owner, "TWAINScanner"), 0u);

    ASSERT_EQ(open("test:0"), 0);
    TarnexHandle second = 0;
    std::snprintf(name, sizeof name, "test:1");
    // A second scanner on the same owner is refused, and its out handle stays 0.
    EXPECT_EQ(IMGOpenScanner(owner, name, &second, 0), TARNEX_ALREADY_OPEN);
    EXPECT_EQ(second, 0u);

    // Every function checks the handle first.
    uint32_t bits = 0;
    // The handle checks go in order: 0 is a null argument, a value that is not a block reports no
    // memory, and a record-sized block that was never opened reports not open.
    EXPECT_EQ(IMGGetCapability(0, &bits), TARNEX_NULL_ARGUMENT);
    EXPECT_EQ(IMGGetCapability(0x7777, &bits), TARNEX_NO_MEMORY);
    win::HGLOBAL closedHandle = win::GlobalAlloc(win::GHND, sizeof(TarnexScanner));
    EXPECT_EQ(IMGGetCapability(closedHandle, &bits), TARNEX_NOT_OPEN);
    win::GlobalFree(closedHandle);
    // IMGScanOpts is refused whatever its arguments, and IMGEnaPreFeed refuses 1 even on an open
    // scanner.
    EXPECT_EQ(IMGScanOpts(1, 2, 3), TARNEX_NOT_SUPPORTED);
    EXPECT_EQ(IMGEnaPreFeed(scanner, 1), TARNEX_BAD_FUNCTION);
}

TEST_F(ScanFixture, TheNameTwainInAnyCaseShowsTheSourceDialog)
{
    // The stored default is test:0, yet the dialog's answer decides: choosing index 1 writes
    // "test:1" back into nameBuffer.
    win::WriteProfileStringA("Tesmo", "Scanner", "test:0");
    prompt.answerChoice(1);
    ASSERT_EQ(open("TwAiN"), 0);
    EXPECT_STREQ(nameBuffer, "test:1");
    ASSERT_EQ(prompt.asked().size(), 1u);
    const Asked& asked = prompt.asked()[0];
    EXPECT_EQ(asked.kind, Asked::Kind::Choice);
    EXPECT_EQ(asked.title, QStringLiteral("Quelle auswählen"));
    ASSERT_EQ(asked.items.size(), 2);
    EXPECT_TRUE(asked.items[0].startsWith(QStringLiteral("test:0")));
    IMGCloseScanner(scanner);
    scanner = 0;

    // Cancelled: nothing stays open.
    prompt.answerChoice(std::nullopt);
    // Answering nothing cancels the dialog; open() returns before its configuring steps, and
    // neither the property nor a block is left behind.
    EXPECT_EQ(open("twain"), TARNEX_CANCELLED_DIALOG);
    EXPECT_EQ(win::GetPropA(owner, "TWAINScanner"), 0u);
    EXPECT_EQ(win::GlobalBlockCount(), blocksBefore);

    // Without a name the family's default source opens without a dialog.
    prompt.clear();
    TarnexHandle h = 0;
    // A null name skips the dialog; the handle goes into scanner so that TearDown closes it.
    ASSERT_EQ(IMGOpenScanner(owner, nullptr, &h, 0), 0);
    scanner = h;
    EXPECT_TRUE(prompt.asked().empty());
}

TEST_F(ScanFixture, WindowTitleGivesTheProductName)
{
    struct Case {
        const char* title;
        const char* product;
    } cases[] = {{"Folianta - Testbuch", " Testbuch"},
                 {"Folianta-Testbuch", ""},
                 {"Folianta", "Folianta"},
                 {"Ein sehr langer Fenstertitel ohne Strich darin", "Ein sehr langer Fenstertitel ohne"}};
    for (const Case& c : cases) {
        // The identity is built at open from the owner's title, so each title is set before its
        // open.
        win::SetWindowTextA(owner, c.title);
        ASSERT_EQ(open("test:0"), 0) << c.title;
        // The application identity sits at offset TARNEX_STATE_APP_IDENTITY in the state block and
        // is copied out with memcpy.
        auto* state = static_cast<uint8_t*>(win::GlobalLock(record().stateBlock));
        twain::Identity app;
        std::memcpy(&app, state + TARNEX_STATE_APP_IDENTITY, sizeof app);
        win::GlobalUnlock(record().stateBlock);
        EXPECT_STREQ(app.productName, c.product) << c.title;
        // The version 3.6 and its text do not depend on the title.
        EXPECT_EQ(app.version.majorNum, 3);
        EXPECT_EQ(app.version.minorNum, 6);
        EXPECT_STREQ(app.version.info, "TWAIN-Scannerschnittstelle 00");
        IMGCloseScanner(scanner);
        scanner = 0;
    }
    // An untitled owner takes the title of its parent.
    win::HWND child = makeWindow("TestOwner", "", owner);
    win::SetWindowTextA(owner, "Buch - Band 2");
    TarnexHandle h = 0;
    char name[281] = "test:0";
    ASSERT_EQ(IMGOpenScanner(child, name, &h, 0), 0);
    TarnexScanner r;
    std::memcpy(&r, win::GlobalLock(h), sizeof r);
    win::GlobalUnlock(h);
    twain::Identity app;
    std::memcpy(&app, static_cast<uint8_t*>(win::GlobalLock(r.stateBlock)) + TARNEX_STATE_APP_IDENTITY, sizeof app);
    win::GlobalUnlock(r.stateBlock);
    EXPECT_STREQ(app.productName, " Band 2");
    // h is closed here, because TearDown only closes scanner.
    IMGCloseScanner(h);
}

TEST_F(ScanFixture, SavedOptionsComeBackAndAnUnchangedFrameIsNotSetAgain)
{
    ASSERT_EQ(open("test:0"), 0);
    // Saving writes the device's current values under "Tesmo " plus the device name; each key
    // ending one letter further on ("Xret", "rechtt") holds the fraction of a 16.16 value.
    ASSERT_EQ(IMGSaveScanOpts(scanner), 0);
    EXPECT_EQ(profileText("Tesmo test:0", "PixelType"), "0");
    EXPECT_EQ(profileText("Tesmo test:0", "Xres"), "50");
    EXPECT_EQ(profileText("Tesmo test:0", "Xret"), "0");
    EXPECT_EQ(profileText("Tesmo test:0", "Bitdepth"), "1");
    EXPECT_EQ(profileText("Tesmo test:0", "Helligkeit"), "<none>");   // the test device has none
    // 20 mm = 0.787 inch: whole 0, fraction 51603.
    EXPECT_EQ(profileText("Tesmo test:0", "Seitengröße rechts"), "0");
    // 20 / 25.4 = 0.7874 inch, and 0.7874 × 65536 ≈ 51603.
    EXPECT_EQ(profileText("Tesmo test:0", "Seitengröße rechtt"), "51603");

    // The device's area changes behind the library's back; the stored frame equals the one
    // cached at open, so it is not set again.
    ASSERT_TRUE(twain::setSourceOption(owner, "br-x", "30"));
    // The stored frame matches the frame cached at open, so IMGGetScanOpts leaves br-x at 30.
    ASSERT_EQ(IMGGetScanOpts(scanner), 0);
    EXPECT_DOUBLE_EQ(optionNumber(owner, "br-x"), 30.0);

    // A stored frame that differs is set: one inch is 25.4 mm.
    win::WriteProfileStringA("Tesmo test:0", "Seitengröße rechts", "1");
    win::WriteProfileStringA("Tesmo test:0", "Seitengröße rechtt", "0");
    win::WriteProfileStringA("Tesmo test:0", "Xres", "75");
    win::WriteProfileStringA("Tesmo test:0", "Yres", "75");
    ASSERT_EQ(IMGGetScanOpts(scanner), 0);
    EXPECT_NEAR(optionNumber(owner, "br-x"), 25.4, 1e-3);
    EXPECT_DOUBLE_EQ(optionNumber(owner, "resolution"), 75.0);

    // Defaults bring back the device's own.
    ASSERT_EQ(IMGDefScanOpts(scanner), 0);
    // Defaults bring back 50 dpi and 20 mm.
    EXPECT_DOUBLE_EQ(optionNumber(owner, "resolution"), 50.0);
    EXPECT_DOUBLE_EQ(optionNumber(owner, "br-x"), 20.0);
}

TEST_F(ScanFixture, DataInfoBorrowsFromTheWholePartWhenTheFractionIsSmaller)
{
    ASSERT_EQ(open("test:0"), 0);
    // Left 0.75 inch (fraction 49152), right 1.25 inch (fraction 16384): half an inch wide.
    ASSERT_TRUE(twain::setSourceOption(owner, "tl-x", "19.05"));
    ASSERT_TRUE(twain::setSourceOption(owner, "br-x", "31.75"));
    ASSERT_TRUE(twain::setSourceOption(owner, "tl-y", "0"));
    ASSERT_TRUE(twain::setSourceOption(owner, "br-y", "25.4"));
    TarnexDataInfo info{};
    ASSERT_EQ(IMGGetScanDataInfo(scanner, &info, 0), 0);
    EXPECT_EQ(info.pixelType, 0);
    EXPECT_EQ(info.width, 25);
    EXPECT_EQ(info.height, 50);
    EXPECT_EQ(info.xResolution, 50);
    EXPECT_EQ(info.bitsPerSample, 1);
    EXPECT_EQ(info.samplesPerPixel, 1);
    // At one bit per pixel, 25 pixels need 25 bits, which take up 4 bytes.
    EXPECT_EQ(info.bytesPerLine, 4);

    // Colour: 3 samples of 8 bits; 25 pixels are 75 bytes, so the width grows by 1 to fill the line.
    ASSERT_TRUE(twain::setSourceOption(owner, "mode", "Color"));
    ASSERT_TRUE(twain::setSourceOption(owner, "depth", "8"));
    // IMGGetScanImageInfo fills the same structure from the current options; pixel type 2 is
    // colour.
    ASSERT_EQ(IMGGetScanImageInfo(scanner, &info), 0);
    EXPECT_EQ(info.pixelType, 2);
    EXPECT_EQ(info.samplesPerPixel, 3);
    EXPECT_EQ(info.bytesPerLine, 76);
    EXPECT_EQ(info.width, 26);
}

TEST_F(ScanFixture, TransferCountFollowsTheFlags)
{
    ASSERT_EQ(open("test:0"), 0);
    struct Case {
        uint32_t flags;
        uint32_t count;
        size_t pages;
    } cases[] = {{0, 1024, 10}, {0x10, 2, 2}, {0x2000 | 0x80, 4, 4}};
    for (const Case& c : cases) {
        // The first case reads until the feeder is empty, which fills it again for the cases after
        // it.
        received = Received{};
        EXPECT_EQ(scan(c.flags), 0) << c.flags;
        EXPECT_EQ(params.transferCount, c.count) << c.flags;
        EXPECT_EQ(received.pages.size(), c.pages) << c.flags;
        EXPECT_EQ(params.loopEntered, 1u);
        // Each page also reaches the status routine with its page number.
        EXPECT_EQ(received.statusPages.size(), c.pages);
    }
    // 20 mm at 50 dpi, one bit per pixel, all black.
    const TarnexPage& p = received.pages.front();
    EXPECT_EQ(p.pixelType, 0);
    // 0.787 inch × 50 dpi = 39.37, so 39 pixels each way; 0xFF is eight black pixels.
    EXPECT_EQ(p.width, 39);
    EXPECT_EQ(p.height, 39);
    EXPECT_DOUBLE_EQ(p.xResolution, 50.0);
    EXPECT_EQ(received.bits.front()[0], 0xFF);
}

TEST_F(ScanFixture, DeviceFaultsGiveTheirCodesAndKeepEarlierPages)
{
    struct Case {
        const char* status;
        int32_t code;
    } cases[] = {{"SANE_STATUS_JAMMED", TARNEX_PAPER_JAM},
                 {"SANE_STATUS_COVER_OPEN", TARNEX_COVER_OPEN},
                 {"SANE_STATUS_NO_DOCS", TARNEX_NO_PAPER},
                 {"SANE_STATUS_CANCELLED", TARNEX_SCAN_ABORTED},
                 {"SANE_STATUS_IO_ERROR", TARNEX_SCANNER_OFF}};
    ASSERT_EQ(open("test:0"), 0);
    for (const Case& c : cases) {
        // From the first page on.
        ASSERT_TRUE(twain::setSourceOption(owner, "read-return-value", c.status));
        received = Received{};
        EXPECT_EQ(scan(), c.code) << c.status;
        EXPECT_TRUE(received.pages.empty());
        EXPECT_EQ(params.endState, 2u);

        // After two pages.
        ASSERT_TRUE(twain::setSourceOption(owner, "read-return-value", "Default"));
        // With Default restored and the feeder full, the fault is switched on only after page 2,
        // so both earlier pages are kept along with the fault's code.
        refillFeeder();
        received.afterPage = [&](uint32_t n) {
            if (n == 2)
                twain::setSourceOption(owner, "read-return-value", c.status);
        };
        EXPECT_EQ(scan(), c.code) << c.status;
        EXPECT_EQ(received.pages.size(), 2u) << c.status;
        ASSERT_TRUE(twain::setSourceOption(owner, "read-return-value", "Default"));
    }
}

TEST_F(ScanFixture, EndingTheTransferKeepsWhatCameIn)
{
    ASSERT_EQ(open("test:0"), 0);
    received.afterPage = [&](uint32_t n) {
        if (n == 3)
            win::PostMessageA(record().targetWindow, 0x402, 0, 0);
    };
    EXPECT_EQ(scan(), TARNEX_SCAN_ABORTED);
    EXPECT_EQ(received.pages.size(), 3u);

    // The next acquisition is not touched by what the last one left.
    received = Received{};
    // A fresh 0x10 run gives its normal 2 pages, so nothing of the ended transfer lingers.
    EXPECT_EQ(scan(0x10), 0);
    EXPECT_EQ(received.pages.size(), 2u);
}

TEST_F(ScanFixture, TheProgramsEventsRunBetweenPages)
{
    // The scan's loop always has a message of its own waiting; the program's events (painting,
    // a click on cancel) must still have their turn while pages come in.
    ASSERT_EQ(open("test:0"), 0);
    bool ran = false;
    bool ranBeforeThird = false;
    received.afterPage = [&](uint32_t n) {
        if (n == 1)
            QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
        if (n == 3)
            ranBeforeThird = ran;
    };
    EXPECT_EQ(scan(), 0);
    EXPECT_TRUE(ranBeforeThird);
}

TEST_F(ScanFixture, AcquisitionRefusesABlockSmallerThanTheStateBlock)
{
    ASSERT_EQ(open("test:0"), 0);
    // As the other calls refuse a handle whose block is too small for its record.
    for (size_t size : {size_t(0), size_t(4), size_t(TARNEX_STATE_SIZE - 1)}) {
        win::HGLOBAL small = win::GlobalAlloc(win::GHND, size);
        params = TarnexScanParams{};
        params.ownerWindow = owner;
        params.scanner = scanner;
        EXPECT_EQ(IMGTwainScanPages(small, &params, &client), TARNEX_NO_MEMORY) << size;
        EXPECT_EQ(params.loopEntered, 0u);
        EXPECT_EQ(win::GlobalFree(small), 0u) << size;   // not left locked
    }
    // The real state block still scans afterwards.
    EXPECT_EQ(scan(0x10), 0);
    EXPECT_EQ(received.pages.size(), 2u);
}

TEST_F(ScanFixture, QuitMessageEndsTheLoopAtOnce)
{
    ASSERT_EQ(open("test:0"), 0);
    // WM_QUIT is posted to the thread before the scan, so the loop ends before any page, in state
    // 2 as a fault on the first page does.
    win::PostMessageA(0, win::WM_QUIT, 0, 0);
    EXPECT_EQ(scan(), TARNEX_SCAN_ABORTED);
    EXPECT_TRUE(received.pages.empty());
    EXPECT_EQ(params.endState, 2u);
}

TEST_F(ScanFixture, KnownSourceWindowComesToTheFront)
{
    // The source window is created first, so the later window is on top; after the scan, the
    // window of class "Twain Twunk_16" must be in front.
    win::HWND twunk = makeWindow("Twain Twunk_16", "Quelle");
    win::HWND other = makeWindow("Anderes", "Davor");
    ASSERT_EQ(win::GetTopWindow(0), other);
    ASSERT_EQ(open("test:0"), 0);
    EXPECT_EQ(scan(0x10), 0);
    EXPECT_EQ(win::GetTopWindow(0), twunk);
    win::DestroyWindow(twunk);
    win::DestroyWindow(other);
}

TEST_F(ScanFixture, StatusAndCapabilities)
{
    ASSERT_EQ(open("test:0"), 0);
    uint32_t status = 0, caps = 0;
    // paper starts at 7 so the check below shows the call wrote 0.
    uint16_t paper = 7;
    ASSERT_EQ(IMGScannerStatus(scanner, &status, &paper, &caps), 0);
    // The feeder is selected, but the test device cannot say whether paper is in it.
    EXPECT_EQ(status, 4u);
    EXPECT_EQ(paper, 0);
    EXPECT_EQ(caps, 4u);
    ASSERT_EQ(IMGGetCapability(scanner, &caps), 0);
    EXPECT_EQ(caps, 0x01u);
    uint16_t major = 0, minor = 0, c = 0, d = 0;
    ASSERT_EQ(IMGGetScanVersion(scanner, &major, &minor, &c, &d), 0);
    // Only the third version value is checked.
    EXPECT_EQ(c, 176);
}

} // namespace
} // namespace scan_tests

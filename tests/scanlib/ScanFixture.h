#pragma once
// An owner window, the test scanners and a scripted prompt for the scanner library's tests.
#include "platform/twain/Twain.h"
#include "platform/win/Win.h"
#include "scanlib/tarnex.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestScanners.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace scan_tests {

inline win::LRESULT plainProc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l)
{
    return win::DefWindowProcA(h, m, w, l);
}

inline win::HWND makeWindow(const char* cls, const char* title, win::HWND parent = 0)
{
    win::WNDCLASSA wc;
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = cls;
    win::RegisterClassA(&wc);
    return win::CreateWindowExA(0, cls, title, win::WS_CAPTION, 0, 0, 100, 100, parent, 0, nullptr, nullptr);
}

// The pages an acquisition delivered.
struct Received {
    std::vector<TarnexPage> pages;
    std::vector<std::vector<uint8_t>> bits;
    std::vector<uint16_t> statusPages;
    // Called after each page with its number; may change the source or end the transfer.
    std::function<void(uint32_t)> afterPage;
};

inline int32_t takePage(TarnexClient* client, const TarnexPage* page)
{
    auto* r = static_cast<Received*>(client->context);
    r->pages.push_back(*page);
    r->bits.emplace_back(page->bits, page->bits + size_t(page->bytesPerLine) * size_t(page->height));
    if (r->afterPage)
        r->afterPage(page->number);
    return 0;
}

class ScanFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = makeWindow("TestOwner", "Folianta - Testbuch");
        blocksBefore = win::GlobalBlockCount();
    }
    void TearDown() override
    {
        if (scanner)
            IMGCloseScanner(scanner);
        win::DestroyWindow(owner);
    }

    // The test backend keeps its devices' settings and the sheets left in its feeder for the
    // whole process: an open starts each test from the configured settings and a full feeder.
    int32_t open(const char* name)
    {
        std::snprintf(nameBuffer, sizeof nameBuffer, "%s", name);
        int32_t error = IMGOpenScanner(owner, nameBuffer, &scanner, 0);
        if (error)
            return error;
        const char* settings[][2] = {{"source", "Automatic Document Feeder"}, {"mode", "Gray"}, {"depth", "1"},
                                     {"resolution", "50"}, {"tl-x", "0"}, {"tl-y", "0"}, {"br-x", "20"},
                                     {"br-y", "20"}, {"read-return-value", "Default"}};
        for (auto& s : settings)
            twain::setSourceOption(owner, s[0], s[1]);
        IMGCloseScanner(scanner);
        scanner = 0;
        error = IMGOpenScanner(owner, nameBuffer, &scanner, 0);
        if (error)
            return error;
        refillFeeder();
        return 0;
    }

    // Reading until the feeder says it is empty fills it again.
    void refillFeeder()
    {
        scan();
        received = Received{};
    }

    TarnexScanner record() const
    {
        TarnexScanner r{};
        if (auto* p = static_cast<TarnexScanner*>(win::GlobalLock(scanner))) {
            r = *p;
            win::GlobalUnlock(scanner);
        }
        return r;
    }

    // Runs one acquisition with flags; the pages end up in received.
    int32_t scan(uint32_t flags = 0)
    {
        params = TarnexScanParams{};
        params.ownerWindow = owner;
        params.scanner = scanner;
        params.flags = flags;
        client = TarnexClient{};
        client.pageArrived = takePage;
        client.context = &received;
        client.statusRoutine = [](TarnexWindow, const char*, int32_t flag, uint16_t page, uint16_t) {
            if (flag == 2 && page)
                current->received.statusPages.push_back(page);
        };
        current = this;
        return IMGTwainScanPages(record().stateBlock, &params, &client);
    }

    testing_support::TempDir temp;
    testing_support::TestScanners scanners;
    testing_support::ScriptedPrompt prompt;
    win::HWND owner = 0;
    TarnexHandle scanner = 0;
    char nameBuffer[281] = {};
    size_t blocksBefore = 0;
    TarnexScanParams params{};
    TarnexClient client{};
    Received received;
    static inline ScanFixture* current = nullptr;
};

} // namespace scan_tests

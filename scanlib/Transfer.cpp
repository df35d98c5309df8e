// One acquisition from the open TWAIN source, and the notification window through which the
// source reports its transfers.
#include "scanlib/Internal.h"
#include "scanlib/ScanOptions.h"

namespace tarnex {
namespace {

using namespace twain;

// kTransferred carries the transfer count in wParam. kEnded and kEndTransfer, seen on the
// notification window, end the message loop of IMGTwainScanPages.
constexpr win::UINT kTransferred = 0x400;
constexpr win::UINT kEnded = 0x401;
constexpr win::UINT kEndTransfer = 0x402;
constexpr const char* kClassName = "TWAIN SCANNER";

// One brush is shared by every notification window. It is created on first use, recreated when the
// system colours change, and reset to 0 on WM_CLOSE so the next window makes a new one.
win::HBRUSH g_brush = 0;

// Sets the error word of the state block.
void markAbnormal(void* state)
{
    setStateField<uint32_t>(state, TARNEX_STATE_ERROR, 1);
}

// The callback the library registers with the source for one acquisition: what the source says
// goes into the state block and to the scanning control's caller record, which only the library
// knows.
class TransferEvents final : public AcquisitionEvents {
public:
    // Keeps a reference to params, so the object must not outlive them; IMGTwainScanPages holds
    // both for the whole acquisition.
    TransferEvents(void* state, const TarnexScanParams& params, TarnexClient* client)
        : state_(state), params_(params), client_(client)
    {
    }

    // Reports the page number to the client's status routine with code 2. Nothing is sent without
    // a client or routine.
    void reading(uint32_t page) override
    {
        if (client_ && client_->statusRoutine)
            client_->statusRoutine(params_.statusWindow, nullptr, 2, uint16_t(page), 0);
    }

    // Returns true when no client handler is set; otherwise it returns true only when the handler
    // returns 0. The bits pointer is passed on as is, not copied.
    bool pageArrived(const Page& page) override
    {
        if (!client_ || !client_->pageArrived)
            return true;
        TarnexPage out{};
        out.width = page.width;
        out.height = page.height;
        out.bytesPerLine = page.bytesPerLine;
        out.pixelType = page.pixelType;
        out.bitsPerPixel = page.bitsPerPixel;
        out.xResolution = page.xResolution;
        out.yResolution = page.yResolution;
        out.bits = page.bits;
        out.number = page.number;
        return client_->pageArrived(client_, &out) == 0;
    }

    // IMGTwainScanPages reads these after its loop to choose the error for a failed or cancelled
    // end.
    void ended(Result end) override
    {
        setStateField<uint16_t>(state_, TARNEX_STATE_END_RESULT, end.rc);
        setStateField<uint16_t>(state_, TARNEX_STATE_END_CONDITION, end.condition);
    }

private:
    void* state_;
    const TarnexScanParams& params_;
    TarnexClient* client_;
};

} // namespace

// Creates a 150 by 150 captioned window owned by owner. It loses its restore, size, minimize,
// maximize and close entries plus whatever entry then sits at position 1, and is shown minimized
// without taking focus.
HWND createNotificationWindow(HWND owner)
{
    if (!g_brush)
        g_brush = win::CreateSolidBrush(win::GetSysColor(win::COLOR_DESKTOP));
    win::WNDCLASSA wc;
    wc.style = 0;
    wc.lpfnWndProc = TwainWndProc;
    wc.hIcon = win::LoadIconA(nullptr, "DC_SCAN_ICO");
    wc.hCursor = win::LoadCursorA(nullptr, win::IDC_ARROW);
    wc.hbrBackground = g_brush;
    wc.lpszClassName = kClassName;
    // Registered every time; that the class exists already is no failure.
    win::RegisterClassA(&wc);
    HWND hwnd = win::CreateWindowExA(0, kClassName, "", win::WS_CAPTION | win::WS_SYSMENU | win::WS_THICKFRAME, 10,
                                     10, 150, 150, owner, 0, nullptr, nullptr);
    if (!hwnd)
        return 0;
    win::HMENU menu = win::GetSystemMenu(hwnd, false);
    for (win::UINT entry : {win::SC_RESTORE, win::SC_SIZE, win::SC_MINIMIZE, win::SC_MAXIMIZE, win::SC_CLOSE})
        win::DeleteMenu(menu, entry, win::MF_BYCOMMAND);
    win::DeleteMenu(menu, 1, win::MF_BYPOSITION);
    win::ShowWindow(hwnd, win::SW_SHOWMINNOACTIVE);
    return hwnd;
}

} // namespace tarnex

using namespace tarnex;

extern "C" {

// The state block stays locked for the whole acquisition. Its transfer and end fields are cleared
// first, the source is set up and enabled, messages are pumped until the source ends, then the
// source is disabled and the outcome is read from the state.
int32_t IMGTwainScanPages(TarnexHandle stateBlock, TarnexScanParams* params, TarnexClient* client)
{
    if (!stateBlock || !params)
        return TARNEX_NULL_ARGUMENT;
    LockedState locked(stateBlock);
    if (!locked)
        return TARNEX_NO_MEMORY;
    uint8_t* state = locked.get();

    const HWND owner = stateField<uint32_t>(state, TARNEX_STATE_OWNER);
    const HWND messageWindow = stateField<uint32_t>(state, TARNEX_STATE_MESSAGE_WINDOW);
    // Each acquisition starts from nothing transferred and nothing gone wrong.
    setStateField<uint32_t>(state, TARNEX_STATE_TRANSFER_DONE, 0);
    setStateField<uint16_t>(state, TARNEX_STATE_END_RESULT, 0);
    setStateField<uint16_t>(state, TARNEX_STATE_END_CONDITION, 0);
    setStateField<uint32_t>(state, TARNEX_STATE_ERROR, 0);
    params->loopEntered = 0;

    // 1. The transfer mechanism.
    Container mechanism;
    mechanism.capability = cap::XferMech;
    mechanism.kind = container::Range;
    mechanism.itemType = type::UInt16;
    // A transfer mode of 1 selects value 2 and any other mode selects 0. A non-zero setup result
    // stops the acquisition before anything else happens.
    mechanism.value = xferMode(owner) == 1 ? 2 : 0;
    if (xferSetup(owner, mechanism) != 0)
        return TARNEX_SCANNER_ERROR;

    // 2. The transfer count.
    const uint32_t flags = params->flags;
    // TARNEX_XFER_SMALL with TARNEX_XFER_FOUR gives 4, TARNEX_XFER_SMALL alone gives 2, and
    // anything else gives 1024. The count is written back into params.
    const uint32_t count = (flags & TARNEX_XFER_SMALL) ? ((flags & TARNEX_XFER_FOUR) ? 4 : 2) : 1024;
    params->transferCount = count;

    // 3. The source's own interface, or the stored options.
    TransferEvents events(state, *params, client);
    InterfaceChoice choice;
    choice.showInterface = (flags & TARNEX_SHOW_SOURCE_UI) != 0;
    choice.parent = messageWindow;
    choice.events = &events;
    // Without the source's interface, the profile options are set through the scanner handle
    // first; their result is ignored.
    if (!choice.showInterface)
        IMGGetScanOpts(params->scanner);

    // 4.
    hookOwner(params->ownerWindow, messageWindow, count | 0x8000000u, 0xCC000447u);

    // 5. The status text.
    if (flags & TARNEX_SHOW_STATUS) {
        // In status mode 0 the text is set directly, with a null text shown as empty. Otherwise
        // the routine gets code 1 when either client request word is set, and code 0 with both
        // page numbers when neither is.
        if (params->statusMode == 0) {
            win::SetWindowTextA(params->statusWindow, params->statusText ? params->statusText : "");
        } else if (client && client->statusRoutine) {
            if (client->request[0] || client->request[1])
                client->statusRoutine(params->statusWindow, params->statusText, 1, client->page, 0);
            else
                client->statusRoutine(params->statusWindow, params->statusText, 0, params->page, client->page);
        }
    }

    // 6. The source's window to the front.
    HWND front = sourceWindow(owner);
    // A window of one of these classes replaces the one sourceWindow found; the first class found
    // in this order wins.
    for (const char* cls : {"DS2main", "HPPScanMain", "Twain Twunk_16"})
        if (HWND found = win::FindWindowA(cls, nullptr)) {
            front = found;
            break;
        }
    if (front)
        win::SetWindowPos(front, win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);

    // 7.
    uint16_t enabled = enableSource(owner, choice);
    // Result 2 marks the state abnormal but still runs the loop. Any other non-zero result aborts
    // before the loop is entered.
    if (enabled == 2) {
        markAbnormal(state);
    } else if (enabled != 0) {
        markAbnormal(state);
        params->loopEntered = 0;
        return TARNEX_SCAN_ABORTED;
    }

    // 8. The message loop, until the source says it has ended.
    params->loopEntered = 1;
    win::MSG msg;
    // The loop also ends on WM_QUIT or an error. A message that processEvent takes is never
    // dispatched or checked, so the ending message must reach the window procedure to stop the
    // loop. For kEndTransfer, that means its request is sent before the loop breaks.
    while (win::GetMessageA(&msg, 0, 0, 0) > 0) {
        if (processEvent(msg))
            continue;
        if (!win::IsDialogMessageA(owner, &msg)) {
            win::TranslateMessage(&msg);
            win::DispatchMessageA(&msg);
        }
        if (msg.hwnd == messageWindow && (msg.message == kEnded || msg.message == kEndTransfer))
            break;
    }

    // 9, 10.
    if (params->callback)
        params->callback(0xFFFE);
    if (disableSource(owner) == 0)
        markAbnormal(state);

    // 11. Pages that came in leave the source's settings read back; an acquisition the device
    // ended on a fault reports that fault even when pages came in before it.
    const uint32_t done = stateField<uint32_t>(state, TARNEX_STATE_TRANSFER_DONE);
    const uint16_t endResult = stateField<uint16_t>(state, TARNEX_STATE_END_RESULT);
    const uint16_t endCondition = stateField<uint16_t>(state, TARNEX_STATE_END_CONDITION);
    // Pages that came in re-read the options while keeping the previous layout, and the probe's
    // result is ignored. For example, 3 pages followed by a Failure end with PaperJam return
    // TARNEX_PAPER_JAM.
    if (done != 0)
        probe(owner, optionsOf(stateBlock), true);
    else
        params->endState = 2;
    if (endResult == rc::Failure || endResult == rc::Cancel)
        return transferEndError(endResult, endCondition);
    return done != 0 ? 0 : TARNEX_SCAN_ABORTED;
}

// kTransferred and kEndTransfer act on lastStateBlock, the most recently opened connection, not on
// a block tied to this window.
int64_t TwainWndProc(TarnexWindow window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    switch (message) {
    case win::WM_PAINT: {
        win::PAINTSTRUCT paint;
        win::HDC dc = win::BeginPaint(window, &paint);
        win::RECT client;
        win::GetClientRect(window, &client);
        win::FillRect(dc, &client, g_brush);
        win::DrawIcon(dc, 0, 0, win::LoadIconA(nullptr, "DC_SCAN_ICO"));
        win::EndPaint(window, &paint);
        return 0;
    }
    // These messages are answered with 0 and get no default processing. Answering WM_QUERYOPEN
    // with 0 keeps the minimized window from being restored.
    case win::WM_CREATE:
    case win::WM_QUERYOPEN:
    case kEnded:
    case 0x403:
    case 0x404:
        return 0;
    // The brush is only forgotten here; the next createNotificationWindow creates a new one.
    case win::WM_CLOSE:
        g_brush = 0;
        win::DestroyWindow(window);
        return 0;
    // The brush is rebuilt in the new desktop colour and the whole window repainted.
    case win::WM_SYSCOLORCHANGE:
        if (g_brush)
            win::DeleteObject(g_brush);
        g_brush = win::CreateSolidBrush(win::GetSysColor(win::COLOR_DESKTOP));
        win::InvalidateRect(window, nullptr, true);
        return 0;
    case kTransferred: {
        LockedState state(lastStateBlock());
        if (!state)
            return 0;
        // The count is stored for IMGTwainScanPages, then passed on to the owner window and
        // handled before this returns.
        setStateField<uint32_t>(state.get(), TARNEX_STATE_TRANSFER_DONE, uint32_t(wParam));
        HWND owner = stateField<uint32_t>(state.get(), TARNEX_STATE_OWNER);
        win::SendMessageA(owner, kTransferred, wParam, 0);
        return 0;
    }
    case kEndTransfer: {
        LockedState state(lastStateBlock());
        if (!state)
            return 0;
        // The request is sent on the connection of the owner stored in the state block.
        Request end;
        end.code = 257;
        end.count = 1;
        twainRequest(stateField<uint32_t>(state.get(), TARNEX_STATE_OWNER), end);
        return 0;
    }
    default:
        return win::DefWindowProcA(window, message, wParam, lParam);
    }
}

} // extern "C"

// Scanner handles: opening and closing, the handle check every function starts with, and the
// status and information functions.
#include "scanlib/Internal.h"
#include "scanlib/ScanOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace tarnex {
namespace {

using namespace twain;

// The size allocated for every scanner handle, and the smallest block LockedScanner accepts as a
// record.
constexpr size_t kScannerSize = sizeof(TarnexScanner);
// The owner window property that holds the state block. While it is present, openTwain refuses a
// second connection on that window, and LockedScanner::twain reports the handle as a TWAIN one.
constexpr const char* kStateProperty = "TWAINScanner";
// The property on the notification window that holds its 40-byte block; dismantle frees that block
// before destroying the window.
constexpr const char* kMessageProperty = "TWAIN Scanner Msg";

// The state block of the most recently opened connection, returned by lastStateBlock. dismantle
// resets it to 0 when that block is freed.
HGLOBAL g_lastStateBlock = 0;

// Each byte goes through tolower as an unsigned char, so bytes above 127 are never passed to it as
// negative values.
std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Copies text into a fixed char field and cuts it to size - 1 bytes. For example, a 40-character
// text in a 34-byte field keeps 33 characters and a 0. size must be at least 1.
void copyField(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    // The field was zeroed above and at most size - 1 bytes are copied: its last byte stays 0.
    std::memcpy(field, text.data(), std::min(text.size(), size - 1)); // NOLINT(bugprone-not-null-terminated-result)
}

// The number a text spells, as the family's file library reads it.
uint16_t numberFrom(const char* text)
{
    // strtoul stops at the first non-digit, so "3" gives 3 and a text with no leading digit gives
    // 0. The result is cut to 16 bits.
    return uint16_t(std::strtoul(text, nullptr, 10));
}

// The buffer starts zeroed and holds at most 511 characters. A window with no title, or a failed
// call, yields an empty string.
std::string windowTitle(HWND hwnd)
{
    char buffer[512] = {};
    win::GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

// Builds the identity presented to the source manager. Its product name comes from the first
// window, walking from owner up through its parents, that has a non-empty title, run through
// productNameFromTitle. If no window has a title, the field keeps the Identity default.
Identity applicationIdentity(HWND owner)
{
    Identity id;
    id.version.majorNum = numberFrom("3");
    id.version.minorNum = numberFrom("6");
    id.version.language = 13;
    id.version.country = 1;
    copyField(id.version.info, sizeof id.version.info, "TWAIN-Scannerschnittstelle 00");
    id.protocolMajor = 1;
    id.protocolMinor = 5;
    id.supportedGroups = 3;
    copyField(id.manufacturer, sizeof id.manufacturer, "Folianta");
    copyField(id.productFamily, sizeof id.productFamily, "Folianta Bildsteuerelemente");
    for (HWND w = owner; w; w = win::GetParent(w)) {
        std::string title = windowTitle(w);
        if (!title.empty()) {
            copyField(id.productName, sizeof id.productName, productNameFromTitle(title));
            break;
        }
    }
    return id;
}

// Everything a TWAIN open built, taken down again.
void dismantle(HWND owner, HGLOBAL stateBlock, HWND messageWindow)
{
    // messageWindow is 0 when closeTwain keeps the window because the source has not let go of it.
    // Its property block is then left in place too.
    if (messageWindow) {
        if (HGLOBAL m = win::RemovePropA(messageWindow, kMessageProperty))
            win::GlobalFree(m);
        win::DestroyWindow(messageWindow);
    }
    if (stateBlock) {
        // The property is removed only while it still points at this block, so a block that a
        // later open set on the same owner stays.
        if (win::GetPropA(owner, kStateProperty) == stateBlock)
            win::RemovePropA(owner, kStateProperty);
        // The options are keyed by the block's value, so they are dropped before the block itself
        // is freed.
        forgetOptions(stateBlock);
        win::GlobalFree(stateBlock);
        if (g_lastStateBlock == stateBlock)
            g_lastStateBlock = 0;
    }
}

// The result of openTwain. On an error, stateBlock and messageWindow stay 0, and everything built
// so far has already been taken down.
struct TwainOpen {
    int32_t error = 0;
    HGLOBAL stateBlock = 0;
    HWND messageWindow = 0;
    std::string sourceName;
};

// The steps run in this order: claim the owner property, create the notification window and its
// block, record g_lastStateBlock, write the owner, window and application identity into the state,
// open the source manager, pick and open the source, then store its identity and reset its
// options. Each failure after the property is set goes through dismantle.
TwainOpen openTwain(HWND owner, const std::string& name)
{
    TwainOpen out;
    if (win::GetPropA(owner, kStateProperty)) {
        out.error = TARNEX_ALREADY_OPEN;
        return out;
    }
    // GHND gives zeroed, moveable memory, so every state field starts at 0.
    HGLOBAL block = win::GlobalAlloc(win::GHND, TARNEX_STATE_SIZE);
    if (!block || !win::SetPropA(owner, kStateProperty, block)) {
        if (block)
            win::GlobalFree(block);
        out.error = TARNEX_NO_PROPERTY;
        return out;
    }
    HWND messageWindow = createNotificationWindow(owner);
    // The 40-byte block is allocated only when the window exists.
    HGLOBAL messageBlock = messageWindow ? win::GlobalAlloc(win::GHND, 40) : 0;
    if (!messageWindow || !messageBlock || !win::SetPropA(messageWindow, kMessageProperty, messageBlock)) {
        if (messageBlock)
            win::GlobalFree(messageBlock);
        dismantle(owner, block, messageWindow);
        // A missing window maps to a scanner error. A window without its block or property maps to
        // TARNEX_NO_PROPERTY.
        out.error = messageWindow ? TARNEX_NO_PROPERTY : TARNEX_SCANNER_ERROR;
        return out;
    }
    // This is set before the remaining steps; dismantle clears it again if one of them fails.
    g_lastStateBlock = block;

    auto* state = static_cast<uint8_t*>(win::GlobalLock(block));
    if (!state) {
        dismantle(owner, block, messageWindow);
        out.error = TARNEX_NO_MEMORY;
        return out;
    }
    // The owner and the notification window are kept as 32-bit fields. IMGTwainScanPages reads
    // them back from here.
    setStateField<uint32_t>(state, TARNEX_STATE_OWNER, owner);
    setStateField<uint32_t>(state, TARNEX_STATE_MESSAGE_WINDOW, messageWindow);
    Identity application = applicationIdentity(owner);
    std::memcpy(state + TARNEX_STATE_APP_IDENTITY, &application, sizeof application);

    int32_t error = 0;
    Identity source;
    if (!dsmOpen(application, owner, messageWindow).ok()) {
        error = TARNEX_NOT_OPEN;
    } else {
        // A name other than "twain", in any case, names the source directly. An empty name,
        // "TWAIN" or "Twain" opens the selection dialog instead.
        if (!name.empty() && lowered(name) != "twain") {
            copyField(source.productName, sizeof source.productName, name);
        } else {
            Result chosen = sourceChoose(source, owner);
            // Cancelling the dialog gives TARNEX_CANCELLED_DIALOG. Another failure gives
            // TARNEX_SOURCE_DIALOG_FAILED when the condition is NoSource, and a scanner error
            // otherwise.
            if (chosen.rc == rc::Cancel)
                error = TARNEX_CANCELLED_DIALOG;
            else if (!chosen.ok())
                error = chosen.condition == cc::NoSource ? TARNEX_SOURCE_DIALOG_FAILED : TARNEX_SCANNER_ERROR;
        }
        if (!error) {
            Result opened = sourceOpen(source, owner);
            if (!opened.ok())
                error = openError(opened.condition);
        }
        // The manager is closed here only on the branch where dsmOpen succeeded.
        if (error)
            dsmClose(owner);
    }
    if (error) {
        // The block is unlocked before dismantle frees it.
        win::GlobalUnlock(block);
        dismantle(owner, block, messageWindow);
        out.error = error;
        return out;
    }
    std::memcpy(state + TARNEX_STATE_SOURCE_IDENTITY, &source, sizeof source);
    win::GlobalUnlock(block);
    // The product name may fill its field with no terminating 0; strnlen keeps the read within the
    // field.
    out.sourceName = std::string(source.productName, strnlen(source.productName, sizeof source.productName));
    // The notification window's title becomes the source's name.
    win::SetWindowTextA(messageWindow, out.sourceName.c_str());
    // optionsOf creates the entry on first use. The table is reset to a fresh one and records the
    // source's protocol version from its identity.
    ScanOptions& options = optionsOf(block);
    options = freshOptions();
    options.sourceProtocolMajor = source.protocolMajor;
    options.sourceProtocolMinor = source.protocolMinor;
    out.stateBlock = block;
    out.messageWindow = messageWindow;
    return out;
}

// If the state block cannot be locked, the source identity passed to sourceClose stays a default
// Identity. The source manager is closed whatever sourceClose returns.
void closeTwain(HWND owner, HGLOBAL stateBlock, HWND messageWindow)
{
    Identity source;
    if (LockedState state(stateBlock); state)
        std::memcpy(&source, state.get() + TARNEX_STATE_SOURCE_IDENTITY, sizeof source);
    uint16_t second = 0;
    Result closed = sourceClose(source, owner, second);
    dsmClose(owner);
    // The message window goes only when the source has let go of it.
    dismantle(owner, stateBlock, closed.ok() && second == 0 ? messageWindow : 0);
}

} // namespace

// Locks the handle for the object's lifetime. A null handle gives TARNEX_NULL_ARGUMENT, and a
// failed lock or a block smaller than TarnexScanner gives TARNEX_NO_MEMORY. A record whose
// targetWindow is 0 stays locked but reports TARNEX_NOT_OPEN, so every exported function stops on
// a closed handle.
LockedScanner::LockedScanner(TarnexHandle handle) : handle_(handle)
{
    if (!handle) {
        error_ = TARNEX_NULL_ARGUMENT;
        return;
    }
    record_ = static_cast<TarnexScanner*>(win::GlobalLock(handle));
    if (!record_ || win::GlobalSize(handle) < kScannerSize) {
        if (record_)
            win::GlobalUnlock(handle);
        record_ = nullptr;
        error_ = TARNEX_NO_MEMORY;
        return;
    }
    if (record_->targetWindow == 0)
        error_ = TARNEX_NOT_OPEN;
}

// state_ is set only when the block is non-null, locks, and is at least TARNEX_STATE_SIZE bytes.
// On a short block the lock is released again at once.
LockedState::LockedState(HGLOBAL block) : block_(block)
{
    if (!block)
        return;
    auto* state = static_cast<uint8_t*>(win::GlobalLock(block));
    if (!state)
        return;
    if (win::GlobalSize(block) < TARNEX_STATE_SIZE) {
        win::GlobalUnlock(block);
        return;
    }
    state_ = state;
}

// Unlocks only when the constructor kept the lock, which is exactly when state_ was set.
LockedState::~LockedState()
{
    if (state_)
        win::GlobalUnlock(block_);
}

LockedScanner::~LockedScanner()
{
    if (record_)
        win::GlobalUnlock(handle_);
}

// True while the record's twainWindow still carries the state property. Otherwise the exported
// functions send their request to the handler through handlerCommand.
bool LockedScanner::twain() const
{
    return record_ && record_->twainWindow && win::GetPropA(record_->twainWindow, kStateProperty) != 0;
}

// Reads at most 34 bytes at the source name offset. The result is empty when the block cannot be
// locked.
std::string sourceName(HGLOBAL stateBlock)
{
    std::string name;
    if (LockedState state(stateBlock); state) {
        const char* field = reinterpret_cast<const char*>(state.get() + TARNEX_STATE_SOURCE_NAME);
        name.assign(field, strnlen(field, 34));
    }
    return name;
}

HGLOBAL lastStateBlock()
{
    return g_lastStateBlock;
}

// Keeps at most 33 characters, which fits a 34-byte field and its 0. For example, "Letters -
// Editor" has its dash at index 8 with a space before it, giving " Editor" with the leading space.
// "Editor" has no dash and is kept as is. "Mail-Merge" gives an empty name, because no space
// precedes its dash.
std::string productNameFromTitle(const std::string& title)
{
    // The last dash counts, as the last dot does in a source name.
    size_t dash = title.rfind('-');
    if (dash == std::string::npos)
        return title.substr(0, 33);
    if (dash == 0 || title[dash - 1] != ' ')
        return {};
    return title.substr(dash + 1, 33);
}

// Maps the condition of a failed source open to a library code. Any condition not listed becomes
// TARNEX_SCANNER_ERROR.
int32_t openError(uint16_t condition)
{
    switch (condition) {
    case cc::LowMemory: return TARNEX_NO_MEMORY;
    case cc::NoSource: return TARNEX_NO_SOURCES;
    case cc::MaxConnections: return TARNEX_ALREADY_OPEN;
    case cc::BadCap:
    case cc::BadValue: return TARNEX_BAD_CALL;
    case cc::BadProtocol:
    case cc::SeqError: return TARNEX_SEQUENCE_ERROR;
    default: return TARNEX_SCANNER_ERROR;
    }
}

// Unlike openError, this maps BadDest to a sequence error and sends NoSource and MaxConnections to
// the scanner-error default.
int32_t capabilityError(uint16_t condition)
{
    switch (condition) {
    case cc::LowMemory: return TARNEX_NO_MEMORY;
    case cc::BadCap:
    case cc::BadValue: return TARNEX_BAD_CALL;
    case cc::SeqError:
    case cc::BadDest: return TARNEX_SEQUENCE_ERROR;
    default: return TARNEX_SCANNER_ERROR;
    }
}

// A Cancel result wins over any condition. A double feed reports the code one above
// TARNEX_PAPER_JAM.
int32_t transferEndError(uint16_t result, uint16_t condition)
{
    if (result == rc::Cancel)
        return TARNEX_SCAN_ABORTED;
    switch (condition) {
    case cc::PaperJam: return TARNEX_PAPER_JAM;
    case cc::PaperDoubleFeed: return TARNEX_PAPER_JAM + 1;
    case cc::CheckDeviceOnline: return TARNEX_SCANNER_OFF;
    case cc::Interlock: return TARNEX_COVER_OPEN;
    case cc::NoMedia: return TARNEX_NO_PAPER;
    case cc::LowMemory: return TARNEX_NO_MEMORY;
    case cc::MaxConnections: return TARNEX_BUSY;
    default: return TARNEX_SCANNER_ERROR;
    }
}

// Maps the handler's status word; 0 is success and any unlisted status is a scanner error. Status
// 21 never arrives here, because handlerCommand handles it first.
int32_t handlerStatusError(uint16_t status)
{
    switch (status) {
    case 0: return 0;
    case 3: return TARNEX_TIMEOUT;
    case 4: return TARNEX_BUSY;
    case 5: return TARNEX_NO_MEMORY;
    case 7: return TARNEX_BAD_IMAGE_SIZE;
    case 9:
    case 12:
    case 26:
    case 27: return TARNEX_BAD_CALL;
    case 13: return TARNEX_BAD_FUNCTION;
    case 14: return TARNEX_SEQUENCE_ERROR;
    case 18: return TARNEX_SOURCE_DIALOG_FAILED;
    case 22: return TARNEX_SCANNER_OFF;
    case 23: return TARNEX_NO_PAPER;
    case 24: return TARNEX_COVER_OPEN;
    case 28: return TARNEX_SCAN_ABORTED;
    default: return TARNEX_SCANNER_ERROR;
    }
}

// SendMessageA returns only after the target window has handled the message, so the handler's
// status is already in the record when it is read. The status is cleared first so a stale value is
// not read back. With status 21, the low four bits of params[0] are added to TARNEX_PAPER_JAM:
// 0x11 gives TARNEX_PAPER_JAM + 1, the same code transferEndError uses for a double feed.
int32_t handlerCommand(LockedScanner& scanner, uint16_t command)
{
    scanner->command = command;
    scanner->status = 0;
    win::SendMessageA(scanner->targetWindow, kHandlerMessage, scanner.handle(), 0);
    uint16_t status = scanner->status;
    if (status == 21)
        return TARNEX_PAPER_JAM + (scanner->params[0] & 0xF);
    return handlerStatusError(status);
}

} // namespace tarnex

using namespace tarnex;

extern "C" {

// A non-zero mode hands the whole open to openOther. Otherwise a null or empty name falls back to
// the family setting, names ending in ".exe" are refused, and the TWAIN connection is opened,
// hooked and probed. Each failure frees the handle, so the caller receives *scanner only on
// success.
int32_t IMGOpenScanner(TarnexWindow owner, char* name, TarnexHandle* scanner, int32_t mode)
{
    if (!win::IsWindow(owner))
        return TARNEX_NOT_A_WINDOW;
    if (!scanner)
        return TARNEX_NULL_ARGUMENT;
    if (mode != 0)
        return twain::openOther(owner, mode) & 0xFFFF;
    HGLOBAL handle = win::GlobalAlloc(win::GHND, kScannerSize);
    if (!handle)
        return TARNEX_NO_MEMORY;

    std::string wanted = name ? std::string(name) : std::string();
    if (wanted.empty()) {
        // One byte more than the 80 passed, so the setting always ends with a 0.
        char fallback[81] = {};
        if (twain::familySetting("Scanner", "Tesmo", "", fallback, 80))
            wanted = fallback;
    }
    if (!wanted.empty()) {
        // Only the checks look at the name lowered: SANE's device names are case-sensitive.
        std::string low = lowered(wanted);
        size_t dot = low.rfind('.');
        // The check uses the last dot, so "scan.EXE" is refused and "scan.exe.old" is not.
        if (dot != std::string::npos && low.substr(dot) == ".exe") {
            win::GlobalFree(handle);
            return TARNEX_HANDLER_PROGRAM;
        }
    }
    TwainOpen opened = openTwain(owner, wanted);
    if (opened.error) {
        win::GlobalFree(handle);
        return opened.error;
    }
    // The owner is hooked only when a name, given or taken from the setting, was present. If
    // hooking fails, the just-opened connection is closed again.
    if (!wanted.empty() && twain::hookOwner(owner, opened.messageWindow, 0x80000000u, 0x80000000u) != 0) {
        closeTwain(owner, opened.stateBlock, opened.messageWindow);
        win::GlobalFree(handle);
        return TARNEX_BAD_REGISTRATION;
    }
    // The caller's name buffer is overwritten with the source's name and must hold 281 bytes.
    if (name)
        copyField(name, 281, opened.sourceName);

    // targetWindow becomes non-zero here, which is what marks the handle as open for
    // LockedScanner.
    auto* record = static_cast<TarnexScanner*>(win::GlobalLock(handle));
    record->targetWindow = opened.messageWindow;
    record->ownerWindow = owner;
    record->twainWindow = owner;
    record->stateBlock = opened.stateBlock;
    // Eight bytes with no terminating 0.
    std::memcpy(record->signature, "ScanCB**", 8);
    win::GlobalUnlock(handle);

    // A source whose capabilities cannot be read is of no use: it is closed again.
    if (int32_t error = probe(owner, optionsOf(opened.stateBlock), false)) {
        closeTwain(owner, opened.stateBlock, opened.messageWindow);
        win::GlobalFree(handle);
        return error;
    }
    *scanner = handle;
    return 0;
}

// The lock is taken inside the inner scope so it is released before GlobalFree. Clearing
// targetWindow first makes any further use of a surviving copy of the handle report
// TARNEX_NOT_OPEN. GlobalFree returns 0 on success.
int32_t IMGCloseScanner(TarnexHandle handle)
{
    {
        LockedScanner s(handle);
        if (s.error())
            return s.error();
        if (s.twain())
            closeTwain(s->ownerWindow, s->stateBlock, s->targetWindow);
        s->targetWindow = 0;
    }
    return win::GlobalFree(handle) == 0 ? 0 : TARNEX_NO_MEMORY;
}

// For TWAIN, the options are read from the profile section named after the current source and set
// on it.
int32_t IMGGetScanOpts(TarnexHandle handle)
{
    LockedScanner s(handle);
    if (s.error())
        return s.error();
    if (!s.twain())
        return handlerCommand(s, 11);
    return applyOptions(s->ownerWindow, optionsOf(s->stateBlock), profileSection(sourceName(s->stateBlock)));
}

int32_t IMGSaveScanOpts(TarnexHandle handle)
{
    LockedScanner s(handle);
    if (s.error())
        return s.error();
    if (!s.twain())
        return handlerCommand(s, 12);
    // The wait cursor shows while the profile is written, and the previous cursor is restored
    // afterwards.
    win::HCURSOR previous = win::SetCursor(win::LoadCursorA(nullptr, win::IDC_WAIT));
    saveOptions(optionsOf(s->stateBlock), profileSection(sourceName(s->stateBlock)));
    win::SetCursor(previous);
    return 0;
}

int32_t IMGDefScanOpts(TarnexHandle handle)
{
    LockedScanner s(handle);
    if (s.error())
        return s.error();
    if (!s.twain())
        return handlerCommand(s, 1);
    // Resets every supported row and the layout to the source's own values.
    return defaultOptions(s->ownerWindow, optionsOf(s->stateBlock));
}

// Reports TARNEX_NOT_SUPPORTED whatever the arguments.
int32_t IMGScanOpts(uint32_t, uint32_t, uint32_t)
{
    return TARNEX_NOT_SUPPORTED;
}

// Reports TARNEX_NOT_SUPPORTED whatever the arguments.
int32_t IMGScanOpts_Enh(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)
{
    return TARNEX_NOT_SUPPORTED;
}

// Returns a value-initialized variant.
TarnexVariant IMGGetScanCapability(void)
{
    return TarnexVariant{};
}

// Ignores its arguments and reports success.
int32_t IMGSetScanCapability(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)
{
    return 0;
}

// Hands out a per-window zeroed 1136-byte block under the "Scanner" property, creating it on first
// call; *created says whether this call made it. The block is returned locked.
int32_t IMGScanProp(TarnexWindow window, TarnexHandle* block, void** address, int32_t* created)
{
    if (!win::IsWindow(window))
        return TARNEX_NOT_A_WINDOW;
    if (!block || !address || !created)
        return TARNEX_NULL_ARGUMENT;
    *created = 0;
    HGLOBAL h = win::GetPropA(window, "Scanner");
    if (!h) {
        h = win::GlobalAlloc(win::GHND, 1136);
        if (!h)
            return TARNEX_NO_MEMORY;
        if (!win::SetPropA(window, "Scanner", h)) {
            win::GlobalFree(h);
            return TARNEX_NO_PROPERTY;
        }
        *created = 1;
    }
    void* p = win::GlobalLock(h);
    if (!p)
        return TARNEX_NO_MEMORY;
    *block = h;
    *address = p;
    return 0;
}

int32_t IMGResetScanner(TarnexHandle handle)
{
    LockedScanner s(handle);
    if (s.error())
        return s.error();
    // A TWAIN connection has nothing to reset and reports success.
    return s.twain() ? 0 : handlerCommand(s, 3);
}

// The handler answers with the flags and parameters that are copied out below, even when its
// status is an error.
int32_t IMGScannerStatus(TarnexHandle handle, uint32_t* status, uint16_t* paper, uint32_t* capabilities)
{
    LockedScanner s(handle);
    if (s.error())
        return s.error();
    if (!status || !paper || !capabilities)
        return TARNEX_NULL_ARGUMENT;
    if (!s.twain()) {
        int32_t error = handlerCommand(s, 13);
        // The handler answers with the status bits in the flags, the paper word and the
        // capability bits in the parameters.
        *status = s->flags;
        *paper = s->params[0];
        *capabilities = uint32_t(s->params[1]) | (uint32_t(s->params[2]) << 16);
        return error;
    }
    *capabilities = 5;
    *status = 4;
    *paper = 0;
    // Capability bit 0 stays set only when the feeder is enabled and its loaded state can be read.
    // Status bit 0 then mirrors that state. For example, an enabled and loaded feeder gives status
    // 5 and capabilities 5, while a disabled one gives status 4 and capabilities 4.
    twain::Container enabled;
    enabled.capability = twain::cap::FeederEnabled;
    enabled.itemType = twain::type::Bool;
    if (twain::capGet(s->ownerWindow, enabled).ok() && enabled.value) {
        twain::Container loaded;
        loaded.capability = twain::cap::FeederLoaded;
        loaded.itemType = twain::type::Bool;
        if (twain::capGet(s->ownerWindow, loaded).ok()) {
            if (loaded.value)
                *status |= 1;
            else
                *status &= ~1u;
        } else {
            *capabilities &= ~1u;
        }
    } else {
        *capabilities &= ~1u;
    }
    return 0;
}

int32_t IMGGetCapability(TarnexHandle handle, uint32_t* capabilities)
{
    LockedScanner s(handle);
    if (s.error())
        return s.error();
    if (!capabilities)
        return TARNEX_NULL_ARGUMENT;
    if (!s.twain()) {
        int32_t error = handlerCommand(s, 0);
        *capabilities = s->flags;
        return error;
    }
    // Bit 0x01 means the feeder capability could be read, whatever its value. Bit 0x40 means
    // compression has a non-zero low word. Bit 0x1000 means rotation could be read. For example, a
    // source with a feeder and compression 1 but no rotation gives 0x41.
    uint32_t bits = 0;
    twain::Container c;
    c.capability = twain::cap::FeederEnabled;
    if (twain::capGet(s->ownerWindow, c).ok())
        bits |= 0x01;
    // Reset between queries so that neither a value nor an item type carries over from the
    // previous query.
    c = twain::Container{};
    c.capability = twain::cap::Compression;
    if (twain::capGet(s->ownerWindow, c).ok() && (c.value & 0xFFFF) != 0)
        bits |= 0x40;
    c = twain::Container{};
    c.capability = twain::cap::Rotation;
    if (twain::capGet(s->ownerWindow, c).ok())
        bits |= 0x1000;
    *capabilities = bits;
    return 0;
}

int32_t IMGGetScanVersion(TarnexHandle handle, uint16_t* major, uint16_t* minor, uint16_t* c, uint16_t* d)
{
    LockedScanner s(handle);
    if (s.error())
        return s.error();
    if (!major || !minor || !c || !d)
        return TARNEX_NULL_ARGUMENT;
    // The handler's answer is copied out even on error. A successful answer whose third word is
    // below 176 still yields TARNEX_OLD_HANDLER.
    if (!s.twain()) {
        int32_t error = handlerCommand(s, 23);
        *major = s->params[1];
        *minor = s->params[2];
        *c = s->params[3];
        *d = s->params[4];
        if (!error && *c < 176)
            return TARNEX_OLD_HANDLER;
        return error;
    }
    // If the state block cannot be locked, the version comes from a default Identity. The third
    // word is fixed at 176, so a TWAIN connection never reports TARNEX_OLD_HANDLER.
    twain::Identity source;
    if (LockedState state(s->stateBlock); state)
        std::memcpy(&source, state.get() + TARNEX_STATE_SOURCE_IDENTITY, sizeof source);
    *major = source.version.majorNum;
    *minor = source.version.minorNum;
    *c = 176;
    *d = 0;
    return 0;
}

} // extern "C"

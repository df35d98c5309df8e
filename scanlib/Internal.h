#pragma once
// What the parts of the scanner library share.
#include "platform/twain/Twain.h"
#include "scanlib/tarnex.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace tarnex {

using win::HGLOBAL;
using win::HWND;

// A scanner handle locked for one call; unlocked when it goes out of scope.
class LockedScanner {
public:
    explicit LockedScanner(TarnexHandle handle);
    ~LockedScanner();
    LockedScanner(const LockedScanner&) = delete;
    LockedScanner& operator=(const LockedScanner&) = delete;

    // 0, or the error of the handle check: null handle, lock failed, not open.
    int32_t error() const { return error_; }
    TarnexScanner* operator->() const { return record_; }
    TarnexScanner* record() const { return record_; }
    TarnexHandle handle() const { return handle_; }
    // True for a TWAIN source; false for a scanner handler driven by messages.
    bool twain() const;

private:
    TarnexHandle handle_;
    TarnexScanner* record_ = nullptr;
    int32_t error_ = 0;
};

// The message of the handler protocol.
constexpr win::UINT kHandlerMessage = 0x0700;
// Runs a handler command and maps its status.
int32_t handlerCommand(LockedScanner& scanner, uint16_t command);
int32_t handlerStatusError(uint16_t status);

// TWAIN conditions as errors: at source open, and in capability and layout calls.
int32_t openError(uint16_t condition);
int32_t capabilityError(uint16_t condition);
// How a transfer that ended on a fault of the device is reported.
int32_t transferEndError(uint16_t result, uint16_t condition);

// A state block locked for a call: null when the handle is no block, or a block too small for
// the state block's layout (the caller answers TARNEX_NO_MEMORY, as for a too small scanner record).
// Unlocked when it goes out of scope.
class LockedState {
public:
    explicit LockedState(HGLOBAL block);
    ~LockedState();
    LockedState(const LockedState&) = delete;
    LockedState& operator=(const LockedState&) = delete;
    uint8_t* get() const { return state_; }
    explicit operator bool() const { return state_ != nullptr; }

private:
    HGLOBAL block_;
    uint8_t* state_ = nullptr;
};

// Fields of a locked state block.
template <typename T> T stateField(const void* block, size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + offset, sizeof v);
    return v;
}
template <typename T> void setStateField(void* block, size_t offset, T v)
{
    std::memcpy(static_cast<uint8_t*>(block) + offset, &v, sizeof v);
}

// The source's product name kept in the state block.
std::string sourceName(HGLOBAL stateBlock);
// The most recent TWAIN open's state block: the notification window reaches its block through it.
HGLOBAL lastStateBlock();

// The notification window of a TWAIN open; 0 when it could not be made.
HWND createNotificationWindow(HWND owner);

// The product name of the application identity from a window title (see the open sequence).
std::string productNameFromTitle(const std::string& title);

} // namespace tarnex

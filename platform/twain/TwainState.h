#pragma once
// What the parts of the TWAIN side share: the SANE library's lock, the open devices and the
// connections of the owner windows.
#include "platform/twain/Twain.h"

#include <sane/sane.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace twain::detail {

// Every SANE call runs under this lock: discovery runs in a thread of its own.
std::recursive_mutex& saneLock();
// Initialises SANE once per process; false when it cannot be.
bool saneReady();
SANE_Int saneVersion();

// A SANE status as TWAIN sees it.
Result fromSane(SANE_Status status);

// An open SANE device, reached through option names.
class Device {
public:
    explicit Device(SANE_Handle handle) : handle_(handle) {}
    SANE_Handle handle() const { return handle_; }

    // The option's descriptor when the device has it and it is active now.
    const SANE_Option_Descriptor* active(const char* name, int* index = nullptr) const;
    SANE_Status number(const char* name, double& value) const;
    // The value is brought into the option's range or list first.
    SANE_Status setNumber(const char* name, double value, bool* inexact = nullptr);
    SANE_Status text(const char* name, std::string& value) const;
    SANE_Status setText(const char* name, const std::string& value, bool* inexact = nullptr);
    std::vector<std::string> textChoices(const char* name) const;
    // The range of a numeric option (min, max); false when it has none.
    bool range(const char* name, double& low, double& high) const;
    // Every settable option's value as text, by name.
    std::map<std::string, std::string> snapshot() const;
    // Sets what it can of values; options the device lacks are left alone.
    void restore(const std::map<std::string, std::string>& values);
    std::string valueText(const char* name) const;
    bool setValueText(const char* name, const std::string& value);

private:
    SANE_Handle handle_;
};

struct Acquisition {
    enum class Phase { Idle, Dialog, Starting, Reading, Ended };
    Phase phase = Phase::Idle;
    HWND notify = 0;
    bool showInterface = false;
    uint32_t generation = 0;
    uint32_t pages = 0;            // pages handed over in this acquisition
    SANE_Parameters params{};
    std::vector<uint8_t> frame;    // the frame being read
    size_t filled = 0;
    std::vector<uint8_t> colour;   // a three-pass page, put together channel by channel
    double xResolution = 0, yResolution = 0;
    AcquisitionEvents* events = nullptr;   // the caller's callback, from enable to disable
};

struct Connection {
    HWND owner = 0;
    HWND messageWindow = 0;
    Identity application;
    Identity source;
    SANE_Handle handle = nullptr;
    std::string device;
    HWND sourceWindow = 0;
    uint16_t units = 0;            // 0 inches, 1 centimetres
    uint32_t transferCount = 1024;
    uint16_t mechanism = 0;
    std::map<std::string, std::string> defaults;   // the device's options when it was opened
    Acquisition acquisition;
};

// Connections by owner window. Only the user-interface thread touches them.
std::map<HWND, Connection>& connections();
Connection* connection(HWND owner);
// The connection's open device; null when no source is open.
std::optional<Device> device(HWND owner);

// What the source dialog and the device remember between opens: the Windows profile file,
// section "SANE <device>".
std::map<std::string, std::string> rememberedOptions(const std::string& device);
void rememberOptions(const std::string& device, const std::map<std::string, std::string>& values);

// Messages of the source to itself, posted to the notification window.
constexpr win::UINT kShowInterface = 0x7F10;
constexpr win::UINT kStartPage = 0x7F11;
constexpr win::UINT kReadPage = 0x7F12;

} // namespace twain::detail

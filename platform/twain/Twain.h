#pragma once
// The TWAIN side of the scanner library, on SANE: the source manager is SANE itself, a source is
// a SANE device, and the TWAIN capabilities map to the device's SANE options. The operations
// take the owner window as the key of a connection, as the TWAIN access library they stand in
// for did. Results are TWAIN return codes (0 success, 1 failure, 2 check status, 3 cancel) with a
// TWAIN condition code where one applies.
//
// Pages are read in chunks from messages of the process's queue, so the program's message loop
// keeps running between them; each page, and how the acquisition ends, goes to the callback the
// caller registered when it enabled the source (AcquisitionEvents). This side knows nothing of
// the caller's records.
#include "platform/win/Win.h"

#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QObject;
class QWidget;

namespace twain {

using win::HWND;

#pragma pack(push, 2)
struct Version {
    uint16_t majorNum = 0, minorNum = 0, language = 0, country = 0;
    char info[34] = {};
};
struct Identity {
    uint32_t id = 0;
    Version version;
    uint16_t protocolMajor = 0, protocolMinor = 0;
    uint32_t supportedGroups = 0;
    char manufacturer[34] = {};
    char productFamily[34] = {};
    char productName[34] = {};
};
struct Fix32 {
    int16_t whole = 0;
    uint16_t frac = 0;
};
struct Frame {
    Fix32 left, top, right, bottom;
};
struct ImageLayout {
    Frame frame;
    uint32_t documentNumber = 0, pageNumber = 0, frameNumber = 0;
};
#pragma pack(pop)
static_assert(sizeof(Identity) == 156);
static_assert(offsetof(Identity, productName) == 122);
static_assert(sizeof(ImageLayout) == 28);

// A fixed 16.16 number as one 32-bit word: whole part in the low, fraction in the high half.
uint32_t packFix(double value);
double unpackFix(uint32_t word);
Fix32 toFix32(double value);
double fromFix32(Fix32 f);

namespace rc {
constexpr uint16_t Success = 0, Failure = 1, CheckStatus = 2, Cancel = 3;
}
namespace cc {
constexpr uint16_t Success = 0, Bummer = 1, LowMemory = 2, NoSource = 3, MaxConnections = 4, BadCap = 6,
                   BadProtocol = 9, BadValue = 10, SeqError = 11, BadDest = 12, Denied = 16, PaperJam = 20,
                   PaperDoubleFeed = 21, CheckDeviceOnline = 23, Interlock = 24, NoMedia = 29;
}
namespace cap {
constexpr uint16_t Compression = 0x0100, PixelType = 0x0101, Units = 0x0102, XferMech = 0x0103,
                   FeederEnabled = 0x1002, FeederLoaded = 0x1003, AutoBright = 0x1100, Brightness = 0x1101,
                   Contrast = 0x1103, Filter = 0x1106, Gamma = 0x1108, Halftones = 0x1109, Highlight = 0x110A,
                   Shadow = 0x1113, XResolution = 0x1118, YResolution = 0x1119, PixelFlavor = 0x111F,
                   Rotation = 0x1121, SupportedSizes = 0x1122, Threshold = 0x1123, XScaling = 0x1124,
                   YScaling = 0x1125, BitDepth = 0x112B, BitDepthReduction = 0x112C;
}
namespace type {
constexpr uint16_t Int16 = 1, Int32 = 2, UInt16 = 4, UInt32 = 5, Bool = 6, Fix32 = 7, Str32 = 9;
}
namespace container {
constexpr uint16_t Array = 3, Enumeration = 4, OneValue = 5, Range = 6;
}

// One capability read or written. value: the item (16-bit items in the low half; a fixed number
// packed as above). A text item goes through text (34 bytes); count is the number of items.
struct Container {
    uint16_t capability = 0;
    uint16_t kind = container::OneValue;
    uint16_t itemType = type::UInt16;
    uint32_t value = 0;
    char* text = nullptr;
    uint32_t count = 1;
};

struct Result {
    uint16_t rc = rc::Success;
    uint16_t condition = cc::Success;
    bool ok() const { return rc == rc::Success; }
};

struct LayoutRequest {
    bool set = false;
    bool reset = false;
    ImageLayout layout;
};

struct Request {
    uint16_t code = 0;
    uint32_t count = 0;
    void* data = nullptr;
};

// One scanned page as the source hands it over: rows top to bottom, bytesPerLine apart.
// pixelType: 0 black and white (1 bit, a set bit is black, first pixel in the high bit), 1 grey
// (8 bits), 2 RGB (24 bits, red first). bits belong to the source and last for the call only.
struct Page {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerLine = 0;
    uint16_t pixelType = 0;
    uint16_t bitsPerPixel = 0;
    double xResolution = 0;   // dots per inch
    double yResolution = 0;
    const uint8_t* bits = nullptr;
    uint32_t number = 0;      // 1-based within the acquisition
};

// The callback through which the source speaks to its caller during an acquisition: the only
// way back from this side to the scanner library, which registers it when it enables the source
// and keeps it until it disables the source. Called on the thread of the caller's message loop,
// from processEvent (and from twainRequest, when the caller ends the transfer).
class AcquisitionEvents {
public:
    virtual ~AcquisitionEvents() = default;
    // The page being read now (1-based); 0 when reading has ended.
    virtual void reading(uint32_t page) = 0;
    // A finished page; false refuses it, which ends the acquisition.
    virtual bool pageArrived(const Page& page) = 0;
    // How the transfers ended, before the end is posted (0x401) to the notification window.
    virtual void ended(Result end) = 0;
};

struct InterfaceChoice {
    bool showInterface = false;
    HWND parent = 0;
    AcquisitionEvents* events = nullptr;   // the caller's callback for this acquisition
};

// The source manager.
Result dsmOpen(const Identity& application, HWND owner, HWND messageWindow);
void dsmClose(HWND owner);
// The source dialog: 3 (cancel) when the user cancels; failure with condition 3 without sources.
Result sourceChoose(Identity& source, HWND owner);
// Opens the source whose product name is set; the identity is completed.
Result sourceOpen(Identity& source, HWND owner);
Result sourceClose(const Identity& source, HWND owner, uint16_t& second);

enum class CapMode { Get, Reset };
Result capGet(HWND owner, Container& c, CapMode mode = CapMode::Get);
Result capSet(HWND owner, const Container& c);
Result imageLayout(HWND owner, LayoutRequest& request);
// Code 257 with count 1 ends the pending transfer; code 6 reads the source's extra data byte.
Result twainRequest(HWND owner, Request& request);
uint16_t hookOwner(HWND owner, HWND window, uint32_t flags, uint32_t moreFlags);
uint16_t openOther(HWND owner, int32_t mode);

// Acquisition.
int xferMode(HWND owner);
uint16_t xferSetup(HWND owner, const Container& c);
HWND sourceWindow(HWND owner);
uint16_t enableSource(HWND owner, const InterfaceChoice& choice);
// Non-zero when the message was the source's and has been handled; what the source has to say
// reaches the caller through the callback it registered with enableSource.
int processEvent(const win::MSG& msg);
int disableSource(HWND owner);

// The family's settings (the Windows profile file): true when the key was found.
bool familySetting(const char* key, const char* section, const char* defaultValue, char* buffer, size_t size);

// Device discovery: runs once per process, in the background, the first time it is asked for;
// a program that ends meanwhile waits for it (Discovery.h).
struct SourceInfo {
    std::string productName;   // what identities and the source dialog call the source
    std::string device;        // SANE's device name
    std::string vendor, model, kind;
};
void startDiscovery();
bool discoveryFinished();
// Waits for discovery when it is still running.
std::vector<SourceInfo> sources();
// Calls done(present) once discovery has finished: at once when it has, else later in the
// thread of context, by a queued signal (not at all when context is gone by then).
void whenDiscovered(QObject* context, std::function<void(bool present)> done);

// The open source's own options, by SANE name, as text (numbers in the option's unit);
// for the source's dialog and for those who know the device.
std::string sourceOption(HWND owner, const char* name);
bool setSourceOption(HWND owner, const char* name, const std::string& value);
// The source's own dialog of its options (mode, resolution, area, brightness, contrast, source)
// for the open source; false when cancelled. What is chosen is set and kept for the next open.
bool sourceOptionsDialog(HWND owner, QWidget* parent, const QString& acceptText);

} // namespace twain

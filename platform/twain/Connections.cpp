// The source manager and the sources: opening, choosing and closing, per owner window.
#include "platform/prompt/Prompt.h"
#include "platform/twain/TwainState.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cstring>

namespace twain {
namespace detail {

// Every connection of the process, keyed by owner window, so each owner holds at most one; the map
// is made on first use and lives for the process.
std::map<HWND, Connection>& connections()
{
    static std::map<HWND, Connection> all;
    return all;
}

// Returns a pointer into the map, or null for an unknown owner; the pointer stays good until
// dsmClose erases that owner.
Connection* connection(HWND owner)
{
    auto it = connections().find(owner);
    return it == connections().end() ? nullptr : &it->second;
}

// Empty both for an owner without a connection and for one whose source is not open; the Device
// only wraps the open SANE handle.
std::optional<Device> device(HWND owner)
{
    Connection* c = connection(owner);
    if (!c || !c->handle)
        return std::nullopt;
    return Device(c->handle);
}

} // namespace detail

namespace {

using namespace detail;

// Zero-fills the 34-byte field, then copies at most 33 bytes, so the result is always terminated:
// a 40-character name keeps its first 33.
void copyName(char (&field)[34], const std::string& text)
{
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

// Going through unsigned char keeps bytes above 127 a valid argument for std::tolower; used to
// compare product names without regard to case.
std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

win::LRESULT sourceWindowProc(HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return win::DefWindowProcA(hwnd, message, wParam, lParam);
}

// A window that stands for the source's interface, so it can be brought to the front.
HWND makeSourceWindow(HWND owner, const std::string& title)
{
    win::WNDCLASSA wc;
    wc.lpfnWndProc = sourceWindowProc;
    wc.lpszClassName = "SANE Source";
    win::RegisterClassA(&wc);
    return win::CreateWindowExA(0, "SANE Source", title.c_str(), win::WS_CAPTION, 0, 0, 400, 300, owner, 0,
                                nullptr, nullptr);
}

} // namespace

// Checks run in this order: an owner that is no window gives BadDest, an owner already connected
// gives SeqError, and SANE failing to start gives Bummer. Only then is a connection with no open
// source stored.
Result dsmOpen(const Identity& application, HWND owner, HWND messageWindow)
{
    if (!win::IsWindow(owner))
        return {rc::Failure, cc::BadDest};
    if (connection(owner))
        return {rc::Failure, cc::SeqError};
    if (!saneReady())
        return {rc::Failure, cc::Bummer};
    Connection c;
    c.owner = owner;
    c.messageWindow = messageWindow;
    c.application = application;
    connections()[owner] = c;
    return {};
}

// Does nothing for an unknown owner. An open source is closed first, so its handle, acquisition
// and window go before the entry is erased; the value sourceClose writes to second is dropped.
void dsmClose(HWND owner)
{
    Connection* c = connection(owner);
    if (!c)
        return;
    if (c->handle) {
        uint16_t second = 0;
        sourceClose(c->source, owner, second);
    }
    connections().erase(owner);
}

// Fails with SeqError before dsmOpen and with NoSource when discovery found nothing; sources()
// waits for a search still running.
Result sourceChoose(Identity& source, HWND owner)
{
    if (!connection(owner))
        return {rc::Failure, cc::SeqError};
    std::vector<SourceInfo> list = sources();
    if (list.empty())
        return {rc::Failure, cc::NoSource};
    // The preferred scanner name from the profile, empty when not set, preselects the entry with
    // that product name; with no match the first entry is preselected, and with several the last.
    char preferred[80] = {};
    familySetting("Scanner", "Tesmo", "", preferred, sizeof preferred);
    QStringList items;
    int current = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const SourceInfo& s = list[i];
        QString item = QString::fromStdString(s.productName);
        QString about = QString::fromStdString(s.vendor + " " + s.model).trimmed();
        // Vendor and model are added only when they say something else: product "net:a" with
        // vendor "V" and model "M" shows as "net:a (V M)", while an empty vendor and model leave
        // "net:a" alone.
        if (!about.isEmpty() && about != item)
            item += QStringLiteral(" (") + about + ')';
        items << item;
        if (lowered(s.productName) == lowered(preferred))
            current = int(i);
    }
    std::optional<int> chosen = prompt::current().choose(QApplication::activeWindow(),
                                                         QStringLiteral("Quellen:"),
                                                         QStringLiteral("Quelle auswählen"), items, current);
    if (!chosen)
        return {rc::Cancel, cc::Success};
    if (*chosen < 0 || size_t(*chosen) >= list.size())
        return {rc::Failure, cc::BadValue};
    const SourceInfo& s = list[size_t(*chosen)];
    // Only the three names are filled; every other identity field is reset, and sourceOpen later
    // finds the device by the product name.
    source = Identity{};
    copyName(source.productName, s.productName);
    copyName(source.manufacturer, s.vendor);
    copyName(source.productFamily, s.model);
    return {};
}

Result sourceOpen(Identity& source, HWND owner)
{
    Connection* c = connection(owner);
    if (!c)
        return {rc::Failure, cc::SeqError};
    // One open source per owner; a second open on the same owner is refused.
    if (c->handle)
        return {rc::Failure, cc::MaxConnections};
    // The field need not be terminated, so its length is bounded by the field size.
    std::string wanted(source.productName, strnlen(source.productName, sizeof source.productName));
    if (wanted.empty())
        return {rc::Failure, cc::NoSource};
    // Product names match without regard to case, as source names always did; a name that no
    // discovered source carries is tried as SANE's own device name.
    SourceInfo found{wanted, wanted, {}, {}, {}};
    bool listed = false;
    // The first source whose product name matches without regard to case, or whose SANE device
    // name matches exactly, wins.
    for (const SourceInfo& s : sources())
        if (lowered(s.productName) == lowered(wanted) || s.device == wanted) {
            found = s;
            listed = true;
            break;
        }
    // A scanner serves one connection at a time. Most backends refuse a second open themselves
    // (busy); some, such as SANE's test device, would hand out a second handle to the same
    // device. Both are answered alike.
    for (const auto& [other, open] : connections())
        if (other != owner && open.handle && open.device == found.device)
            return {rc::Failure, cc::MaxConnections};
    // Held through open, snapshot and restore; the lock is recursive, so the Device calls below
    // take it again without blocking.
    std::lock_guard lock(saneLock());
    SANE_Handle handle = nullptr;
    SANE_Status st = sane_open(found.device.c_str(), &handle);
    if (st != SANE_STATUS_GOOD) {
        // An unlisted name that SANE rejects as invalid or unsupported named no device at all.
        if (!listed && (st == SANE_STATUS_INVAL || st == SANE_STATUS_UNSUPPORTED))
            return {rc::Failure, cc::NoSource};
        Result r = fromSane(st);
        // Other errors keep their mapped condition, except that BadValue and BadCap also become
        // NoSource; a busy device, for example, gives MaxConnections.
        return {rc::Failure, r.condition == cc::BadValue || r.condition == cc::BadCap ? cc::NoSource : r.condition};
    }
    c->handle = handle;
    c->device = found.device;
    Device dev(handle);
    // The device's own values are taken before the remembered ones are applied over them.
    c->defaults = dev.snapshot();
    dev.restore(rememberedOptions(found.device));

    SANE_Int version = saneVersion();
    copyName(source.productName, found.productName);
    copyName(source.manufacturer, found.vendor);
    copyName(source.productFamily, found.model);
    source.id = uint32_t(connections().size());
    source.version.majorNum = uint16_t(SANE_VERSION_MAJOR(version));
    source.version.minorNum = uint16_t(SANE_VERSION_MINOR(version));
    source.version.language = 13;
    source.version.country = 1;
    // The backend prefix of the device name: "net:host:dev" gives "SANE net"; a name without a
    // colon is used whole.
    std::string info = "SANE " + found.device.substr(0, found.device.find(':'));
    std::memset(source.version.info, 0, sizeof source.version.info);
    std::memcpy(source.version.info, info.data(), std::min(info.size(), sizeof source.version.info - 1));
    source.protocolMajor = 1;
    source.protocolMinor = 9;
    source.supportedGroups = 3;
    c->source = source;
    c->units = 0;
    c->sourceWindow = makeSourceWindow(owner, found.productName);
    return {};
}

Result sourceClose(const Identity&, HWND owner, uint16_t& second)
{
    second = 0;
    Connection* c = connection(owner);
    // SeqError also when the connection exists but its source is already closed.
    if (!c || !c->handle)
        return {rc::Failure, cc::SeqError};
    {
        std::lock_guard lock(saneLock());
        // Cancelling before closing ends any scan still running on the handle; the lock is
        // released before the window is destroyed.
        sane_cancel(c->handle);
        sane_close(c->handle);
    }
    // The connection itself stays, with no source, until dsmClose; sourceOpen may open one on it
    // again.
    c->handle = nullptr;
    c->acquisition = Acquisition{};
    if (c->sourceWindow)
        win::DestroyWindow(c->sourceWindow);
    c->sourceWindow = 0;
    return {};
}

uint16_t hookOwner(HWND owner, HWND, uint32_t flags, uint32_t)
{
    // Returns 1 for an unknown owner, else 0; with the flag set, a low word of 0 still gives a
    // count of one page.
    Connection* c = connection(owner);
    if (!c)
        return 1;
    // With bit 0x8000000 the low word is the number of pages the acquisition takes.
    if (flags & 0x8000000)
        c->transferCount = std::max<uint32_t>(1, flags & 0xFFFF);
    return 0;
}

uint16_t openOther(HWND, int32_t)
{
    // There is no other kind of scanner connection than a source.
    return 0x2403;
}

bool familySetting(const char* key, const char* section, const char* defaultValue, char* buffer, size_t size)
{
    // A null or empty buffer is refused. Returns true only when the key is present; otherwise the
    // default, cut to size - 1 bytes and terminated, is copied in.
    if (!buffer || size == 0)
        return false;
    // A sentinel default lets a missing key be told apart from a key stored with an empty value.
    const char* missing = "\x01";
    win::GetProfileStringA(section, key, missing, buffer, uint32_t(size));
    if (std::strcmp(buffer, missing) == 0) {
        std::string d = defaultValue ? defaultValue : "";
        std::memset(buffer, 0, size);
        std::memcpy(buffer, d.data(), std::min(d.size(), size - 1));
        return false;
    }
    return true;
}

std::string sourceOption(HWND owner, const char* name)
{
    std::optional<Device> dev = device(owner);
    return dev ? dev->valueText(name) : std::string();
}

bool setSourceOption(HWND owner, const char* name, const std::string& value)
{
    std::optional<Device> dev = device(owner);
    return dev && dev->setValueText(name, value);
}

} // namespace twain

// An acquisition: the source reads pages in chunks, each chunk in answer to a message of its own
// that the caller's message loop offers it through processEvent, so the program's events run in
// between. A finished page, the page being read and the end go to the callback the caller
// registered; the notification window hears of each transfer (0x400) and of the end (0x401).
#include "platform/twain/TwainState.h"

#include <QApplication>
#include <chrono>
#include <cstring>

namespace twain {
namespace {

using namespace detail;
using Phase = Acquisition::Phase;

constexpr win::UINT kTransferred = 0x400;
constexpr win::UINT kEnded = 0x401;
constexpr win::UINT kEndTransfer = 0x402;
// Written by a page sink that refused a page.
constexpr uint16_t kSinkRefused = 22;

void post(Connection& c, win::UINT message)
{
    win::PostMessageA(c.acquisition.notify, message, c.acquisition.generation, win::LPARAM(c.owner));
}

void recordEnd(Connection& c, Result end)
{
    if (AcquisitionEvents* events = c.acquisition.events)
        events->ended(end);
}

void reportStatus(Connection& c, uint32_t page)
{
    if (AcquisitionEvents* events = c.acquisition.events)
        events->reading(page);
}

// Ends the device's scan at once, even one that failed the moment it began: a backend's reader
// thread is cancelled only where it waits (ReaderCancel.cpp), never inside the allocator.
void cancelScan(Connection& c)
{
    std::lock_guard lock(saneLock());
    sane_cancel(c.handle);
}

void finish(Connection& c, Result end)
{
    Acquisition& a = c.acquisition;
    cancelScan(c);
    a.phase = Phase::Ended;
    a.frame.clear();
    a.frame.shrink_to_fit();
    a.colour.clear();
    recordEnd(c, end);
    reportStatus(c, 0);
    post(c, kEnded);
}

bool feederSelected(const Device& dev)
{
    std::string source;
    if (dev.text("source", source) != SANE_STATUS_GOOD)
        return false;
    for (char& ch : source)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return source.find("adf") != std::string::npos || source.find("feeder") != std::string::npos ||
           source.find("automatic document") != std::string::npos;
}

double resolution(const Device& dev, bool vertical)
{
    double v = 0;
    if (dev.number(vertical ? "y-resolution" : "x-resolution", v) == SANE_STATUS_GOOD ||
        dev.number("resolution", v) == SANE_STATUS_GOOD)
        return v;
    return 0;
}

void startPage(Connection& c, bool nextFrame)
{
    Acquisition& a = c.acquisition;
    if (!nextFrame) {
        if (a.pages >= c.transferCount) {
            finish(c, {});
            return;
        }
    }
    std::unique_lock lock(saneLock());
    // Devices refuse questions about their options while they scan.
    Device dev(c.handle);
    a.xResolution = resolution(dev, false);
    a.yResolution = resolution(dev, true);
    SANE_Status st = sane_start(c.handle);
    if (st == SANE_STATUS_NO_DOCS && a.pages > 0) {
        finish(c, {});   // the feeder has given all it had
        return;
    }
    if (st != SANE_STATUS_GOOD) {
        finish(c, fromSane(st));
        return;
    }
    if (sane_get_parameters(c.handle, &a.params) != SANE_STATUS_GOOD || a.params.bytes_per_line <= 0 ||
        a.params.pixels_per_line <= 0) {
        finish(c, {rc::Failure, cc::Bummer});
        return;
    }
    size_t lines = a.params.lines > 0 ? size_t(a.params.lines) : 64;
    // The previous page's buffer is taken again: a fresh one costs a fault for every page of
    // memory the first read touches.
    a.frame.resize(size_t(a.params.bytes_per_line) * lines);
    a.filled = 0;
    a.phase = Phase::Reading;
    lock.unlock();
    if (!nextFrame)
        reportStatus(c, a.pages + 1);
    // The status routine may have asked to end the transfer meanwhile.
    if (a.phase == Phase::Reading)
        post(c, kReadPage);
}

// The page in one of the three forms a caller takes: 1-bit, 8-bit grey, 24-bit RGB. A page the
// device delivered in such a form already is not copied.
struct Converted {
    const uint8_t* data = nullptr;
    std::vector<uint8_t> bits;   // the converted page, when it had to be
    int32_t bytesPerLine = 0;
    uint16_t pixelType = 0;
    uint16_t bitsPerPixel = 0;
};

bool convert(const SANE_Parameters& p, const uint8_t* data, int32_t lines, Converted& out)
{
    const int32_t width = p.pixels_per_line, bpl = p.bytes_per_line;
    const bool rgb = p.format == SANE_FRAME_RGB;
    if (p.format == SANE_FRAME_GRAY && p.depth == 1) {
        out.pixelType = 0;
        out.bitsPerPixel = 1;
        out.bytesPerLine = bpl;
        out.data = data;
        return true;
    }
    if ((p.format != SANE_FRAME_GRAY && !rgb) || (p.depth != 8 && p.depth != 16 && !(rgb && p.depth == 1)))
        return false;
    const int samples = rgb ? 3 : 1;
    out.pixelType = rgb ? 2 : 1;
    out.bitsPerPixel = uint16_t(8 * samples);
    out.bytesPerLine = width * samples;
    if (p.depth == 8 && bpl == out.bytesPerLine) {
        out.data = data;
        return true;
    }
    out.bits.resize(size_t(out.bytesPerLine) * size_t(lines));
    out.data = out.bits.data();
    for (int32_t y = 0; y < lines; ++y) {
        const uint8_t* in = data + size_t(y) * size_t(bpl);
        uint8_t* o = out.bits.data() + size_t(y) * size_t(out.bytesPerLine);
        for (int32_t i = 0; i < width * samples; ++i) {
            if (p.depth == 8) {
                o[i] = in[i];
            } else if (p.depth == 16) {
                uint16_t sample;   // SANE's 16-bit samples are in the machine's byte order
                std::memcpy(&sample, in + 2 * i, 2);
                o[i] = uint8_t(sample >> 8);
            } else {
                o[i] = (in[i / 8] >> (7 - i % 8)) & 1 ? 255 : 0;
            }
        }
    }
    return true;
}

void pageDone(Connection& c, const uint8_t* data, const SANE_Parameters& p, int32_t lines)
{
    Acquisition& a = c.acquisition;
    Converted page;
    if (!convert(p, data, lines, page)) {
        finish(c, {rc::Failure, cc::Bummer});
        return;
    }
    Page out;
    out.width = p.pixels_per_line;
    out.height = lines;
    out.bytesPerLine = page.bytesPerLine;
    out.pixelType = page.pixelType;
    out.bitsPerPixel = page.bitsPerPixel;
    out.xResolution = a.xResolution;
    out.yResolution = a.yResolution;
    out.bits = page.data;
    out.number = a.pages + 1;
    const bool taken = !a.events || a.events->pageArrived(out);
    if (a.phase != Phase::Reading)
        return;   // ended meanwhile, by a request to end the transfer
    if (!taken) {
        finish(c, {rc::Failure, kSinkRefused});
        return;
    }
    ++a.pages;
    win::SendMessageA(a.notify, kTransferred, a.pages, 0);
    if (a.phase != Phase::Reading)
        return;
    std::optional<Device> dev = device(c.owner);
    if (dev && feederSelected(*dev) && a.pages < c.transferCount) {
        a.phase = Phase::Starting;
        post(c, kStartPage);
    } else {
        finish(c, {});
    }
}

void frameDone(Connection& c)
{
    Acquisition& a = c.acquisition;
    const SANE_Parameters p = a.params;
    const int32_t lines = p.lines > 0 ? std::min<int32_t>(p.lines, int32_t(a.filled / size_t(p.bytes_per_line)))
                                      : int32_t(a.filled / size_t(p.bytes_per_line));
    if (p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE) {
        // One channel of a three-pass page.
        if (p.depth != 8) {
            finish(c, {rc::Failure, cc::Bummer});
            return;
        }
        const int channel = p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2;
        size_t need = size_t(p.pixels_per_line) * 3 * size_t(lines);
        if (a.colour.size() < need)
            a.colour.resize(need, 0);
        for (int32_t y = 0; y < lines; ++y)
            for (int32_t x = 0; x < p.pixels_per_line; ++x)
                a.colour[(size_t(y) * size_t(p.pixels_per_line) + size_t(x)) * 3 + size_t(channel)] =
                    a.frame[size_t(y) * size_t(p.bytes_per_line) + size_t(x)];
        if (!p.last_frame) {
            a.phase = Phase::Starting;
            startPage(c, true);
            return;
        }
        SANE_Parameters whole = p;
        whole.format = SANE_FRAME_RGB;
        whole.bytes_per_line = p.pixels_per_line * 3;
        std::vector<uint8_t> colour = std::move(a.colour);
        a.colour.clear();
        pageDone(c, colour.data(), whole, lines);
        return;
    }
    std::vector<uint8_t> frame = std::move(a.frame);
    pageDone(c, frame.data(), p, lines);
    // Kept for the next page of the feeder.
    if (a.phase == Phase::Starting && a.frame.empty())
        a.frame = std::move(frame);
}

void readPage(Connection& c)
{
    using Clock = std::chrono::steady_clock;
    Acquisition& a = c.acquisition;
    const size_t bpl = size_t(a.params.bytes_per_line);
    const auto until = Clock::now() + std::chrono::milliseconds(30);
    std::unique_lock lock(saneLock());
    do {
        if (a.filled == a.frame.size())
            a.frame.resize(std::max(a.frame.size() * 2, bpl * 64));
        SANE_Int got = 0;
        const size_t room = std::min<size_t>(a.frame.size() - a.filled, size_t(1) << 20);
        SANE_Status st = sane_read(c.handle, a.frame.data() + a.filled, SANE_Int(room), &got);
        if (st == SANE_STATUS_EOF) {
            lock.unlock();
            frameDone(c);
            return;
        }
        if (st != SANE_STATUS_GOOD) {
            lock.unlock();
            finish(c, fromSane(st));
            return;
        }
        a.filled += size_t(std::max<SANE_Int>(got, 0));
        if (got == 0)
            break;
    } while (Clock::now() < until);
    post(c, kReadPage);
}

bool showInterface(Connection& c)
{
    return sourceOptionsDialog(c.owner, QApplication::activeWindow(), QStringLiteral("Scannen"));
}

} // namespace

int xferMode(HWND owner)
{
    // Pages come in chunks (memory transfer) so that the program stays responsive meanwhile.
    return connection(owner) ? 1 : 0;
}

uint16_t xferSetup(HWND owner, const Container& c)
{
    Connection* conn = connection(owner);
    if (!conn || !conn->handle || c.capability != cap::XferMech)
        return 1;
    Container set = c;
    set.kind = container::OneValue;
    return capSet(owner, set).ok() ? 0 : 1;
}

HWND sourceWindow(HWND owner)
{
    Connection* c = connection(owner);
    return c ? c->sourceWindow : 0;
}

uint16_t enableSource(HWND owner, const InterfaceChoice& choice)
{
    Connection* c = connection(owner);
    if (!c || !c->handle || !win::IsWindow(choice.parent))
        return 1;
    Acquisition& a = c->acquisition;
    if (a.phase == Phase::Starting || a.phase == Phase::Reading || a.phase == Phase::Dialog)
        return 1;
    uint32_t generation = a.generation + 1;
    a = Acquisition{};
    a.generation = generation;
    a.notify = choice.parent;
    a.showInterface = choice.showInterface;
    a.events = choice.events;
    a.phase = choice.showInterface ? Phase::Dialog : Phase::Starting;
    post(*c, choice.showInterface ? kShowInterface : kStartPage);
    return 0;
}

int processEvent(const win::MSG& msg)
{
    if (msg.message < kShowInterface || msg.message > kReadPage)
        return 0;
    Connection* c = connection(HWND(msg.lParam));
    // A message of an acquisition that is over is the source's all the same: it goes nowhere.
    if (!c || !c->handle || msg.hwnd != c->acquisition.notify || msg.wParam != c->acquisition.generation)
        return 1;
    Acquisition& a = c->acquisition;
    switch (msg.message) {
    case kShowInterface:
        if (a.phase != Phase::Dialog)
            return 1;
        if (showInterface(*c)) {
            a.phase = Phase::Starting;
            post(*c, kStartPage);
        } else {
            finish(*c, {rc::Cancel, cc::Success});
        }
        return 1;
    case kStartPage:
        if (a.phase == Phase::Starting)
            startPage(*c, false);
        return 1;
    case kReadPage:
        if (a.phase == Phase::Reading)
            readPage(*c);
        return 1;
    default:
        return 1;
    }
}

int disableSource(HWND owner)
{
    Connection* c = connection(owner);
    if (!c)
        return 0;
    Acquisition& a = c->acquisition;
    const bool cutShort = a.phase != Phase::Ended;
    if (cutShort && c->handle) {
        std::lock_guard lock(saneLock());
        sane_cancel(c->handle);
    }
    // What the acquisition left in the queue must not reach the next one.
    win::MSG m;
    while (a.notify && win::PeekMessageA(&m, a.notify, kTransferred, kEndTransfer, win::PM_REMOVE)) {
    }
    while (a.notify && win::PeekMessageA(&m, a.notify, kShowInterface, kReadPage, win::PM_REMOVE)) {
    }
    uint32_t generation = a.generation;
    a = Acquisition{};
    a.generation = generation;
    return cutShort ? 0 : 1;
}

Result twainRequest(HWND owner, Request& request)
{
    Connection* c = connection(owner);
    if (!c || !c->handle)
        return {rc::Failure, cc::SeqError};
    if (request.code == 257 && request.count == 1) {
        Acquisition& a = c->acquisition;
        if (a.phase != Phase::Starting && a.phase != Phase::Reading && a.phase != Phase::Dialog)
            return {rc::Failure, cc::SeqError};
        cancelScan(*c);
        a.phase = Phase::Ended;
        a.frame.clear();
        a.colour.clear();
        recordEnd(*c, {rc::Cancel, cc::Success});
        reportStatus(*c, 0);
        return {};
    }
    // No source here has extra data or other requests.
    return {rc::Failure, cc::BadCap};
}

} // namespace twain

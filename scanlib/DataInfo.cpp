// What a scan will deliver (data information), the data options, information items and the
// requests that only scanner handlers answer.
#include "scanlib/Internal.h"
#include "scanlib/ScanOptions.h"

namespace tarnex {
namespace {

using namespace twain;

// Fetches the current value through capGet. On failure value is left untouched, so the caller's
// preset default stands.
bool readWord(HWND owner, uint16_t capability, uint32_t& value)
{
    Container c;
    c.capability = capability;
    if (!capGet(owner, c).ok())
        return false;
    value = c.value;
    return true;
}

// One side of the frame in pixels: the whole difference and the fraction difference, borrowing
// a whole unit when the far fraction is the smaller one, each times the resolution.
uint32_t extent(Fix32 from, Fix32 to, uint32_t resolution)
{
    // Example: left whole 1 frac 32768 (1.5) to right whole 3 frac 16384 (3.25) at 200 gives whole
    // 1 and fraction 49152, so 200 + 49152*200/65536 = 350 pixels.
    int32_t whole = int32_t(to.whole) - int32_t(from.whole);
    uint32_t fraction;
    if (to.frac < from.frac) {
        whole -= 1;
        fraction = uint32_t(to.frac) + 65536u - from.frac;
    } else {
        fraction = uint32_t(to.frac) - from.frac;
    }
    return uint32_t(whole * int32_t(resolution)) + fraction * resolution / 65536u;
}

} // namespace

// Fills the data information of a TWAIN source into the state block and info.
int32_t twainDataInfo(LockedScanner& s, TarnexDataInfo* info)
{
    const HWND owner = s->ownerWindow;
    uint32_t units = 0;
    // A nonzero unit is switched to unit 0 before resolution and layout are read, so both are read
    // in that unit. The result of capSet is not checked.
    if (readWord(owner, cap::Units, units) && (units & 0xFFFF) != 0) {
        Container inches;
        inches.capability = cap::Units;
        inches.value = 0;
        capSet(owner, inches);
    }
    uint32_t xres = 0, yres = 0, pixelType = 0, depth = 0;
    readWord(owner, cap::XResolution, xres);
    readWord(owner, cap::YResolution, yres);
    readWord(owner, cap::PixelType, pixelType);
    // Only the low 16 bits of each capability value are kept.
    xres &= 0xFFFF;
    yres &= 0xFFFF;
    pixelType &= 0xFFFF;
    // Pixel type 2 gives 3 samples and every other type gives 1. Type 0 gives 1 bit and the others
    // 8, unless the source reports a nonzero BitDepth.
    const uint32_t samples = pixelType == 2 ? 3 : 1;
    uint32_t bits = pixelType == 0 ? 1 : 8;
    if (readWord(owner, cap::BitDepth, depth) && (depth & 0xFFFF) != 0)
        bits = depth & 0xFFFF;

    // Words follow the order of the TarnexDataInfo fields copied below. Bytes per line stays 0
    // when the layout cannot be read.
    uint16_t words[8] = {uint16_t(pixelType), 0, 0, 0, uint16_t(xres), uint16_t(yres), uint16_t(bits),
                         uint16_t(samples)};
    LayoutRequest layout;
    int32_t error = 0;
    if (!imageLayout(owner, layout).ok()) {
        // Width and height become 0xFFFF and the error is returned, but the words are still stored
        // in the state block and the record.
        words[1] = words[2] = 0xFFFF;
        error = TARNEX_BAD_IMAGE_SIZE;
    } else {
        const Frame& f = layout.layout.frame;
        uint32_t width = extent(f.left, f.right, xres);
        uint32_t height = extent(f.top, f.bottom, yres);
        // Example: 8 bits, width 350, 3 samples gives 8400 bits and 1050 bytes, padded to 1052.
        // Because 1050 % 4 is 2, the reported width grows by 2 to 352, while bytes per line stays
        // 1052.
        uint32_t lineBits = bits * width * samples;
        uint32_t unpadded = lineBits / 8 + (lineBits % 8 ? 1 : 0);
        uint32_t bytesPerLine = (unpadded + 3) / 4 * 4;
        if (samples == 3 && (unpadded % 4 == 2 || unpadded % 4 == 3))
            width += 4 - unpadded % 4;
        words[1] = uint16_t(width);
        words[2] = uint16_t(height);
        words[3] = uint16_t(bytesPerLine);
    }
    uint16_t extra = 0;
    uint8_t extraByte = 0;
    Request request;
    request.code = 6;
    request.count = 1;
    request.data = &extraByte;
    // Request 6 fills one byte. When the request fails, extra stays 0.
    if (twainRequest(owner, request).ok())
        extra = extraByte;
    // The state block is written only if it locks, but the record's data words are always updated.
    if (LockedState state(s->stateBlock); state) {
        std::memcpy(state.get() + TARNEX_STATE_DATA_INFO, words, sizeof words);
        setStateField<uint16_t>(state.get(), TARNEX_STATE_EXTRA_BYTE, extra);
    }
    std::memcpy(s->data, words, sizeof words);
    if (info) {
        info->pixelType = words[0];
        info->width = words[1];
        info->height = words[2];
        info->bytesPerLine = words[3];
        info->xResolution = words[4];
        info->yResolution = words[5];
        info->bitsPerSample = words[6];
        info->samplesPerPixel = words[7];
        info->extra = extra;
    }
    // Only the layout can produce an error. Failed capability reads fall back to their defaults
    // silently.
    return error;
}

namespace {

void copyHandlerInfo(const LockedScanner& s, TarnexDataInfo* info)
{
    // Copies the eight words the handler command left in the record's data. Handlers supply no
    // extra byte, so it is always 0.
    info->pixelType = s->data[0];
    info->width = s->data[1];
    info->height = s->data[2];
    info->bytesPerLine = s->data[3];
    info->xResolution = s->data[4];
    info->yResolution = s->data[5];
    info->bitsPerSample = s->data[6];
    info->samplesPerPixel = s->data[7];
    info->extra = 0;
}

// Requests a TWAIN source has no counterpart for: the record is only released.
int32_t handlerOnly(TarnexHandle handle, uint16_t command, uint16_t value, int32_t twainResult)
{
    LockedScanner s(handle);
    if (s.error())
        return s.error();
    // On a TWAIN source nothing is sent. The preset result is returned, and TARNEX_BAD_FUNCTION
    // also sets status 13.
    if (s.twain()) {
        if (twainResult == TARNEX_BAD_FUNCTION)
            s->status = 13;
        return twainResult;
    }
    s->params[0] = value;
    return handlerCommand(s, command);
}

} // namespace
} // namespace tarnex

using namespace tarnex;

extern "C" {

int32_t IMGGetScanDataInfo(TarnexHandle handle, TarnexDataInfo* info, uint16_t handlerValue)
{
    LockedScanner s(handle);
    if (s.error())
        return s.error();
    if (!info)
        return TARNEX_NULL_ARGUMENT;
    if (s.twain())
        return twainDataInfo(s, info);
    // The handler gets handlerValue in params[0]. The record's words are copied into info even
    // when the command fails.
    s->params[0] = handlerValue;
    int32_t error = handlerCommand(s, 28);
    copyHandlerInfo(s, info);
    return error;
}

int32_t IMGSetDataOpts(TarnexHandle handle, uint16_t dataFormat, uint16_t compression, uint32_t flags,
                       TarnexWindow window, uint16_t page, uint16_t sizeKind, uint16_t width, uint16_t height,
                       uint16_t resolution)
{
    LockedScanner s(handle);
    if (s.error())
        return s.error();
    // The options go into the request fields: format, compression, page, width and height in
    // the parameters, the flags in the flag word, the size kind and resolution in the data words.
    s->params[0] = dataFormat;
    s->params[1] = compression;
    s->params[2] = page;
    s->params[3] = width;
    s->params[4] = height;
    s->flags = flags;
    s->data[4] = resolution;
    s->data[5] = resolution;
    std::memcpy(s->reserved80, &window, sizeof window);
    // The options are already written into the record before the size kind is checked, so a
    // rejected call still leaves them there. No TWAIN branch exists, so command 24 is always sent
    // to the handler.
    if (sizeKind != 1 && sizeKind != 2) {
        s->status = 26;
        return handlerStatusError(26);
    }
    return handlerCommand(s, 24);
}

int32_t IMGGetScanImageInfo(TarnexHandle handle, TarnexDataInfo* info)
{
    LockedScanner s(handle);
    if (s.error())
        return s.error();
    if (!info)
        return TARNEX_NULL_ARGUMENT;
    // Parameters and flags are cleared first, so the command sees no options left over from
    // earlier calls.
    std::memset(s->params, 0, sizeof s->params);
    s->flags = 0;
    if (s.twain()) {
        int32_t error = twainDataInfo(s, info);
        // A layout that cannot be read on a TWAIN source also sets status 7.
        if (error == TARNEX_BAD_IMAGE_SIZE)
            s->status = 7;
        return error;
    }
    int32_t error = handlerCommand(s, 24);
    copyHandlerInfo(s, info);
    return error;
}

int32_t IMGGetScanInfoItem(TarnexHandle handle, uint16_t item, uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d)
{
    LockedScanner s(handle);
    if (s.error())
        return s.error();
    if (!a || !b || !c || !d)
        return TARNEX_NULL_ARGUMENT;
    // Items other than 1, 2, 3, 9 and 10 are refused before the record is touched.
    if (item != 1 && item != 2 && item != 3 && item != 9 && item != 10)
        return TARNEX_BAD_CALL;
    s->params[0] = item;
    // A TWAIN source sends nothing, and the record's words are read as they stand.
    int32_t error = s.twain() ? 0 : handlerCommand(s, 29);
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.record());
    auto word = [&](size_t offset) {
        uint16_t w;
        // memcpy reads each word at its byte offset without needing alignment. Item 9 takes its
        // first two words from offsets 68 and 72 instead of 58 and 60.
        std::memcpy(&w, bytes + offset, 2);
        return w;
    };
    *a = item == 9 ? word(68) : word(58);
    *b = item == 9 ? word(72) : word(60);
    *c = word(62);
    *d = word(64);
    return error;
}

int32_t IMGScannerPaperFeed(TarnexHandle handle, uint16_t value)
{
    // On a TWAIN source, feed, eject, beep and key panel quietly answer 0.
    return handlerOnly(handle, 18, value, 0);
}

int32_t IMGScannerPaperEject(TarnexHandle handle, uint16_t value)
{
    return handlerOnly(handle, 19, value, 0);
}

int32_t IMGScannerBeep(TarnexHandle handle, uint16_t value)
{
    return handlerOnly(handle, 21, value, 0);
}

int32_t IMGEnaKeypanel(TarnexHandle handle, uint16_t value)
{
    return handlerOnly(handle, 32, value, 0);
}

int32_t IMGEnaPreFeed(TarnexHandle handle, uint16_t value)
{
    // On a TWAIN source, pre-feed requests answer TARNEX_BAD_FUNCTION and set status 13.
    return handlerOnly(handle, 30, value, TARNEX_BAD_FUNCTION);
}

int32_t IMGInqPreFeed(TarnexHandle handle, uint16_t* value)
{
    int32_t error = handlerOnly(handle, 31, 0, TARNEX_BAD_FUNCTION);
    if (value) {
        // Locked again after handlerOnly has released the handle. If that lock fails, 0 is
        // returned as the value.
        LockedScanner s(handle);
        *value = s.error() ? 0 : s->params[0];
    }
    return error;
}

} // extern "C"

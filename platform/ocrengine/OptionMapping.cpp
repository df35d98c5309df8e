/*
 * Turns the caller's processing options into the three things the engine uses: the worker request
 * (rotation and the pre-processing switches), a UTF-8 blacklist of disabled characters, and the
 * filters applied to the results. checkOptions gates the options first.
 */
#include "platform/ocrengine/OptionMapping.h"

#include "platform/ocrengine/Windows1252.h"

#include <QString>

namespace ocrengine {

namespace {

// Booleans are -1 for true; anything but 0 counts, as a lenient reader of 16-bit flags.
bool on(int16_t flag)
{
    return flag != 0;
}

} // namespace

int32_t checkOptions(const TOCRPROCESSOPTIONS& options)
{
    if (options.StructId != 0)
        return TOCRERR_BADSTRUCTID;
    switch (options.Orientation) {
    case TOCRORIENT_AUTO:
    case TOCRORIENT_90:
    case TOCRORIENT_180:
    case TOCRORIENT_270:
    case TOCRORIENT_OFF:
        return TOCR_OK;
    default:
        return TOCRERR_BADOPTIONS;
    }
}

wire::Request requestFor(const TOCRPROCESSOPTIONS& options)
{
    wire::Request r;
    r.autoOrient = options.Orientation == TOCRORIENT_AUTO;
    // For the three fixed turns the Orientation value itself becomes quarterTurns; auto and off
    // give 0.
    r.quarterTurns = options.Orientation >= TOCRORIENT_90 && options.Orientation <= TOCRORIENT_270
                         ? options.Orientation : 0;
    r.invertPage = on(options.InvertWholePage);
    // The "Off" flags are negated, so a zero flag leaves that step switched on.
    r.deskew = !on(options.DeskewOff);
    r.removeNoise = !on(options.NoiseRemoveOff);
    r.removeLines = !on(options.LineRemoveOff);
    r.deshade = !on(options.DeshadeOff);
    r.tryInverted = !on(options.InvertOff);
    r.autoSegment = on(options.SectioningOn);
    r.useDictionary = !on(options.LexOff);
    return r;
}

std::string blacklistFor(const TOCRPROCESSOPTIONS& options)
{
    QString list;
    // Control codes, the space and the line end are structure, not characters to recognise.
    for (int code = 33; code < 256; ++code)
        if (on(options.DisableCharacter[code]))
            if (const auto c = fromWindows1252(uint8_t(code)))
                list += QChar(*c);
    return list.toStdString();
}

ItemFilters filtersFor(const TOCRPROCESSOPTIONS& options)
{
    ItemFilters f;
    f.rejectCharacters = !on(options.CharacterRejectOff);
    f.rejectLines = !on(options.LineRejectOff);
    // The same range as the blacklist, so the filters and the engine's blacklist agree on which
    // codes are disabled.
    for (int code = 33; code < 256; ++code)
        f.disabled[size_t(code)] = on(options.DisableCharacter[code]);
    return f;
}

} // namespace ocrengine

#pragma once
// What each processing option does on this engine (the README has the table): the request the
// worker receives, the engine's blacklist, and the filters applied to what comes back.
#include "platform/ocrengine/Protocol.h"
#include "platform/ocrengine/ResultItems.h"
#include "platform/ocrengine/TOCRDll.h"

#include <string>

namespace ocrengine {

// TOCR_OK, TOCRERR_BADSTRUCTID or TOCRERR_BADOPTIONS.
int32_t checkOptions(const TOCRPROCESSOPTIONS& options);

// The picture-independent part of the request: rotation and the pre-processing switches.
wire::Request requestFor(const TOCRPROCESSOPTIONS& options);

// The disabled characters in UTF-8, as the engine's blacklist.
std::string blacklistFor(const TOCRPROCESSOPTIONS& options);

ItemFilters filtersFor(const TOCRPROCESSOPTIONS& options);

} // namespace ocrengine

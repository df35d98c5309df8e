#pragma once
// The engine's functions as the recognition run calls them. The program uses the library's own;
// a test may hand the window a table of its own to play back result buffers the engine would
// hardly ever produce.
#include "platform/ocrengine/TOCRDll.h"

namespace ocr {

struct EngineCalls {
    int32_t (*SetErrorMode)(int32_t jobNo, int32_t errorMode);
    int32_t (*Initialise)(int32_t* jobNo);
    int32_t (*DoJob)(int32_t jobNo, TOCRJOBINFO* jobInfo);
    int32_t (*GetJobStatus)(int32_t jobNo, int32_t* jobStatus);
    int32_t (*GetJobResults)(int32_t jobNo, int32_t* resultsSize, void* results);
    int32_t (*Shutdown)(int32_t jobNo);
    // May be null: the run then sleeps through each polling interval.
    int32_t (*GetJobEventHandle)(int32_t jobNo, int32_t* handle) = nullptr;
};

// The functions of libtocr.
const EngineCalls& engineLibrary();

} // namespace ocr

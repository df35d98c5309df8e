#pragma once
// Translation of the image family's error codes into the error code reported to scripts,
// a German message and a help context.
#include "imgopts/AmbrelExport.h"

#include <cstdint>
#include <string>

class AMBREL_EXPORT ErrMap {
public:
    // code: internal code (> 0) or HRESULT (< 0); 0 returns 0 and changes nothing.
    // text: when a message is found it becomes the message, or message + "\n\n" + the old text
    //       when it held text already. helpContext: receives the message's help id only when 0.
    // Returns the HRESULT found; 0x800A049A for a code the tables do not know. Never fails.
    // The last two arguments are accepted for callers that pass them and are not read.
    static int32_t Xlate(int32_t code, std::string& text, uint32_t& helpContext,
                         const char* unusedText = nullptr, int32_t unusedValue = 0);
};

#pragma once
// What the parts of the Windows stand-in share among themselves.
#include <cstdint>

namespace win::detail {

void setLastError(uint32_t code);
// Delivers queued messages from Qt's event loop while no message loop of ours takes them.
void wakeQueue();
// The procedure of a window, or null when it is none.
using Proc = int64_t (*)(uint32_t, uint32_t, uint64_t, int64_t);
Proc procedureOf(uint32_t hwnd);

} // namespace win::detail

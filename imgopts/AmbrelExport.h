#pragma once
// The library is built with hidden visibility: only what carries this macro is reachable from
// outside. Callers include the same headers, so the macro reads the same on both sides.
#define AMBREL_EXPORT __attribute__((visibility("default")))

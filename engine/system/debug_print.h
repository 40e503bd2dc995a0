// Diagnostics to the debugger output and the C runtime's random integer.
#pragma once

namespace zeb2 {

// Size of the formatting buffer; longer messages are cut to fit.
constexpr int kDebugPrintBufferSize = 1024;

// Formats a printf-style message and sends it to the debugger output only.
void DebugPrintf(const char* pFormat, ...) __attribute__((format(printf, 1, 2)));

// The C runtime's next 15-bit pseudo-random integer (per-thread seed).
int RandInt();

}  // namespace zeb2

/*
 * Cuts messages to a fixed stack buffer on their way to the debugger output, and passes on the C
 * runtime's random integer.
 */
#include "engine/system/debug_print.h"

#include <cstdarg>
#include <cstdio>

#include "platform/headless/crt_rand.h"
#include "platform/os.h"

namespace zeb2 {

void DebugPrintf(const char* pFormat, ...) {
  if (!pFormat) return;
  char szBuffer[kDebugPrintBufferSize];
  va_list args;
  va_start(args, pFormat);
  const int nLength = std::vsnprintf(szBuffer, sizeof szBuffer, pFormat, args);
  va_end(args);
  if (nLength < 0) return;  // an encoding error leaves nothing worth sending
  // vsnprintf always terminates, so at most 1023 characters arrive here.
  plat::OutputDebugStringA(szBuffer);
}

int RandInt() { return plat::crt_rand(); }

}  // namespace zeb2

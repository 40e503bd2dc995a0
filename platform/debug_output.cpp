/*
 * Sends debug text to stderr, unchanged and without an added newline, once switched on; null text
 * is ignored.
 */
#include <atomic>
#include <cstdio>

#include "platform/os.h"

namespace plat {

namespace {
std::atomic<bool> g_bDebugOutput{false};
}

void EnableDebugOutput(bool bEnable) { g_bDebugOutput.store(bEnable, std::memory_order_relaxed); }

void OutputDebugStringA(const char* pText) {
  if (!pText || !g_bDebugOutput.load(std::memory_order_relaxed)) return;
  std::fputs(pText, stderr);
}

}  // namespace plat

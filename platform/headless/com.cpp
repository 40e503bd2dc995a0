/*
 * Counts initialisations per thread, while one failure code shared by the threads makes
 * CoInitialize return before it touches the count.
 */
#include "platform/headless/com.h"

#include <atomic>

namespace plat {

namespace {
thread_local uint32_t t_dwComCount = 0;
std::atomic<HRESULT> g_hrFailure{S_OK};
}  // namespace

HRESULT CoInitialize(void* /*pReserved*/) {
  const HRESULT hrFailure = g_hrFailure.load(std::memory_order_relaxed);
  if (FAILED(hrFailure)) return hrFailure;
  return t_dwComCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (t_dwComCount > 0) --t_dwComCount;
}

uint32_t GetComInitializeCount() { return t_dwComCount; }

// A success code such as S_FALSE clears the failure too.
void SetComInitializeFailure(HRESULT hr) { g_hrFailure.store(FAILED(hr) ? hr : S_OK, std::memory_order_relaxed); }

}  // namespace plat

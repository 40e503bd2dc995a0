#include "app/loading_progress.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int32_t> g_nLoadingProgress{0};

}  // namespace

void SetLoadingProgress(int32_t n) {
  const int32_t nWanted = std::min(n, kLoadingProgressComplete);
  int32_t nCurrent = g_nLoadingProgress.load(std::memory_order_relaxed);
  // A raise that loses a race retries against the newer value, so the step never falls.
  while (nCurrent < nWanted &&
         !g_nLoadingProgress.compare_exchange_weak(nCurrent, nWanted, std::memory_order_release,
                                                   std::memory_order_relaxed)) {
  }
}

int32_t GetLoadingProgress() { return g_nLoadingProgress.load(std::memory_order_acquire); }

void ResetLoadingProgress() { g_nLoadingProgress.store(0, std::memory_order_release); }

// Stand-in for the background job's registration query: tests set the answer.
#include <atomic>

#include "app/background_job.h"

namespace {
std::atomic<bool> g_bJobRegistered{false};
}  // namespace

bool IsBackgroundJobRegistered() { return g_bJobRegistered.load(std::memory_order_relaxed); }

void SetBackgroundJobRegisteredForTest(bool bRegistered) {
  g_bJobRegistered.store(bRegistered, std::memory_order_relaxed);
}

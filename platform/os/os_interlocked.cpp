// Interlocked operations on 32-bit counters shared between threads.
#include <atomic>

#include "platform/os.h"

namespace plat {
namespace {

std::atomic_ref<int32_t> Ref(volatile int32_t* pValue) { return std::atomic_ref<int32_t>(*const_cast<int32_t*>(pValue)); }

}  // namespace

// The new value is worked out in unsigned arithmetic: the counter wraps like the
// host's, and the signed sum would overflow.
int32_t InterlockedIncrement(volatile int32_t* pValue) {
  return static_cast<int32_t>(static_cast<uint32_t>(Ref(pValue).fetch_add(1)) + 1u);
}

int32_t InterlockedDecrement(volatile int32_t* pValue) {
  return static_cast<int32_t>(static_cast<uint32_t>(Ref(pValue).fetch_sub(1)) - 1u);
}

int32_t InterlockedExchange(volatile int32_t* pTarget, int32_t lValue) { return Ref(pTarget).exchange(lValue); }

int32_t InterlockedExchangeAdd(volatile int32_t* pTarget, int32_t lValue) { return Ref(pTarget).fetch_add(lValue); }

int32_t InterlockedCompareExchange(volatile int32_t* pTarget, int32_t lExchange, int32_t lComparand) {
  Ref(pTarget).compare_exchange_strong(lComparand, lExchange);
  return lComparand;
}

}  // namespace plat

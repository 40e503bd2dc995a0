// Critical sections: recursive mutexes kept inside the caller's CRITICAL_SECTION.
// They are not part of the virtual clock's accounting: a thread blocked entering one
// counts as running.
#include <mutex>
#include <new>

#include "platform/os.h"

namespace plat {
namespace {

static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::storage));
static_assert(alignof(std::recursive_mutex) <= alignof(CRITICAL_SECTION));

std::recursive_mutex& MutexOf(CRITICAL_SECTION* pSection) {
  return *std::launder(reinterpret_cast<std::recursive_mutex*>(pSection->storage));
}

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* pSection) { new (pSection->storage) std::recursive_mutex(); }

void DeleteCriticalSection(CRITICAL_SECTION* pSection) { MutexOf(pSection).~recursive_mutex(); }

void EnterCriticalSection(CRITICAL_SECTION* pSection) { MutexOf(pSection).lock(); }

bool TryEnterCriticalSection(CRITICAL_SECTION* pSection) { return MutexOf(pSection).try_lock(); }

void LeaveCriticalSection(CRITICAL_SECTION* pSection) { MutexOf(pSection).unlock(); }

}  // namespace plat

/*
 * Starts a thread that sleeps until the destructor disarms it or the limit passes, and aborts the
 * program in the second case.
 */
#include "tests/support/watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace test_support {

CWatchdog::CWatchdog(std::chrono::seconds limit)
    : m_Thread([this, limit] {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (!m_Condition.wait_for(lock, limit, [this] { return m_bDisarmed; })) {
          std::fprintf(stderr, "watchdog: the test did not finish within %lld s\n",
                       static_cast<long long>(limit.count()));
          std::abort();
        }
      }) {}

CWatchdog::~CWatchdog() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Set under the mutex, so the change cannot slip between the thread's check and its sleep.
    m_bDisarmed = true;
  }
  m_Condition.notify_one();
  m_Thread.join();
}

}  // namespace test_support

// Aborts the program when a test runs past a real-time limit, so a wait that never
// ends fails the run instead of hanging it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace test_support {

class CWatchdog {
 public:
  explicit CWatchdog(std::chrono::seconds limit);
  ~CWatchdog();
  CWatchdog(const CWatchdog&) = delete;
  CWatchdog& operator=(const CWatchdog&) = delete;

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Condition;
  bool m_bDisarmed = false;
  std::thread m_Thread;
};

}  // namespace test_support

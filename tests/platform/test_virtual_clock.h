// Helpers for tests of the kernel services: a fixture that runs each test on the
// virtual clock, the counter as one call, and threads that run a lambda.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "platform/clock.h"
#include "platform/os.h"

namespace plat_test {

class VirtualClockTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::UseVirtualClock(); }
  void TearDown() override { plat::UseRealClock(); }
};

inline int64_t Now() {
  int64_t nCount = -1;
  EXPECT_TRUE(plat::QueryPerformanceCounter(&nCount));
  return nCount;
}

inline uint32_t RunFunction(void* pParameter) {
  auto* pFunction = static_cast<std::function<uint32_t()>*>(pParameter);
  const uint32_t dwExitCode = (*pFunction)();
  delete pFunction;
  return dwExitCode;
}

// Starts a thread running fn (the thread must be resumed if dwFlags asks for suspension).
inline plat::HANDLE StartThread(std::function<uint32_t()> fn, uint32_t dwFlags = 0, size_t nStackSize = 0,
                                uint32_t* pdwThreadId = nullptr) {
  auto* pFunction = new std::function<uint32_t()>(std::move(fn));
  plat::HANDLE hThread = plat::CreateThread(nStackSize, &RunFunction, pFunction, dwFlags, pdwThreadId);
  if (!hThread) delete pFunction;
  return hThread;
}

// Waits for a thread and closes its handle; returns its exit code.
inline uint32_t JoinThread(plat::HANDLE hThread) {
  EXPECT_EQ(plat::WaitForSingleObject(hThread, plat::INFINITE), plat::WAIT_OBJECT_0);
  uint32_t dwExitCode = 0;
  EXPECT_TRUE(plat::GetExitCodeThread(hThread, &dwExitCode));
  EXPECT_TRUE(plat::CloseHandle(hThread));
  return dwExitCode;
}

}  // namespace plat_test

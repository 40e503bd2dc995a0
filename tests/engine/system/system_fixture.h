// An engine system over a block owned by the test; destroyed at the end of the test
// if the test left references behind, so every test starts without a system.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/system/dx9_system.h"

namespace zeb2 {

class EngineSystemTest : public testing::Test {
 protected:
  static constexpr size_t kBlockSize = 4 * 1024 * 1024;

  void SetUp() override {
    ASSERT_EQ(CDX9System::GetInstance(), nullptr) << "an earlier test left the system alive";
    m_pBlock.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, kBlockSize)));
    m_pSystem = CDX9System::Create(m_pBlock.get(), kBlockSize);
    ASSERT_NE(m_pSystem, nullptr);
  }
  void TearDown() override {
    while (CDX9System* pSystem = CDX9System::GetInstance()) CDX9System::ReleaseResource(pSystem);
  }

  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FreeDeleter> m_pBlock;
  CDX9System* m_pSystem = nullptr;
};

}  // namespace zeb2

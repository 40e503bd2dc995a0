// A counted object for the reference-count tests: it records its final release instead
// of deleting itself, so a test can look at it afterwards.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/headless/ref_counted.h"

class ICounted {
 public:
  virtual ~ICounted() = default;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
};

class CCounted final : public plat::RefCounted<ICounted> {
 public:
  std::atomic<int> m_nFinalReleases{0};

 private:
  void FinalRelease() override { ++m_nFinalReleases; }
};

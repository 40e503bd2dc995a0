/*
 * Checks the reference count of plat::RefCounted on stack objects. CCounted only tallies its final
 * release, so the object can still be examined after the count reaches zero.
 */
#include "platform/ref_counted.h"

#include <gtest/gtest.h>

namespace {

class ICounted {
 public:
  virtual ~ICounted() = default;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
};

// Records its final release instead of deleting itself, so the test can look after it.
class CCounted final : public plat::RefCounted<ICounted> {
 public:
  int m_nFinalReleases = 0;

 private:
  void FinalRelease() override { ++m_nFinalReleases; }
};

TEST(RefCounted, CountsFromOneAndEndsOnTheLastRelease) {
  CCounted object;
  // The object is born holding one reference, so the first AddRef gives 2.
  EXPECT_EQ(object.AddRef(), 2u);
  EXPECT_EQ(object.AddRef(), 3u);
  EXPECT_EQ(object.Release(), 2u);
  EXPECT_EQ(object.Release(), 1u);
  EXPECT_EQ(object.m_nFinalReleases, 0);
  EXPECT_EQ(object.Release(), 0u);
  EXPECT_EQ(object.m_nFinalReleases, 1);
}

TEST(RefCounted, AnOverReleaseEndsNothingTwice) {
  CCounted object;
  EXPECT_EQ(object.Release(), 0u);
  // Stays at 0 instead of wrapping round.
  EXPECT_EQ(object.Release(), 0u);
  EXPECT_EQ(object.m_nFinalReleases, 1);
}

}  // namespace

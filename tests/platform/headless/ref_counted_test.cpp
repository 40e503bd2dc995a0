/*
 * Pins down the counting on one thread: a new object holds one reference, AddRef and Release
 * return the new count, and the final release runs once, when the count first reaches zero.
 */
#include "platform/headless/ref_counted.h"

#include <gtest/gtest.h>

#include "tests/platform/headless/test_counted_object.h"

namespace {

TEST(RefCounted, CountsFromOneAndEndsOnTheLastRelease) {
  CCounted object;
  EXPECT_EQ(object.AddRef(), 2u);
  EXPECT_EQ(object.AddRef(), 3u);
  EXPECT_EQ(object.Release(), 2u);
  EXPECT_EQ(object.Release(), 1u);
  EXPECT_EQ(object.m_nFinalReleases.load(), 0);
  EXPECT_EQ(object.Release(), 0u);
  EXPECT_EQ(object.m_nFinalReleases.load(), 1);
}

TEST(RefCounted, AnOverReleaseEndsNothingTwice) {
  CCounted object;
  EXPECT_EQ(object.Release(), 0u);
  EXPECT_EQ(object.Release(), 0u);
  EXPECT_EQ(object.m_nFinalReleases.load(), 1);
}

}  // namespace

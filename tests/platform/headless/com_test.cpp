/*
 * Checks that nested CoInitialize calls are counted, with S_OK for the first and S_FALSE for the
 * next, and that an injected failure leaves the count alone.
 */
#include "platform/headless/com.h"

#include <gtest/gtest.h>

namespace {

using namespace plat;

TEST(ComTest, CountsNestedInitialisationsAndInjectedFailures) {
  ASSERT_EQ(GetComInitializeCount(), 0u);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(GetComInitializeCount(), 2u);

  SetComInitializeFailure(E_OUTOFMEMORY);
  EXPECT_EQ(CoInitialize(nullptr), E_OUTOFMEMORY);
  EXPECT_EQ(GetComInitializeCount(), 2u) << "a failed call adds nothing to undo";
  SetComInitializeFailure(S_OK);

  CoUninitialize();
  CoUninitialize();
  CoUninitialize();  // one too many: nothing happens
  EXPECT_EQ(GetComInitializeCount(), 0u);
  // S_OK again shows that the surplus uninitialise left no negative count.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

}  // namespace

// The expression registers belong to each thread: a store on one thread is read by its
// later streams and never seen by another, and two threads evaluating the same streams
// at once (the effect workers) do not disturb each other.
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "tests/engine/effect/expression/expression_fixture.h"

namespace zeb2::expression_registers_test {
namespace {

using test::CExpressionImage;
using W = test::CEffectExpressionWriter;

// Stores (x, x, x, 1) from the context's float 0 into V1, and yields 0.
CExpressionImage StoreV1() {
  return CExpressionImage::Of([](W& w) {
    w.Op(kEffectScalarStore).Word(1).Op(kEffectVectorCompose).ContextFloat(0).ContextFloat(0).ContextFloat(0);
    w.Float(1.0f).Immediate(0.0f);
  });
}

CExpressionImage ReadV1() {
  return CExpressionImage::Of([](W& w) { w.Op(kEffectVectorCopy).Op(kEffectVectorRegisterV0 + 1); });
}

TEST(EffectExpressionRegistersThreadsTest, AStoreIsSeenByItsOwnThreadOnly) {
  const CExpressionImage store = StoreV1();
  const CExpressionImage read = ReadV1();
  float afValue[1] = {5.0f};
  EvalScalarExpression(store.At(), store.Context(afValue, 4));
  std::array<float, 4> other{-1, -1, -1, -1};
  std::thread([&] { EvalVectorExpression(read.At(), read.Context(), other.data()); }).join();
  test::ExpectFloats(other.data(), {0, 0, 0, 0});
  std::array<float, 4> mine{};
  EvalVectorExpression(read.At(), read.Context(), mine.data());
  test::ExpectFloats(mine.data(), {5, 5, 5, 1});
}

TEST(EffectExpressionRegistersThreadsTest, TwoWorkersStoreAndReadAtOnce) {
  const CExpressionImage store = StoreV1();
  const CExpressionImage read = ReadV1();
  std::vector<int> failures(2, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < 2; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        float afValue[1] = {float(t * 10000 + i)};
        EvalScalarExpression(store.At(), store.Context(afValue, 4));
        float afOut[4];
        EvalVectorExpression(read.At(), read.Context(), afOut);
        if (afOut[0] != afValue[0] || afOut[3] != 1.0f) ++failures[t];
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(failures[0], 0);
  EXPECT_EQ(failures[1], 0);
}

}  // namespace
}  // namespace zeb2::expression_registers_test

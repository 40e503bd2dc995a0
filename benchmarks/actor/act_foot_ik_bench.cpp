// The foot IK of one player (both legs, both passes, every sweep used on a step down)
// and one frame of a weapon cord with lag.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "actor/motion/act_foot_ik.h"
#include "actor/motion/act_weapon_nodes.h"

namespace {

// Hips 95 above the anchor, legs of two 45-unit bones with the knee bent forward; the
// left foot over ground 20 lower than the right's.
struct SBenchSkeleton : IIKPoseSource {
  void GetRootFrame(S_VECTOR4* pvAngles, S_VECTOR4* pvAnchor) override {
    *pvAngles = {0.05f, 0.7f, 0.0f, 0.0f};
    *pvAnchor = {1200.0f, 40.0f, -800.0f, 1.0f};
  }
  void GetNodeTransform(uint32_t dwNode, S_QUATERNION* pq, S_VECTOR4* pv) override {
    *pq = {0.0f, 0.0f, 0.0f, 1.0f};
    *pv = {0.0f, 0.0f, 0.0f, 1.0f};
    switch (dwNode) {
      case 1: *pv = {0.0f, 100.0f, 0.0f, 1.0f}; break;
      case 5: *pv = {10.0f, -5.0f, 0.0f, 1.0f}; break;
      case 6: *pv = {-10.0f, -5.0f, 0.0f, 1.0f}; break;
      case 11: case 12: *pv = {0.0f, -45.0f, 15.0f, 1.0f}; break;
      case 15: case 16: *pv = {0.0f, -45.0f, -15.0f, 1.0f}; break;
      default: break;
    }
  }
  void GetGround(const S_VECTOR4& p, float* pfHeight, S_VECTOR4* pvNormal) override {
    *pfHeight = p.x > 1200.0f ? 20.0f : 40.0f;
    *pvNormal = {0.1f, 0.99f, 0.0f, 0.0f};
  }
  float GetRefHeight() override { return 40.0f; }
};

void BM_StepIKPlayer(benchmark::State& state) {
  SBenchSkeleton skeleton;
  S_POSE_OVERRIDES list{};
  for (auto _ : state) {
    list.dwCount = 0;
    float fDrop = 0.0f;
    benchmark::DoNotOptimize(SolveFootIK(&skeleton, &list, &fDrop));
    benchmark::DoNotOptimize(list.avRotation);
  }
}
BENCHMARK(BM_StepIKPlayer);

void BM_WeaponCord(benchmark::State& state) {
  std::vector<S_MATRIX44> nodes(kCordNodes);
  S_WEAPON_NODE_RECORD record;
  InitWeaponNodeRecord(&record);
  S_MATRIX44 hand = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 60, 30, 10, 1}};
  float fPhase = 0.0f;
  for (auto _ : state) {
    for (uint32_t k = 0; k < kCordNodes; ++k) {
      nodes[k] = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, static_cast<float>(k), 2.0f * static_cast<float>(k), 0, 1}};
    }
    fPhase += 1.0f;
    hand.m[13] = 30.0f + (static_cast<int>(fPhase) % 7);
    benchmark::DoNotOptimize(EvaluateWeaponCordNodes(nodes.data(), kCordNodes, hand, &record, false));
  }
}
BENCHMARK(BM_WeaponCord);

}  // namespace

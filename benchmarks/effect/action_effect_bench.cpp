// The action-effect manager's frame with every slot live and the officer scan over 150
// officers (target: 40 µs), a footstep's motion event (1 µs) and a hit (1.5 µs); none
// of them may allocate.
#include <benchmark/benchmark.h>

#include <memory>

#include "actor/core/act_base.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "benchmarks/bench_allocations.h"
#include "effect/actions/action_effect_kinds.h"
#include "effect/actions/action_effect_manager.h"
#include "effect/actions/action_effect_world.h"

namespace {

// A world whose answers cost what the running game's cheapest answers cost: the ground,
// nodes and rows are at hand, every effect plays.
class CBenchWorld final : public Effect::IActionEffectWorld {
 public:
  // DoNotOptimize forces the vector to be materialised, so the work the manager spends on
  // computing a position stays in the measured time although nothing is drawn.
  bool PlayEffect(uint32_t, const S_VECTOR4& v) override {
    benchmark::DoNotOptimize(v);
    return true;
  }
  bool PlayEffectMatrix(uint32_t, const S_MATRIX44&) override { return true; }
  // No handle is reported live here, while IsInstancePlaying answers true for each one, so callers
  // get the two answers independently of any earlier take or start.
  bool IsLiveHandle(uint32_t) override { return false; }
  void StopInstance(uint32_t, bool) override {}
  void DetachInstance(uint32_t, bool) override {}
  // The handle carries the type in its low bits and a 1 above bit 15: type 7 gives 0x10007. Type 0
  // therefore still yields a nonzero handle. AttachInstance builds its handle the same way.
  uint32_t TakeInstance(uint32_t dwType) override { return dwType | (1u << 16); }
  void StartInstance(uint32_t, const S_VECTOR4& v, float, uint32_t) override { benchmark::DoNotOptimize(v); }
  void StartInstanceMatrix(uint32_t, const S_MATRIX44&, float) override {}
  uint32_t AttachInstance(uint32_t dwType, CActData*, uint32_t, const S_VECTOR4*, float) override {
    return dwType | (1u << 16);
  }
  void MoveInstance(uint32_t, const S_VECTOR4& v) override { benchmark::DoNotOptimize(v); }
  void PlaceInstance(uint32_t, const S_MATRIX44&) override {}
  void SetInstanceColour(uint32_t, const S_VECTOR4&) override {}
  bool IsInstancePlaying(uint32_t) override { return true; }
  void SetLinkBeam(uint32_t, const S_VECTOR4&, const S_VECTOR4&, bool) override {}
  float GetNearestViewDistance(const S_VECTOR4&) override { return 500.0f; }
  // The ground is flat at height 0, as in GetEffectGroundHeight, so the offset alone becomes y and
  // the incoming y is dropped: (10, 20, 30) with offset 5 gives (10, 5, 30).
  S_VECTOR4 PlaceOnEffectGround(const S_VECTOR4& v, float fOffset) override { return {v.x, fOffset, v.z, 1.0f}; }
  bool GetEffectGroundHeight(const S_VECTOR4&, float* pfHeight) override {
    *pfHeight = 0.0f;
    return true;
  }
  bool IsAreaNodeContested(const CActData*) override { return false; }
  bool IsEffectExemptActor(const CActData*) override { return false; }
  uint32_t GetGameModeFlags() override { return 0; }
  bool IsAreaPositionBlocked(const float (&)[4]) override { return false; }
  bool GetWaterHeight(const S_VECTOR4&, float*) override { return false; }
  bool GetGroundMaterialByte(const float (&)[4], bool, uint8_t* pbyMaterial) override {
    *pbyMaterial = 3;
    return true;
  }
  // Nodes are spread along x by their number so that they differ: node 5 of the officer at x = 30
  // lies at x = 35, height 100.
  bool GetNodePosition(CActData* pActor, uint32_t dwNode, S_VECTOR4* pv) override {
    *pv = {pActor->m_vPos[0] + static_cast<float>(dwNode), 100.0f, pActor->m_vPos[2], 1.0f};
    return true;
  }
  // Identity rotation with the translation in the last row, at the same point GetNodePosition
  // gives for that node.
  bool GetNodeMatrix(CActData* pActor, uint32_t dwNode, S_MATRIX44* pm) override {
    *pm = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, pActor->m_vPos[0] + static_cast<float>(dwNode), 100.0f, 0, 1}};
    return true;
  }
  bool GetViewCameraPosition(uint32_t, S_VECTOR4* pv) override {
    *pv = {0.0f, 300.0f, -500.0f, 1.0f};
    return true;
  }
  // Derived from the player table, as GetPlayerCount is, so filling m_apPlayer[1] switches both
  // answers together.
  bool IsSecondPlayerActive() override { return m_apPlayer[1] != nullptr; }
  uint32_t GetPlayerCount() override { return m_apPlayer[1] != nullptr ? 2 : 1; }
  uint32_t GetSurfaceCode(CActData*) override { return 3; }
  bool GetDeckPosition(const CActData*, const S_VECTOR4&, uint32_t*, S_VECTOR4*) override { return false; }
  uint32_t GetStageEnvironment() override { return 1; }
  // Entries from 150 up answer null instead of reading past the table, as in GetOfficerActor.
  CActData* GetNodeEffectOfficer(uint32_t dwEntry) override { return dwEntry < 150 ? m_apOfficer[dwEntry] : nullptr; }
  bool GetOfficerEntryWord(const CActData*, uint32_t* pdwWord) override {
    *pdwWord = 1;
    return true;
  }
  uint32_t GetActorManagerLevel() override { return 4; }
  void SetModelGlow(CActData*, float) override {}
  // Points into the world itself, so the zeroed row stays valid as long as the world does.
  const S_MOTION_ROW* GetCurrentMotionRow(const CActData*) override { return &m_Row; }
  const S_ATTACK_ROW* GetCurrentAttackRow(const CActData*) override { return nullptr; }
  uint8_t GetAuraLevel(const CActData*) override { return 0; }
  uint32_t GetCharacterNumber(const CActData*) override { return 0; }
  bool HasBattleState() override { return true; }
  CActData* GetOfficerActor(uint32_t dwEntry) override { return dwEntry < 150 ? m_apOfficer[dwEntry] : nullptr; }
  CActData* GetPlayerActor(uint32_t p) override { return p < 2 ? m_apPlayer[p] : nullptr; }
  const S_OPL_TYPE* GetStageObjectType(const void*) override { return nullptr; }
  uint32_t GetStageObjectNumber(const void*) override { return 0; }
  bool IsBulletFlag12(uint32_t) override { return false; }
  void StartImpactView(uint32_t, const void*) override {}

  S_MOTION_ROW m_Row{};
  // Borrowed pointers: S_BENCH_SET owns the actors and fills this table; the players are two of
  // the same actors.
  CActData* m_apOfficer[150] = {};
  CActData* m_apPlayer[2] = {};
};

bool BenchStart(Effect::CActionEffectManager*, CActData*, Effect::S_ACTION_EFFECT*) { return true; }
// Reading the age keeps one access to each updated slot in the loop, so the timing covers the
// manager's walk rather than an empty call.
bool BenchUpdate(Effect::CActionEffectManager*, Effect::S_ACTION_EFFECT* pSlot) {
  benchmark::DoNotOptimize(pSlot->m_dwAge);
  return true;
}
// The officers' automatic kinds are tested for every officer and hold for none.
bool BenchCondition(Effect::CActionEffectManager*, CActData* pActor) { return pActor->m_Life.m_fLife < 0.0f; }

// Member order matters: world and aKinds are declared before manager because its constructor
// receives both addresses. The kind table gets its functions in the constructor body, after the
// manager has been built over it.
struct S_BENCH_SET {
  S_BENCH_SET() : manager(&world, aKinds) {
    for (auto& kind : aKinds) kind = {BenchStart, BenchUpdate, BenchCondition};
    manager.Reset();
    for (uint32_t i = 0; i < 150; ++i) {
      CActData& actor = aActor[i];
      actor.m_bActive = 1;
      actor.m_pModelObj = &model;
      actor.m_nOfficer = static_cast<int16_t>(i);
      // Positive life makes BenchCondition false for each officer, so the scan pays for the test
      // without starting anything.
      actor.m_Life = {100.0f, 100.0f, 100.0f};
      actor.m_vPos[0] = static_cast<float>(i) * 10.0f;
      world.m_apOfficer[i] = &actor;
    }
  }
  CBenchWorld world;
  Effect::S_ACTION_EFFECT_KIND aKinds[Effect::kActionEffectKindCount] = {};
  Effect::CActionEffectManager manager;
  CModelObj model;
  CActData aActor[150];
  S_ATTACK_ROW row{};
};

void CheckNoAllocation(benchmark::State& state, uint64_t qwBefore) {
  // The difference is taken before the counter is stored, since adding a counter may itself
  // allocate.
  const uint64_t qwMade = BenchAllocationCount() - qwBefore;
  state.counters["allocations"] = static_cast<double>(qwMade);
  if (qwMade != 0) state.SkipWithError("the loop allocated");
}

void BM_ActionEffectUpdateFullSlots(benchmark::State& state) {
  auto pSet = std::make_unique<S_BENCH_SET>();
  // Kinds cycle through 0 to 55, with 7 standing in for 6, so slots 6 and 62 both start kind 7.
  // The slot index also picks the actor, so the slot count must not exceed the 150 actors.
  for (uint32_t i = 0; i < Effect::kActionEffectSlotCount; ++i) pSet->manager.Start(i % 56 == 6 ? 7 : i % 56, &pSet->aActor[i]);
  const uint64_t qwBefore = BenchAllocationCount();
  for (auto _ : state) pSet->manager.Update();
  CheckNoAllocation(state, qwBefore);
}
BENCHMARK(BM_ActionEffectUpdateFullSlots);

// The game's own kinds: 150 slots of the lasting kinds that place effects every frame
// (body auras, pulses, outlines, arm cycles, leg dust, body points), two players with
// full gauges, markers and the link, the officer scan and the node effects.
void BM_ActionEffectUpdateGameKinds(benchmark::State& state) {
  auto pSet = std::make_unique<S_BENCH_SET>();
  Effect::CActionEffectManager& manager = pSet->manager;
  // Must precede the Start calls below, which would otherwise use the bench functions from the
  // set's constructor.
  manager.SetKinds(Effect::GetActionEffectKinds());
  for (uint32_t p = 0; p < 2; ++p) {
    CActData& player = pSet->aActor[p];
    // This assigns the flags outright, so it has to run before the officer loop, which ORs in bits
    // 22 and 24; in the other order the two players would lose them.
    player.m_dwActFlags = (p == 0 ? kActFlagPlayer1 : kActFlagPlayer2) | (1u << 29);
    player.m_fRavokGaugeMax = player.m_fRavokGauge = 500.0f;
    pSet->world.m_apPlayer[p] = &player;
  }
  // Dealt out by i % 8 over 150 actors, the first six kinds get 19 slots each and the last two 18.
  static constexpr uint32_t kLasting[] = {13, 14, 17, 40, 41, 42, 43, 45};
  for (uint32_t i = 0; i < 150; ++i) {
    CActData& actor = pSet->aActor[i];
    actor.m_Life = {100.0f, 100.0f, 100.0f};
    actor.m_dwActFlags |= (1u << 22) | (1u << 24);
    // Large enough not to run out during the benchmark: floats near 1e9 are 64 apart, so
    // subtracting a frame's small step rounds back to the same value.
    actor.m_aEffectTimer[kEffectTimerSpecial].fTime = 1.0e9f;
    actor.m_aEffectTimer[kEffectTimerAttackUp].fTime = 1.0e9f;
    actor.m_aEffectTimer[kEffectTimerDefenseUp].fTime = 1.0e9f;
    manager.Start(kLasting[i % 8], &actor);
  }
  // Sixty frames run before the allocation count is read, so what the effects set up early on is
  // kept out of the check.
  for (int i = 0; i < 60; ++i) manager.Update();
  const uint64_t qwBefore = BenchAllocationCount();
  for (auto _ : state) manager.Update();
  CheckNoAllocation(state, qwBefore);
}
BENCHMARK(BM_ActionEffectUpdateGameKinds);

void BM_ActionEffectFootstep(benchmark::State& state) {
  auto pSet = std::make_unique<S_BENCH_SET>();
  uint32_t n = 0;
  const uint64_t qwBefore = BenchAllocationCount();
  for (auto _ : state) {
    // Events 35 and 36 alternate while the officers rotate. As 150 is even, an even officer gets
    // 35 each time and an odd one 36. No Update runs between events, so slots do not age here.
    benchmark::DoNotOptimize(pSet->manager.OnActionEvent(&pSet->aActor[n % 150], 35 + (n & 1)));
    ++n;
  }
  CheckNoAllocation(state, qwBefore);
}
BENCHMARK(BM_ActionEffectFootstep);

void BM_ActionEffectHit(benchmark::State& state) {
  auto pSet = std::make_unique<S_BENCH_SET>();
  const S_VECTOR4 vAt{10.0f, 20.0f, 30.0f, 1.0f};
  uint32_t n = 0;
  const uint64_t qwBefore = BenchAllocationCount();
  for (auto _ : state) {
    // The second actor runs from 1 to 149 and so is never actor 0. Since 149 is not a multiple of
    // 3, the argument n % 3 meets each of those actors with all three values within 447 hits.
    benchmark::DoNotOptimize(pSet->manager.OnHit(&pSet->aActor[0], &pSet->aActor[1 + n % 149], vAt, n % 3, 0,
                                                 Effect::kHitBulletNone, &pSet->row));
    ++n;
  }
  CheckNoAllocation(state, qwBefore);
}
BENCHMARK(BM_ActionEffectHit);

}  // namespace

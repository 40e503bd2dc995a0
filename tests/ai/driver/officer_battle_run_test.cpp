// A seeded 3,600-frame battle of all 150 officers on the mini stage: the battle AI's
// world over the stage's ground (area nodes painted on it, a navigation map with a
// scatter of obstacles, the route search built), the actors following their officers'
// wishes, the officer driver choosing and running every action id. Every 30 frames the
// officers' surroundings are shuffled (opponents, roles, stances, parameter set B,
// side-plan tasks, the stand-off header) and a quarter of the officers are handed an
// id of the whole table, so each decision and execution meets odd states. After every frame each
// record's ids, indices and position must be in range; the ids that ran are reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/services/actor_ai_services.h"
#include "app/core/game_random.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_ai_driver.h"
#include "ai/fights/set_b_actions.h"
#include "ai/battle_ai_providers.h"
#include "ai/battle_world.h"
#include "ai/route/route_search.h"
#include "ai/world/officer_ai_hooks.h"
#include "battle/core/battle_state.h"
#include "battle/services/battle_ai_services.h"
#include "battle/tables/param_tables.h"
#include "stage/stage_lifecycle.h"
#include "tests/stage/mini_stage_fixture.h"
#include "view/core/view_crowd_query.h"

namespace {

constexpr uint32_t kBattleRunFrames = 3600;
constexpr uint32_t kBattleRunCells = 8;  // area cells of the mini stage's ground
constexpr uint32_t kBattleRunTypeRow = 360;
constexpr int32_t kBattleRunKinds[] = {1, 3, 10, 12, 22, 27};
constexpr uint32_t kBattleRunKindCount = std::size(kBattleRunKinds);

class OfficerBattleRunTest : public stage_test::MiniStageTest {
 protected:
  void SetUp() override {
    MiniStageTest::SetUp();
    if (HasFatalFailure()) return;
    m_dwSavedSeed = GetRandomSeed();
    for (uint32_t k = 0; k < kBattleRunKindCount; ++k) m_aSavedTypes[k] = *GetUnitTypeData(kBattleRunTypeRow + k);
    OpenMiniStage(stage_test::S_MINI_STAGE_OPTIONS{});
    ASSERT_TRUE(StageInit(m_pStage));
    ASSERT_NE(CreateBattleState(), nullptr);
    ASSERT_TRUE(CBattleWorld::Create());
    GetBattleWorld()->Init();
    PaintAreas();
    BuildNavigation();
    RegisterBattleAiProviders();
    m_pActors = std::make_unique<CActWorld>();
    m_pActors->ResetAll();
    m_Mgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_Mgr);
  }
  void TearDown() override {
    SetBattleActionMgr(nullptr);
    SetOfficerAiHooks(S_OFFICER_AI_HOOKS{});
    RegisterActorAiServices(nullptr);
    RegisterViewCrowdQuery(nullptr);
    RegisterBattleAiServices(nullptr);
    CRouteSearch::Destroy();
    CBattleWorld::Destroy();
    if (GetBattleState() != nullptr) DestroyBattleState();
    for (uint32_t k = 0; k < kBattleRunKindCount; ++k) *GetUnitTypeData(kBattleRunTypeRow + k) = m_aSavedTypes[k];
    SetRandomSeed(m_dwSavedSeed);
    MiniStageTest::TearDown();
  }

  static CBattleWorld& World() { return *GetBattleWorld(); }

  // Four area nodes on the quadrants of the stage's 8 x 8 area cells, linked round.
  void PaintAreas() {
    CBattleState& state = *GetBattleState();
    std::vector<uint16_t> aCells[5];
    for (uint32_t x = 0; x < kBattleRunCells; ++x) {
      for (uint32_t z = 0; z < kBattleRunCells; ++z) {
        S_AREA_CELL& cell = state.m_AreaCell[x * kAreaGridSize + z];
        cell.m_byFirstNode = 128;
        cell.m_byDefaultNode = static_cast<uint8_t>(1 + (x >= 4 ? 1 : 0) + (z >= 4 ? 2 : 0));
        cell.m_bySplit = 0;
        cell.m_byFlags = 0xff;
        aCells[cell.m_byDefaultNode].push_back(static_cast<uint16_t>(z * kAreaGridSize + x));
      }
    }
    uint32_t dwPool = 0;
    for (uint32_t n = 1; n <= 4; ++n) {
      S_AREA_NODE& node = state.m_AreaNode[n];
      node.m_nStatus = 0;
      node.m_vPos[0] = (n == 2 || n == 4) ? 6000.0f : 2000.0f;
      node.m_vPos[2] = n >= 3 ? 6000.0f : 2000.0f;
      node.m_Cells.Attach(state.m_awAreaCellPool + dwPool, static_cast<uint32_t>(aCells[n].size()));
      dwPool += static_cast<uint32_t>(aCells[n].size());
      for (uint16_t w : aCells[n]) node.m_Cells.Append(w);
    }
    const struct {
      uint8_t a;
      uint32_t sa;
      uint8_t b;
      uint32_t sb;
      uint8_t byFlag;
    } kLinks[] = {{1, 0, 2, 0, 2}, {1, 1, 3, 0, 2}, {3, 1, 4, 0, 2}, {2, 1, 4, 1, 1}};
    for (const auto& l : kLinks) {
      state.m_AreaNode[l.a].m_Link[l.sa] = {l.b, l.byFlag, 2};
      state.m_AreaNode[l.b].m_Link[l.sb] = {l.a, l.byFlag, 2};
    }
  }
  // A seeded scatter of blocked navigation cells and the route search over the nodes.
  void BuildNavigation() {
    static uint8_t aPlane0[kNavPlaneBytes];
    static uint8_t aPlane1[kNavPlaneBytes];
    std::fill(std::begin(aPlane0), std::end(aPlane0), 0);
    std::fill(std::begin(aPlane1), std::end(aPlane1), 0);
    std::mt19937 scatter(143);
    for (int i = 0; i < 120; ++i) {
      const uint32_t dwBit = (scatter() % 32) * kNavGridSize + scatter() % 32;
      aPlane0[dwBit / 8] |= static_cast<uint8_t>(1u << (dwBit % 8));
    }
    World().m_NavMap.Build(std::span<const uint8_t, kNavPlaneBytes>(aPlane0),
                           std::span<const uint8_t, kNavPlaneBytes>(aPlane1));
    ASSERT_TRUE(CRouteSearch::Create());
    g_pRouteSearch->BuildAll();
  }
  // Ranges of every AI kind that make the fights reach, leash and close in.
  void FillAiKindRanges() {
    auto* pBytes = reinterpret_cast<uint8_t*>(World().m_AiParam);
    const uint16_t awRange[5] = {600, 1000, 300, 0, 150};
    for (uint32_t k = 0; k < 44; ++k) {
      for (uint32_t f = 0; f < 5; ++f) {
        pBytes[k * 16 + f * 2] = static_cast<uint8_t>(awRange[f] & 0xff);
        pBytes[k * 16 + f * 2 + 1] = static_cast<uint8_t>(awRange[f] >> 8);
      }
    }
  }
  // Sides 0 and 1 fight; officer i of side i % 2 plays unit i, most on the stage and
  // every tenth at the map's far edge.
  void StartOfficers() {
    CBattleState& state = *GetBattleState();
    state.m_Side[0].m_dwHostileMask = 1u << 1;
    state.m_Side[1].m_dwHostileMask = 1u << 0;
    for (uint32_t k = 0; k < kBattleRunKindCount; ++k) {
      GetUnitTypeData(kBattleRunTypeRow + k)->m_nWord[S_UNIT_TYPE::kWordKind] = kBattleRunKinds[k];
    }
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      S_OFFICER_ENTRY& entry = state.m_OfficerEntry[i];
      entry.m_dwActor = i;
      entry.m_dwUnit = i;
      entry.m_dwSide = i % 2;
      entry.m_dwMember = 0;
      entry.m_dwUnitType = kBattleRunTypeRow + i % kBattleRunKindCount;
      CActData& actor = m_pActors->m_aOfficer[i];
      actor.m_bActive = 1;
      actor.m_Life.m_fLife = 100.0f;
      actor.m_Life.m_fLifeMax = 100.0f;
      actor.m_vPos[0] = i % 10 == 9 ? 95900.0f : static_cast<float>(DrawRandom() % 8000u);
      actor.m_vPos[2] = i % 10 == 9 ? 95900.0f : static_cast<float>(DrawRandom() % 8000u);
      actor.m_vPos[3] = 1.0f;
      actor.m_fYaw = static_cast<float>(DrawRandom() % 628u) / 100.0f - 3.14f;
      StartOfficerAi(&World().m_OfficerAi[i], i);
    }
  }
  // The stand-off header moved and stepped between its states; each active officer's
  // opponent, role, stance, set-B flag and mark, side-plan task redrawn; a quarter
  // of them handed an id of the whole table as the driver would enter it.
  void Shuffle() {
    CBattleWorld& world = World();
    S_STANDOFF_HEADER& header = world.m_AttackParties.m_Header;
    const uint32_t h = DrawRandom();
    header.m_vPos[0] = static_cast<float>(1000 + h % 6000);
    header.m_vPos[2] = static_cast<float>(1000 + (h >> 4) % 6000);
    header.m_vPos[3] = 1.0f;
    header.m_nState = (h >> 8) % 3;
    header.m_nSide = (h >> 10) % 2;
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      S_OFFICER_AI& r = world.m_OfficerAi[i];
      if ((r.m_dwFlags & kOfficerAiActive) == 0) continue;
      const uint32_t u = DrawRandom();
      const uint32_t v = DrawRandom();
      const uint32_t w = DrawRandom();
      r.m_pLinked = u % 4 == 0 ? nullptr : &world.m_OfficerAi[(i + 1 + u % 149) % kOfficerAiCount];
      r.m_nRole = static_cast<uint8_t>((u >> 3) % 20);
      r.m_nStance = static_cast<uint8_t>((u >> 8) % 5);
      r.m_nPlanSide = static_cast<uint8_t>((u >> 11) % 4 == 0 ? (u >> 13) % 3 : kOfficerAiNoPlanSide);
      if ((v & 1u) != 0) r.m_dwFlags ^= kOfficerAiParameterSetB;
      if ((v & 2u) != 0) r.m_dwFlags ^= kOfficerAiPlayerUnit;
      r.m_nLevel = static_cast<uint8_t>((v >> 2) % 32);
      if ((v >> 7) % 4 == 0) {
        const auto nAction = static_cast<int32_t>(1 + w % 144);
        m_Entered.insert(nAction);
        r.m_nAction = nAction;
        r.m_dwActionFrame = world.m_dwFrameCounter;
        r.m_dwActionTimer = 0;
        r.m_nNextAction = ACT_KEEP;
        r.m_nActionParam = (v >> 9) % 4 == 0 ? 600 : static_cast<int32_t>((v >> 11) % 40) - 1;
        r.m_dwFlags &= ~(kOfficerAiDone | kOfficerAiActionState1 | kOfficerAiActionState2);
      }
    }
  }
  // The actors walk where their officers wish, 40 a frame.
  void MoveActors() {
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      const S_OFFICER_AI& r = World().m_OfficerAi[i];
      CActData& actor = m_pActors->m_aOfficer[i];
      if (!(r.m_fWantFacing >= -3.2f && r.m_fWantFacing <= 3.2f)) continue;
      actor.m_fYaw = r.m_fWantFacing;
      if (r.m_dwButtons[0] == 0 && r.m_dwButtons[1] == 0) continue;
      actor.m_vPos[0] += 40.0f * std::sin(r.m_fWantFacing);
      actor.m_vPos[2] += 40.0f * std::cos(r.m_fWantFacing);
    }
  }
  void ExpectInRange(uint32_t dwFrame) {
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      const S_OFFICER_AI& r = World().m_OfficerAi[i];
      ASSERT_GE(r.m_nAction, 0) << "officer " << i << " frame " << dwFrame;
      ASSERT_LT(r.m_nAction, kOfficerActionCount) << "officer " << i << " frame " << dwFrame;
      ASSERT_GE(r.m_nNextAction, 0) << "officer " << i << " frame " << dwFrame;
      ASSERT_LE(r.m_nNextAction, ACT_KEEP) << "officer " << i << " frame " << dwFrame;
      ASSERT_LE(r.m_nAreaId, kOfficerAiNoArea);
      for (const int32_t n : r.m_nOfficer) ASSERT_TRUE(n >= 0 && n <= kOfficerAiNoOfficer);
      for (int c = 0; c < 3; ++c) {
        ASSERT_TRUE(r.m_vPos[c] >= 0.0f && r.m_vPos[c] <= 95999.0f) << "officer " << i << " frame " << dwFrame;
      }
      ASSERT_TRUE(std::isfinite(r.m_fFacing)) << "officer " << i << " frame " << dwFrame;
    }
  }

  uint32_t m_dwSavedSeed = 0;
  S_UNIT_TYPE m_aSavedTypes[kBattleRunKindCount]{};
  CActionMgr m_Mgr;
  std::unique_ptr<CActWorld> m_pActors;
  std::set<int32_t> m_Entered;
};

TEST_F(OfficerBattleRunTest, SeededBattleOf150OfficersStaysInRangeAndVisitsTheTable) {
  ASSERT_EQ(CountMissingOfficerActions(), 0u) << "the start-up check";
  SetRandomSeed(143);
  FillAiKindRanges();
  StartOfficers();
  CBattleWorld& world = World();
  std::set<int32_t> visited;
  for (uint32_t dwFrame = 0; dwFrame < kBattleRunFrames; ++dwFrame) {
    if (dwFrame % 30 == 0) Shuffle();
    world.UpdateActionAi();
    ++world.m_dwFrameCounter;
    MoveActors();
    for (const S_OFFICER_AI& r : world.m_OfficerAi) {
      if ((r.m_dwFlags & kOfficerAiActive) != 0) visited.insert(r.m_nAction);
    }
    ExpectInRange(dwFrame);
    if (HasFatalFailure()) return;
  }
  std::ostringstream ids;
  for (const int32_t n : visited) ids << ' ' << n;
  RecordProperty("visited_ids", ids.str());
  std::printf("officer battle run: %zu ids visited:%s\n", visited.size(), ids.str().c_str());
  EXPECT_EQ(m_Entered.size(), 144u) << "every id of the table was handed out";
  EXPECT_TRUE(visited.contains(ACT_SETB_GATHER));
  EXPECT_GE(visited.size(), 60u);
}

}  // namespace

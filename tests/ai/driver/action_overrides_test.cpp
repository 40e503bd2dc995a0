#include "ai/driver/action_overrides.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

#include "actor/motion/act_row_queries.h"
#include "app/core/game_random.h"
#include "ai/driver/officer_link.h"
#include "ai/battle_spots.h"
#include "ai/troop/base_gate_ops.h"
#include "ai/world/ai_records.h"
#include "ai/officer/officer_queries.h"
#include "ai/navigation/navigation_map.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_actor_services.h"
#include "battle/troops/player_info.h"
#include "stage/managers/stage_action_manager.h"
#include "stage/world/opl.h"
#include "stage/world/opl_format.h"
#include "stage/world/stage_object.h"
#include "tests/ai/driver/officer_action_fixture.h"
#include "tests/stage/coll_test_support.h"
#include "tests/support/doubles/battle_actor_services_double.h"
#include "tests/support/random_draws.h"

namespace action_overrides_test {

using officer_action_test::Bit;
using officer_action_test::DrawsBetween;

using test_support::SeedWithDraws;

// Motions whose rows carry the flags the rules read.
constexpr int16_t kOvrTestRow56 = 40;
constexpr int16_t kOvrTestRow16 = 41;
constexpr int16_t kOvrTestRow9 = 42;
constexpr int16_t kOvrTestCounter = 43;  // flags 22 and 2
constexpr int16_t kOvrTestRiding = 44;   // flag 18
constexpr int16_t kOvrTestStunned = 45;  // flag 17
constexpr int16_t kOvrTestFighterMove = 416;

// Actor positions as the battle state asks for them (the players' officers).
class COverrideActorPositions final : public CBattleActorServicesDouble {
 public:
  bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]) override {
    const CActData* pActor = FindOfficerActor(static_cast<int32_t>(dwActor));
    if (pActor == nullptr) return false;
    for (int i = 0; i < 3; ++i) vPosition[i] = pActor->m_vPos[i];
    return true;
  }
};

// Officer 0 (side 0, kind 10, role 1, level 0) stands at (10000, 10000) in area
// node 1, its troop AI 0 and unit AI 0 idle, in action 27, with no side plan:
// no rule applies. Officer 2 (side 1) stands 1500 away. A navigation map and
// the base-assault record are bound besides the fixture's parts.
class ActionOverridesTest : public officer_action_test::OfficerActionTest {
 public:
  using OfficerActionTest::Actor;
  using OfficerActionTest::HorseAi;
  using OfficerActionTest::m_pRecords;
  using OfficerActionTest::m_pState;
  using OfficerActionTest::m_pWorld;
  using OfficerActionTest::Parties;
  using OfficerActionTest::Place;
  using OfficerActionTest::Record;
  using OfficerActionTest::SetColumn;
  using OfficerActionTest::SetKind;
  using OfficerActionTest::TroopAi;
  using OfficerActionTest::UnitAi;

 protected:
  void ConfigureMotions(tools::UnitMotionFile& file) override {
    tools::SetUnitMotionRowFlags(file, kOvrTestRow56, 0, Bit(56 - 32));
    tools::SetUnitMotionRowFlags(file, kOvrTestRow16, Bit(16), 0);
    tools::SetUnitMotionRowFlags(file, kOvrTestRow9, Bit(9), 0);
    tools::SetUnitMotionRowFlags(file, kOvrTestCounter, Bit(22) | Bit(2), 0);
    tools::SetUnitMotionRowFlags(file, kOvrTestRiding, Bit(18), 0);
    tools::SetUnitMotionRowFlags(file, kOvrTestStunned, Bit(17), 0);
  }
  void SetUp() override {
    OfficerActionTest::SetUp();
    if (HasFatalFailure()) return;
    m_pNavMap = std::make_unique<CNavigationMap>();
    S_AI_WORLD_PARTS parts = *GetAiWorldParts();
    parts.m_pNavMap = m_pNavMap.get();
    parts.m_pBaseAssault = &m_Assault;
    BindAiWorldParts(&parts);
    RegisterBattleActorServices(&m_ActorPositions);
    m_dwSavedPlayerCount = GetPlayerInfo().m_dwPlayerCount;

    S_OFFICER_AI& o = Start(0, 0);
    o.m_nRole = 1;
    Start(2, 1);
    Place(2, 11500.0f, 0.0f, 10000.0f);
  }
  void TearDown() override {
    for (S_PLAYER_RECORD& player : GetPlayerInfo().m_Player) player.m_nOfficer = kOfficerEntryCount;
    GetPlayerInfo().m_dwPlayerCount = m_dwSavedPlayerCount;
    RegisterBattleActorServices(nullptr);
    OfficerActionTest::TearDown();
  }

 public:
  S_OFFICER_AI& Start(uint32_t dwId, uint32_t dwSide) {
    Activate(dwId, dwSide, 10, 10000.0f, 0.0f, 10000.0f);
    S_OFFICER_AI& record = Record(dwId);
    record.m_nAreaId = 1;
    record.m_nAction = 27;
    record.m_nClaimTroop = kOfficerAiUnclaimed;
    record.m_nPlanSide = kOfficerAiNoPlanSide;
    return record;
  }
  S_OFFICER_AI& O() { return Record(0); }
  // Officer 0 leads unit 0, the leading unit of troop 0 (side 0), a troop the set-up
  // marked, on a side with two marked troops (any unit type may use it); officer 2
  // is its opponent.
  void SpecialScene(int32_t nSpecialType) {
    S_TROOP& troop = m_pState->m_Troop[0];
    troop.m_dwSide = 0;
    troop.m_dwLeaderPosition = 0;
    troop.m_Members.Append(0);
    m_pState->m_Unit[0].m_dwTroop = 0;
    GetUnitTypeData(officer_action_test::kFirstTypeRow)->m_nWord[S_UNIT_TYPE::kWordSpecialClass] = nSpecialType;
    troop.m_dwMarked = kTroopSpecialReady;
    m_pState->m_Side[0].m_dwMarkedCount = 2;
    LinkOfficerAi(O(), Record(2));
  }
  // A neutral base at officer 0's area with one closed gate at (x, 10000); officer 0's
  // troop holds its post.
  void GateAt(float x) {
    S_BASE& base = m_pState->m_Base[0];
    base.m_dwKind = 0;
    base.m_dwSide = kAiNoSide;
    base.m_dwPlaceNode = 1;
    base.m_Post[0].m_dwState = kGateClosed;
    base.m_Post[0].m_vPos[0] = x;
    base.m_Post[0].m_vPos[2] = 10000.0f;
    TroopAi(0).m_dwMoveState = 9;
  }
  // Officer 0 on side plan 0 (not started), whose first target troop 5 (side 1, led by
  // unit 7 of officer 2) stands in officer 0's area at (10000, z) heading +z.
  void TroopPathScene(float z) {
    O().m_nPlanSide = 0;
    m_pState->m_SidePlan[0].m_nTroop[1] = 5;
    S_TROOP& troop = m_pState->m_Troop[5];
    troop.m_dwSide = 1;
    troop.m_dwLeaderPosition = 0;
    troop.m_Members.Append(7);
    m_pState->m_Unit[7].m_dwOfficerEntry = 2;
    S_TROOP_AI& troopAi = TroopAi(5);
    troopAi.m_dwTroop = 5;
    troopAi.m_byNode = 1;
    troopAi.m_vPos[0] = 10000.0f;
    troopAi.m_vPos[2] = z;
    troopAi.m_fFacing = 0.0f;
  }
  // Gimmick floors on; officer 0's cell (10, 10) belongs to node 4, whose centre cell
  // (30, 30) has node 5 of status 5 as its first part; officer 0's troop holds its post.
  void Status5CellScene() {
    GetGameModeState().SetFlagBits(kGameModeFlagGimmickFloors);
    S_AREA_CELL& own = m_pState->m_AreaCell[10 * 96 + 10];
    own.m_byDefaultNode = 4;
    own.m_bySplit = 0;
    S_AREA_NODE& node = m_pState->m_AreaNode[4];
    node.m_vPos[0] = 30500.0f;
    node.m_vPos[2] = 30500.0f;
    m_pState->m_AreaCell[30 * 96 + 30].m_byFirstNode = 5;
    m_pState->m_AreaNode[5].m_nStatus = 5;
    TroopAi(0).m_dwMoveState = 9;
  }
  void Motion(int16_t nMotion) { Actor(0).m_nMotion = nMotion; }
  template <class Fn>
  int32_t CountDraws(Fn&& fn) {
    const uint32_t dwBefore = GetRandomSeed();
    fn();
    return DrawsBetween(dwBefore, GetRandomSeed());
  }

  std::unique_ptr<CNavigationMap> m_pNavMap;
  S_BASE_ASSAULT m_Assault;
  COverrideActorPositions m_ActorPositions;
  uint32_t m_dwSavedPlayerCount = 0;
};

// The rules in order, each case a situation in which its rule is the first that
// applies (often together with a later rule it must win over). The draws are
// the generator's next values mod 100: rule 4 draws first at every think, and
// for role 1 rules 15, 16, 19 and 34 draw in turn.
struct S_OVR_CASE {
  const char* pszName;
  void (*pfnSetUp)(ActionOverridesTest&);
  std::vector<uint32_t> draws;
  int32_t nExpected;
};

const S_OVR_CASE kOvrCases[] = {
    {"1 defeated, over a motion to answer",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nRole = 18;
       t.Motion(kOvrTestRow56);
     },
     {},
     0},
    {"2 riding in scenario 49 of a challenge",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
       GetGameModeState().m_nScenario = 49;
       t.Motion(kOvrTestRiding);
     },
     {},
     35},
    {"2 not in another scenario",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
       GetGameModeState().m_nScenario = 48;
       t.Motion(kOvrTestRiding);
     },
     {},
     ACT_KEEP},
    {"3 row flag 56",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       t.Motion(kOvrTestRow56);
     },
     {},
     1},
    {"4 row flag 9 at level 15 on a draw below 50",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nLevel = 15;
       t.Motion(kOvrTestRow9);
     },
     {49},
     2},
    {"4 not on a draw of 50",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nLevel = 15;
       t.Motion(kOvrTestRow9);
     },
     {50},
     ACT_KEEP},
    {"5 counter of a role-9 officer",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       GetGameModeState().m_nDifficulty = 1;
       o.m_nRole = 9;
       o.m_nSeconds = 30;
       t.Motion(kOvrTestCounter);
       t.SetColumn(0, 3, 100);
       t.SetColumn(0, 12, 100);
       LinkOfficerAi(o, t.Record(2));
     },
     {0, 80, 49},
     53},
    {"5 not at difficulty 0 outside a demo",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nRole = 9;
       o.m_nSeconds = 30;
       t.Motion(kOvrTestCounter);
       t.SetColumn(0, 3, 100);
       t.SetColumn(0, 12, 100);
       LinkOfficerAi(o, t.Record(2));
     },
     {0, 80, 49},
     ACT_KEEP},
    {"6 row flag 16",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       t.Motion(kOvrTestRow16);
     },
     {},
     3},
    {"7 a fighter in motion 416",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       t.Motion(kOvrTestFighterMove);
     },
     {},
     4},
    {"8 on another officer's horse",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       t.Motion(kOvrTestRiding);
       t.m_pWorld->m_aHorse[3].m_nOfficer = 153;
       t.Actor(0).m_pMount = &t.m_pWorld->m_aHorse[3];
       t.HorseAi(3).m_nOwner = 7;
     },
     {},
     13},
    {"8 not on its own horse",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       t.Motion(kOvrTestRiding);
       t.m_pWorld->m_aHorse[3].m_nOfficer = 153;
       t.Actor(0).m_pMount = &t.m_pWorld->m_aHorse[3];
       t.HorseAi(3).m_nOwner = 0;
     },
     {},
     ACT_KEEP},
    {"9 walking on is not veered",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nAction = 43;
       o.m_dwFlags |= kOfficerAiNoRoute;
     },
     {},
     ACT_KEEP},
    {"9 veering is kept from a post hold",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nAction = 44;
       t.TroopAi(0).m_dwMoveState = 9;
     },
     {},
     ACT_KEEP},
    {"10 veer without a route",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_dwFlags |= kOfficerAiNoRoute;
     },
     {},
     44},
    {"10 veer in area 0",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nAreaId = 0;
     },
     {},
     44},
    {"10 not for role 7",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nRole = 7;
       o.m_dwFlags |= kOfficerAiNoRoute;
     },
     {},
     ACT_KEEP},
    {"11 steered with a facing wish",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_fWantFacing = 0.5f;
       o.m_dwFlags |= kOfficerAiSteered;
     },
     {},
     43},
    {"12 clearing a path is protected",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nAction = 29;
       t.TroopAi(0).m_dwMoveState = 9;
     },
     {},
     ACT_KEEP},
    {"13 in a plane-1 cell",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       std::vector<uint8_t> plane0(kNavPlaneBytes, 0);
       std::vector<uint8_t> plane1(kNavPlaneBytes, 0xff);
       t.m_pNavMap->Build(std::span<const uint8_t, kNavPlaneBytes>(plane0.data(), kNavPlaneBytes),
                          std::span<const uint8_t, kNavPlaneBytes>(plane1.data(), kNavPlaneBytes));
     },
     {},
     7},
    // Role 0 draws for rule 14 right after rule 4; the gate of a neutral base at the
    // officer's area stands 2000 away. A troop holding its post (rule 21) is the
    // later rule it must win over.
    {"14 a gate within 2000 on a draw of 9",
     [](ActionOverridesTest& t) {
       t.O().m_nRole = 0;
       t.GateAt(12000.0f);
     },
     {0, 9},
     15},
    {"14 not on a draw of 10",
     [](ActionOverridesTest& t) {
       t.O().m_nRole = 0;
       t.GateAt(12000.0f);
     },
     {0, 10},
     5},
    {"14 not with the gate beyond 2000",
     [](ActionOverridesTest& t) {
       t.O().m_nRole = 0;
       t.GateAt(12001.0f);
     },
     {0, 9},
     5},
    {"14 not for role 1",
     [](ActionOverridesTest& t) { t.GateAt(12000.0f); },
     {0, 0, 0},
     5},
    {"15 in a region on a draw of 80",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       S_REGION_ENTRY& region = t.m_pRecords->regions[0];
       region.m_byKind = kRegionKindRegion;
       region.m_byRectA[0] = 5, region.m_byRectA[1] = 5, region.m_byRectA[2] = 15, region.m_byRectA[3] = 15;
     },
     {0, 80},
     32},
    {"15 not with the opponent in it too",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       S_REGION_ENTRY& region = t.m_pRecords->regions[0];
       region.m_byKind = kRegionKindRegion;
       region.m_byRectA[0] = 5, region.m_byRectA[1] = 5, region.m_byRectA[2] = 15, region.m_byRectA[3] = 15;
       LinkOfficerAi(o, t.Record(2));
     },
     {0, 80},
     ACT_KEEP},
    {"16 riding within 300 of a player on a draw of 95",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       t.Motion(kOvrTestRiding);
       t.Place(2, 10200.0f, 0.0f, 10000.0f);
       GetPlayerInfo().m_Player[0].m_nOfficer = 2;
       GetPlayerInfo().m_dwPlayerCount = 1;
     },
     {0, 0, 95},
     31},
    // The plan's first target troop (troop 5, role troop 1) is headed for the officer:
    // the point 1000 ahead of it lies 500 away. The side plan not yet started (rule 30)
    // is the later rule it must win over.
    {"17 clearing the path of the plan's first target troop",
     [](ActionOverridesTest& t) { t.TroopPathScene(8500.0f); },
     {0, 0, 0},
     29},
    {"17 not with the point ahead 501 away",
     [](ActionOverridesTest& t) { t.TroopPathScene(8499.0f); },
     {0, 0, 0},
     122},
    {"17 not for the plan's leading troop (role troop 0)",
     [](ActionOverridesTest& t) {
       t.TroopPathScene(8500.0f);
       t.m_pState->m_SidePlan[0].m_nTroop[0] = 5;
       t.m_pState->m_SidePlan[0].m_nTroop[1] = 80;
     },
     {0, 0, 0},
     122},
    {"17 not with the troop in another area",
     [](ActionOverridesTest& t) {
       t.TroopPathScene(8500.0f);
       t.TroopAi(5).m_byNode = 2;
     },
     {0, 0, 0},
     122},
    {"17 not for role 11",
     [](ActionOverridesTest& t) {
       t.TroopPathScene(8500.0f);
       t.O().m_nRole = 11;
     },
     {0, 0, 0},
     122},
    {"17 not once the troop is out of play",
     [](ActionOverridesTest& t) {
       t.TroopPathScene(8500.0f);
       t.m_pState->m_Troop[5].m_wFlags |= 1;
     },
     {0, 0, 0},
     122},
    {"17 not when the troop's leading unit has no officer",
     [](ActionOverridesTest& t) {
       t.TroopPathScene(8500.0f);
       t.m_pState->m_Unit[7].m_dwOfficerEntry = 150;
     },
     {0, 0, 0},
     122},
    // On a stage with gimmick floors the officer stands in a cell of node 4, whose centre
    // cell has node 5 (status 5) as its first part. A troop holding its post (rule 21)
    // is the later rule it must win over.
    {"18 standing on a status-5 cell",
     [](ActionOverridesTest& t) { t.Status5CellScene(); },
     {0, 0, 0},
     30},
    {"18 an area id of 128 or more does not count as status 5",
     [](ActionOverridesTest& t) {
       t.Status5CellScene();
       t.O().m_nAreaId = 128;
     },
     {0, 0, 0},
     30},
    {"18 not while its own area is a status-5 one",
     [](ActionOverridesTest& t) {
       t.Status5CellScene();
       t.O().m_nAreaId = 5;
     },
     {0, 0, 0},
     5},
    {"18 not on a cell whose node is of another status",
     [](ActionOverridesTest& t) {
       t.Status5CellScene();
       t.m_pState->m_AreaNode[5].m_nStatus = 4;
     },
     {0, 0, 0},
     5},
    {"18 not without gimmick floors",
     [](ActionOverridesTest& t) {
       t.Status5CellScene();
       GetGameModeState().ClearFlagBits(kGameModeFlagGimmickFloors);
     },
     {0, 0, 0},
     5},
    {"19 stunned in a water area with a spot",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       t.Motion(kOvrTestStunned);
       t.m_pState->m_AreaNode[1].m_nStatus = 3;
       S_BATTLE_SPOT& spot = t.m_pRecords->spots.m_B[0];
       spot.m_vPos[0] = 11000.0f, spot.m_vPos[2] = 10500.0f;
       spot.m_nKey = 1110;
       spot.m_byNode = 1;
     },
     {0, 0, 0, 80},
     24},
    {"20 holding the post",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nAction = 5;
       t.TroopAi(0).m_dwMoveState = 9;
     },
     {},
     ACT_KEEP},
    {"21 a troop in mode 9 holds its post",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       t.TroopAi(0).m_dwMoveState = 9;
     },
     {},
     5},
    {"21 roles 16 and 17 avoid the players",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nRole = 17;
       t.TroopAi(0).m_dwMoveState = 9;
     },
     {},
     37},
    {"21 not with flag 23",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_dwFlags |= kOfficerAiRouteBlocked1;
       t.TroopAi(0).m_dwMoveState = 9;
     },
     {},
     ACT_KEEP},
    {"22 a marked officer entry",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       t.m_pState->m_OfficerEntry[0].m_byFlags |= Bit(2);
     },
     {},
     37},
    {"23 spot actions are kept",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nAction = 19;
       t.UnitAi(0).m_dwMode = 3;
     },
     {},
     ACT_KEEP},
    {"25 returning is kept",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nAction = 8;
       t.UnitAi(0).m_dwMode = 3;
     },
     {},
     ACT_KEEP},
    {"26 a unit in mode 3 calls its officer back",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       t.UnitAi(0).m_dwMode = 3;
     },
     {},
     8},
    {"26 not once cut off",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       t.UnitAi(0).m_dwMode = 3;
       o.m_dwFlags |= kOfficerAiCutOff;
     },
     {},
     ACT_KEEP},
    {"26 cut off without an opponent in another mode",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_dwFlags |= kOfficerAiCutOff;
     },
     {},
     8},
    {"27 stunned",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       t.Motion(kOvrTestStunned);
     },
     {},
     6},
    {"28 boost actions are kept",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nAction = 10;
       o.m_dwFlags |= kOfficerAiPlanHome;
     },
     {},
     ACT_KEEP},
    {"28 rally home",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_dwFlags |= kOfficerAiPlanHome;
     },
     {},
     9},
    {"28 boost in an ambush",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       t.UnitAi(0).m_dwFlags |= kUnitAiAmbush;
     },
     {},
     10},
    {"28 not for kind 22",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       t.SetKind(0, 22);
       o.m_dwFlags |= kOfficerAiPlanHome;
     },
     {},
     ACT_KEEP},
    {"29 exempt actions are kept",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nAction = 36;
       o.m_nPlanSide = 0;
     },
     {},
     ACT_KEEP},
    {"30 a side-plan task to start",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nPlanSide = 0;
     },
     {},
     122},
    {"30 not with the opponent within 1000",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nPlanSide = 0;
       t.Place(2, 10900.0f, 0.0f, 10000.0f);
       LinkOfficerAi(o, t.Record(2));
     },
     {},
     ACT_KEEP},
    {"31 the special attack at 1000 to 2000",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       t.SpecialScene(0);
     },
     {},
     36},
    {"33 defending the garrison base under assault",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nPlanSide = 0;
       t.m_pRecords->sides[0].m_byFlags |= kSideAiStarted;
       t.UnitAi(0).m_pTroopAi = &t.TroopAi(62);
       t.m_Assault.m_dwBase = 2;
       t.m_Assault.m_dwRunLength = 10;
     },
     {},
     17},
    {"33 not once the assault has run",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       o.m_nPlanSide = 0;
       t.m_pRecords->sides[0].m_byFlags |= kSideAiStarted;
       t.UnitAi(0).m_pTroopAi = &t.TroopAi(62);
       t.m_Assault.m_dwBase = 2;
       t.m_Assault.m_dwFrameCount = 10;
       t.m_Assault.m_dwRunLength = 10;
     },
     {},
     ACT_KEEP},
    {"34 backing off near a player",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       t.TroopAi(0).m_dwTacticalOrder = 4;
       o.m_nOfficer[2] = 2;
       t.Place(2, 10300.0f, 0.0f, 10000.0f);
     },
     {0, 0, 0, 0, 95},
     40},
    {"34 not on a draw of 94",
     [](ActionOverridesTest& t) {
       S_OFFICER_AI& o = t.O();
       (void)o;
       t.TroopAi(0).m_dwTacticalOrder = 4;
       o.m_nOfficer[2] = 2;
       t.Place(2, 10300.0f, 0.0f, 10000.0f);
     },
     {0, 0, 0, 0, 94},
     ACT_KEEP},
    {"35 nothing applies", [](ActionOverridesTest&) {}, {}, ACT_KEEP},
};

class ActionOverrideRuleTest : public ActionOverridesTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(ActionOverrideRuleTest, FirstMatchingRuleNamesTheAction) {
  const S_OVR_CASE& c = kOvrCases[GetParam()];
  c.pfnSetUp(*this);
  SeedWithDraws(c.draws);
  EXPECT_EQ(ChooseOverride(O()), c.nExpected) << c.pszName;
  EXPECT_EQ(g_dwQueuedRandomDraws, 0u) << c.pszName << ": draws left over";
}

INSTANTIATE_TEST_SUITE_P(Rules, ActionOverrideRuleTest,
                         testing::Range<uint32_t>(0, static_cast<uint32_t>(std::size(kOvrCases))));

TEST_F(ActionOverridesTest, ModeNineUnitIsSentToItsPostAtEveryThink) {
  TroopAi(0).m_dwMoveState = 9;
  for (int32_t nAction : {27, 0, 35, 9, 18}) {
    O().m_nAction = nAction;
    EXPECT_EQ(ChooseOverride(O()), 5) << nAction;
  }
}

TEST_F(ActionOverridesTest, WalkOnAndVeerAreNeverOverriddenFromRuleTenOn) {
  // Each situation of rules 10 to 34 that needs no draw, set at once.
  O().m_dwFlags |= kOfficerAiNoRoute | kOfficerAiSteered | kOfficerAiPlanHome;
  O().m_fWantFacing = 0.5f;
  TroopAi(0).m_dwMoveState = 9;
  UnitAi(0).m_dwMode = 3;
  m_pState->m_OfficerEntry[0].m_byFlags |= Bit(2);
  for (int32_t nAction : {43, 44}) {
    O().m_nAction = nAction;
    EXPECT_EQ(ChooseOverride(O()), ACT_KEEP) << nAction;
  }
  O().m_nAction = 27;
  EXPECT_EQ(ChooseOverride(O()), 44);
}

TEST_F(ActionOverridesTest, BoostGrantsSecondsByKindAndAmbush) {
  UnitAi(0).m_dwFlags |= kUnitAiAmbush;
  EXPECT_TRUE(ShouldBoost(O()));
  EXPECT_EQ(O().m_nActionCount, 4);  // close combat
  EXPECT_EQ(Actor(0).m_aEffectTimer[kEffectTimerAttackUp].fTime, 900.0f);
  SetKind(0, 3);
  Activate(14, 0, 3, 10000.0f, 0.0f, 10000.0f);
  UnitAi(14).m_dwFlags |= kUnitAiAmbush | kUnitAiAmbushMarked;
  EXPECT_TRUE(ShouldBoost(Record(14)));
  EXPECT_EQ(Record(14).m_nActionCount, 2 * (4 + 14 % 9));
  EXPECT_EQ(Actor(14).m_aEffectTimer[kEffectTimerAttackUp].fTime, 1800.0f);
  // Not while the troop's grade is raised, nor for a player's unit under the
  // computer.
  TroopAi(0).m_dwFlags |= kTroopAiGradeRaised;
  EXPECT_FALSE(ShouldBoost(Record(14)));
  TroopAi(0).m_dwFlags &= ~kTroopAiGradeRaised;
  GetGameModeState().SetFlagBits(kGameModeFlagDemo);
  Record(14).m_dwFlags |= kOfficerAiPlayerUnit;
  EXPECT_FALSE(ShouldBoost(Record(14)));
}

TEST_F(ActionOverridesTest, SpecialAttackNeedsAReadyLeadingTroopOfAComputerSide) {
  SpecialScene(0);
  EXPECT_TRUE(ShouldUseSpecial(O()));
  struct S_CASE {
    const char* pszName;
    void (*pfnSetUp)(ActionOverridesTest&);
  };
  const S_CASE cases[] = {
      {"another computer officer is in its special", [](ActionOverridesTest& t) { t.Parties().m_bSpecialActive = 1; }},
      {"the troop used its special", [](ActionOverridesTest&) { SetTroopSpecialState(0, kTroopSpecialUsed); }},
      {"the side marked no troop", [](ActionOverridesTest& t) { t.m_pState->m_Side[0].m_dwMarkedCount = 0; }},
      {"one marked troop and a unit type above 40",
       [](ActionOverridesTest& t) { t.m_pState->m_Side[0].m_dwMarkedCount = 1; }},
      {"not the unit's leader", [](ActionOverridesTest& t) { t.m_pState->m_OfficerEntry[0].m_dwMember = 1; }},
      {"a troop in a side event", [](ActionOverridesTest& t) { t.TroopAi(0).m_dwFlags |= kTroopAiInSideEvent; }},
      {"a troop of no side", [](ActionOverridesTest& t) { t.m_pState->m_Troop[0].m_dwSide = 3; }},
      {"the opponent beyond 2000", [](ActionOverridesTest& t) { t.Place(2, 12100.0f, 0.0f, 10000.0f); }},
  };
  for (const S_CASE& c : cases) {
    TearDown();
    SetUp();
    SpecialScene(0);
    c.pfnSetUp(*this);
    EXPECT_FALSE(ShouldUseSpecial(O())) << c.pszName;
  }
}

// A player's unit under the computer spends its actor's own stock on a close opponent,
// whatever its troop and side allow.
TEST_F(ActionOverridesTest, PlayersUnitUnderTheComputerSpendsItsOwnSpecialStock) {
  struct S_CASE {
    const char* pszName;
    bool bDemo;
    int8_t cStock;
    float fSpecialTime;
    float fOpponentX;  // officer 0 stands at 10000
    bool bUses;
  };
  const S_CASE cases[] = {
      {"stock and an opponent at 900", true, 1, 0.0f, 10900.0f, true},
      {"no stock", true, 0, 0.0f, 10900.0f, false},
      {"a negative stock byte", true, -1, 0.0f, 10900.0f, false},
      {"its power-up runs", true, 2, 30.0f, 10900.0f, false},
      {"the opponent at 1100", true, 1, 0.0f, 11100.0f, false},
      {"a player drives it", false, 1, 0.0f, 10900.0f, false},
  };
  for (const S_CASE& c : cases) {
    TearDown();
    SetUp();
    if (c.bDemo) GetGameModeState().SetFlagBits(kGameModeFlagDemo);
    O().m_dwFlags |= kOfficerAiPlayerUnit;
    Actor(0).m_cLevel = c.cStock;
    Actor(0).m_aEffectTimer[kEffectTimerSpecial].fTime = c.fSpecialTime;
    Place(2, c.fOpponentX, 0.0f, 10000.0f);
    LinkOfficerAi(O(), Record(2));
    EXPECT_EQ(ShouldUseSpecial(O()), c.bUses) << c.pszName;
  }
}

// Special type 2 takes its 1-in-75 draw at every think before any distance is
// looked at.
TEST_F(ActionOverridesTest, SpecialTypeTwoDrawsOneInSeventyFiveFirst) {
  SpecialScene(2);
  Place(2, 13500.0f, 0.0f, 10000.0f);
  SetRandomSeed(test_support::SeedDrawing(75));
  EXPECT_TRUE(ShouldUseSpecial(O()));
  SetRandomSeed(test_support::SeedDrawing(74));
  EXPECT_EQ(CountDraws([&] { EXPECT_FALSE(ShouldUseSpecial(O())); }), 1);
  // Without an opponent the draw is still taken.
  UnlinkOfficerAi(O());
  EXPECT_EQ(CountDraws([&] { ShouldUseSpecial(O()); }), 1);
}

TEST_F(ActionOverridesTest, SpecialTypesByLifeAndDistance) {
  struct S_CASE {
    int32_t nType;
    float fOpponentX;  // officer 0 stands at 10000
    float fLife;       // of 200
    bool bUses;
  };
  const S_CASE cases[] = {
      {3, 10400.0f, 100.0f, true},   // life ratio 0.5 within 500
      {3, 10400.0f, 190.0f, false},  // too healthy
      {3, 10600.0f, 100.0f, false},  // too far
      {3, 10400.0f, 40.0f, true},    // 0.2: the second band
      {9, 10400.0f, 100.0f, true},   {11, 11500.0f, 200.0f, true},
      {12, 10400.0f, 200.0f, false}, {13, 11500.0f, 200.0f, false},  // no such type
  };
  for (const S_CASE& c : cases) {
    TearDown();
    SetUp();
    SpecialScene(c.nType);
    Place(2, c.fOpponentX, 0.0f, 10000.0f);
    Actor(0).m_Life.m_fLife = c.fLife;
    EXPECT_EQ(ShouldUseSpecial(O()), c.bUses) << c.nType << " at " << c.fOpponentX << " life " << c.fLife;
  }
}

TEST_F(ActionOverridesTest, TroopSpecialUsedAndTheSpecialState) {
  SetTroopSpecialState(0, kTroopSpecialReady);
  MarkTroopSpecialUsed(0);
  EXPECT_EQ(GetTroopSpecialState(0), kTroopSpecialUsed);
  // The use is the troop's own mark, which the interim save keeps with the troop.
  EXPECT_EQ(m_pState->m_Troop[0].m_dwMarked, kTroopSpecialUsed);
  MarkTroopSpecialUsed(150);  // nobody
  EXPECT_EQ(GetTroopSpecialState(80), kTroopSpecialNone);

  EXPECT_FALSE(IsOfficerInSpecialState(O()));
  Actor(0).m_aEffectTimer[kEffectTimerSpecial].fTime = 10.0f;
  EXPECT_TRUE(IsOfficerInSpecialState(O()));
}

// A defeated officer goes idle whatever else holds, and takes no draw.
TEST_F(ActionOverridesTest, DefeatedOfficerAlwaysGoesIdle) {
  O().m_nRole = 18;
  TroopAi(0).m_dwMoveState = 9;
  O().m_dwFlags |= kOfficerAiNoRoute;
  EXPECT_EQ(CountDraws([&] { EXPECT_EQ(ChooseOverride(O()), 0); }), 0);
}

// Draws over a seeded run of thinks: a role-1 officer in nothing special draws
// for rules 4, 15, 16, 19 and 34 at every think.
TEST_F(ActionOverridesTest, SeedAdvancesFiveDrawsPerQuietThink) {
  SetRandomSeed(4242);
  const uint32_t dwBefore = GetRandomSeed();
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(ChooseOverride(O()), ACT_KEEP);
  EXPECT_EQ(GetRandomSeed(), officer_action_test::SeedAfter(dwBefore, 5000));
}

// ---- The stage-action spot rules ---------------------------------------------------------

// One stage action object stands at (20300, 20000) facing +x (its spot falls in area
// cell (20, 20) of node 3, key 2020); the spots are registered by the battle world's own
// registration. A floor of the stage collision can be laid around (20000, 20000), where
// officer 0's unit AI has its post; officer 0 stands far from it at (10000, 10000).
class ActionOverrideSpotTest : public ActionOverridesTest {
 protected:
  void SetUp() override {
    ActionOverridesTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(COpl::Create(), nullptr);
    m_pPart = std::make_unique<S_OPL_PART>();
    m_pPart->avPoint[0] = {kSpotObjectX, 0.0f, 20000.0f, 1.0f};
    m_pPart->avPoint[2] = {1.0f, 0.0f, 0.0f, 0.0f};
    COpl::Get()->m_pParts = m_pPart.get();
    COpl::Get()->m_nPartCount = 1;
    m_Object.dwPart = 0;
    for (int i = 0; i < 4; ++i) m_Object.mWorld.m[i * 5] = 1.0f;
    m_Object.vPosition = {kSpotObjectX, 0.0f, 20000.0f, 1.0f};
    m_pActions = CStageActionManager::Create();
    ASSERT_NE(m_pActions, nullptr);
    m_apObjects[0] = &m_Object;
    m_pActions->m_ppListA = m_apObjects;
    m_pActions->m_nListA = 1;
    S_AREA_CELL& cell = m_pState->m_AreaCell[20 * 96 + 20];
    cell.m_byDefaultNode = 3;
    cell.m_bySplit = 0;
    SetOverrideSpotRegistrar(&RegisterBattleSpot);
  }
  void TearDown() override {
    SetOverrideSpotRegistrar(nullptr);
    m_pFloor.reset();
    if (m_pActions != nullptr) {
      // The list is the test's own array.
      m_pActions->m_ppListA = nullptr;
      m_pActions->m_nListA = 0;
      CStageActionManager::Destroy();
      m_pActions = nullptr;
    }
    if (COpl::Get() != nullptr) {
      COpl::Get()->m_pParts = nullptr;
      COpl::Get()->m_nPartCount = 0;
      COpl::Destroy();
    }
    ActionOverridesTest::TearDown();
  }

 public:
  static constexpr float kSpotObjectX = 20300.0f;
  static constexpr int32_t kSpotKey = 2020;

  // A collision floor of the given top over 19500..20500 in x and z, flagged as
  // collision ground.
  void Floor(float fTop) {
    m_pFloor = std::make_unique<CCollTestStage>();
    const uint32_t dwType = m_pFloor->AddType(S_COLL_TYPE{1, 0, 1, 0, 0, 0, 0});
    S_COLL_PIECE* pFloor = m_pFloor->AddPiece(P4(19500.0f, 0.0f, 19500.0f), P4(20500.0f, fTop, 20500.0f), dwType);
    pFloor->vPosition = P4(20000.0f, 0.0f, 20000.0f);
    for (uint32_t r = 78; r < 82; ++r) {
      for (uint32_t c = 78; c < 82; ++c) m_pFloor->m_Flags.SetBit(c, r, 1);
    }
    m_pFloor->Build();
    m_pFloor->InstallCellMaps();
  }
  // Officer 0's unit keeps a wall post at (20000, 20000) over a floor of the given top;
  // its unit is in mode 3, so rule 26 calls it back when rule 24 does not apply.
  void HighPostScene(float fTop) {
    UnitAi(0).m_dwFlags |= kUnitAiWallPost;
    UnitAi(0).m_vPost[0] = 20000.0f;
    UnitAi(0).m_vPost[2] = 20000.0f;
    UnitAi(0).m_dwMode = 3;
    Floor(fTop);
  }
  // Officer 2, officer 0's opponent, stands 600 up at (20000, 20000). Officer 0 is on
  // a started side plan with its slot 0 free, in a garrison troop whose base is under
  // assault (rule 33).
  void ClimbScene() {
    S_OFFICER_AI& o = O();
    o.m_nPlanSide = 0;
    o.m_nGroupClass = 0;
    o.m_nOfficer[0] = 150;
    m_pRecords->sides[0].m_byFlags |= kSideAiStarted;
    UnitAi(0).m_pTroopAi = &TroopAi(62);
    m_Assault.m_dwBase = 2;
    m_Assault.m_dwRunLength = 10;
    Place(2, 20000.0f, 600.0f, 20000.0f);
    LinkOfficerAi(o, Record(2));
  }
  // The spot registered in the first table under the key, or null.
  const S_BATTLE_SPOT* SpotA(int32_t nKey) const {
    for (const S_BATTLE_SPOT& spot : m_pRecords->spots.m_A) {
      if (spot.m_nKey == nKey) return &spot;
    }
    return nullptr;
  }

 private:
  std::unique_ptr<S_OPL_PART> m_pPart;
  S_COLL_PIECE m_Object{};
  S_COLL_PIECE* m_apObjects[1] = {};
  CStageActionManager* m_pActions = nullptr;
  std::unique_ptr<CCollTestStage> m_pFloor;
};

// Role 1 draws for rules 4, 15, 16 and 19 before rules 24 and 32 (which draw nothing):
// four draws of 0.
void SeedQuietDraws() { SeedWithDraws({0, 0, 0, 0}); }

TEST_F(ActionOverrideSpotTest, HighSpotNearTheUnitsWallPostIsTaken) {
  struct S_CASE {
    const char* pszName;
    float fTop;           // of the floor under the post
    float fOfficerX;      // officer 0 stands at (x, y, 20000) unless x is 0
    float fOfficerY;
    uint32_t dwUnitFlags;  // more unit AI flags
    int32_t nExpected;
  };
  const S_CASE cases[] = {
      {"a floor 500 above the ground", 500.0f, 0.0f, 0.0f, 0, 18},
      {"not a floor 499 above it", 499.0f, 0.0f, 0.0f, 0, 8},
      {"not when already up within 1000", 500.0f, 21000.0f, 500.0f, 0, 8},
      {"up, but 1001 away", 500.0f, 21001.0f, 500.0f, 0, 18},
      {"within 1000, but below 500", 500.0f, 21000.0f, 499.0f, 0, 18},
      {"not while the unit has a target", 500.0f, 0.0f, 0.0f, kUnitAiHasTarget, 8},
  };
  for (const S_CASE& c : cases) {
    TearDown();
    SetUp();
    HighPostScene(c.fTop);
    UnitAi(0).m_dwFlags |= c.dwUnitFlags;
    if (c.fOfficerX != 0.0f) Place(0, c.fOfficerX, c.fOfficerY, 20000.0f);
    SeedQuietDraws();
    EXPECT_EQ(ChooseOverride(O()), c.nExpected) << c.pszName;
    if (c.nExpected != 18) continue;
    EXPECT_EQ(O().m_nTarget[0], kSpotKey) << c.pszName;
    const S_BATTLE_SPOT* pSpot = SpotA(kSpotKey);
    ASSERT_NE(pSpot, nullptr) << c.pszName;
    EXPECT_EQ(pSpot->m_vPos[0], kSpotObjectX);
    EXPECT_FLOAT_EQ(pSpot->m_fFacing, std::numbers::pi_v<float> / 2.0f);
  }
  // No stage action object within 1000 of the post: no spot, and the rule gives way.
  TearDown();
  SetUp();
  HighPostScene(500.0f);
  UnitAi(0).m_vPost[0] = 19300.0f;
  SeedQuietDraws();
  EXPECT_EQ(ChooseOverride(O()), 8);
  EXPECT_EQ(SpotA(kSpotKey), nullptr);
}

TEST_F(ActionOverrideSpotTest, ClimbTowardAnOpponentHighAbove) {
  struct S_CASE {
    const char* pszName;
    void (*pfnSetUp)(ActionOverrideSpotTest&);
    int32_t nExpected;
  };
  const S_CASE cases[] = {
      {"an opponent 600 up beside a stage action spot", [](ActionOverrideSpotTest&) {}, 21},
      {"not 499 above the officer",
       [](ActionOverrideSpotTest& t) { t.Place(0, 10000.0f, 101.0f, 10000.0f); }, 17},
      {"not with the opponent 499 above the ground",
       [](ActionOverrideSpotTest& t) {
         t.Place(2, 20000.0f, 499.0f, 20000.0f);
         t.Place(0, 10000.0f, 0.0f, 10000.0f);
       },
       17},
      {"not with no stage action spot within 1000",
       [](ActionOverrideSpotTest& t) { t.Place(2, 19300.0f, 600.0f, 20000.0f); }, 17},
      {"not with officer slot 0 taken", [](ActionOverrideSpotTest& t) { t.O().m_nOfficer[0] = 4; }, 17},
      {"not when its unit makes for an area", [](ActionOverrideSpotTest& t) { t.UnitAi(0).m_dwMode = 10; }, 17},
      {"off the side plan, slot 0 does not matter",
       [](ActionOverrideSpotTest& t) {
         t.O().m_nPlanSide = kOfficerAiNoPlanSide;
         t.O().m_nOfficer[0] = 4;
         t.UnitAi(0).m_pTroopAi = &t.TroopAi(0);  // no garrison to go back to (rule 26)
       },
       21},
  };
  for (const S_CASE& c : cases) {
    TearDown();
    SetUp();
    ClimbScene();
    c.pfnSetUp(*this);
    SeedQuietDraws();
    EXPECT_EQ(ChooseOverride(O()), c.nExpected) << c.pszName;
    if (c.nExpected == 21) {
      EXPECT_EQ(O().m_nTarget[0], kSpotKey) << c.pszName;
      EXPECT_NE(SpotA(kSpotKey), nullptr) << c.pszName;
    }
  }
}

}  // namespace action_overrides_test

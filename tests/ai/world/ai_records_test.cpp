/*
 * Checks that the battle AI's records come out of their constructors with exact reset values, and
 * that the members of the battle world keep their order in memory. Each record test builds its
 * records over junk bytes, lists the checked fields as named pairs of actual and expected value,
 * and compares the whole list at the end. The last test uses no such list: it compares member
 * offsets and then reads a few fields of a world built on the heap. Many reset values are
 * deliberately checked as numbers other than 0, because 0 is a usable index.
 */
#include "ai/world/ai_records.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/battle_world.h"
#include "ai/world/world_tables.h"

namespace {

// The comparison in Expect is exact and the value checked is a float, so the constant is a float
// literal widened to double; a double literal with more digits of 2 pi would not match.
constexpr double kNoFlowHeading = 6.2831855f;

// One field of a default-built record against the reset value it must start with.
struct ResetField {
  std::string m_Name;
  // A double holds any float and any 32-bit integer exactly, so fields of different types can
  // share one list and still be compared for equality.
  double m_dActual;
  double m_dExpected;
};

// A reset point is (0, 0, 0, 1): the fourth component starts at 1. The array reference makes the
// compiler refuse a point of any other length.
void AddPoint(std::vector<ResetField>& a, const std::string& name, const float (&v)[4]) {
  for (int i = 0; i < 4; ++i) a.push_back({name + "[" + std::to_string(i) + "]", v[i], i == 3 ? 1.0 : 0.0});
}

// An empty place holds unit 300, officer 150 and member 30 instead of zeros, since 0 is a valid
// index. The number in the name tells which of the places is wrong.
void AddWorkers(std::vector<ResetField>& a, const std::string& name, const S_SIDE_WORKER (&w)[kPostWorkerCount]) {
  for (uint32_t i = 0; i < kPostWorkerCount; ++i) {
    const std::string n = name + ".worker" + std::to_string(i);
    a.push_back({n + ".unit", double(w[i].m_wUnit), 300});
    a.push_back({n + ".officer", double(w[i].m_wOfficer), 150});
    a.push_back({n + ".member", double(w[i].m_wMember), 30});
  }
}

// EXPECT_EQ does not stop at a mismatch, so one run names all the wrong fields.
void Expect(const std::vector<ResetField>& a) {
  for (const ResetField& f : a) EXPECT_EQ(f.m_dActual, f.m_dExpected) << f.m_Name;
}

// Builds a record in storage full of junk, as the world's storage would be before it.
template <class T>
struct Dirty {
  // The fill keeps a field from passing just because the memory happened to be zero: what is read
  // afterwards is what T() left there. It must come before the placement new, or it would
  // overwrite the built record.
  Dirty() {
    std::memset(static_cast<void*>(m_byBytes), 0xCD, sizeof(m_byBytes));
    m_p = new (m_byBytes) T();
  }
  alignas(T) unsigned char m_byBytes[sizeof(T)];
  // Points into this object's own bytes, so a copied Dirty would still refer to the original's.
  // The destructor of T is not called, which suits records that own nothing.
  T* m_p;
};

TEST(AiRecords, TroopAndUnitRecordsStartAtTheirResetValues) {
  Dirty<S_TROOP_AI> troop;
  const S_TROOP_AI& t = *troop.m_p;
  // Rows copy the values when they are added, so both records can share the list; the prefixes
  // troop and unit keep them apart in a failure.
  std::vector<ResetField> a;
  AddPoint(a, "troop.pos", t.m_vPos);
  AddPoint(a, "troop.campaignPoint", t.m_vCampaignPoint);
  AddPoint(a, "troop.tacticalPoint", t.m_vTacticalPoint);
  AddPoint(a, "troop.movePoint", t.m_vMovePoint);
  AddPoint(a, "troop.stepPoint", t.m_vStepPoint);
  // The double() casts are needed because a braced list refuses to narrow a run-time integer to
  // double; floats widen and need none. Pointers go in as 0 for null and 1 for anything else.
  // Troop indices reset to 80, spots to 100 and nodes to 128, none of them to 0.
  a.insert(a.end(), {{"troop.facing", t.m_fFacing, 0},
                     {"troop.stepFacing", t.m_fStepFacing, 0},
                     {"troop.campaignTroop", double(t.m_dwCampaignTroop), 80},
                     {"troop.tacticalTroop", double(t.m_dwTacticalTroop), 80},
                     {"troop.moveTroop", double(t.m_dwMoveTroop), 80},
                     {"troop.campaignOrder", double(t.m_dwCampaignOrder), 9},
                     {"troop.tacticalOrder", double(t.m_dwTacticalOrder), 0},
                     {"troop.moveState", double(t.m_dwMoveState), 0},
                     {"troop.contact", t.m_pContact == nullptr ? 0.0 : 1.0, 0},
                     {"troop.flags", double(t.m_dwFlags), 0},
                     {"troop.campaignSpot", double(t.m_byCampaignSpot), 100},
                     {"troop.tacticalSpot", double(t.m_byTacticalSpot), 100},
                     {"troop.moveSpot", double(t.m_byMoveSpot), 100},
                     {"troop.node", double(t.m_byNode), 128},
                     {"troop.campaignNode", double(t.m_byCampaignNode), 128},
                     {"troop.tacticalNode", double(t.m_byTacticalNode), 128},
                     {"troop.moveNode", double(t.m_byMoveNode), 128},
                     {"troop.stepNode", double(t.m_byStepNode), 128},
                     {"troop.sidePlan", double(t.m_bySidePlan), 3},
                     {"troop.engagedSeconds", double(t.m_byEngagedSeconds), 0},
                     {"troop.calmThinks", double(t.m_byCalmThinks), 255}});

  Dirty<S_UNIT_AI> unit;
  const S_UNIT_AI& u = *unit.m_p;
  AddPoint(a, "unit.pos", u.m_vPos);
  AddPoint(a, "unit.moveGoal", u.m_vMoveGoal);
  AddPoint(a, "unit.waypoint", u.m_vWaypoint);
  AddPoint(a, "unit.post", u.m_vPost);
  AddPoint(a, "unit.stand", u.m_vStand);
  AddPoint(a, "unit.strategy", u.m_vStrategy);
  // The action slots reset to -1 and the awaited gimmick to 999, so neither starts out as entry 0.
  // The flow heading starts at a full turn in single precision, while the other three headings
  // start at 0.
  a.insert(a.end(), {{"unit.facing", u.m_fFacing, 0},
                     {"unit.goalFacing", u.m_fGoalFacing, 0},
                     {"unit.standFacing", u.m_fStandFacing, 0},
                     {"unit.flowHeading", u.m_fFlowHeading, kNoFlowHeading},
                     {"unit.cachedX", double(u.m_nCachedCellX), 0},
                     {"unit.cachedZ", double(u.m_nCachedCellZ), 0},
                     {"unit.troopAi", u.m_pTroopAi == nullptr ? 0.0 : 1.0, 0},
                     {"unit.awaitedGimmick", double(u.m_nAwaitedGimmick), 999},
                     {"unit.mode", double(u.m_dwMode), 0},
                     {"unit.target", u.m_pTarget == nullptr ? 0.0 : 1.0, 0},
                     {"unit.action0", double(u.m_nActionSlot[0]), -1},
                     {"unit.action1", double(u.m_nActionSlot[1]), -1},
                     {"unit.action2", double(u.m_nActionSlot[2]), -1},
                     {"unit.flags", double(u.m_dwFlags), 0},
                     {"unit.behaviourTimer", double(u.m_dwBehaviourTimer), 0},
                     {"unit.actionRequest", double(u.m_byActionRequest), 0},
                     {"unit.sidePlan", double(u.m_bySidePlan), 3},
                     {"unit.planRole", double(u.m_byPlanRole), 6},
                     {"unit.node", double(u.m_byNode), 128},
                     {"unit.moveGoalNode", double(u.m_byMoveGoalNode), 128},
                     {"unit.waypointNode", double(u.m_byWaypointNode), 128},
                     {"unit.postNode", double(u.m_byPostNode), 128},
                     {"unit.standNode", double(u.m_byStandNode), 128},
                     {"unit.idle", double(u.m_byIdleCount), 0},
                     {"unit.strategyCount", double(u.m_byStrategyCount), 0},
                     {"unit.crossing", double(u.m_byCrossingTimer), 0}});
  Expect(a);
}

TEST(AiRecords, PostsAndBaseRowsStartEmpty) {
  Dirty<S_SIDE_AI> side;
  const S_SIDE_AI& s = *side.m_p;
  // Plan 3 is the reset value here, in the assignments and in the slots alike, so a record that is
  // merely zeroed does not pass as a reset one.
  std::vector<ResetField> a{{"side.startCount", double(s.m_dwStartCount), 0},
                            {"side.plan", double(s.m_byPlan), 3},
                            {"side.roles", double(s.m_byRolesHandedOut), 0},
                            {"side.flags", double(s.m_byFlags), 0}};
  for (uint32_t i = 0; i < S_SIDE_AI::kAssignmentCount; ++i) {
    const S_SIDE_AI_ASSIGNMENT& p = s.m_Assignment[i];
    const std::string n = "assignment" + std::to_string(i);
    AddWorkers(a, n, p.m_Worker);
    // Assignments and slots both reset to kind 6, although the slots are grouped by the kinds 0 to
    // 4. The fire countdown starts at 255 rather than 0, and the two numbers at -1 beside places
    // of 0.
    a.insert(a.end(), {{n + ".kind", double(p.m_byKind), 6},
                       {n + ".plan", double(p.m_byPlan), 3},
                       {n + ".target", double(p.m_byTarget), 0},
                       {n + ".flags", double(p.m_byFlags), 0},
                       {n + ".cooldown", double(p.m_byCooldown), 0},
                       {n + ".firstPlaces", double(p.m_nFirstPlaces), 0},
                       {n + ".firstNumber", double(p.m_nFirstNumber), -1},
                       {n + ".secondPlaces", double(p.m_nSecondPlaces), 0},
                       {n + ".secondNumber", double(p.m_nSecondNumber), -1},
                       {n + ".fire", double(p.m_byFireCountdown), 255},
                       {n + ".seen127", double(p.m_bySeenAction127), 0},
                       {n + ".seen128", double(p.m_bySeenAction128), 0},
                       {n + ".seen3", double(p.m_bySeenAction3), 0}});
  }
  // The 20 slots lie back to back after the assignments: kind 4, 0 x 4, 1, 2 x 4, 3 x 10.
  const S_SIDE_AI_SLOT* pSlot = &s.m_Kind4;
  // The loop walks on from m_Kind4 through its neighbours: index 0 is kind 4, 1 to 4 kind 0, 5
  // kind 1, 6 to 9 kind 2 and 10 to 19 kind 3. This holds only while those members stay adjacent
  // and without gaps.
  for (uint32_t i = 0; i < 20; ++i) {
    const std::string n = "slot" + std::to_string(i);
    AddWorkers(a, n, pSlot[i].m_Worker);
    a.insert(a.end(), {{n + ".kind", double(pSlot[i].m_byKind), 6},
                       {n + ".plan", double(pSlot[i].m_byPlan), 3},
                       {n + ".flags", double(pSlot[i].m_byFlags), 0},
                       {n + ".cooldown", double(pSlot[i].m_byCooldown), 0}});
  }
  // Ties the walk to the real layout: a member added or resized among the slots makes the
  // twentieth slot miss m_Kind3[9].
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&pSlot[19]), reinterpret_cast<const unsigned char*>(&s.m_Kind3[9]));

  Dirty<S_BASE_AI> base;
  const S_BASE_AI& b = *base.m_p;
  // The base row and each of its gates reset to base 20, but a gate's own number resets to 0, so
  // the number alone does not tell an unused gate from gate 0.
  a.insert(a.end(), {{"base.base", double(b.m_byBase), 20},
                     {"base.threatened", double(b.m_byThreatenedGates), 0},
                     {"base.active", double(b.m_byActive), 0}});
  for (uint32_t g = 0; g < kBaseGateCount; ++g) {
    const std::string n = "gate" + std::to_string(g);
    AddWorkers(a, n, b.m_Gate[g].m_Worker);
    a.insert(a.end(), {{n + ".base", double(b.m_Gate[g].m_byBase), 20},
                       {n + ".gate", double(b.m_Gate[g].m_byGate), 0},
                       {n + ".active", double(b.m_Gate[g].m_byActive), 0},
                       {n + ".idle", double(b.m_Gate[g].m_byIdle), 0}});
  }
  Expect(a);
}

TEST(AiRecords, TablesStartFreeOrReset) {
  Dirty<S_BATTLE_SPOT> spot;
  Dirty<S_BATTLE_MESSAGE> message;
  Dirty<S_ROUTE_QUERY> query;
  Dirty<S_SIDE_EVENT> event;
  Dirty<S_BASE_ASSAULT> assault;
  Dirty<S_AREA_PRESENCE> census;
  const S_BATTLE_SPOT& p = *spot.m_p;
  const S_BATTLE_MESSAGE& m = *message.m_p;
  const S_ROUTE_QUERY& q = *query.m_p;
  const S_SIDE_EVENT& e = *event.m_p;
  const S_BASE_ASSAULT& s = *assault.m_p;
  const S_AREA_PRESENCE& c = *census.m_p;
  std::vector<ResetField> a;
  AddPoint(a, "spot.pos", p.m_vPos);
  AddPoint(a, "message.point", m.m_vPoint);
  AddPoint(a, "assault.pos", s.m_vPos);
  // A fresh message carries tactical order 14 although a fresh troop record starts at 0; both use
  // 9 for the campaign order. Where one row covers several fields, the key row joins them with OR,
  // which gives 0 only if each of them is 0, and the other such rows add them.
  a.insert(a.end(), {{"spot.firstPlaces", double(p.m_dwFirstPlaces), 0},
                     {"spot.firstNumber", double(p.m_nFirstNumber), -1},
                     {"spot.secondPlaces", double(p.m_dwSecondPlaces), 0},
                     {"spot.secondNumber", double(p.m_nSecondNumber), -1},
                     {"spot.facing", p.m_fFacing, 0},
                     {"spot.key", double(p.m_nKey), -1},
                     {"spot.lastTouch", double(p.m_dwLastTouch), 0},
                     {"spot.node", double(p.m_byNode), 128},
                     {"spot.counts", double(p.m_byFirstCount + p.m_bySecondCount + p.m_byThirdCount), 0},
                     {"message.addressee", double(m.m_dwAddressee), 80},
                     {"message.campaign", double(m.m_dwCampaignOrder), 9},
                     {"message.tactical", double(m.m_dwTacticalOrder), 14},
                     {"message.targetTroop", double(m.m_dwTargetTroop), 80},
                     {"message.sideEvent", double(m.m_dwSideEvent), 7},
                     {"message.state", double(m.m_dwState), 3},
                     {"message.lifetime", double(m.m_dwLifetime), 0},
                     {"message.side", double(m.m_bySide), 3},
                     {"message.spot", double(m.m_byTargetSpot), 100},
                     {"message.node", double(m.m_byTargetNode), 128},
                     {"message.decided", double(m.m_byDecided), 0},
                     {"message.claimant", double(m.m_dwClaimant), 80},
                     {"message.score", double(m.m_dwClaimScore), 0},
                     {"message.age", double(m.m_dwAge), 0},
                     {"query.result", double(q.m_dwResultX + q.m_dwResultZ), 0},
                     {"query.resultNode", double(q.m_byResultNode), 128},
                     {"query.keys", double(q.m_nStartKey[0] | q.m_nStartKey[1] | q.m_nTargetKey[0] | q.m_nTargetKey[1]), 0},
                     {"query.from", double(q.m_byFromNode), 128},
                     {"query.to", double(q.m_byToNode), 128},
                     {"query.flags", double(q.m_byAllLinks + q.m_byStrict + q.m_byFinder), 0},
                     {"event.gauge", double(e.m_dwGauge), 0},
                     {"event.remaining", double(e.m_dwRemaining), 0},
                     {"event.kind", double(e.m_byKind), 7},
                     {"event.flags", double(e.m_byFlags), 0},
                     {"event.successes", double(e.m_bySuccesses), 0},
                     {"assault.base", double(s.m_dwBase), 20},
                     {"assault.next", double(s.m_dwNextBase), 0},
                     {"assault.frames", double(s.m_dwFrameCount), 0},
                     {"assault.run", double(s.m_dwRunLength), 0},
                     {"assault.fade", double(s.m_dwFadeLength), 0},
                     {"census.node", double(c.m_byNode), 128},
                     {"census.baseSide", double(c.m_byBaseSide), 3},
                     {"census.marks", double(c.m_byPlanMarks), 0}});
  for (uint32_t k = 0; k < kSideCount; ++k) {
    a.push_back({"census.present" + std::to_string(k), double(c.m_byPresent[k]), 0});
    a.push_back({"census.heading" + std::to_string(k), double(c.m_byHeading[k]), 0});
  }
  Expect(a);
}

// The world's members follow one another in the order the world builds them, and it
// fits the game heap's 16-byte blocks.
TEST(AiRecords, BattleWorldMembersInConstructionOrder) {
  // C++ constructs members in the order they are declared, and within one access level their
  // offsets grow in that order, so a list of offsets lets the test compare construction order. A
  // member added to the world is checked only once it is also listed here.
  const std::vector<size_t> aOffsets = {
      offsetof(CBattleWorld, m_TroopAi),     offsetof(CBattleWorld, m_UnitAi),
      offsetof(CBattleWorld, m_OfficerAi),   offsetof(CBattleWorld, m_HorseAi),
      offsetof(CBattleWorld, m_Census),      offsetof(CBattleWorld, m_Spots),
      offsetof(CBattleWorld, m_BaseAi),      offsetof(CBattleWorld, m_SideAi),
      offsetof(CBattleWorld, m_NavMap),      offsetof(CBattleWorld, m_Region),
      offsetof(CBattleWorld, m_Messages),    offsetof(CBattleWorld, m_RouteCache),
      offsetof(CBattleWorld, m_SideEvent),   offsetof(CBattleWorld, m_TroopThink),
      offsetof(CBattleWorld, m_UnitThink),   offsetof(CBattleWorld, m_AttackParties),
      offsetof(CBattleWorld, m_pHorseDriver), offsetof(CBattleWorld, m_BaseAssault),
      offsetof(CBattleWorld, m_AiParam),     offsetof(CBattleWorld, m_dwFrameCounter)};
  // The message carries the number of the later member: member 2 means that m_OfficerAi does not
  // lie after m_UnitAi.
  for (size_t i = 1; i < aOffsets.size(); ++i) EXPECT_LT(aOffsets[i - 1], aOffsets[i]) << "member " << i;
  EXPECT_EQ(offsetof(CNavigationMap, m_Hash) + sizeof(COfficerSpatialHash), sizeof(CNavigationMap))
      << "the hash is the navigation map's last member";

  // Building on the heap keeps a large object off the stack; the parameter table alone takes 11968
  // bytes.
  auto pWorld = std::make_unique<CBattleWorld>();
  EXPECT_EQ(pWorld->m_dwFrameCounter, 0u);
  EXPECT_EQ(pWorld->m_TroopThink.m_dwOverride, 6u);
  EXPECT_EQ(pWorld->m_TroopThink.m_pClaimed, nullptr);
  EXPECT_EQ(pWorld->m_UnitThink.m_pRecord, nullptr);
  EXPECT_EQ(pWorld->m_pHorseDriver, nullptr);
  // Index 35 is the last mailbox, since troops from 36 on have none, so this shows the free state
  // reaching the end of the block.
  EXPECT_EQ(pWorld->m_Messages.m_MailboxB[35].m_dwState, kBattleMessageFree);
  // The size is pinned to the byte, so a table that gains a field or padding fails here.
  EXPECT_EQ(sizeof(pWorld->m_AiParam), 11968u);
}

}  // namespace

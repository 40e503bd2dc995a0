/*
 * Checks the rules by which one officer faces, follows, walks to, reaches, attacks or fears
 * another, along with the flank point and the range table, against a small hand-built battle. Most
 * rules are asked through a table of named cases, each a lambda that changes the battle and
 * returns one answer; the battle is torn down and set up again before each case, so none sees
 * another's changes. The rules read state outside the fixture, such as the unit-type rows, the
 * player records, the bound world parts and the action manager. SetUp points that state at the
 * fixture's members, and TearDown must undo it before they are destroyed.
 */
#include "ai/driver/officer_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "ai/driver/ai_kind_range.h"
#include "ai/driver/officer_headings.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/route/officer_targets.h"
#include "ai/route/route_search.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "tests/battle/core/battle_block_fixture.h"
#include "tests/support/flat_landscape.h"
#include "view/core/view_set.h"

namespace officer_rules_test {

constexpr uint32_t kRulesOfficers = 4;
// Officer i has row 300 + i to itself, so changing one officer's kind leaves the other three
// alone.
constexpr uint32_t kRulesTypeRow = 300;   // unit-type rows 300.. belong to the test's officers
constexpr uint32_t kRulesNodeCount = 4;
constexpr uint32_t kRulesHop = 1000;      // route cost between neighbouring nodes
constexpr uint32_t kRulesRangedAiKind = 5;
constexpr uint16_t kRulesJoinRadius = 5000;

// The shift is on 32 bits, so n must stay below 32. Row flags from 32 up live in the second word,
// and flag 56 is written there as bit 56 - 32 = 24.
constexpr uint32_t RulesTestBit(uint32_t n) { return 1u << n; }

// Four officers of a battle: 0 and 1 on side 0, 2 and 3 on side 1 (sides 0 and 1 fight
// each other), each with its own unit AI, troop AI, unit type (kind 10 to start with)
// and actor with life 100. Area nodes 0-3 lie on a row of area cells (node n on cell
// (n, 0)); 0-1 and 2-3 are joined by open (2/2) links, 1-2 by a flag-1 link; route
// costs are 1000 a hop. The AI parameter table gives AI kind 5 a join radius of 5000.
class OfficerRulesTest : public BattleBlockTest {
 protected:
  // The order matters in two places: each unit-type row is saved before SetKind overwrites it, and
  // InitOfficerAiRecord runs before the fields that the fixture then sets on top of it.
  void SetUp() override {
    BattleBlockTest::SetUp();
    if (HasFatalFailure()) return;
    m_pActWorld = std::make_unique<CActWorld>();
    m_pActWorld->ResetAll();
    m_ActionMgr.m_pActWorld = m_pActWorld.get();
    SetBattleActionMgr(&m_ActionMgr);

    m_pState->m_Side[0].m_dwHostileMask = RulesTestBit(1);
    m_pState->m_Side[1].m_dwHostileMask = RulesTestBit(0);
    for (uint32_t n = 0; n < kRulesNodeCount; ++n) {
      SetCell(n, 0, 128, static_cast<uint8_t>(n), 0);
      S_AREA_NODE& node = m_pState->m_AreaNode[n];
      for (uint32_t t = 0; t < kRulesNodeCount; ++t) {
        // The larger index comes first because the indices are unsigned. From node 0 to node 3
        // this gives 3 hops and a cost of 3000, and the same cost goes into every route row, so it
        // does not matter which row a rule reads.
        const uint32_t dwHops = n > t ? n - t : t - n;
        for (auto& row : node.m_wRoute) row[t] = static_cast<uint16_t>(dwHops * kRulesHop);
      }
    }
    Link(0, 1, 2, 2);
    Link(1, 2, 1, 1);
    Link(2, 3, 2, 2);

    // Zeroing the table gives every AI kind except 5 a join radius of 0. The table is a member
    // because the bound parts keep pointing to it until TearDown.
    std::memset(m_aParam.data(), 0, sizeof(m_aParam));
    const uint16_t wJoin = kRulesJoinRadius;
    // Range entries are 16 bytes each, counted from the start of the table, with the join radius
    // in the first two bytes. Kind 5 therefore has its radius at byte 80.
    std::memcpy(reinterpret_cast<uint8_t*>(m_aParam.data()) + kRulesRangedAiKind * 16, &wJoin, 2);
    S_AI_WORLD_PARTS parts;
    parts.m_pAiParam = m_aParam.data();
    parts.m_dwAiParamRows = kAiParamRowCount;
    BindAiWorldParts(&parts);

    for (uint32_t i = 0; i < kRulesOfficers; ++i) {
      m_aSavedType[i] = *GetUnitTypeData(kRulesTypeRow + i);
      S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[i];
      entry.m_dwSide = i < 2 ? 0 : 1;
      entry.m_dwUnitType = kRulesTypeRow + i;
      SetKind(i, 10);
      m_aTroop[i] = S_TROOP_AI{};
      m_aUnit[i] = S_UNIT_AI{};
      m_aTroop[i].m_dwTroop = i;
      m_aUnit[i].m_dwUnit = i;
      m_aUnit[i].m_pTroopAi = &m_aTroop[i];
      S_OFFICER_AI& officer = m_aOfficer[i];
      InitOfficerAiRecord(&officer, i);
      officer.m_dwFlags = kOfficerAiActive;
      officer.m_pUnitAi = &m_aUnit[i];
      officer.m_nAreaId = 0;
      // With no claim and no plan side, the follow and held-back cases start from neutral values,
      // and a case that sets one field tests just that field.
      officer.m_nClaimTroop = kOfficerAiUnclaimed;
      officer.m_nPlanSide = kOfficerAiNoPlanSide;
      // All four officers start on the same point in area 0. Cases count on this: where only one
      // officer is moved, its offset is the whole distance, and where none is, distance cannot be
      // the reason for a refusal.
      Place(i, 500.0f, 0.0f, 500.0f);
      m_pActWorld->m_aOfficer[i].m_Life.m_fLife = 100.0f;
      m_pActWorld->m_aOfficer[i].m_Life.m_fLifeMax = 100.0f;
    }
  }
  void TearDown() override {
    for (uint32_t i = 0; i < kRulesOfficers; ++i) *GetUnitTypeData(kRulesTypeRow + i) = m_aSavedType[i];
    // An officer index one past the last entry means that the player holds no officer. Without
    // this reset, a case that gives a player officer 2 would change how the next cases measure
    // facing.
    for (S_PLAYER_RECORD& player : GetPlayerInfo().m_Player) player.m_nOfficer = kOfficerEntryCount;
    BindAiWorldParts(nullptr);
    SetBattleActionMgr(nullptr);
    BattleBlockTest::TearDown();
  }

  // Slot 1 leads to the higher node and slot 0 to the lower, and both ends are written. Linking
  // the same pair again overwrites the same slots, which lets a case reopen link 1-2. Only
  // neighbours in the row should be linked, since a longer link would replace the one to the next
  // node.
  void Link(uint8_t byA, uint8_t byB, uint8_t byFlag, uint8_t byKind) {
    m_pState->m_AreaNode[byA].m_Link[byB > byA ? 1 : 0] = {byB, byFlag, byKind};
    m_pState->m_AreaNode[byB].m_Link[byB > byA ? 0 : 1] = {byA, byFlag, byKind};
  }
  void SetKind(uint32_t i, int32_t nKind) {
    GetUnitTypeData(kRulesTypeRow + i)->m_nWord[S_UNIT_TYPE::kWordKind] = nKind;
  }
  // Moves the AI record only. The area id stays as it was, so a case that needs the officer in
  // another area sets m_nAreaId itself.
  void Place(uint32_t i, float fX, float fY, float fZ) {
    S_OFFICER_AI& officer = m_aOfficer[i];
    officer.m_vPos[0] = fX, officer.m_vPos[1] = fY, officer.m_vPos[2] = fZ, officer.m_vPos[3] = 1.0f;
  }
  S_OFFICER_AI& O(uint32_t i) { return m_aOfficer[i]; }

  std::unique_ptr<CActWorld> m_pActWorld;
  CActionMgr m_ActionMgr;
  std::array<S_AI_PARAM_ROW, kAiParamRowCount> m_aParam;
  S_UNIT_TYPE m_aSavedType[kRulesOfficers];
  S_OFFICER_AI m_aOfficer[kRulesOfficers];
  S_UNIT_AI m_aUnit[kRulesOfficers];
  S_TROOP_AI m_aTroop[kRulesOfficers];
  CFlatLandscape m_Ground;
};

// Declared ahead because the case structure names the fixture in its function type, while the
// fixture's Run takes a list of those cases.
class OfficerRulesTableTest;

struct S_RULE_CASE {
  const char* pszWhat;
  std::function<bool(OfficerRulesTableTest&)> ask;  // sets its case up on the fixture and answers
  bool bExpected;
};

// The fixture's protected parts, for the table's lambdas.
class OfficerRulesTableTest : public OfficerRulesTest {
 public:
  using OfficerRulesTest::Link;
  using OfficerRulesTest::O;
  using OfficerRulesTest::Place;
  using OfficerRulesTest::SetKind;
  CBattleState& State() { return *m_pState; }
  S_UNIT_AI& Unit(uint32_t i) { return m_aUnit[i]; }
  S_TROOP_AI& Troop(uint32_t i) { return m_aTroop[i]; }
  CFlatLandscape& Ground() { return m_Ground; }
  CActData& Actor(uint32_t i) { return m_pActWorld->m_aOfficer[i]; }

  // The test framework has already called SetUp once and will call TearDown once more at the end,
  // so starting each round with TearDown keeps the calls paired. A wrong answer is reported with
  // the case's text and the loop goes on; only a failed SetUp ends it.
  void Run(const std::vector<S_RULE_CASE>& cases) {
    for (const S_RULE_CASE& c : cases) {
      // Every case starts from the fixture's battle.
      TearDown();
      SetUp();
      ASSERT_FALSE(HasFatalFailure());
      EXPECT_EQ(c.ask(*this), c.bExpected) << c.pszWhat;
    }
  }
};

using RulesT = OfficerRulesTableTest;

// The limit is inclusive: over ground at 1000, a height of 1500 is 500 above and counts as high,
// while 1499 is 499 above and does not.
bool HighAt(RulesT& t, float fX, float fY, float fZ) {
  t.Ground().Lay(1000);
  const float v[4] = {fX, fY, fZ, 1.0f};
  return IsHighAboveGround(v);
}

// B (officer 2, hostile) straight ahead of A (officer 0) along +z at the distance; A a
// kind-22 gun facing +z.
bool GunAgainst(RulesT& t, float fDistance) {
  // With AI kind 5 the join radius of 5000 serves as the reach, since both officers stand at
  // height 0. Both ends of the band are tested: 1999 is too near, 2000 is accepted and 5001 is too
  // far.
  t.SetKind(0, 22);
  t.O(0).m_nAiKind = kRulesRangedAiKind;
  t.Unit(0).m_fFacing = 0.0f;
  t.Place(2, 500.0f, 0.0f, 500.0f + fDistance);
  return CanFollowLinked(t.O(0), t.O(2));
}

// Officer 0 in a unit moving (mode 10) from its area to the goal area.
bool KeepFollowingInMode10(RulesT& t, uint8_t byArea, uint8_t byGoal) {
  // The opponent is dropped when the officer is already in the goal area (1 to 1) or can pass to
  // it over an open link (0 to 1). It is kept when the way leads over the flag-1 link (1 to 2).
  t.O(0).m_nAreaId = byArea;
  t.Unit(0).m_dwMode = 10;
  t.Unit(0).m_byMoveGoalNode = byGoal;
  return CanKeepFollowing(t.O(0));
}

// Officer 2 of a garrison troop (60, base 0 in node 3, post in node 2) beside officer 0
// in node 0.
bool ReachGarrisonBeside(RulesT& t, uint8_t byAttackerArea) {
  // The troop number is set in the troop AI and in the battle's unit record so that the two agree.
  // The officers stand only 100 apart, so distance does not decide: an attacker in node 0 is
  // refused, and one in the base's node 3 is accepted.
  t.Troop(2).m_dwTroop = 60;
  t.State().m_Unit[2].m_dwTroop = 60;
  t.State().m_Base[0].m_dwPlaceNode = 3;
  t.Unit(2).m_byPostNode = 2;
  t.O(0).m_nAreaId = byAttackerArea;
  t.Place(2, 600.0f, 0.0f, 500.0f);
  return CanReachTarget(t.O(2), t.O(0));
}

// Officer 2 two open hops from officer 0 (node 2, 900 away), a player's unit or not,
// standing the given height above it.
bool WalkTwoHops(RulesT& t, bool bPlayerUnit, float fRise) {
  // Replaces the flag-1 link by an open one, so the route costs 2000 with no closed link in it,
  // while the straight distance is 900. That leaves the player flag and the height to decide: a
  // rise of 180 still passes and 181 does not.
  t.Link(1, 2, 2, 2);
  t.O(2).m_nAreaId = 2;
  t.Place(2, 1400.0f, fRise, 500.0f);
  if (bPlayerUnit) t.O(2).m_dwFlags |= RulesTestBit(27);
  return CanWalkToLinked(t.O(0), t.O(2));
}

// The limit of 3000 is inclusive for the melee kind 10, and half a unit more puts it out of range.
// The ranged kind 3 still counts as a threat at 3000.5.
bool ThreatAt(RulesT& t, float fDistance, int32_t nKind) {
  t.SetKind(2, nKind);
  t.Place(2, 500.0f + fDistance, 0.0f, 500.0f);
  return IsThreatWithinRange(&t.O(2), t.O(0));
}

TEST_F(OfficerRulesTableTest, RulesAnswerTheirCases) {
  // This point lies 200 along +x from where officer 0 stands, so a maximum of 300 covers it and
  // one of 199 does not.
  const float vFar[4] = {700.0f, 0.0f, 500.0f, 1.0f};
  const std::vector<S_RULE_CASE> cases = {
      // Height above the ground (laid at 1000 on the map's first 8000 x 8000).
      {"high: 500 above the ground", [](RulesT& t) { return HighAt(t, 4000.0f, 1500.0f, 4000.0f); }, true},
      {"high: 499 above the ground", [](RulesT& t) { return HighAt(t, 4000.0f, 1499.0f, 4000.0f); }, false},
      {"high: x 96000 uses ground 0", [](RulesT& t) { return HighAt(t, 96000.0f, 500.0f, 4000.0f); }, true},
      {"high: y -1 compares -1 with 500", [](RulesT& t) { return HighAt(t, 4000.0f, -1.0f, 4000.0f); }, false},
      // Reach inside an area.
      {"reach: same-area-only accepts an equal area id of 128 or more",
       [vFar](RulesT& t) {
         t.O(0).m_nAreaId = 130;
         return IsWithinReachInArea(t.O(0), 130, vFar, 300.0f, true);
       },
       true},
      {"reach: without same-area-only an area of 128 or more is refused",
       [vFar](RulesT& t) {
         t.O(0).m_nAreaId = 130;
         return IsWithinReachInArea(t.O(0), 130, vFar, 300.0f, false);
       },
       false},
      {"reach: across an open link", [vFar](RulesT& t) { return IsWithinReachInArea(t.O(0), 1, vFar, 300.0f, false); },
       true},
      {"reach: across a flag-1 link",
       [vFar](RulesT& t) {
         t.O(0).m_nAreaId = 1;
         return IsWithinReachInArea(t.O(0), 2, vFar, 300.0f, false);
       },
       false},
      {"reach: beyond the maximum", [vFar](RulesT& t) { return IsWithinReachInArea(t.O(0), 0, vFar, 199.0f, false); },
       false},
      // Facing the linked opponent; officer 0 stands on its opponent's position.
      {"facing: no linked opponent", [](RulesT& t) { return IsFacingLinkedWithin(t.O(0), 4.0f); }, false},
      {"facing: coinciding officers give heading 0",
       [](RulesT& t) {
         t.O(0).m_pLinked = &t.O(2);
         t.O(2).m_fFacing = 3.0f;
         // Asking twice pins the measured angle from both sides: it passes at a limit of 3.0,
         // which is inclusive, and fails at 2.999, so it is 3.0. The other facing cases use the
         // same pattern.
         return IsFacingLinkedWithin(t.O(0), 3.0f) && !IsFacingLinkedWithin(t.O(0), 2.999f);
       },
       true},
      {"facing: a difference of pi is measured at its size",
       [](RulesT& t) {
         t.O(0).m_pLinked = &t.O(2);
         // Heading 0 and facing -pi differ by pi. If the difference were wrapped to 0 or kept its
         // sign when negative, the second call with 3.1415 would pass as well.
         t.O(2).m_fFacing = -std::numbers::pi_v<float>;
         return IsFacingLinkedWithin(t.O(0), std::numbers::pi_v<float>) && !IsFacingLinkedWithin(t.O(0), 3.1415f);
       },
       true},
      {"facing: a player's officer without a view set uses its facing",
       [](RulesT& t) {
         // No view set exists in this case, so there is no camera to measure and the officer's own
         // facing of 0.5 is used.
         GetPlayerInfo().m_Player[0].m_nOfficer = 2;
         t.O(0).m_pLinked = &t.O(2);
         t.O(2).m_fFacing = 0.5f;
         return IsFacingLinkedWithin(t.O(0), 0.5f) && !IsFacingLinkedWithin(t.O(0), 0.49f);
       },
       true},
      // Holding an engagement.
      {"keep: mode 10 inside the target area", [](RulesT& t) { return KeepFollowingInMode10(t, 1, 1); }, false},
      {"keep: mode 10, next area behind an open link", [](RulesT& t) { return KeepFollowingInMode10(t, 0, 1); }, false},
      {"keep: mode 10, next area behind a flag-1 link", [](RulesT& t) { return KeepFollowingInMode10(t, 1, 2); }, true},
      {"keep: free to act skips the mode-10 test",
       [](RulesT& t) {
         // The result is dropped on purpose: the call only puts the unit into the state that makes
         // CanKeepFollowing answer false, and IsFreeToAct is then asked about that same state.
         KeepFollowingInMode10(t, 1, 1);
         return IsFreeToAct(t.O(0));
       },
       true},
      {"keep: troop state 9 with flag 23 skips the order and mode-10 tests",
       [](RulesT& t) {
         // Order 4 and mode 10 inside the goal area are each refused on their own in other cases,
         // so a true answer here shows that both tests were passed over.
         t.Troop(0).m_dwMoveState = 9;
         t.Troop(0).m_dwTacticalOrder = 4;
         t.O(0).m_dwFlags |= RulesTestBit(23);
         return KeepFollowingInMode10(t, 1, 1);
       },
       true},
      {"keep: troop state 9 without flag 23",
       [](RulesT& t) {
         t.Troop(0).m_dwMoveState = 9;
         return CanKeepFollowing(t.O(0));
       },
       false},
      {"keep: troop order 4 without flag 22",
       [](RulesT& t) {
         t.Troop(0).m_dwTacticalOrder = 4;
         return CanKeepFollowing(t.O(0));
       },
       false},
      {"keep: troop flag 16",
       [](RulesT& t) {
         t.Troop(0).m_dwFlags |= RulesTestBit(16);
         return CanKeepFollowing(t.O(0));
       },
       false},
      {"keep: role 11",
       [](RulesT& t) {
         t.O(0).m_nRole = 11;
         return CanKeepFollowing(t.O(0));
       },
       false},
      // Taking and keeping an opponent (kind-10 fighters in one area).
      {"start: an own-side candidate may be taken", [](RulesT& t) { return CanStartFollowing(t.O(0), &t.O(1)); }, true},
      {"follow: an own-side opponent is not kept", [](RulesT& t) { return CanFollowLinked(t.O(0), t.O(1)); }, false},
      {"follow: a hostile opponent in the same area", [](RulesT& t) { return CanFollowLinked(t.O(0), t.O(2)); }, true},
      {"follow: claimed by another troop's officer",
       [](RulesT& t) {
         // Officer 0 belongs to troop 0, so a claim by troop 3 is another troop's.
         t.O(2).m_nClaimTroop = 3;
         return CanFollowLinked(t.O(0), t.O(2));
       },
       false},
      {"follow: escort order names another troop",
       [](RulesT& t) {
         // The order names troop 3, while the opponent belongs to troop 2.
         t.Troop(0).m_dwTacticalOrder = 7;
         t.Troop(0).m_dwTacticalTroop = 3;
         return CanFollowLinked(t.O(0), t.O(2));
       },
       false},
      {"walk: two hops (2000) away", [](RulesT& t) { return WalkTwoHops(t, false, 0.0f); }, false},
      {"walk: two hops away, a player's unit close by on clear ground",
       [](RulesT& t) { return WalkTwoHops(t, true, 180.0f); }, true},
      {"walk: two hops away, a player's unit 181 higher", [](RulesT& t) { return WalkTwoHops(t, true, 181.0f); },
       false},
      {"walk: an opponent in water (flag 17)",
       [](RulesT& t) {
         t.O(2).m_dwFlags |= RulesTestBit(17);
         return CanWalkToLinked(t.O(0), t.O(2));
       },
       false},
      {"start: a null candidate", [](RulesT& t) { return CanStartFollowing(t.O(0), nullptr); }, false},
      {"engage: a null officer", [](RulesT& t) { return CanEngageOfficer(nullptr, t.O(0)); }, false},
      // Aiming of a kind-22 gun (reach 5000, nearest 2000).
      {"aim: kind 22 at 1999", [](RulesT& t) { return GunAgainst(t, 1999.0f); }, false},
      {"aim: kind 22 at 2000", [](RulesT& t) { return GunAgainst(t, 2000.0f); }, true},
      {"aim: kind 22 beyond its reach", [](RulesT& t) { return GunAgainst(t, 5001.0f); }, false},
      {"aim: kind 22 turned away from its unit's heading",
       [](RulesT& t) {
         // The opponent is 2500 straight ahead along +z, inside the band from 2000 to 5000, so
         // only the unit's heading of 1.0 can cause the refusal.
         t.Unit(0).m_fFacing = 1.0f;
         t.SetKind(0, 22);
         t.O(0).m_nAiKind = kRulesRangedAiKind;
         t.Place(2, 500.0f, 0.0f, 3000.0f);
         return CanFollowLinked(t.O(0), t.O(2));
       },
       false},
      // Reaching and attacking a target.
      {"reach: garrison target beside an attacker outside its base areas",
       [](RulesT& t) { return ReachGarrisonBeside(t, 0); }, false},
      {"reach: garrison target from its base area", [](RulesT& t) { return ReachGarrisonBeside(t, 3); }, true},
      {"reach: a sheer height close by",
       [](RulesT& t) {
         // The target is 500 higher at a flat distance of only 100, both in the same area, so the
         // height alone refuses it.
         t.Place(2, 600.0f, 500.0f, 500.0f);
         return CanReachTarget(t.O(2), t.O(0));
       },
       false},
      {"reach: a troop at its post, attacker far from the post",
       [](RulesT& t) {
         // The post is at x 1500 and the attacker at x 6000, 4500 further along. The target at x
         // 500 is still near its post, so the attacker's distance from the post decides.
         t.Troop(2).m_dwMoveState = 5;
         t.Unit(2).m_byPostNode = 0;
         for (float& f : t.Unit(2).m_vPost) f = 0.0f;
         t.Unit(2).m_vPost[0] = 1500.0f;
         t.Place(0, 6000.0f, 0.0f, 500.0f);
         return CanReachTarget(t.O(2), t.O(0));
       },
       false},
      {"reach: a troop that strayed from its post",
       [](RulesT& t) {
         // The attacker is again 4500 from the post along x, as in the case before, but here the
         // target itself stands 4500 away on the other side, at x 500 against a post at x 5000.
         // The limit about the post then no longer refuses.
         t.Troop(2).m_dwTacticalOrder = 3;
         t.Unit(2).m_byPostNode = 0;
         t.Unit(2).m_vPost[0] = 5000.0f;
         t.Place(0, 9500.0f, 0.0f, 500.0f);
         return CanReachTarget(t.O(2), t.O(0));
       },
       true},
      {"attack: a ranged target whatever the heights and areas",
       [](RulesT& t) {
         // A rise of 900 over a flat 100 and an area behind the flag-1 link do not matter once the
         // target is of a ranged kind.
         t.SetKind(2, 3);
         t.O(2).m_nAreaId = 3;
         t.Place(2, 600.0f, 900.0f, 500.0f);
         return CanAttackOfficer(t.O(0), t.O(2));
       },
       true},
      {"attack: a ranged target with life below 1",
       [](RulesT& t) {
         t.SetKind(2, 3);
         // The life lowered here is that of actor 0, the attacker, and not the target's.
         t.Actor(0).m_Life.m_fLife = 0.9f;
         return CanAttackOfficer(t.O(0), t.O(2));
       },
       false},
      // Threats.
      {"threat: a melee officer at 3000", [](RulesT& t) { return ThreatAt(t, 3000.0f, 10); }, true},
      {"threat: a melee officer at 3000.5", [](RulesT& t) { return ThreatAt(t, 3000.5f, 10); }, false},
      {"threat: a ranged officer at 3000.5", [](RulesT& t) { return ThreatAt(t, 3000.5f, 3); }, true},
      {"threat: an own-side officer",
       [](RulesT& t) { return IsThreatWithinRange(&t.O(1), t.O(0)); }, false},
      {"threat: stance 1 of parameter set B",
       [](RulesT& t) {
         // The second half asks about officer 1, which is on officer 0's own side and has neither
         // the stance nor flag 19, so the rule must refuse it.
         t.O(2).m_nStance = 1;
         t.O(2).m_dwFlags |= RulesTestBit(19);
         return IsThreatOfStance1(&t.O(2), t.O(0)) && !IsThreatOfStance1(&t.O(1), t.O(0));
       },
       true},
      // The landed filters with their cases from the same rules.
      {"available: troop state 9 without flag 23",
       [](RulesT& t) {
         t.Troop(2).m_dwMoveState = 9;
         return IsAvailableOfficer(t.O(2));
       },
       false},
      {"available: role 18",
       [](RulesT& t) {
         t.O(2).m_nRole = 18;
         return IsAvailableOfficer(t.O(2));
       },
       false},
      {"near point: a hostile officer 2000 away across an open link",
       [](RulesT& t) {
         // The point is 2000 along +z from the officer, and the officer's area 1 joins area 0 by
         // the open link.
         t.O(2).m_nAreaId = 1;
         t.Place(2, 1500.0f, 0.0f, 500.0f);
         const float vPoint[4] = {1500.0f, 0.0f, 2500.0f, 1.0f};
         return IsHostileOfficerNearPoint(t.O(2), 0, 0, vPoint);
       },
       true},
      {"near point: steeper than pi/4",
       [](RulesT& t) {
         // A rise of 1000 over a flat 900 is about 48 degrees, just past the 45 allowed.
         t.Place(2, 500.0f, 1000.0f, 500.0f);
         const float vPoint[4] = {500.0f, 0.0f, 1400.0f, 1.0f};
         return IsHostileOfficerNearPoint(t.O(2), 0, 0, vPoint);
       },
       false},
      // Held-back units route over every link.
      {"held back: troop flag 18",
       [](RulesT& t) {
         t.Troop(0).m_dwFlags |= RulesTestBit(18);
         return IsUnitHeldBack(t.O(0));
       },
       true},
      {"held back: troop flag 5",
       [](RulesT& t) {
         t.Troop(0).m_dwFlags |= RulesTestBit(5);
         return IsUnitHeldBack(t.O(0));
       },
       true},
      {"held back: a side-plan task",
       [](RulesT& t) {
         // Any side number other than the fixture's no-plan value marks the officer as having a
         // task; 2 is only an example.
         t.O(0).m_nPlanSide = 2;
         return IsUnitHeldBack(t.O(0));
       },
       true},
      {"held back: action 5",
       [](RulesT& t) {
         t.O(0).m_nAction = 5;
         return IsUnitHeldBack(t.O(0));
       },
       true},
      {"held back: none of them", [](RulesT& t) { return IsUnitHeldBack(t.O(0)); }, false},
  };
  Run(cases);
}

// The attacker's own motion can forbid an attack: row flag 56, flag 22 unless the
// target is the remembered opponent, flag 23, or a fighter's motions 416-418.
TEST_F(OfficerRulesTest, AttackersMotionCanForbidTheAttack) {
  auto pUnit = std::make_unique<CUnitMotionData>();
  // These are row indices picked for the test and have nothing to do with the flag numbers. Each
  // row carries a single flag, so a refusal has one cause.
  constexpr int32_t kFlag56Motion = 1, kFlag22Motion = 2, kFlag23Motion = 3;
  pUnit->m_aMotionRows[kFlag56Motion].adwFlags[1] = RulesTestBit(56 - 32);
  pUnit->m_aMotionRows[kFlag22Motion].adwFlags[0] = RulesTestBit(22);
  pUnit->m_aMotionRows[kFlag23Motion].adwFlags[0] = RulesTestBit(23);
  CActData& actor = m_pActWorld->m_aOfficer[0];
  actor.m_pUnitData = pUnit.get();
  SetKind(2, 3);  // a ranged target: nothing else is asked once the motion allows it
  const struct {
    int32_t nMotion;
    S_OFFICER_AI* pRemembered;
    bool bExpected;
  } cases[] = {
      {0, nullptr, true},
      {kFlag56Motion, nullptr, false},
      {kFlag22Motion, nullptr, false},
      {kFlag22Motion, &m_aOfficer[2], true},
      {kFlag23Motion, nullptr, false},
      {416, nullptr, false},  // the kind-10 attacker is a fighter
      {419, nullptr, true},
  };
  for (const auto& c : cases) {
    // Each case sets both the motion and the remembered opponent, so the pointer from the flag-22
    // case does not carry over to the next one. Motion 419 is the first past the forbidden 416 to
    // 418 and is allowed again.
    actor.m_nMotion = static_cast<int16_t>(c.nMotion);
    O(0).m_pRemembered = c.pRemembered;
    EXPECT_EQ(CanAttackOfficer(O(0), O(2)), c.bExpected) << "motion " << c.nMotion;
  }
  // The motion data is local to this test and is freed when the body ends, before TearDown runs,
  // so the actor must not keep pointing to it.
  actor.m_pUnitData = nullptr;
}

// A player's officer is faced where its player's camera looks at it, not where the
// officer itself turns.
TEST_F(OfficerRulesTest, PlayersOfficerIsFacedAlongItsCamera) {
  ASSERT_NE(CreateBattleViewSet(), nullptr);
  // The same player index, 1, is used for the officer here and for the view below; the camera is
  // looked up by the player that holds the officer.
  GetPlayerInfo().m_Player[1].m_nOfficer = 2;
  S_OFFICER_AI& officer = O(0);
  officer.m_pLinked = &O(2);
  Place(0, 500.0f, 0.0f, 2500.0f);            // 2000 along +z of the player's officer
  // Officer 0 lies along heading 0, so by its own facing the player's officer would be off by pi
  // and fail the first check. Passing at 0.1 shows that the camera was used.
  O(2).m_fFacing = std::numbers::pi_v<float>;  // the officer itself turns away
  CView* pView = GetPlayerView(1);
  pView->m_vEye = S_VECTOR4{500.0f, 300.0f, -500.0f, 1.0f};  // camera behind it, looking along +z
  EXPECT_TRUE(IsFacingLinkedWithin(officer, 0.1f));
  pView->m_vEye = S_VECTOR4{1500.0f, 300.0f, 500.0f, 1.0f};  // camera at its side, looking along -x
  // Looking along -x is a quarter turn from +z, about 1.571, which falls between the two limits of
  // 1.5 and 1.6.
  EXPECT_FALSE(IsFacingLinkedWithin(officer, 1.5f));
  EXPECT_TRUE(IsFacingLinkedWithin(officer, 1.6f));
  DestroyBattleViewSet();
}

// --- headings about the linked opponent ---------------------------------------------------------

TEST_F(OfficerRulesTest, FlankPointLiesBesideTheLinkedOpponentInItsArea) {
  S_OFFICER_AI& officer = O(0);
  S_OFFICER_AI& linked = O(2);
  officer.m_pLinked = &linked;
  EXPECT_EQ(GetYawToLinked(officer), 0.0f);  // coinciding
  Place(2, 900.0f, 0.0f, 500.0f);
  // Yaw is measured from +z towards +x, so an opponent 400 away along +x lies at pi / 2.
  EXPECT_FLOAT_EQ(GetYawToLinked(officer), std::numbers::pi_v<float> / 2.0f);

  // Coinciding: heading 0, so the flank point lies 200 along +x, in the same cell.
  Place(2, 500.0f, 0.0f, 500.0f);
  // The area starts at 99 and the point at zero, values that the checks reject, so an output left
  // unwritten would show.
  uint32_t dwArea = 99;
  float vPoint[4] = {};
  GetFlankPointOfLinked(officer, &dwArea, vPoint);
  EXPECT_EQ(dwArea, 0u);
  EXPECT_NEAR(vPoint[0], 700.0f, 1e-3f);
  EXPECT_NEAR(vPoint[2], 500.0f, 1e-3f);
  EXPECT_EQ(vPoint[3], 1.0f);

  // Near the cell's edge the flank point falls into node 1: the opponent's own position.
  Place(0, 900.0f, 0.0f, 500.0f);
  Place(2, 900.0f, 0.0f, 500.0f);
  // The point would be at x 900 + 200 = 1100, beyond the cell's edge at 1000. The fallback copies
  // the opponent's position, so exact comparison is right here.
  GetFlankPointOfLinked(officer, &dwArea, vPoint);
  EXPECT_EQ(dwArea, 0u);
  EXPECT_EQ(vPoint[0], 900.0f);
  EXPECT_EQ(vPoint[2], 500.0f);

  // Kept on the map: beside an opponent at the map's edge the point is clamped.
  Place(0, 95999.0f, 0.0f, 500.0f);
  Place(2, 95999.0f, 0.0f, 500.0f);
  linked.m_nAreaId = 128;
  // Unclamped, x would be 95999 + 200 = 96199. The opponent's area is set to 128, and that id is
  // handed back with the point.
  GetFlankPointOfLinked(officer, &dwArea, vPoint);
  EXPECT_EQ(dwArea, 128u);
  EXPECT_LE(vPoint[0], 95999.0f);
}

// --- the AI kinds' range entries ----------------------------------------------------------------

TEST(AiKindRangeTest, EntriesAreReadAtTheirOffsetsAndOnlyInsideTheHead) {
  std::vector<S_AI_PARAM_ROW> rows(kAiParamRowCount);
  auto* pbyTable = reinterpret_cast<uint8_t*>(rows.data());
  // Steps of 7 modulo 256 give neighbouring bytes different values, so a word read at a wrong
  // offset within the entry does not match. Entry 43 starts at byte 688, where 688 * 7 + 1 = 4817
  // is stored as 209.
  for (uint32_t i = 0; i < rows.size() * sizeof(S_AI_PARAM_ROW); ++i) pbyTable[i] = static_cast<uint8_t>(i * 7 + 1);
  const auto Word = [&](uint32_t dwOffset) {
    uint16_t w = 0;
    std::memcpy(&w, pbyTable + dwOffset, 2);
    return w;
  };
  // Index 43 is the last of the 44 entries, so this checks the upper edge that is still readable.
  const S_AI_KIND_RANGE last = GetAiKindRange(rows, 43);
  EXPECT_EQ(last.wJoinRadius, Word(43 * 16 + 0));
  EXPECT_EQ(last.wLeash, Word(43 * 16 + 2));
  EXPECT_EQ(last.wClose, Word(43 * 16 + 4));
  EXPECT_EQ(last.wReach, Word(43 * 16 + 8));

  // Past the 44 entries (the level rows) and in a table too short, every distance is 0.
  for (const S_AI_KIND_RANGE& none :
       {GetAiKindRange(rows, 44), GetAiKindRange(rows, 255),
        GetAiKindRange(AiParamTable(rows.data(), kAiKindRangeBytes / sizeof(S_AI_PARAM_ROW) - 1), 0),
        GetAiKindRange(AiParamTable(), 0)}) {
    // The fill never leaves two zero bytes side by side, so a 0 here means that the entry was
    // refused and not read. The table one row short refuses even kind 0, whose own bytes would
    // fit: the whole head must be present.
    EXPECT_EQ(none.wJoinRadius, 0);
    EXPECT_EQ(none.wLeash, 0);
    EXPECT_EQ(none.wClose, 0);
    EXPECT_EQ(none.wReach, 0);
  }
}

// The reach is the join radius less the target's height above the officer, held between 0 and
// 10000. A height of 12000 would give -7000 and answers 0; a drop of 20000 would give 25000 and
// answers 10000. The value -1 is kept for a kind that is not ranged, so a caller can tell it from
// a reach of 0.
TEST_F(OfficerRulesTest, RangedReachFollowsTheTargetsHeight) {
  S_OFFICER_AI& officer = O(0);
  officer.m_nAiKind = kRulesRangedAiKind;  // join radius 5000
  EXPECT_EQ(GetRangedReach(officer, 0.0f), -1.0f);  // kind 10 is not ranged
  SetKind(0, 3);
  EXPECT_EQ(GetRangedReach(officer, 0.0f), 5000.0f);
  EXPECT_EQ(GetRangedReach(officer, 1200.0f), 3800.0f);  // a higher target shortens it
  EXPECT_EQ(GetRangedReach(officer, -1200.0f), 6200.0f);
  EXPECT_EQ(GetRangedReach(officer, 12000.0f), 0.0f);
  EXPECT_EQ(GetRangedReach(officer, -20000.0f), 10000.0f);
  officer.m_nAiKind = 60;  // no entry: join radius 0
  EXPECT_EQ(GetRangedReach(officer, 0.0f), 0.0f);
  // Unbinding here does not disturb TearDown, which binds null again. The kind goes back to 5
  // afterwards, so that the 0 comes from the absent table and not from kind 60.
  BindAiWorldParts(nullptr);  // no world: no table
  officer.m_nAiKind = kRulesRangedAiKind;
  EXPECT_EQ(GetRangedReach(officer, 0.0f), 0.0f);
}

}  // namespace officer_rules_test

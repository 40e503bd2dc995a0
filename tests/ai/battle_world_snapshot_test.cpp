// The battle world's interim-save image: where fields lie in the bytes, a round trip
// through a fresh world, what a damaged image is mended to, and the hooks.
#include "ai/battle_world_snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "app/save/interim_save.h"
#include "ai/battle_world.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes CaptureBytes(const CBattleWorld& world) {
  // The buffer starts as 0xcc, so a byte that Capture fails to write shows up as 0xcc instead of
  // passing for a zero.
  Bytes bytes(CBattleSnapshot::kImageSize, 0xcc);
  EXPECT_TRUE(CBattleSnapshot::Capture(world, bytes.data(), static_cast<uint32_t>(bytes.size())));
  return bytes;
}

// Copies the value out with memcpy because an offset in the byte image need not suit the alignment
// of T. The caller must keep nAt plus the size of T within the image.
template <class T>
T ReadAt(const Bytes& bytes, size_t nAt) {
  T value;
  std::memcpy(&value, bytes.data() + nAt, sizeof(T));
  return value;
}

// A world in the middle of a battle: records with values a reset never gives, and the
// two pointers the image stores as indices.
void MakeBusy(CBattleWorld& world) {
  world.m_dwFrameCounter = 12345;
  S_TROOP_AI& troop = world.m_TroopAi[5];
  // The records' own numbers are set to agree with their places in the arrays: 5 and 7 for the
  // troops, 299 and 42 for the units.
  troop.m_dwTroop = 5;
  troop.m_vStepPoint[0] = 4500.0f;
  troop.m_dwTacticalOrder = 13;
  troop.m_dwMoveState = 12;
  troop.m_byStepNode = 77;
  troop.m_byCalmThinks = 3;
  world.m_TroopAi[7].m_dwTroop = 7;
  troop.m_pContact = &world.m_TroopAi[7];
  // Many of the entries used here are the last of their array, such as unit 299, spot 7, message
  // 35 and base 19. A wrong element count or stride would therefore move them to another offset.
  S_UNIT_AI& unit = world.m_UnitAi[299];
  unit.m_dwUnit = 299;
  unit.m_vStrategy[2] = -12.5f;
  unit.m_dwMode = 16;
  unit.m_nAwaitedGimmick = 4;
  unit.m_byIdleCount = 200;
  world.m_UnitAi[42].m_dwUnit = 42;
  unit.m_pTarget = &world.m_UnitAi[42];
  world.m_Spots.m_B[7].m_byNode = 12;
  world.m_Spots.m_B[7].m_nKey = 4051;
  world.m_Messages.m_MailboxB[35].m_dwState = 0;
  world.m_Messages.m_MailboxB[35].m_dwAge = 17;
  world.m_Messages.m_MailboxB[35].m_dwLifetime = 30;
  world.m_AttackParties.m_Header.m_nState = kStandoffLine;
  world.m_AttackParties.m_Header.m_byAwayCount = 9;
  world.m_BaseAssault.m_dwBase = 19;
  world.m_SideAi[2].m_Kind3[9].m_Worker[3].m_wOfficer = 149;
  world.m_SideAi[2].m_dwStartCount = 8;
  // Restore writes s into record s whatever the image says, so the source world must hold the same
  // numbers for a round trip to give equal bytes.
  for (uint32_t s = 0; s < kSideCount; ++s) world.m_SideEvent[s].m_bySide = static_cast<uint8_t>(s);
  world.m_SideEvent[1].m_byKind = 5;
  world.m_SideEvent[1].m_dwGauge = 9000;
  world.m_BaseAi[19].m_Gate[3].m_byIdle = 6;
  world.m_Census[99] = {127, 2, 5, {1, 2, 3}, {4, 5, 6}};
  world.m_NavMap.GetHash().SetTrackedUnit(15, 299);
  // Marking side 1 near node 127 sets bit 1 of that node's mask, which is why the tests read back
  // 2.
  world.m_NavMap.GetHash().MarkSideNear(127, 1);
}

TEST(BattleWorldSnapshotTest, FieldsLieWhereTheImageSaysAndPointersBecomeIndices) {
  auto pWorld = std::make_unique<CBattleWorld>();
  MakeBusy(*pWorld);
  const Bytes bytes = CaptureBytes(*pWorld);
  // The offsets are written out as numbers instead of being taken from the structures. A field
  // that moves would still survive a round trip, but it fails here, where the layout of the image
  // itself is fixed.
  EXPECT_EQ(ReadAt<uint32_t>(bytes, 65172), 12345u) << "frame counter";
  // Troop records are 128 bytes, so troop 5's contact is at 640 + 96 = 736. A pointer would mean
  // nothing in another world, so the index 7 is stored.
  EXPECT_EQ(ReadAt<uint32_t>(bytes, 5 * 128 + 96), 7u) << "contact troop as its index";
  // A null contact is stored as 80, one past the last troop index.
  EXPECT_EQ(ReadAt<uint32_t>(bytes, 6 * 128 + 96), 80u) << "no contact";
  EXPECT_EQ(ReadAt<uint8_t>(bytes, 5 * 128 + 110), 77) << "step node";
  // The 80 troops take 80 * 128 = 10240 bytes and the units follow at 144 bytes each, so unit
  // 299's target is at 10240 + 43056 + 108 = 53404.
  EXPECT_EQ(ReadAt<uint32_t>(bytes, 10240 + 299 * 144 + 108), 42u) << "target unit as its index";
  EXPECT_EQ(ReadAt<uint32_t>(bytes, 10240 + 298 * 144 + 108), 300u) << "no target";
  EXPECT_EQ(ReadAt<uint8_t>(bytes, 10240 + 299 * 144 + 143), 200) << "idle count";
  // The two spot tables lie one after the other with 8 entries each, so entry 7 of table B is
  // number 8 + 7 = 15.
  EXPECT_EQ(ReadAt<uint8_t>(bytes, 53440 + 15 * 48 + 44), 12) << "table B's last spot node";
  // The messages are stored as one run: 20 general ones, 36 of mailbox A, then mailbox B. Its
  // entry 35 is therefore number 20 + 36 + 35 = 91.
  EXPECT_EQ(ReadAt<uint32_t>(bytes, 54208 + 91 * 64 + 56), 17u) << "the last message's age";
  // The tail belongs to no field, yet it must be written as zero, so that equal worlds give equal
  // bytes.
  EXPECT_EQ(ReadAt<uint32_t>(bytes, 54208 + 91 * 64 + 60), 0u) << "unused tail";
  EXPECT_EQ(ReadAt<uint8_t>(bytes, 60096 + 42), 9) << "header away count";
  EXPECT_EQ(ReadAt<uint32_t>(bytes, 60144 + 16), 19u) << "assault base";
  // The three side records are 1648 bytes each, so side 2's start count is at 60192 + 3296 + 1640
  // = 65128.
  EXPECT_EQ(ReadAt<uint32_t>(bytes, 60192 + 2 * 1648 + 1640), 8u) << "side 2 start count";
  EXPECT_EQ(ReadAt<uint8_t>(bytes, 65136 + 12 + 9), 5) << "side 1 event kind";
  // A base takes 116 bytes and its gates 28 each, starting at the front of the record: 65176 +
  // 2204 + 84 + 27 = 67491.
  EXPECT_EQ(ReadAt<uint8_t>(bytes, 65176 + 19 * 116 + 3 * 28 + 27), 6) << "base 19 gate 3 idle";
  EXPECT_EQ(ReadAt<uint16_t>(bytes, 67496 + 15 * 2), 299) << "tracked unit";
  EXPECT_EQ(ReadAt<uint8_t>(bytes, 67528 + 127), 2) << "side mask";
  // A census record is nine single bytes: the node, the base side, the plan marks and two groups
  // of three. Offset 8 is the last byte of the second group, which MakeBusy set to 6.
  EXPECT_EQ(ReadAt<uint8_t>(bytes, 67656 + 99 * 9 + 8), 6) << "census heading 2";
  EXPECT_EQ(ReadAt<uint8_t>(bytes, 67656 + 99 * 9), 127) << "census node";
}

TEST(BattleWorldSnapshotTest, CaptureRestoreCaptureGivesTheSameBytes) {
  auto pWorld = std::make_unique<CBattleWorld>();
  MakeBusy(*pWorld);
  const Bytes first = CaptureBytes(*pWorld);

  auto pFresh = std::make_unique<CBattleWorld>();
  pFresh->m_TroopAi[5].m_dwTroop = 5;
  // Neither this position nor the strategy count below is part of the image. Giving them odd
  // values in the target world shows whether Restore leaves them alone.
  pFresh->m_TroopAi[5].m_vPos[0] = 777.0f;
  pFresh->m_UnitAi[299].m_byStrategyCount = 9;
  ASSERT_TRUE(CBattleSnapshot::Restore(*pFresh, first.data(), static_cast<uint32_t>(first.size())));
  // Comparing a second capture with the first covers the whole image, including fields that have
  // no check of their own.
  EXPECT_EQ(CaptureBytes(*pFresh), first);

  // The stored indices must turn into pointers to the fresh world's records and not to those of
  // the world that was captured.
  EXPECT_EQ(pFresh->m_TroopAi[5].m_pContact, &pFresh->m_TroopAi[7]);
  EXPECT_EQ(pFresh->m_UnitAi[299].m_pTarget, &pFresh->m_UnitAi[42]);
  EXPECT_EQ(pFresh->m_Messages.m_MailboxB[35].m_dwAge, 17u) << "messages keep their age";
  EXPECT_EQ(pFresh->m_NavMap.GetHash().GetTrackedUnit(15), 299);
  EXPECT_EQ(pFresh->m_NavMap.GetHash().GetSidesNear(127), 2);
  // Fields the image does not hold keep what the world had.
  EXPECT_EQ(pFresh->m_TroopAi[5].m_vPos[0], 777.0f);
  EXPECT_EQ(pFresh->m_UnitAi[299].m_byStrategyCount, 9);
}

TEST(BattleWorldSnapshotTest, DamagedValuesAreMendedIntoRange) {
  auto pWorld = std::make_unique<CBattleWorld>();
  auto pImage = std::make_unique<S_BATTLE_WORLD_SNAPSHOT>();
  // Starts from a sound image and damages chosen fields, so each check below can be traced to one
  // bad value.
  CBattleSnapshot::Capture(*pWorld, pImage.get());
  S_BATTLE_WORLD_SNAPSHOT& image = *pImage;
  const float fNan = std::numeric_limits<float>::quiet_NaN();
  const float fInf = std::numeric_limits<float>::infinity();
  image.m_Troop[0].m_vCampaignPoint[1] = fNan;
  // A good value among the damaged ones: it must come through even though another vector of the
  // same troop has to be mended.
  image.m_Troop[0].m_vMovePoint[0] = 5.0f;
  image.m_Troop[0].m_dwContact = 80;
  image.m_Troop[1].m_dwContact = 0xffffffffu;
  // Fields are mended in different ways. A campaign order of 10 is lowered to the limit 9, while a
  // tactical order of 14 and a move state of 13 fall back to 0.
  image.m_Troop[1].m_dwCampaignOrder = 10;
  image.m_Troop[1].m_dwTacticalOrder = 14;
  image.m_Troop[1].m_dwMoveState = 13;
  image.m_Troop[1].m_byTacticalSpot = 101;
  image.m_Troop[1].m_byStepNode = 129;
  image.m_Troop[1].m_bySidePlan = 4;
  image.m_Troop[1].m_fStepFacing = -fInf;
  image.m_Unit[0].m_fFlowHeading = fNan;
  image.m_Unit[0].m_vPost[3] = fInf;
  image.m_Unit[0].m_dwTarget = 300;
  image.m_Unit[0].m_nAwaitedGimmick = 5;
  image.m_Unit[0].m_dwMode = 17;
  image.m_Unit[0].m_byActionRequest = 5;
  image.m_Unit[0].m_byPlanRole = 7;
  image.m_Spot[3].m_byNode = 200;
  image.m_Message[0].m_Message.m_dwState = 2;
  image.m_Message[0].m_Message.m_dwSideEvent = 0;
  // A message may hold tactical orders up to 14, one more than a troop record, so 15 becomes 14
  // here, whereas 14 in a troop becomes 0.
  image.m_Message[1].m_Message.m_dwTacticalOrder = 15;
  image.m_StandoffHeader.m_dwState = 3;
  image.m_StandoffHeader.m_dwFocusOfficer = 151;
  // As a next base, 20 is out of range and goes back to 0. As the current base it is a legal
  // value.
  image.m_BaseAssault.m_dwNextBase = 20;
  // Each number is one above its limit, so the worker must come back as 300, 150 and 30.
  image.m_SideAi[0].m_Assignment[0].m_Worker[0] = {301, 151, 31};
  image.m_SideAi[0].m_Kind1.m_byKind = 7;
  image.m_SideEvent[2].m_bySide = 7;
  image.m_SideEvent[2].m_byKind = 0;
  image.m_SideEvent[2].m_dwGauge = 9001;
  image.m_BaseAi[0].m_Gate[2].m_byGate = 9;
  image.m_Census[0].m_byBaseSide = 4;
  image.m_Census[0].m_byPlanMarks = 0xff;
  // A unit may be tracked in one slot at most. The first 40 is kept, and the second becomes 300,
  // the value of a free slot.
  image.m_wTrackedUnit[0] = 40;
  image.m_wTrackedUnit[1] = 40;
  image.m_wTrackedUnit[2] = 300;
  image.m_bySidesNear[0] = 0xff;
  CBattleSnapshot::Restore(*pWorld, image);
  const CBattleWorld& w = *pWorld;

  // A vector with a part that is not finite comes back with 0 in the checked coordinate and 1 as
  // its fourth part. m_vPost below shows the same when the fourth part itself is the bad one.
  EXPECT_EQ(w.m_TroopAi[0].m_vCampaignPoint[1], 0.0f);
  EXPECT_EQ(w.m_TroopAi[0].m_vCampaignPoint[3], 1.0f);
  EXPECT_EQ(w.m_TroopAi[0].m_vMovePoint[0], 5.0f);
  EXPECT_EQ(w.m_TroopAi[0].m_pContact, nullptr);
  const S_TROOP_AI& troop = w.m_TroopAi[1];
  EXPECT_EQ(troop.m_pContact, nullptr);
  EXPECT_EQ(troop.m_dwCampaignOrder, 9u);
  EXPECT_EQ(troop.m_dwTacticalOrder, 0u);
  EXPECT_EQ(troop.m_dwMoveState, 0u);
  EXPECT_EQ(troop.m_byTacticalSpot, 100);
  EXPECT_EQ(troop.m_byStepNode, 128);
  EXPECT_EQ(troop.m_bySidePlan, 3);
  EXPECT_EQ(troop.m_fStepFacing, 0.0f);
  const S_UNIT_AI& unit = w.m_UnitAi[0];
  // A bad flow heading becomes a full turn and not 0, unlike the step facing above.
  EXPECT_EQ(unit.m_fFlowHeading, zeb2::kTwoPi);
  EXPECT_EQ(unit.m_vPost[0], 0.0f);
  EXPECT_EQ(unit.m_vPost[3], 1.0f);
  EXPECT_EQ(unit.m_pTarget, nullptr);
  EXPECT_EQ(unit.m_nAwaitedGimmick, kAiNoGimmick);
  EXPECT_EQ(unit.m_dwMode, 0u);
  EXPECT_EQ(unit.m_byActionRequest, 0);
  EXPECT_EQ(unit.m_byPlanRole, 6);
  EXPECT_EQ(w.m_Spots.m_A[3].m_byNode, 128);
  EXPECT_EQ(w.m_Messages.m_General[0].m_dwState, 0u) << "anything but free is live";
  EXPECT_EQ(w.m_Messages.m_General[0].m_dwSideEvent, 7u);
  EXPECT_EQ(w.m_Messages.m_General[1].m_dwTacticalOrder, 14u);
  EXPECT_EQ(w.m_AttackParties.m_Header.m_nState, kStandoffIdle);
  EXPECT_EQ(w.m_AttackParties.m_Header.m_nFocusOfficer, 150u);
  EXPECT_EQ(w.m_BaseAssault.m_dwNextBase, 0u);
  const S_SIDE_WORKER& worker = w.m_SideAi[0].m_Assignment[0].m_Worker[0];
  EXPECT_EQ(worker.m_wUnit, 300);
  EXPECT_EQ(worker.m_wOfficer, 150);
  EXPECT_EQ(worker.m_wMember, 30);
  EXPECT_EQ(w.m_SideAi[0].m_Kind1.m_byKind, 6);
  EXPECT_EQ(w.m_SideEvent[2].m_bySide, 2) << "record s is side s's";
  EXPECT_EQ(w.m_SideEvent[2].m_byKind, 7);
  EXPECT_EQ(w.m_SideEvent[2].m_dwGauge, 9000u);
  EXPECT_EQ(w.m_BaseAi[0].m_Gate[2].m_byGate, 2);
  EXPECT_EQ(w.m_Census[0].m_byBaseSide, 3);
  // Three sides need three bits, so 0xff is cut down to 7. The sides-near mask below is treated
  // the same way.
  EXPECT_EQ(w.m_Census[0].m_byPlanMarks, 7);
  const COfficerSpatialHash& hash = w.m_NavMap.GetHash();
  EXPECT_EQ(hash.GetTrackedUnit(0), 40);
  EXPECT_EQ(hash.GetTrackedUnit(1), 300) << "a repeat leaves its slot free";
  EXPECT_EQ(hash.GetTrackedUnit(2), 300);
  EXPECT_EQ(hash.GetSidesNear(0), 7);
}

// Takes the array by reference with its size, so passing a vector of another length does not
// compile.
bool VectorIsSound(const float (&v)[4]) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]);
}

// Every index, kind and state of a world restored from random bytes is in range.
void ExpectWorldInRange(const CBattleWorld& w) {
  // ASSERT returns from this function at the first bad value, but not from the test that called
  // it. The caller carries on with its round trip.
  for (const S_TROOP_AI& t : w.m_TroopAi) {
    ASSERT_TRUE(VectorIsSound(t.m_vCampaignPoint) && VectorIsSound(t.m_vTacticalPoint) &&
                VectorIsSound(t.m_vMovePoint) && VectorIsSound(t.m_vStepPoint) && std::isfinite(t.m_fStepFacing));
    ASSERT_LE(t.m_dwCampaignTroop, 80u);
    ASSERT_LE(t.m_dwTacticalTroop, 80u);
    ASSERT_LE(t.m_dwMoveTroop, 80u);
    ASSERT_LE(t.m_dwCampaignOrder, 9u);
    ASSERT_LE(t.m_dwTacticalOrder, 13u);
    ASSERT_LE(t.m_dwMoveState, 12u);
    // The pointer must be null or point into this same world's 80 records; one past the end is
    // already wrong.
    ASSERT_TRUE(t.m_pContact == nullptr || (t.m_pContact >= w.m_TroopAi && t.m_pContact < w.m_TroopAi + 80));
    ASSERT_LE(t.m_byCampaignSpot, 100);
    ASSERT_LE(t.m_byTacticalSpot, 100);
    ASSERT_LE(t.m_byMoveSpot, 100);
    // A node of 128 is allowed and means no node. Taking the largest of the four checks them all
    // in one line.
    ASSERT_LE(std::max({t.m_byCampaignNode, t.m_byTacticalNode, t.m_byMoveNode, t.m_byStepNode}), 128);
    ASSERT_LE(t.m_bySidePlan, 3);
  }
  for (const S_UNIT_AI& u : w.m_UnitAi) {
    ASSERT_TRUE(VectorIsSound(u.m_vMoveGoal) && VectorIsSound(u.m_vWaypoint) && VectorIsSound(u.m_vPost) &&
                VectorIsSound(u.m_vStand) && VectorIsSound(u.m_vStrategy));
    ASSERT_TRUE(std::isfinite(u.m_fGoalFacing) && std::isfinite(u.m_fStandFacing) && std::isfinite(u.m_fFlowHeading));
    ASSERT_TRUE(u.m_nAwaitedGimmick == kAiNoGimmick || (u.m_nAwaitedGimmick >= 0 && u.m_nAwaitedGimmick <= 4));
    ASSERT_LE(u.m_dwMode, 16u);
    ASSERT_TRUE(u.m_pTarget == nullptr || (u.m_pTarget >= w.m_UnitAi && u.m_pTarget < w.m_UnitAi + 300));
    ASSERT_LE(u.m_byActionRequest, 4);
    ASSERT_LE(u.m_bySidePlan, 3);
    ASSERT_LE(u.m_byPlanRole, 6);
    ASSERT_LE(std::max({u.m_byMoveGoalNode, u.m_byWaypointNode, u.m_byPostNode, u.m_byStandNode}), 128);
  }
  for (const S_BATTLE_SPOT* pTable : {w.m_Spots.m_A, w.m_Spots.m_B}) {
    for (uint32_t i = 0; i < kBattleSpotTableSize; ++i) {
      ASSERT_TRUE(VectorIsSound(pTable[i].m_vPos) && std::isfinite(pTable[i].m_fFacing));
      ASSERT_LE(pTable[i].m_byNode, 128);
    }
  }
  for (const S_BATTLE_MESSAGE* pBlock : {w.m_Messages.m_General, w.m_Messages.m_MailboxA, w.m_Messages.m_MailboxB}) {
    // The arrays have become plain pointers in this loop and lost their sizes, so the length is
    // chosen by address: 20 for the general block and 36 for either mailbox.
    const uint32_t dwCount = pBlock == w.m_Messages.m_General ? 20 : 36;
    for (uint32_t i = 0; i < dwCount; ++i) {
      const S_BATTLE_MESSAGE& m = pBlock[i];
      ASSERT_TRUE(VectorIsSound(m.m_vPoint));
      ASSERT_LE(m.m_dwAddressee, 80u);
      ASSERT_LE(m.m_dwCampaignOrder, 9u);
      ASSERT_LE(m.m_dwTacticalOrder, 14u);
      ASSERT_LE(m.m_dwTargetTroop, 80u);
      ASSERT_TRUE(m.m_dwSideEvent >= 1 && m.m_dwSideEvent <= 7);
      // Restore leaves just two states, 0 for a live message and 3 for a free one.
      ASSERT_TRUE(m.m_dwState == 0 || m.m_dwState == 3);
      ASSERT_LE(m.m_bySide, 3);
      ASSERT_LE(m.m_byTargetSpot, 100);
      ASSERT_LE(m.m_byTargetNode, 128);
      ASSERT_LE(m.m_dwClaimant, 80u);
    }
  }
  const S_STANDOFF_HEADER& h = w.m_AttackParties.m_Header;
  ASSERT_TRUE(VectorIsSound(h.m_vPos) && std::isfinite(h.m_fFacing));
  ASSERT_LE(h.m_nAreaId, 128u);
  ASSERT_LE(h.m_nState, 2u);
  ASSERT_LE(h.m_nSide, 3u);
  ASSERT_LE(h.m_nFocusOfficer, 150u);
  ASSERT_TRUE(VectorIsSound(w.m_BaseAssault.m_vPos));
  ASSERT_LE(w.m_BaseAssault.m_dwBase, 20u);
  // The next base has to be a real index and so stays below 20, while the current base may also be
  // 20.
  ASSERT_LT(w.m_BaseAssault.m_dwNextBase, 20u);
  // Returns a bool because ASSERT cannot be used in a function that returns a value. Each limit is
  // also the value for an empty place: 300, 150 and 30.
  auto workersInRange = [](const S_SIDE_WORKER (&a)[kPostWorkerCount]) {
    for (const S_SIDE_WORKER& k : a) {
      if (k.m_wUnit > 300 || k.m_wOfficer > 150 || k.m_wMember > 30) return false;
    }
    return true;
  };
  for (const S_SIDE_AI& s : w.m_SideAi) {
    ASSERT_LE(s.m_byPlan, 3);
    for (const S_SIDE_AI_ASSIGNMENT& a : s.m_Assignment) {
      ASSERT_TRUE(workersInRange(a.m_Worker));
      ASSERT_LE(a.m_byKind, 6);
      ASSERT_LE(a.m_byPlan, 3);
    }
    // Takes one slot from each of the five groups, among them the last of kind 3, as a sample and
    // not as a full pass.
    for (const S_SIDE_AI_SLOT* pSlot : {&s.m_Kind4, &s.m_Kind1, &s.m_Kind0[3], &s.m_Kind2[0], &s.m_Kind3[9]}) {
      ASSERT_TRUE(workersInRange(pSlot->m_Worker));
      ASSERT_LE(pSlot->m_byKind, 6);
      ASSERT_LE(pSlot->m_byPlan, 3);
    }
  }
  for (uint32_t s = 0; s < kSideCount; ++s) {
    ASSERT_EQ(w.m_SideEvent[s].m_bySide, s);
    ASSERT_TRUE(w.m_SideEvent[s].m_byKind >= 1 && w.m_SideEvent[s].m_byKind <= 7);
    ASSERT_LE(w.m_SideEvent[s].m_dwGauge, 9000u);
  }
  for (const S_BASE_AI& b : w.m_BaseAi) {
    ASSERT_LE(b.m_byBase, 20);
    for (const S_BASE_GATE_AI& g : b.m_Gate) {
      ASSERT_TRUE(workersInRange(g.m_Worker));
      ASSERT_LE(g.m_byBase, 20);
      ASSERT_LE(g.m_byGate, 3);
    }
  }
  for (const S_AREA_PRESENCE& c : w.m_Census) {
    ASSERT_LE(c.m_byNode, 128);
    ASSERT_LE(c.m_byBaseSide, 3);
    ASSERT_LE(c.m_byPlanMarks, 7);
  }
  const COfficerSpatialHash& hash = w.m_NavMap.GetHash();
  for (uint32_t i = 0; i < COfficerSpatialHash::kTrackedCount; ++i) ASSERT_LE(hash.GetTrackedUnit(i), 300);
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) ASSERT_LE(hash.GetSidesNear(n), 7);
}

TEST(BattleWorldSnapshotTest, RandomBytesRestoreIntoRangeAndThenRoundTrip) {
  // The seeds are fixed and the standard defines the output of mt19937, so a failing image can be
  // produced again from the seed in the trace.
  for (uint32_t dwSeed : {1u, 2u, 3u, 0xdeadbeefu}) {
    SCOPED_TRACE(dwSeed);
    std::mt19937 rng(dwSeed);
    Bytes bytes(CBattleSnapshot::kImageSize);
    for (uint8_t& by : bytes) by = static_cast<uint8_t>(rng());
    auto pWorld = std::make_unique<CBattleWorld>();
    ASSERT_TRUE(CBattleSnapshot::Restore(*pWorld, bytes.data(), static_cast<uint32_t>(bytes.size())));
    ExpectWorldInRange(*pWorld);
    // What a mended world captures comes back unchanged.
    const Bytes mended = CaptureBytes(*pWorld);
    auto pAgain = std::make_unique<CBattleWorld>();
    ASSERT_TRUE(CBattleSnapshot::Restore(*pAgain, mended.data(), static_cast<uint32_t>(mended.size())));
    // Mending has to be complete after one pass: if a second restore still changed a value, these
    // two captures would differ.
    EXPECT_EQ(CaptureBytes(*pAgain), mended);
  }
}

TEST(BattleWorldSnapshotTest, TooFewBytesChangeNothing) {
  auto pWorld = std::make_unique<CBattleWorld>();
  MakeBusy(*pWorld);
  const Bytes before = CaptureBytes(*pWorld);
  // One byte short is enough for a refusal. The zeros would change the busy world visibly if part
  // of them were applied before the size was checked.
  const Bytes zeros(CBattleSnapshot::kImageSize - 1, 0);
  EXPECT_FALSE(CBattleSnapshot::Restore(*pWorld, zeros.data(), static_cast<uint32_t>(zeros.size())));
  // The size is right this time, so it is the null pointer alone that must be refused.
  EXPECT_FALSE(CBattleSnapshot::Restore(*pWorld, nullptr, CBattleSnapshot::kImageSize));
  EXPECT_EQ(CaptureBytes(*pWorld), before);
  // Capture must also refuse a buffer that is too small, and must do so before writing: all 100
  // bytes keep their 0xab.
  Bytes out(100, 0xab);
  EXPECT_FALSE(CBattleSnapshot::Capture(*pWorld, out.data(), static_cast<uint32_t>(out.size())));
  EXPECT_EQ(out, Bytes(100, 0xab));
}

CBattleWorld* g_pHookWorld = nullptr;
// The hooks get this function and not a world, so a test can swap the world between capture and
// restore without registering again.
CBattleWorld* GetHookWorld() { return g_pHookWorld; }

TEST(BattleWorldSnapshotTest, InterimSaveHooksCaptureAndRestoreTheWorld) {
  auto pSave = std::make_unique<CInterimSave>();
  auto pWorld = std::make_unique<CBattleWorld>();
  MakeBusy(*pWorld);
  ASSERT_TRUE(RegisterBattleWorldSnapshotHooks(&GetHookWorld));

  // No world: the section stays zero, and a restore has nothing to write into.
  g_pHookWorld = nullptr;
  pSave->Capture();
  uint32_t dwSize = 0;
  // The pointer is fetched once and read again after the second Capture, so the test relies on the
  // section staying at the same address.
  const uint8_t* pSection = pSave->GetSection(kInterimSaveBattleWorld, &dwSize);
  ASSERT_EQ(dwSize, CBattleSnapshot::kImageSize);
  EXPECT_EQ(Bytes(pSection, pSection + dwSize), Bytes(dwSize, 0));
  // A restore with a hook but no world counts as done. That differs from the last check of this
  // test, where no hook is registered and the answer is false.
  EXPECT_TRUE(pSave->Restore(kInterimSaveBattleWorld));

  g_pHookWorld = pWorld.get();
  pSave->Capture();
  const Bytes expected = CaptureBytes(*pWorld);
  EXPECT_EQ(Bytes(pSection, pSection + dwSize), expected);

  // A separate world takes the restore, so the values found in it can only have come through the
  // saved section.
  auto pResumed = std::make_unique<CBattleWorld>();
  g_pHookWorld = pResumed.get();
  EXPECT_TRUE(pSave->Restore(kInterimSaveBattleWorld));
  EXPECT_EQ(CaptureBytes(*pResumed), expected);
  EXPECT_EQ(pResumed->m_dwFrameCounter, 12345u);

  // The registration outlives the test, while the worlds are local to it, so the hook is removed
  // before they go.
  ASSERT_TRUE(RegisterBattleWorldSnapshotHooks(nullptr));
  EXPECT_FALSE(pSave->Restore(kInterimSaveBattleWorld)) << "no hook once removed";
  g_pHookWorld = nullptr;
}

}  // namespace

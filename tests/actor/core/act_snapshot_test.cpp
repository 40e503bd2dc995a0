// The actors' piece of the interim save: capture from a battle's world, the checked
// readers of the stored bytes, the restores onto fresh actors, and the piece's hooks
// in the interim save.
#include "actor/core/act_snapshot.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_life.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "app/save/interim_save.h"
#include "battle/troops/player_info.h"

namespace {

// The reader and restore tests put these values into float words. A clamp alone cannot be relied
// on for NaN, because every ordered comparison with it is false, so the code under test has to
// check for finiteness as well as range.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int16_t kHeldMotion = 40;   // its row has flags 0x10 and 0x10000
constexpr int16_t kHalfMotion = 41;   // its row has 0x10 only
// These are indices into the world's horse array. SpawnShell stores the two own slots in
// m_nHorseIndex, and slot 8 matches neither, so a horse there can only enter the piece as a
// borrowed one.
constexpr uint32_t kOwnHorse0 = 3;    // the first player's own horse
constexpr uint32_t kOwnHorse1 = 4;    // the second player's own horse
constexpr uint32_t kBorrowed1 = 8;    // a horse the second player rides

// Serialises through WriteBytes so that two pieces can be compared as whole byte images. A refused
// write fails the test through EXPECT but still returns the zero-filled vector, since ASSERT
// cannot be used in a function that returns a value.
std::vector<uint8_t> ImageBytes(const CActSnapshot& snapshot) {
  std::vector<uint8_t> bytes(sizeof(S_ACT_SNAPSHOT));
  EXPECT_TRUE(snapshot.WriteBytes(bytes.data(), bytes.size()));
  return bytes;
}

// A stat record from fifteen values: words 10 and 11 are taken as integers.
S_SNAP_STAT_RECORD MakeStats(const float (&afWord)[kSnapStatWordCount], uint32_t dwFlags = S_SNAP_STAT_RECORD::kFlagValid) {
  S_SNAP_STAT_RECORD record{};
  for (uint32_t i = 0; i < kSnapStatWordCount; ++i) {
    // The two integer words are converted by value, the others keep their float bits. The stock 2
    // | (1 << 8) is 258, which a float holds exactly, so it arrives as 0x0102; bit-casting it
    // would store the float pattern of 258.0 instead.
    const bool bInteger = i == kSnapStatTacticStock || i == kSnapStatSpecialMode;
    const uint32_t dwWord = bInteger ? static_cast<uint32_t>(afWord[i]) : std::bit_cast<uint32_t>(afWord[i]);
    // The fifteen words lie in two arrays of the record: words 0 to 11 in adwStatA, words 12 to 14
    // (tactic length, tactic frames left, mark timer) in adwStatB from index 0.
    if (i < 12) {
      record.adwStatA[i] = dwWord;
    } else {
      record.adwStatB[i - 12] = dwWord;
    }
  }
  record.dwFlags = dwFlags;
  return record;
}

// Life 600/420/450, gauge 800/300, attack 310, defence 275, speeds 14/9/16, tactic
// stock 1 of 2, tactic 2 running (600, 215.5 left), mark timer 0.
constexpr float kPlainStats[kSnapStatWordCount] = {600, 420, 450, 800, 300, 310, 275, 14, 9, 16,
                                                   2 | (1 << 8), 2, 600, 215.5f, 0};

// Fixture with one battle world, reachable through the global action manager as the capture hook
// needs it. The helpers take the world as a parameter, so a test can play a battle in m_pWorld and
// resume it in a second, fresh world.
class ActSnapshotTest : public testing::Test {
 protected:
  void SetUp() override {
    m_pWorld = std::make_unique<CActWorld>();
    m_Mgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_Mgr);
    SetActBattleState(nullptr);
    m_pWorld->ResetAll();
    m_pRows = std::make_unique<CUnitMotionData>();
    // The motion-held flag of a stat record needs both bits in the row of the actor's current
    // motion. The second row has one of them, so a test for either bit alone would wrongly mark
    // the second player.
    m_pRows->m_aMotionRows[kHeldMotion].adwFlags[0] = 0x10 | 0x10000;
    m_pRows->m_aMotionRows[kHalfMotion].adwFlags[0] = 0x10;
    // The player count lives in state shared by the whole test program, so it is remembered here
    // and put back in TearDown, whatever a test sets it to.
    m_dwSavedPlayerCount = GetPlayerInfo().m_dwPlayerCount;
  }
  // Undoes each global a test may have set. The manager pointer must be cleared because m_Mgr is a
  // member of the fixture and is destroyed with it; a hook left registered would act in later
  // tests.
  void TearDown() override {
    RegisterInterimSaveHooks(kInterimSaveActors, {});
    SetActResumeTacticHook(nullptr);
    GetPlayerInfo().m_dwPlayerCount = m_dwSavedPlayerCount;
    SetBattleActionMgr(nullptr);
  }

  // What the spawn gives every actor of the test battle, with or without a resume:
  // which slots are live, their control flags, unit data, motions and own horses.
  void SpawnShell(CActWorld& world) const {
    // Writes what the snapshot does not carry. The control flags decide which officers are
    // captured and the motion decides the held flag, so both worlds of a round trip must get this
    // same shell or their bytes would differ.
    for (uint32_t p = 0; p < 2; ++p) {
      CActPlayer& player = world.m_aPlayer[p];
      player.m_bActive = 1;
      player.m_dwActFlags = p == 0 ? kActFlagPlayer1 : kActFlagPlayer2;
      player.m_pUnitData = m_pRows.get();
      player.m_nMotion = p == 0 ? kHeldMotion : kHalfMotion;
    }
    world.m_aPlayer[0].m_nHorseIndex = kOwnHorse0;
    world.m_aPlayer[1].m_nHorseIndex = kOwnHorse1;
    // Officer slot 12 is not made live. The entry makes officer number 12 stand for the first
    // player, and the capture test expects no officer record for it.
    world.m_anPlayerOfficer[0] = 12;  // the first player's own officer number
    for (uint32_t n : {3u, 7u, 149u}) {
      CActData& officer = world.m_aOfficer[n];
      officer.m_bActive = 1;
      officer.m_pUnitData = m_pRows.get();
      officer.m_nMotion = n == 3 ? kHeldMotion : 0;
    }
    // Officer 7 is live but carries a player's control flag, so it is the case that Capture has to
    // leave out although the slot is in use.
    world.m_aOfficer[7].m_dwActFlags = kActFlagPlayer2;  // under a player's control
  }

  // The values a battle in progress has: stats, gauges, horses and items.
  void PlayBattle(CActWorld& world) const {
    SpawnShell(world);
    // fBase shifts life and gauge so that records of different actors can be told apart: officer 3
    // gets life 420.25 + 3 = 423.25. The largest shift, 149, gives a life maximum of 749 and a
    // gauge of 449 of 800, still inside the reader's limits, so the round trip clamps nothing.
    auto fill = [](CActData& a, float fBase) {
      a.m_Life = {600.0f + fBase, 420.25f + fBase, 450.0f + fBase};
      a.m_fRavokGaugeMax = 800.0f;
      a.m_fRavokGauge = 300.0f + fBase;
      a.m_fAttack = 310.0f;
      a.m_fDefense = 275.5f;
      a.m_fSpeedA = 14.0f;
      a.m_fSpeedB = 9.0f;
      a.m_fSpeedC = 16.0f;
      a.m_cLevelMax = 2;
      a.m_cLevel = 1;
      a.m_nSpecialMode = 2;
      a.m_aEffectTimer[kEffectTimerSpecial] = {600.0f, 215.5f};
    };
    fill(world.m_aPlayer[0], 0.0f);
    fill(world.m_aPlayer[1], 10.0f);
    world.m_aPlayer[1].m_fMarkTimer = 120.0f;
    // The gauge comes first and the chain count last. The record takes these two; the charge level
    // is worked out again from the gauge on restore, where 410 gives level 2.
    world.m_aPlayer[0].m_Charge = {410.0f, 3, 2, 73};
    world.m_aPlayer[1].m_Charge = {99.0f, 2, 0, 600};
    for (uint32_t n : {3u, 7u, 149u}) fill(world.m_aOfficer[n], static_cast<float>(n));
    // Modes of 5 and above are no tactic, so this officer has empty timers and its mode must still
    // survive the save unchanged.
    world.m_aOfficer[149].m_nSpecialMode = 5;
    world.m_aOfficer[149].m_aEffectTimer[kEffectTimerSpecial] = {0.0f, 0.0f};

    auto horse = [&](uint32_t dwSlot, float fX, uint8_t byRow, int16_t nNumber, CActData* pRider) {
      CActHorse& h = world.m_aHorse[dwSlot];
      h.m_bActive = 1;
      h.m_vPos[0] = fX;
      h.m_vPos[1] = 5.0f;
      h.m_vPos[2] = -40.0f;
      h.m_vPos[3] = 1.0f;
      h.m_fYaw = 0.5f;
      h.m_nHorseRow = byRow;
      h.m_nHorseNumber = nNumber;
      h.m_pRider = pRider;
      // Rider and mount point at each other, and both links are set together. The second player's
      // own horse gets no rider, because that player sits on the borrowed one.
      if (pRider != nullptr) pRider->m_pMount = &h;
    };
    horse(kOwnHorse0, 100.0f, 11, kHorseNumberPlayer1, &world.m_aPlayer[0]);
    horse(kOwnHorse1, 200.0f, 12, kHorseNumberPlayer2, nullptr);
    horse(kBorrowed1, 300.0f, 2, 120, &world.m_aPlayer[1]);

    // The item's height is set 75 above its base height, so a capture that stored the current
    // position instead of the base would show 82 rather than 7 for the first item.
    auto item = [&](uint32_t dwSlot, uint32_t dwKind, float fBase, float fAge) {
      CActItem& it = world.m_aItem[dwSlot];
      it.m_bActive = 1;
      it.m_vPos[0] = 10.0f * static_cast<float>(dwSlot);
      it.m_vPos[1] = fBase + 75.0f;
      it.m_vPos[2] = 30.0f;
      it.m_vPos[3] = 1.0f;
      it.m_fBaseHeight = fBase;
      it.m_fLifetime = 3600.0f;
      it.m_fAge = fAge;
      it.m_dwItemKind = dwKind;
      world.m_ItemList.Append(&it);
    };
    // Slot 5 is appended before slot 2, so the list order differs from the slot order and the
    // capture test can tell which one was followed. Kind 19 is the highest usable kind, as 20 ends
    // the saved items.
    item(5, 4, 7.0f, 120.0f);
    item(2, 19, -3.5f, 0.0f);
  }

  // What a resumed battle's spawn does with the piece: the players and officers
  // through the restores, the horses and items from the checked readers.
  void ResumeBattle(CActWorld& world, const CActSnapshot& snapshot) const {
    // The shell must come first: the restores write onto live actors, and the horses below are
    // placed by the m_nHorseIndex values that it sets.
    SpawnShell(world);
    for (uint32_t p = 0; p < 2; ++p) RestorePlayerFromSnapshot(&world.m_aPlayer[p], snapshot.m_Image.aPlayer[p]);
    for (uint32_t n = 0; n < kSnapOfficerCount; ++n) {
      S_SNAP_STATS stats;
      // A void record is no error, it means that officer was not captured. A valid record for a
      // slot that is not live fails the ASSERT, which leaves this helper but not the calling test.
      if (!ReadSnapStats(snapshot.m_Image.aOfficer[n], &stats)) continue;
      ASSERT_EQ(world.m_aOfficer[n].m_bActive, 1) << "a record for officer " << n << " that the battle does not have";
      RestoreStatsFromSnapshot(&world.m_aOfficer[n], snapshot.m_Image.aOfficer[n]);
    }
    // Records 0 and 1 are the players' own horses and go back to their own slots; a borrowed horse
    // takes the next slot from 20. It was in slot 8 before, which does not matter because the slot
    // is not part of the record.
    uint32_t dwFreeSlot = 20;
    for (uint32_t i = 0; i < kSnapMountCount; ++i) {
      S_SNAP_MOUNT_RECORD mount;
      // Both checks are needed. The reader returns false for a record with a float that is not
      // finite, but returns true with the row set to none when only the row was out of range.
      if (!ReadSnapMount(snapshot.m_Image.aMount[i], &mount) || mount.byHorseRow >= kHorseRowNone) continue;
      const uint32_t dwSlot = i < 2 ? world.m_aPlayer[i].m_nHorseIndex : dwFreeSlot++;
      CActHorse& h = world.m_aHorse[dwSlot];
      h.m_bActive = 1;
      std::memcpy(h.m_vPos, mount.vPos, sizeof(h.m_vPos));
      h.m_fYaw = mount.fYaw;
      h.m_nHorseRow = mount.byHorseRow;
      h.m_nHorseNumber = mount.nHorseNumber;
      // Rider states 0 and 1 are player indices, 2 means no rider. The comparison therefore also
      // keeps the index inside the player array.
      if (mount.byRiderState < 2) {
        h.m_pRider = &world.m_aPlayer[mount.byRiderState];
        world.m_aPlayer[mount.byRiderState].m_pMount = &h;
      }
    }
    S_SNAP_ITEM_RECORD aItem[kSnapItemCount];
    const uint32_t dwItems = ReadSnapItems(snapshot.m_Image, aItem);
    for (uint32_t i = 0; i < dwItems; ++i) {
      CActItem& it = world.m_aItem[50 + i];
      it.m_bActive = 1;
      it.m_vPos[0] = aItem[i].vPos[0];
      // The saved y is the base height. The 60 added here differs from the 75 in PlayBattle on
      // purpose: the current height is not saved, so the second capture must give the same bytes
      // all the same.
      it.m_vPos[1] = aItem[i].vPos[1] + 60.0f;
      it.m_vPos[2] = aItem[i].vPos[2];
      it.m_vPos[3] = aItem[i].vPos[3];
      it.m_fBaseHeight = aItem[i].vPos[1];
      it.m_fLifetime = aItem[i].fLifetime;
      it.m_fAge = aItem[i].fAge;
      it.m_dwItemKind = static_cast<uint32_t>(aItem[i].nKind);
      // Appending in record order keeps the list order, which the next capture follows. Sorting or
      // prepending here would swap the item records and break the byte comparison.
      world.m_ItemList.Append(&it);
    }
  }

  CActionMgr m_Mgr;
  std::unique_ptr<CActWorld> m_pWorld;
  std::unique_ptr<CUnitMotionData> m_pRows;
  uint32_t m_dwSavedPlayerCount = 0;
};

// Reads a float word back across the two arrays, with the same split at 12 as MakeStats. Words 10
// and 11 hold integers, so the tests read them from adwStatA directly.
float Word(const S_SNAP_STAT_RECORD& record, uint32_t i) {
  return std::bit_cast<float>(i < 12 ? record.adwStatA[i] : record.adwStatB[i - 12]);
}

TEST_F(ActSnapshotTest, ResetValues) {
  CActSnapshot snapshot;
  // One player field and one mount field are spoilt first, so the checks below show that Reset
  // rewrites used records and do not merely see a newly constructed piece.
  snapshot.m_Image.aPlayer[1].fGauge = 5.0f;
  snapshot.m_Image.aMount[2].byHorseRow = 4;
  snapshot.Reset();
  for (const S_SNAP_PLAYER_RECORD& player : snapshot.m_Image.aPlayer) {
    const S_SNAP_PLAYER_RECORD zero{};
    EXPECT_EQ(std::memcmp(&player, &zero, sizeof(zero)), 0);
  }
  for (const S_SNAP_STAT_RECORD& officer : snapshot.m_Image.aOfficer) EXPECT_EQ(officer.dwFlags, 0u);
  for (const S_SNAP_MOUNT_RECORD& mount : snapshot.m_Image.aMount) {
    // An empty mount record is a point at the origin with w 1, no rider (2), no horse row (13) and
    // number 467. ReadSnapMount gives these same values for a record it voids.
    EXPECT_EQ(mount.vPos[0], 0.0f);
    EXPECT_EQ(mount.vPos[3], 1.0f);
    EXPECT_EQ(mount.fYaw, 0.0f);
    EXPECT_EQ(mount.byRiderState, 2);
    EXPECT_EQ(mount.byHorseRow, 13);
    EXPECT_EQ(mount.nHorseNumber, 467);
  }
  for (const S_SNAP_ITEM_RECORD& item : snapshot.m_Image.aItem) {
    EXPECT_EQ(item.vPos[3], 1.0f);
    EXPECT_EQ(item.fLifetime, 0.0f);
    EXPECT_EQ(item.fAge, 0.0f);
    // The reader stops at kind 20, so a reset piece yields no items at all.
    EXPECT_EQ(item.nKind, 20);
  }
}

TEST_F(ActSnapshotTest, CaptureRecordsPlayersOfficersHorsesAndItems) {
  PlayBattle(*m_pWorld);
  CActSnapshot snapshot;
  snapshot.Capture(m_pWorld.get(), 2);
  const S_ACT_SNAPSHOT& image = snapshot.m_Image;

  const S_SNAP_PLAYER_RECORD& p0 = image.aPlayer[0];
  EXPECT_EQ(p0.Stats.dwFlags, S_SNAP_STAT_RECORD::kFlagValid | S_SNAP_STAT_RECORD::kFlagMotionHeld);
  const float afWant[] = {600, 420.25f, 450, 800, 300, 310, 275.5f, 14, 9, 16};
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(Word(p0.Stats, i), afWant[i]) << "word " << i;
  // The low byte is the stock maximum 2 and the next byte the current stock 1, hence 0x0102.
  EXPECT_EQ(p0.Stats.adwStatA[kSnapStatTacticStock], 0x0102u);
  EXPECT_EQ(p0.Stats.adwStatA[kSnapStatSpecialMode], 2u);
  EXPECT_EQ(Word(p0.Stats, kSnapStatSpecialTime), 600.0f);
  EXPECT_EQ(Word(p0.Stats, kSnapStatSpecialLeft), 215.5f);
  EXPECT_EQ(Word(p0.Stats, kSnapStatMarkTimer), 0.0f);
  // A player's gauge and tactic stock are stored twice, in the stat record and again in the
  // player's own fields, so both copies are checked.
  EXPECT_EQ(p0.fGauge, 300.0f);
  EXPECT_EQ(p0.fChargeGauge, 410.0f);
  EXPECT_EQ(p0.nChainCount, 73);
  EXPECT_EQ(p0.cTacticStock, 1);
  const S_SNAP_PLAYER_RECORD& p1 = image.aPlayer[1];
  EXPECT_EQ(p1.Stats.dwFlags, S_SNAP_STAT_RECORD::kFlagValid) << "row 41 has only one of the two flags";
  EXPECT_EQ(Word(p1.Stats, kSnapStatMarkTimer), 120.0f);
  EXPECT_EQ(p1.nChainCount, 600);

  // Officers: live ones that no player controls; the first player's officer number
  // finds the player, whose record is its own.
  for (uint32_t n = 0; n < kSnapOfficerCount; ++n) {
    // Of the live officers 3, 7 and 149, number 7 drops out because a player controls it. Number
    // 12 is the first player and has no officer record either.
    const bool bWant = n == 3 || n == 149;
    EXPECT_EQ((image.aOfficer[n].dwFlags & S_SNAP_STAT_RECORD::kFlagValid) != 0, bWant) << "officer " << n;
  }
  EXPECT_EQ(image.aOfficer[3].dwFlags, S_SNAP_STAT_RECORD::kFlagValid | S_SNAP_STAT_RECORD::kFlagMotionHeld);
  EXPECT_EQ(Word(image.aOfficer[3], kSnapStatLife), 423.25f);
  EXPECT_EQ(image.aOfficer[149].adwStatA[kSnapStatSpecialMode], 5u);

  // Horses: each player's own, then the second player's borrowed one as record 3.
  struct MountWant {
    float fX;
    uint8_t byState, byRow;
    int16_t nNumber;
  } const mounts[] = {{100, 0, 11, 465}, {200, 2, 12, 466}, {0, 2, 13, 467}, {300, 1, 2, 120}};
  // Record 2 stays empty because the first player rides its own horse, which is already record 0.
  // The second player's own horse is still saved as record 1, with state 2 for no rider.
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(image.aMount[i].vPos[0], mounts[i].fX);
    EXPECT_EQ(image.aMount[i].vPos[3], 1.0f);
    EXPECT_EQ(image.aMount[i].fYaw, mounts[i].byRow < 13 ? 0.5f : 0.0f);
    EXPECT_EQ(image.aMount[i].byRiderState, mounts[i].byState);
    EXPECT_EQ(image.aMount[i].byHorseRow, mounts[i].byRow);
    EXPECT_EQ(image.aMount[i].nHorseNumber, mounts[i].nNumber);
  }

  // Items in list order, their base height as y; the first unused record ends them.
  EXPECT_EQ(image.aItem[0].nKind, 4);
  EXPECT_EQ(image.aItem[0].vPos[0], 50.0f);
  EXPECT_EQ(image.aItem[0].vPos[1], 7.0f);
  EXPECT_EQ(image.aItem[0].fLifetime, 3600.0f);
  EXPECT_EQ(image.aItem[0].fAge, 120.0f);
  EXPECT_EQ(image.aItem[1].nKind, 19);
  EXPECT_EQ(image.aItem[1].vPos[1], -3.5f);
  EXPECT_EQ(image.aItem[2].nKind, 20);

  // One player: the second player's records stay empty.
  snapshot.Capture(m_pWorld.get(), 1);
  // The same object still held two players from the capture above, so empty records here also show
  // that Capture resets the piece before filling it.
  EXPECT_EQ(snapshot.m_Image.aPlayer[1].Stats.dwFlags, 0u);
  EXPECT_EQ(snapshot.m_Image.aMount[1].byHorseRow, 13);
  EXPECT_EQ(snapshot.m_Image.aMount[3].byHorseRow, 13);
  // No world: only the reset.
  snapshot.Capture(nullptr, 2);
  EXPECT_EQ(ImageBytes(snapshot), ImageBytes(CActSnapshot{}));
}

TEST_F(ActSnapshotTest, CaptureRestoreIntoFreshActorsCapturesTheSameBytes) {
  PlayBattle(*m_pWorld);
  CActSnapshot first;
  first.Capture(m_pWorld.get(), 2);
  const std::vector<uint8_t> bytes = ImageBytes(first);

  // The piece goes through its bytes and not through a copy of the object, so what is resumed is
  // exactly what a save would hold.
  CActSnapshot read;
  ASSERT_TRUE(read.ReadBytes(bytes.data(), bytes.size()));
  auto pFresh = std::make_unique<CActWorld>();
  pFresh->ResetAll();
  ResumeBattle(*pFresh, read);
  // The spawn shell does not set bit 0x8. It comes from the restore, which derives it from the
  // second player's mark timer of 120; the first player's timer is 0.
  EXPECT_EQ(pFresh->m_aPlayer[1].m_dwActFlags & 0x8u, 0x8u) << "a running mark timer marks the actor";
  EXPECT_EQ(pFresh->m_aPlayer[0].m_dwActFlags & 0x8u, 0u);

  CActSnapshot second;
  second.Capture(pFresh.get(), 2);
  // Equal bytes need every step to be lossless: no value clamped, the held flags derived again
  // from the same motions, riders linked and items in the same order.
  EXPECT_EQ(ImageBytes(second), bytes);
}

TEST_F(ActSnapshotTest, StatRestoreResumesTheTacticBetweenTheTwoGroups) {
  // The hook lambda captures nothing, so it leaves what it saw in statics. Their values outlive
  // the call, which is why the pointer is cleared before the second half.
  static CActData* s_pSeen = nullptr;
  static float s_afSeen[4] = {};
  SetActResumeTacticHook([](CActData* pActor, float fLeft) {
    s_pSeen = pActor;
    s_afSeen[0] = fLeft;
    s_afSeen[1] = pActor->m_fSpeedC;                          // restored already
    s_afSeen[2] = static_cast<float>(pActor->m_nSpecialMode);  // not yet
    s_afSeen[3] = static_cast<float>(pActor->m_cLevel);       // not yet
  });
  CActData& actor = m_pWorld->m_aOfficer[3];
  // Mode 4 and level 0 differ from the saved 2 and 1. If the hook sees 4 and 0 while the third
  // speed is already 16, it ran after the first group of words and before the second.
  actor.m_nSpecialMode = 4;
  actor.m_cLevel = 0;
  RestoreStatsFromSnapshot(&actor, MakeStats(kPlainStats));
  EXPECT_EQ(s_pSeen, &actor);
  EXPECT_EQ(s_afSeen[0], 215.5f);
  EXPECT_EQ(s_afSeen[1], 16.0f);
  EXPECT_EQ(s_afSeen[2], 4.0f);
  EXPECT_EQ(s_afSeen[3], 0.0f);
  EXPECT_EQ(actor.m_nSpecialMode, 2u);
  EXPECT_EQ(actor.m_cLevel, 1);
  EXPECT_EQ(actor.m_aEffectTimer[kEffectTimerSpecial].fTime, 600.0f);
  EXPECT_EQ(actor.m_aEffectTimer[kEffectTimerSpecial].fValue, 215.5f);

  // Without the hook the words are still put back.
  SetActResumeTacticHook(nullptr);
  s_pSeen = nullptr;
  CActData& other = m_pWorld->m_aOfficer[4];
  RestoreStatsFromSnapshot(&other, MakeStats(kPlainStats));
  EXPECT_EQ(s_pSeen, nullptr);
  EXPECT_EQ(other.m_Life.m_fLife, 420.0f);
  EXPECT_EQ(other.m_nSpecialMode, 2u);
  EXPECT_EQ(other.m_dwActFlags & 0x8u, 0u) << "a mark timer of 0 marks nothing";
}

TEST_F(ActSnapshotTest, StatReaderVoidsBadRecordsAndClampsValues) {
  // Refused: no valid bit; by the reader without fallbacks also any float word not
  // finite, which the reader with fallbacks takes from them.
  S_SNAP_STATS stats;
  // The record has a flag set, but not the valid one. Both readers refuse it, so fallback values
  // do not make a void record usable.
  EXPECT_FALSE(ReadSnapStats(MakeStats(kPlainStats, S_SNAP_STAT_RECORD::kFlagMotionHeld), &stats));
  EXPECT_FALSE(ReadSnapStats(MakeStats(kPlainStats, S_SNAP_STAT_RECORD::kFlagMotionHeld), S_SNAP_STATS{}, &stats));
  for (uint32_t i = 0; i < kSnapStatWordCount; ++i) {
    if (i == kSnapStatTacticStock || i == kSnapStatSpecialMode) continue;
    for (float fBad : {kNaN, kInf, -kInf}) {
      float afWord[kSnapStatWordCount];
      std::memcpy(afWord, kPlainStats, sizeof(afWord));
      afWord[i] = fBad;
      EXPECT_FALSE(ReadSnapStats(MakeStats(afWord), &stats)) << "word " << i;
      EXPECT_TRUE(ReadSnapStats(MakeStats(afWord), S_SNAP_STATS{}, &stats)) << "word " << i;
    }
  }
  // The integer words are no floats: any pattern is kept (5 and above is no tactic).
  float afMode[kSnapStatWordCount];
  std::memcpy(afMode, kPlainStats, sizeof(afMode));
  S_SNAP_STAT_RECORD mode = MakeStats(afMode);
  // Read as a float this pattern is a NaN. The record is still accepted and the word kept, because
  // the finite check leaves out the integer words.
  mode.adwStatA[kSnapStatSpecialMode] = 0x7fc00000u;
  ASSERT_TRUE(ReadSnapStats(mode, &stats));
  EXPECT_EQ(stats.dwSpecialMode, 0x7fc00000u);

  // dwWord is the word spoilt and dwCheck the one looked at, which may differ. A negative life
  // maximum becomes 0 and then limits life, so 420 reads as 0. In the same way a life of 2000 is
  // cut to the record's own maximum 600, not to the general limit 1000.
  struct Case {
    const char* name;
    uint32_t dwWord;
    float fValue;
    uint32_t dwCheck;
    float fWant;
  } const cases[] = {
      {"life maximum", kSnapStatLifeMax, 5000, kSnapStatLifeMax, 1000},
      {"life above the maximum", kSnapStatLife, 2000, kSnapStatLife, 600},
      {"previous life below 0", kSnapStatLifePrev, -3, kSnapStatLifePrev, 0},
      {"gauge maximum", kSnapStatGaugeMax, 1200, kSnapStatGaugeMax, 1000},
      {"gauge above its maximum", kSnapStatGauge, 900, kSnapStatGauge, 800},
      {"negative attack", kSnapStatAttack, -5, kSnapStatAttack, 0},
      {"huge defence", kSnapStatDefence, 1e30f, kSnapStatDefence, 1000},
      {"speed above 50", kSnapStatSpeedA, 80, kSnapStatSpeedA, 50},
      {"negative speed", kSnapStatSpeedB, -1, kSnapStatSpeedB, 0},
      {"speed in range", kSnapStatSpeedC, 49.5f, kSnapStatSpeedC, 49.5f},
      {"negative life maximum", kSnapStatLifeMax, -10, kSnapStatLife, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float afWord[kSnapStatWordCount];
    std::memcpy(afWord, kPlainStats, sizeof(afWord));
    afWord[c.dwWord] = c.fValue;
    ASSERT_TRUE(ReadSnapStats(MakeStats(afWord), &stats));
    EXPECT_EQ(stats.afValue[c.dwCheck], c.fWant);
  }

  // Both bytes are signed. The maximum is brought into 0 to 3 first and then limits the stock: 9
  // and 7 give 3 and 3; 0xfe is -2, so the maximum becomes 0 and the stock 1 falls to 0; 0x80 is
  // -128 and gives stock 0. The upper sixteen bits are ignored.
  struct StockCase {
    uint32_t dwWord;
    int8_t cMax, cStock;
  } const stocks[] = {{2 | (1 << 8), 2, 1}, {9 | (7 << 8), 3, 3}, {0xfe | (1 << 8), 0, 0}, {2 | (0x80 << 8), 2, 0},
                      {3 | (3 << 8) | 0xffff0000u, 3, 3}};
  for (const StockCase& c : stocks) {
    S_SNAP_STAT_RECORD record = MakeStats(kPlainStats);
    record.adwStatA[kSnapStatTacticStock] = c.dwWord;
    ASSERT_TRUE(ReadSnapStats(record, &stats));
    EXPECT_EQ(stats.cTacticStockMax, c.cMax) << std::hex << c.dwWord;
    EXPECT_EQ(stats.cTacticStock, c.cStock) << std::hex << c.dwWord;
  }
}

// Covers the limits of the fields that a player has beyond the stats: the charge gauge is kept in
// 0 to 1000 and the chain in 0 to 9999. The level is not in the record and must follow the clamped
// gauge, so 1500 becomes 1000 with level 3.
TEST_F(ActSnapshotTest, PlayerRestoreClampsItsOwnValues) {
  struct Case {
    const char* name;
    float fCharge;
    int16_t nChain;
    float fWantCharge;
    int8_t cWantLevel;
    int16_t nWantChain;
  } const cases[] = {
      {"in range", 410, 73, 410, 2, 73},
      {"charge above 1000", 1500, 9999, 1000, 3, 9999},
      {"negative charge and chain", -20, -5, 0, 0, 0},
      {"chain beyond 9999", 0, 20000, 0, 0, 9999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CActPlayer& player = m_pWorld->m_aPlayer[0];
    player.Reset();
    S_SNAP_PLAYER_RECORD record{};
    record.Stats = MakeStats(kPlainStats);
    record.fGauge = 300.0f;
    record.fChargeGauge = c.fCharge;
    record.nChainCount = c.nChain;
    record.cTacticStock = 1;
    RestorePlayerFromSnapshot(&player, record);
    EXPECT_EQ(player.m_Charge.m_fChargeGauge, c.fWantCharge);
    EXPECT_EQ(player.m_Charge.m_cCharge, c.cWantLevel);
    EXPECT_EQ(player.m_Charge.m_nComboCount, c.nWantChain);
    EXPECT_EQ(player.m_fRavokGauge, 300.0f);
    EXPECT_EQ(player.m_Life.m_fLife, 420.0f);
  }

  // Refused whole: no valid bit.
  CActPlayer& player = m_pWorld->m_aPlayer[1];
  player.Reset();
  S_SNAP_PLAYER_RECORD record{};
  // Without the valid bit the player's own fields are dropped too, although they are in range. The
  // 500 gauge and 200 life expected below are what Reset gave the player, not values from the
  // record.
  record.Stats = MakeStats(kPlainStats, 0u);
  record.fGauge = 10.0f;
  record.fChargeGauge = 10.0f;
  record.nChainCount = 40;
  RestorePlayerFromSnapshot(&player, record);
  EXPECT_EQ(player.m_Charge.m_nComboCount, 0);
  EXPECT_EQ(player.m_fRavokGauge, 500.0f);
  EXPECT_EQ(player.m_Life.m_fLife, 200.0f);
}

// What the spawn's set-up gives an officer and a player before their records are put
// back: none of it equal to the saved values, all of it within their ranges.
void SetUpFresh(CActData* pActor) {
  // The ranges matter for the test that swaps in one fresh value at a time: a fresh life maximum
  // of 500 still holds the saved 420 and 450, and a fresh gauge maximum of 900 holds the saved
  // 300. No clamp then changes a second word.
  pActor->m_Life = {500.0f, 500.0f, 500.0f};
  pActor->m_fRavokGaugeMax = 900.0f;
  pActor->m_fRavokGauge = 0.0f;
  pActor->m_fAttack = 150.0f;
  pActor->m_fDefense = 160.0f;
  pActor->m_fSpeedA = 12.5f;
  pActor->m_fSpeedB = 8.0f;
  pActor->m_fSpeedC = 14.5f;
  pActor->m_cLevelMax = 1;
  pActor->m_cLevel = 0;
  pActor->m_nSpecialMode = 3;
  // Set through the function and not by plain assignment, so that the charge level agrees with the
  // gauge of 0.
  SetChargeGauge(&pActor->m_Charge, 0.0f);
  pActor->m_Charge.m_nComboCount = 0;
}

// The actor's fifteen stat words, as floats (words 10 and 11 as integers).
std::vector<float> StatWordsOf(const CActData& a) {
  // The order must match the word indices of the stat record, since the results are compared by
  // index. The casts to uint8_t keep a negative stock from spreading its sign over the combined
  // word.
  return {a.m_Life.m_fLifeMax,
          a.m_Life.m_fLife,
          a.m_Life.m_fLifePrev,
          a.m_fRavokGaugeMax,
          a.m_fRavokGauge,
          a.m_fAttack,
          a.m_fDefense,
          a.m_fSpeedA,
          a.m_fSpeedB,
          a.m_fSpeedC,
          static_cast<float>(static_cast<uint8_t>(a.m_cLevelMax) | (static_cast<uint8_t>(a.m_cLevel) << 8)),
          static_cast<float>(a.m_nSpecialMode),
          a.m_aEffectTimer[kEffectTimerSpecial].fTime,
          a.m_aEffectTimer[kEffectTimerSpecial].fValue,
          a.m_fMarkTimer};
}

// A saved officer or player whose one float is not finite is still put back whole: that
// float takes the value the fresh actor had, every other word the saved value.
TEST_F(ActSnapshotTest, AFloatThatIsNotFiniteTakesTheFreshValueAndTheRestIsRestored) {
  static float s_fResumedLeft = -1.0f;
  SetActResumeTacticHook([](CActData*, float fLeft) { s_fResumedLeft = fLeft; });
  // kPlainStats with a running mark timer.
  float afSaved[kSnapStatWordCount];
  std::memcpy(afSaved, kPlainStats, sizeof(afSaved));
  // A timer of 0 would leave the actor unmarked in every case. With 30 the mark flag has to be
  // set, except where the timer itself is the spoilt word and the reset value takes its place.
  afSaved[kSnapStatMarkTimer] = 30.0f;

  struct Field {
    const char* name;
    uint32_t dwWord;
  } const fields[] = {
      {"life maximum", kSnapStatLifeMax},  {"life", kSnapStatLife},
      {"previous life", kSnapStatLifePrev}, {"gauge maximum", kSnapStatGaugeMax},
      {"gauge", kSnapStatGauge},           {"attack", kSnapStatAttack},
      {"defence", kSnapStatDefence},       {"speed A", kSnapStatSpeedA},
      {"speed B", kSnapStatSpeedB},        {"speed C", kSnapStatSpeedC},
      {"tactic length", kSnapStatSpecialTime}, {"tactic frames left", kSnapStatSpecialLeft},
      {"mark timer", kSnapStatMarkTimer},
  };
  // Thirteen float words, three bad values and two kinds of actor make 78 restores. The actor is
  // reset and set up again for each, and its fresh words are read before the restore overwrites
  // them.
  for (const bool bPlayer : {false, true}) {
    for (const Field& f : fields) {
      for (const float fBad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(testing::Message() << (bPlayer ? "player: " : "officer: ") << f.name << " " << fBad);
        CActData& actor = bPlayer ? static_cast<CActData&>(m_pWorld->m_aPlayer[0]) : m_pWorld->m_aOfficer[3];
        actor.Reset();
        SetUpFresh(&actor);
        const std::vector<float> fresh = StatWordsOf(actor);
        float afWord[kSnapStatWordCount];
        std::memcpy(afWord, afSaved, sizeof(afWord));
        afWord[f.dwWord] = fBad;
        S_SNAP_PLAYER_RECORD record{};
        record.Stats = MakeStats(afWord);
        // When the gauge word itself is spoilt, the player is still expected to keep the fresh
        // gauge of 0. This separate copy of 300 does not stand in for the bad word.
        record.fGauge = 300.0f;
        record.fChargeGauge = 410.0f;
        record.nChainCount = 73;
        record.cTacticStock = 1;
        s_fResumedLeft = -1.0f;
        if (bPlayer) {
          RestorePlayerFromSnapshot(&actor, record);
        } else {
          RestoreStatsFromSnapshot(&actor, record.Stats);
        }
        const std::vector<float> got = StatWordsOf(actor);
        for (uint32_t i = 0; i < kSnapStatWordCount; ++i) {
          const float fWant = i == f.dwWord ? fresh[i] : (i == kSnapStatTacticStock ? 2 | (1 << 8) : afSaved[i]);
          EXPECT_EQ(got[i], fWant) << "word " << i;
        }
        // If the frames left were the spoilt word, the hook must get the replacement value and not
        // the NaN or infinity from the record.
        EXPECT_EQ(s_fResumedLeft, got[kSnapStatSpecialLeft]) << "the tactic resumes with the frames put back";
        EXPECT_EQ((actor.m_dwActFlags & 0x8u) != 0, got[kSnapStatMarkTimer] > 0.0f);
        if (bPlayer) {
          EXPECT_EQ(actor.m_Charge.m_fChargeGauge, 410.0f);
          EXPECT_EQ(actor.m_Charge.m_nComboCount, 73);
        }
      }
    }
  }

  // A player's own floats: a charge value that is not finite keeps the fresh charge
  // gauge; one gauge value that is not finite leaves the stat word's gauge.
  struct PlayerCase {
    const char* name;
    float fGauge, fCharge;
    float fWantGauge, fWantCharge;
  } const cases[] = {
      {"gauge not a number", kNaN, 410.0f, 300.0f, 410.0f},
      {"infinite charge", 300.0f, kInf, 300.0f, 0.0f},
      {"charge not a number", 300.0f, kNaN, 300.0f, 0.0f},
  };
  for (const PlayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    CActPlayer& player = m_pWorld->m_aPlayer[1];
    player.Reset();
    SetUpFresh(&player);
    S_SNAP_PLAYER_RECORD record{};
    record.Stats = MakeStats(afSaved);
    record.fGauge = c.fGauge;
    record.fChargeGauge = c.fCharge;
    record.nChainCount = 73;
    record.cTacticStock = 1;
    RestorePlayerFromSnapshot(&player, record);
    EXPECT_EQ(player.m_fRavokGauge, c.fWantGauge);
    EXPECT_EQ(player.m_Charge.m_fChargeGauge, c.fWantCharge);
    EXPECT_EQ(player.m_Charge.m_nComboCount, 73);
    EXPECT_EQ(player.m_Life.m_fLife, 420.0f);
    EXPECT_EQ(player.m_fMarkTimer, 30.0f);
  }
}

// Shows two ways to treat bad mount data. An integer out of range is corrected by itself and the
// record stays readable; a float that is not finite voids the record, because a horse cannot be
// placed at such a position.
TEST_F(ActSnapshotTest, MountReaderClampsAndVoids) {
  S_SNAP_MOUNT_RECORD base{};
  base.vPos[0] = 12.0f;
  base.vPos[3] = 1.0f;
  base.fYaw = -1.0f;
  base.byRiderState = 1;
  base.byHorseRow = 4;
  base.nHorseNumber = 120;
  struct Case {
    const char* name;
    void (*pfnSpoil)(S_SNAP_MOUNT_RECORD*);
    bool bRead;
    uint8_t byState, byRow;
    int16_t nNumber;
  } const cases[] = {
      {"in range", [](S_SNAP_MOUNT_RECORD*) {}, true, 1, 4, 120},
      {"state 9", [](S_SNAP_MOUNT_RECORD* p) { p->byRiderState = 9; }, true, 2, 4, 120},
      {"row 200", [](S_SNAP_MOUNT_RECORD* p) { p->byHorseRow = 200; }, true, 1, 13, 120},
      {"number 9000", [](S_SNAP_MOUNT_RECORD* p) { p->nHorseNumber = 9000; }, true, 1, 4, 467},
      {"number -5", [](S_SNAP_MOUNT_RECORD* p) { p->nHorseNumber = -5; }, true, 1, 4, 0},
      {"position not a number", [](S_SNAP_MOUNT_RECORD* p) { p->vPos[1] = kNaN; }, false, 2, 13, 467},
      {"infinite yaw", [](S_SNAP_MOUNT_RECORD* p) { p->fYaw = kInf; }, false, 2, 13, 467},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    S_SNAP_MOUNT_RECORD record = base;
    c.pfnSpoil(&record);
    // The output is left uninitialised on purpose. The reader has to fill it even when it returns
    // false, and the checks below then expect the empty record: position 0 with w 1, state 2, row
    // 13 and number 467.
    S_SNAP_MOUNT_RECORD out;
    EXPECT_EQ(ReadSnapMount(record, &out), c.bRead);
    EXPECT_EQ(out.byRiderState, c.byState);
    EXPECT_EQ(out.byHorseRow, c.byRow);
    EXPECT_EQ(out.nHorseNumber, c.nNumber);
    EXPECT_EQ(out.vPos[0], c.bRead ? 12.0f : 0.0f);
    EXPECT_EQ(out.vPos[3], 1.0f);
  }
}

TEST_F(ActSnapshotTest, ItemReaderEndsSkipsAndStopsAtTheEnd) {
  CActSnapshot snapshot;
  // Kind 3 is kept, -1 is skipped, 5 is dropped for its age, 7 is kept and 25 ends the walk, so
  // the 2 behind it is never reached. That leaves two items.
  const int16_t anKind[] = {3, -1, 5, 7, 25, 2};
  for (uint32_t i = 0; i < std::size(anKind); ++i) {
    snapshot.m_Image.aItem[i].nKind = anKind[i];
    // The lifetime carries the record's index. Kind 7 stands at index 3, so 103 in the second
    // output shows that the whole record moved forward, not just its kind.
    snapshot.m_Image.aItem[i].fLifetime = 100.0f + static_cast<float>(i);
  }
  snapshot.m_Image.aItem[2].fAge = kNaN;  // kind 5 is void
  S_SNAP_ITEM_RECORD aOut[kSnapItemCount];
  ASSERT_EQ(ReadSnapItems(snapshot.m_Image, aOut), 2u);
  EXPECT_EQ(aOut[0].nKind, 3);
  EXPECT_EQ(aOut[1].nKind, 7);
  EXPECT_EQ(aOut[1].fLifetime, 103.0f);

  // Without an ending kind the walk stops after the hundredth record.
  for (S_SNAP_ITEM_RECORD& item : snapshot.m_Image.aItem) item.nKind = 1;
  // The age spoilt above has to be repaired, or this record would be dropped and the count would
  // be one short.
  snapshot.m_Image.aItem[2].fAge = 0.0f;
  EXPECT_EQ(ReadSnapItems(snapshot.m_Image, aOut), kSnapItemCount);
}

TEST_F(ActSnapshotTest, ByteTransfersRefuseShortBuffers) {
  PlayBattle(*m_pWorld);
  CActSnapshot snapshot;
  snapshot.Capture(m_pWorld.get(), 2);
  // One byte less than the piece needs, filled with a marker. The last byte still being 0xee after
  // the refused write shows that it was not touched.
  std::vector<uint8_t> bytes(sizeof(S_ACT_SNAPSHOT) - 1, 0xee);
  EXPECT_FALSE(snapshot.WriteBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(bytes.back(), 0xee);
  EXPECT_FALSE(snapshot.WriteBytes(nullptr, sizeof(S_ACT_SNAPSHOT)));
  // A short read leaves the reset piece, not half of the old one.
  EXPECT_FALSE(snapshot.ReadBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(ImageBytes(snapshot), ImageBytes(CActSnapshot{}));
}

// Random section bytes: every value the restores and readers hand on is in range.
TEST_F(ActSnapshotTest, RandomBytesLeaveEveryValueInRange) {
  // Mostly plausible numbers, with words that are not finite, raw bit patterns and
  // small integers mixed in; most stat records carry the valid bit.
  std::mt19937 random(53);
  auto word = [&]() -> uint32_t {
    // Of twenty picks one is NaN, one an infinity, two are raw bits, two are integers from 0 to 3
    // and fourteen are floats from -3000 to 3000. That last range reaches well past both ends of
    // the limits, so the clamps are used often.
    const uint32_t dwPick = random() % 20;
    if (dwPick == 0) return std::bit_cast<uint32_t>(kNaN);
    if (dwPick == 1) return std::bit_cast<uint32_t>(random() % 2 != 0 ? kInf : -kInf);
    if (dwPick < 4) return static_cast<uint32_t>(random());
    if (dwPick < 6) return random() % 4;
    return std::bit_cast<uint32_t>(std::uniform_real_distribution<float>(-3000.0f, 3000.0f)(random));
  };
  auto pWorld = std::make_unique<CActWorld>();
  uint32_t dwRestored = 0;
  for (int run = 0; run < 60; ++run) {
    SCOPED_TRACE(run);
    auto pImage = std::make_unique<S_ACT_SNAPSHOT>();
    auto* pImageBytes = reinterpret_cast<uint8_t*>(pImage.get());
    for (size_t i = 0; i + 4 <= sizeof(S_ACT_SNAPSHOT); i += 4) {
      const uint32_t w = word();
      std::memcpy(pImageBytes + i, &w, 4);
    }
    // Sets bit 0 in about three of four records. Random words alone would leave many records
    // without the valid bit, and a refused record tests no clamp.
    for (S_SNAP_PLAYER_RECORD& player : pImage->aPlayer) player.Stats.dwFlags |= random() % 4 != 0 ? 1u : 0u;
    for (S_SNAP_STAT_RECORD& officer : pImage->aOfficer) officer.dwFlags |= random() % 4 != 0 ? 1u : 0u;
    const std::vector<uint8_t> bytes(pImageBytes, pImageBytes + sizeof(S_ACT_SNAPSHOT));
    CActSnapshot snapshot;
    ASSERT_TRUE(snapshot.ReadBytes(bytes.data(), bytes.size()));
    // Clears the last run's values, so what is checked and counted below comes from this image or
    // from the reset.
    pWorld->ResetAll();
    std::vector<CActData*> actors;
    for (uint32_t p = 0; p < 2; ++p) {
      RestorePlayerFromSnapshot(&pWorld->m_aPlayer[p], snapshot.m_Image.aPlayer[p]);
      actors.push_back(&pWorld->m_aPlayer[p]);
    }
    for (uint32_t n = 0; n < kSnapOfficerCount; ++n) {
      RestoreStatsFromSnapshot(&pWorld->m_aOfficer[n], snapshot.m_Image.aOfficer[n]);
      actors.push_back(&pWorld->m_aOfficer[n]);
    }
    for (const CActData* a : actors) {
      // An attack of 120 is taken as the sign of an actor still at its reset value. The count
      // guards the test itself: range checks would also pass if every record had been refused.
      if (a->m_fAttack != 120.0f) ++dwRestored;
      // The conditions ask for the value to be inside the range, not for it to be outside. A NaN
      // makes each comparison false and so fails the test.
      ASSERT_TRUE(a->m_Life.m_fLifeMax >= 0.0f && a->m_Life.m_fLifeMax <= 1000.0f);
      ASSERT_TRUE(a->m_Life.m_fLife >= 0.0f && a->m_Life.m_fLife <= a->m_Life.m_fLifeMax);
      ASSERT_TRUE(a->m_Life.m_fLifePrev >= 0.0f && a->m_Life.m_fLifePrev <= a->m_Life.m_fLifeMax);
      ASSERT_TRUE(a->m_fRavokGaugeMax >= 0.0f && a->m_fRavokGaugeMax <= 1000.0f);
      ASSERT_TRUE(a->m_fRavokGauge >= 0.0f && a->m_fRavokGauge <= a->m_fRavokGaugeMax);
      ASSERT_TRUE(a->m_fAttack >= 0.0f && a->m_fAttack <= 1000.0f && a->m_fDefense >= 0.0f && a->m_fDefense <= 1000.0f);
      for (float f : {a->m_fSpeedA, a->m_fSpeedB, a->m_fSpeedC}) ASSERT_TRUE(f >= 0.0f && f <= 50.0f);
      ASSERT_TRUE(a->m_cLevelMax >= 0 && a->m_cLevelMax <= 3 && a->m_cLevel >= 0 && a->m_cLevel <= a->m_cLevelMax);
      ASSERT_TRUE(a->m_Charge.m_fChargeGauge >= 0.0f && a->m_Charge.m_fChargeGauge <= 1000.0f);
      ASSERT_TRUE(a->m_Charge.m_cCharge >= 0 && a->m_Charge.m_cCharge <= 3);
      ASSERT_TRUE(a->m_Charge.m_nComboCount >= 0 && a->m_Charge.m_nComboCount <= 9999);
      ASSERT_TRUE(std::isfinite(a->m_aEffectTimer[kEffectTimerSpecial].fTime) &&
                  std::isfinite(a->m_aEffectTimer[kEffectTimerSpecial].fValue) && std::isfinite(a->m_fMarkTimer));
    }
    for (const S_SNAP_MOUNT_RECORD& record : snapshot.m_Image.aMount) {
      S_SNAP_MOUNT_RECORD mount;
      // The result is ignored because the output must be in range in both cases, read or voided.
      ReadSnapMount(record, &mount);
      ASSERT_TRUE(mount.byRiderState <= 2 && mount.byHorseRow <= 13 && mount.nHorseNumber >= 0 &&
                  mount.nHorseNumber <= 467);
      for (float f : {mount.vPos[0], mount.vPos[1], mount.vPos[2], mount.vPos[3], mount.fYaw}) ASSERT_TRUE(std::isfinite(f));
    }
    S_SNAP_ITEM_RECORD aItem[kSnapItemCount];
    const uint32_t dwItems = ReadSnapItems(snapshot.m_Image, aItem);
    ASSERT_LE(dwItems, kSnapItemCount);
    for (uint32_t i = 0; i < dwItems; ++i) {
      // Kind 20 is excluded here: it marks the end and must not be handed out as an item.
      ASSERT_TRUE(aItem[i].nKind >= 0 && aItem[i].nKind < 20);
      for (float f : {aItem[i].vPos[0], aItem[i].vPos[1], aItem[i].vPos[2], aItem[i].vPos[3], aItem[i].fLifetime,
                      aItem[i].fAge}) {
        ASSERT_TRUE(std::isfinite(f));
      }
    }
  }
  EXPECT_GT(dwRestored, 60u * 10) << "the runs restored too few records to show anything";
}

TEST_F(ActSnapshotTest, HooksRoundTripThroughTheInterimSave) {
  PlayBattle(*m_pWorld);
  // The hooks take no player count from the test, so it has to be in the player info before the
  // save captures. The section is then compared with a direct capture for two players.
  GetPlayerInfo().m_dwPlayerCount = 2;
  RegisterActorSnapshotHooks();
  auto pSave = std::make_unique<CInterimSave>();
  pSave->Capture();

  CActSnapshot want;
  want.Capture(m_pWorld.get(), 2);
  uint32_t dwSize = 0;
  const uint8_t* pSection = pSave->GetSection(kInterimSaveActors, &dwSize);
  ASSERT_EQ(dwSize, sizeof(S_ACT_SNAPSHOT));
  // Copied because the pointer leads into the save's own storage, and the same save captures again
  // further down.
  const std::vector<uint8_t> section(pSection, pSection + dwSize);
  EXPECT_EQ(section, ImageBytes(want));

  // The restore reads the section back into the piece the spawn reads.
  GetActSnapshot().Reset();
  ASSERT_TRUE(pSave->Restore(kInterimSaveActors));
  EXPECT_EQ(ImageBytes(GetActSnapshot()), section);

  // With no manager the capture leaves the reset piece.
  SetBattleActionMgr(nullptr);
  pSave->Capture();
  pSection = pSave->GetSection(kInterimSaveActors, &dwSize);
  EXPECT_EQ(std::vector<uint8_t>(pSection, pSection + dwSize), ImageBytes(CActSnapshot{}));
}

}  // namespace

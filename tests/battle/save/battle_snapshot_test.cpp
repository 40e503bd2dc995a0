// The battle rules' part of the interim save: where every part lies, what a capture
// writes and skips, a capture unpacked into a battle built afresh and captured again,
// and random bytes in every field of a snapshot.
#include "battle/save/battle_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "app/game_flow.h"
#include "app/save/game_data.h"
#include "battle/battle_rules_services_impl.h"
#include "battle/troops/record_operations.h"
#include "tests/battle/troops/battle_players_fixture.h"
#include "tests/battle/services/event_services_double.h"
#include "tools/battle/event_script_writer.h"

namespace {

// Snapshots are stored as raw bytes, so a field that moves or changes size would make existing
// saves read wrongly. The distances also fix the record sizes: 29824 - 21504 = 8320 bytes, or 104
// for each of the 80 troops.
TEST(BattleSnapshotLayout, PartsLieWhereTheSaveFileKeepsThem) {
  struct S_PLACE {
    size_t nOffset;
    size_t nExpected;
  };
  const S_PLACE aPlaces[] = {
      {offsetof(S_BATTLE_SNAPSHOT, m_GameMode), 0},
      {offsetof(S_BATTLE_SNAPSHOT, m_adwTaskCountdown), 44},
      {offsetof(S_BATTLE_SNAPSHOT, m_abyEvents), 1068},
      {offsetof(S_BATTLE_SNAPSHOT, m_AreaNode), 11796},
      {offsetof(S_BATTLE_SNAPSHOT, m_Base), 14356},
      {offsetof(S_BATTLE_SNAPSHOT, m_SidePlan), 14676},
      {offsetof(S_BATTLE_SNAPSHOT, m_SideExtra), 14730},
      {offsetof(S_BATTLE_SNAPSHOT, m_Mission), 14736},
      {offsetof(S_BATTLE_SNAPSHOT, m_abyCoarseGrid), 14884},
      {offsetof(S_BATTLE_SNAPSHOT, m_abyLog), 19100},
      {offsetof(S_BATTLE_SNAPSHOT, m_Side), 21216},
      {offsetof(S_BATTLE_SNAPSHOT, m_Troop), 21504},
      {offsetof(S_BATTLE_SNAPSHOT, m_Unit), 29824},
      {offsetof(S_BATTLE_SNAPSHOT, m_OfficerEntry), 59824},
      {offsetof(S_BATTLE_SNAPSHOT, m_Player), 64024},
      {offsetof(S_BATTLE_SNAPSHOT, m_Roster), 64312},
      {sizeof(S_BATTLE_SNAPSHOT), 64392},
  };
  for (const S_PLACE& place : aPlaces) EXPECT_EQ(place.nOffset, place.nExpected);
  // The snapshot has to fill its section of the interim save exactly; a size change here needs the
  // same change there.
  EXPECT_EQ(sizeof(S_BATTLE_SNAPSHOT), CInterimSave::GetSectionSize(kInterimSaveRules));
}

// Runs captures and unpacks on a small but complete battle. BuildBattle makes what the set-up
// provides, PlayBattle adds what changes during play, and RebuildBattle throws both away and
// repeats only the set-up, so played values found afterwards must come from a snapshot. The saves
// left and the interim save are global, so they are kept at the start and put back at the end.
class BattleSnapshotTest : public BattlePlayersTest {
 protected:
  void SetUp() override {
    BattlePlayersTest::SetUp();
    CGameModeState& mode = GetGameModeState();
    m_nSavedSavesLeft = mode.m_nSavesLeft;
    m_SavedInterim = std::make_unique<CInterimSave>(GetGameData()->m_InterimSave);
    StartManager();
    BuildBattle();
  }
  void TearDown() override {
    StopManager();
    GetGameModeState().m_nSavesLeft = m_nSavedSavesLeft;
    GetGameData()->m_InterimSave = *m_SavedInterim;
    BattlePlayersTest::TearDown();
  }

  // Loads a script with a single event, whose action 130 carries 3 and 11. Once the manager has
  // updated, counter 3 holds 11, which gives the tests an event result to look for in a snapshot.
  // The script bytes are kept in a member, so they outlive this call.
  void StartManager() {
    m_pManager = std::make_unique<CEventManager>();
    m_pManager->Init();
    SetEventManager(m_pManager.get());
    CEventScriptWriter writer;
    S_EVENT_SOURCE event;
    event.m_dwNumber = 0;
    event.m_dwId = 100;
    event.m_Trigger = EventCondition(40, {});
    event.m_Then = {EventAction(130, {3, 11})};
    writer.Add(event);
    m_Section = writer.Build(&m_Layout);
    // A fatal assertion in a helper leaves only that helper, not the test that called it.
    ASSERT_TRUE(m_pManager->LoadEvents(m_Section));
  }
  void StopManager() {
    // Makes a second call harmless, since both RebuildBattle and TearDown come through here.
    if (m_pManager == nullptr) return;
    m_pManager->EndBattle();
    // Unregisters the manager before it is destroyed, so the global pointer never refers to a dead
    // object.
    SetEventManager(nullptr);
    m_pManager.reset();
  }

  // What the set-up makes from the battle files: used and unused nodes, bases in the
  // battle and out of it, the side plans' limits and troop slots, the indices.
  void BuildBattle() {
    CBattleState& s = *m_pState;
    // The first 12 nodes take the used statuses 0 to 5 twice over, for example node 8 gets 2. The
    // rest get 6, which marks them unused, so node 40 can serve as the skipped one.
    for (uint32_t n = 0; n < kAreaNodeCount; ++n) s.m_AreaNode[n].m_nStatus = n < 12 ? static_cast<int32_t>(n % 6) : 6;
    for (uint32_t b = 0; b < kBaseCount; ++b) {
      // Bases 0 to 3 alternate between kinds 0 and 1 and are in the battle; from 4 on they are
      // kind 2 and out of it.
      s.m_Base[b].m_dwKind = b < 4 ? b % 2 : 2;
      s.m_Base[b].m_dwIndex = b;
    }
    for (uint32_t p = 0; p < kSideCount; ++p) {
      S_SIDE_PLAN& plan = s.m_SidePlan[p];
      // The limits come from the set-up, so a rebuilt battle has them before the unpack. The timer
      // of 42 that PlayBattle sets lies within this period.
      plan.m_nTimerPeriod = 100;
      plan.m_nCountMax = 50;
    }
    s.m_SidePlan[1].m_nTroop[0] = 40;  // a spare troop named by a plan
    // Sets the ceiling for the marked count; the 2 that PlayBattle stores fits below it, and
    // random bytes are later checked against it.
    for (uint32_t i = 0; i < kSideCount; ++i) s.m_Side[i].m_dwMarkedMax = 3;
  }

  // A battle under way: troops with members, units with linked officers, sides with
  // lists, bases and nodes changed, a log, outposts, the players' records, the roster
  // and an event that has run.
  void PlayBattle() {
    CBattleState& s = *m_pState;
    s.m_AreaNode[2].m_Link[3] = {5, 1, 2};
    s.m_AreaNode[2].m_byOwner = 1;
    s.m_AreaNode[2].m_byHold = 77;
    s.m_AreaNode[2].m_byBase = 3;
    s.m_AreaNode[2].m_byLinkedNode = 9;
    s.m_AreaNode[40].m_byOwner = 2;  // unused: neither saved nor restored
    s.m_Base[1].m_nValue = -1234;
    s.m_Base[1].m_Gauge.m_dwValue = 20;
    s.m_Base[1].m_dwSide = 1;
    s.m_Base[1].m_dwStatus6 = 6;
    s.m_Base[7].m_nValue = 555;  // kind 2: not in the battle
    s.m_SideExtra[1].m_bHasAreas = 1;
    s.m_SideExtra[1].m_byAreaFlags = 5;

    for (uint32_t t = 0; t < 3; ++t) {
      S_TROOP& troop = s.m_Troop[t];
      // Puts troops 0 and 2 on side 0 and troop 1 on side 1, each also entered in its side's troop
      // list.
      troop.m_dwSide = t % 2;
      // 1000.5, 2001 and 3001.5 are exact as floats, so no rounding can blur the byte comparison.
      troop.m_vPos[0] = 1000.5f * static_cast<float>(t + 1);
      troop.m_vPos[2] = 2000.25f;
      troop.m_dwLevel = 2;
      troop.m_nWord32 = -7;
      s.m_Side[t % 2].m_TroopList.Append(static_cast<uint8_t>(t));
    }
    for (uint32_t u = 0; u < 10; ++u) {  // troop 0 has ten members
      const uint32_t dwUnit = PopFreeUnit();
      // A fresh ring hands out units from 0 upwards; the later checks on members and free units
      // rely on these numbers.
      ASSERT_EQ(dwUnit, u);
      s.m_Unit[dwUnit].m_dwTroop = 0;
      s.m_Unit[dwUnit].m_dwStrength = 900 - u;
      s.m_Troop[0].m_Members.Append(static_cast<uint16_t>(dwUnit));
    }
    // Unit 10 gets a troop without being popped from the ring. A ring rebuilt from the records
    // must still leave it out, which makes 11 used units together with the ten popped above.
    s.m_Unit[10].m_dwTroop = 1;
    s.m_Troop[1].m_Members.Append(10);
    for (uint32_t e = 0; e < 3; ++e) {
      const uint32_t dwEntry = PopFreeOfficerEntry();
      S_OFFICER_ENTRY& entry = s.m_OfficerEntry[dwEntry];
      // The entry names its unit and the unit links the entry. Both sides are set, because the
      // snapshot stores the link in both records.
      entry.m_dwUnit = 10;
      entry.m_dwMember = e;
      AppendUnitLink(&s.m_Unit[10], &entry);
    }
    const uint32_t dwSpare = PopSpareTroop();
    // The first spare troop is 36. Together with troop 40, named by a side plan, it accounts for
    // the two spares missing from the pool after an unpack.
    ASSERT_EQ(dwSpare, kFirstSpareTroop);
    s.m_Troop[dwSpare].m_dwSide = 1;
    s.m_Side[1].m_SpareList.Append(static_cast<uint8_t>(dwSpare));
    s.m_Side[0].m_dwStrength = 640;
    s.m_Side[0].m_dwMarkedCount = 2;

    s.m_SidePlan[2].m_nAttacker = 0;
    s.m_SidePlan[2].m_nState = S_SIDE_PLAN::kStateAttack;
    s.m_SidePlan[2].m_nTimer = 42;
    s.m_Mission.m_nMissionDone[1] = 1;
    s.m_Mission.m_dwGimmickBits = 0x81;
    s.m_CoarseGrid.m_Outpost[5].m_byTroop = 12;
    s.m_CoarseGrid.m_Outpost[5].m_byControl = 60;
    s.m_CoarseGrid.m_dwLinkChangeCount = 3;
    s.m_Log.AddPartyEntry(4, 0, 1, 0, 1, 2, 1, 600);
    // Only the first two roster slots are filled, so the third can show how an empty one is saved.
    s.m_Roster[0] = {12, 2};
    s.m_Roster[1] = {30, 1};

    S_PLAYER_RECORD& player = SetUpPlayer(0, 0, 0, 3);
    player.m_nTroop = 0;
    AddPlayerKoCount(&player, 321);
    AddDefeatedUnitType(&player, 14);

    // Runs the event once. After a rebuild the new manager has not been updated, so an 11 in
    // counter 3 there can only come from the snapshot.
    m_pManager->Update();
    ASSERT_EQ(m_pManager->GetVariables().m_anCounter[3], 11);
  }

  // The block and the event manager thrown away and built afresh, as a resumed battle
  // starts.
  void RebuildBattle() {
    // The manager ends its battle while the state block still exists, and only then is the block
    // destroyed and replaced.
    StopManager();
    DestroyBattleState();
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
    // Gives each record its own index again. An unpacked unit keeps the index it already has, so
    // the numbers must be right beforehand.
    for (uint32_t t = 0; t < kTroopCount; ++t) m_pState->m_Troop[t].m_dwIndex = t;
    for (uint32_t u = 0; u < kUnitCount; ++u) m_pState->m_Unit[u].m_dwIndex = u;
    for (uint32_t e = 0; e < kOfficerEntryCount; ++e) m_pState->m_OfficerEntry[e].Reset(e);
    ResetPlayers();
    StartManager();
    // Only the set-up is repeated, not PlayBattle. Node statuses and base kinds must match the
    // first battle, as they decide which records a capture skips.
    BuildBattle();
  }

  // Fills the buffer with 0xAB before capturing, so a record reads as zero only if the capture
  // cleared it. Note that each call may also use up one of the saves left.
  std::unique_ptr<S_BATTLE_SNAPSHOT> Capture() {
    auto pSnapshot = std::make_unique<S_BATTLE_SNAPSHOT>();
    std::memset(static_cast<void*>(pSnapshot.get()), 0xAB, sizeof(S_BATTLE_SNAPSHOT));
    CopyBattleForInterimSave(pSnapshot.get());
    return pSnapshot;
  }

  CEventHudDouble m_Hud;
  CEventSoundDouble m_Sound;
  CEventAiDouble m_Ai;
  std::unique_ptr<CEventManager> m_pManager;
  std::vector<uint8_t> m_Section;
  std::vector<S_EVENT_LAYOUT> m_Layout;
  std::unique_ptr<CInterimSave> m_SavedInterim;
  int32_t m_nSavedSavesLeft = 0;
};

TEST_F(BattleSnapshotTest, CaptureUsesUpASaveExceptFromNoneOrUnlimited) {
  struct S_CASE {
    int32_t nLeft;
    int32_t nAfter;
  };
  // 4 stands for unlimited and stays 4, while 3 drops to 2. At 0 the count stays put instead of
  // going negative.
  for (const S_CASE& c : {S_CASE{4, 4}, S_CASE{3, 2}, S_CASE{1, 0}, S_CASE{0, 0}}) {
    GetGameModeState().m_nSavesLeft = c.nLeft;
    auto pSnapshot = Capture();
    EXPECT_EQ(GetGameModeState().m_nSavesLeft, c.nAfter) << c.nLeft;
    // The snapshot holds the count after the deduction, so resuming from it does not hand the used
    // save back.
    EXPECT_EQ(pSnapshot->m_GameMode.m_nSavesLeft, c.nAfter) << c.nLeft;
  }
  // The saves a battle starts with: difficulty 0 is unlimited, difficulty 1 gives 3.
  EXPECT_EQ(GetInterimSavesForDifficulty(0), 4);
  EXPECT_EQ(GetInterimSavesForDifficulty(1), 3);
}

TEST_F(BattleSnapshotTest, CaptureSkipsUnusedNodesAndBasesOutOfTheBattleAndKeepsTenMembers) {
  PlayBattle();
  auto pSnapshot = Capture();
  const S_BATTLE_SNAPSHOT& snap = *pSnapshot;
  auto isZero = [](const void* p, size_t n) {
    const auto* pby = static_cast<const uint8_t*>(p);
    return std::all_of(pby, pby + n, [](uint8_t b) { return b == 0; });
  };
  // The battle's node 40 has owner 2, so zeros here show that the capture skipped it and cleared
  // the buffer's fill bytes.
  EXPECT_TRUE(isZero(&snap.m_AreaNode[40], sizeof(S_AREA_NODE_SAVE))) << "an unused node stays zero";
  EXPECT_TRUE(isZero(&snap.m_Base[7], sizeof(S_BASE_SAVE))) << "a kind-2 base stays zero";
  EXPECT_EQ(snap.m_AreaNode[2].m_byOwner, 1);
  EXPECT_EQ(snap.m_AreaNode[2].m_byHold, 77);
  EXPECT_EQ(snap.m_AreaNode[2].m_abyLinkFlag[3], 1);
  EXPECT_EQ(snap.m_AreaNode[2].m_abyLinkKind[3], 2);
  // Sides are numbered 0 to 2 and 3 means no owner. A used node without an owner therefore differs
  // from a skipped one, whose zero would read as side 0.
  EXPECT_EQ(snap.m_AreaNode[3].m_byOwner, 3) << "a used node keeps its none values";
  EXPECT_EQ(snap.m_Base[1].m_nValue, -1234);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(snap.m_Troop[0].m_awMember[i], i);
  EXPECT_EQ(snap.m_Unit[10].m_awLink[2], 2u);
  // Three officers are linked, so the fourth slot holds the entry count, which is one past the
  // last valid index.
  EXPECT_EQ(snap.m_Unit[10].m_awLink[3], kOfficerEntryCount);
  EXPECT_EQ(snap.m_Roster[0].m_dwCharacter, 12u);
  EXPECT_EQ(snap.m_Roster[2].m_dwCharacter, kUnitTypeNone);
  EXPECT_EQ(snap.m_Player[0].m_wKoCount, 321);
  EXPECT_EQ(snap.m_SideExtra[1].m_byAreaFlags, 5);
}

TEST_F(BattleSnapshotTest, CaptureUnpackIntoAFreshBattleAndCaptureAgainGivesTheSameBytes) {
  // Unlimited saves keep the count the same in both captures. With a limited number the second
  // capture would store one fewer, and the bytes would differ.
  GetGameModeState().m_nSavesLeft = kSavesUnlimited;
  PlayBattle();
  auto pFirst = Capture();

  RebuildBattle();
  ASSERT_TRUE(UnpackBattleSnapshot(*pFirst));
  EXPECT_EQ(m_pState->m_Troop[0].m_Members.m_dwCount, 10u);
  EXPECT_EQ(m_pState->m_Unit[10].m_Links.GetCount(), 3u);
  // PlayBattle had set this owner to 2; 3 is the value the fresh battle came with.
  EXPECT_EQ(m_pState->m_AreaNode[40].m_byOwner, 3) << "an unused node is not restored";
  EXPECT_EQ(m_pState->m_Base[7].m_nValue, S_BASE().m_nValue) << "a kind-2 base is not restored";
  EXPECT_EQ(m_pManager->GetVariables().m_anCounter[3], 11);
  // The rings hold exactly the records the saved battle had free.
  EXPECT_EQ(m_pState->m_SpawnPools.m_FreeUnits.m_dwCount, kUnitCount - 11);
  EXPECT_EQ(m_pState->m_SpawnPools.m_FreeOfficerEntries.m_dwCount, kOfficerEntryCount - 3);
  EXPECT_EQ(m_pState->m_SpawnPools.m_SpareTroops.m_dwCount, kSpareTroopCount - 2)
      << "troop 36 has a side, troop 40 is named by a plan";
  // The refilled rings start at the lowest free record: units 0 to 10 and entries 0 to 2 are in
  // use, and spare troop 36 is taken.
  EXPECT_EQ(PopFreeUnit(), 11u);
  EXPECT_EQ(PopFreeOfficerEntry(), 3u);
  EXPECT_EQ(PopSpareTroop(), 37u);
  // The popped troop goes back before the second capture, which has to match the first byte for
  // byte.
  ReleaseSpareTroop(37);

  // The officer entries in use come back later with their bodies; everything else
  // must capture as it was.
  for (uint32_t e = 0; e < 3; ++e) {
    S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[e];
    entry.m_dwUnit = pFirst->m_OfficerEntry[e].m_wUnit;
    entry.m_dwMember = pFirst->m_OfficerEntry[e].m_byMember;
  }
  auto pSecond = Capture();
  EXPECT_EQ(std::memcmp(pFirst.get(), pSecond.get(), sizeof(S_BATTLE_SNAPSHOT)), 0);
  const auto* pbyFirst = reinterpret_cast<const uint8_t*>(pFirst.get());
  const auto* pbySecond = reinterpret_cast<const uint8_t*>(pSecond.get());
  // The comparison above says only that something differs. This finds the first offset, which the
  // layout table turns into a part: byte 21510, for example, lies in the troops. It stops there,
  // as one difference often brings many more.
  for (size_t i = 0; i < sizeof(S_BATTLE_SNAPSHOT); ++i) {
    if (pbyFirst[i] != pbySecond[i]) {
      ADD_FAILURE() << "first difference at byte " << i;
      break;
    }
  }
}

TEST_F(BattleSnapshotTest, InterimSaveCapturesThroughTheHookAndRestoresWhenValid) {
  PlayBattle();
  RegisterBattleStateServices();  // as the start-up registers the capture
  CInterimSave& save = GetGameData()->m_InterimSave;
  save.SetValid(false);
  EXPECT_FALSE(RestoreBattleFromInterimSave()) << "nothing saved yet";
  GetGameModeState().m_nSavesLeft = kSavesUnlimited;
  save.Capture();
  // Empty hooks replace the registered ones once the capture is done, so a later capture does not
  // call into this battle. Reading and restoring work from the bytes already stored.
  RegisterInterimSaveHooks(kInterimSaveRules, S_INTERIM_SAVE_HOOKS{});
  S_BATTLE_SNAPSHOT snap;
  ASSERT_TRUE(ReadInterimBattleSnapshot(&snap));
  EXPECT_EQ(snap.m_Troop[0].m_awMember[9], 9u);

  // The played values are gone after this, so the strength of 640 and the base value of -1234 have
  // to come from the interim save.
  RebuildBattle();
  EXPECT_TRUE(RestoreBattleFromInterimSave());
  EXPECT_EQ(m_pState->m_Side[0].m_dwStrength, 640u);
  EXPECT_EQ(m_pState->m_Base[1].m_nValue, -1234);

  // With a valid save but no state block there is nowhere to unpack to, and both calls must report
  // that by returning false.
  DestroyBattleState();
  EXPECT_FALSE(RestoreBattleFromInterimSave()) << "no block";
  EXPECT_FALSE(UnpackBattleSnapshot(snap));
  // Replaces the destroyed block, so m_pState points at a live one again when the tear-down runs.
  m_pState = CreateBattleState();
}

// A loaded save whose valid interim save holds a battle mode out of its range (the
// stage, scenario, difficulty, level, outcome or saves left a resumed battle reads)
// loads with that interim save dropped; the ends of each range load with it.
TEST_F(BattleSnapshotTest, AnInterimSavesBattleModeOutOfRangeDropsTheInterimSave) {
  PlayBattle();
  RegisterBattleStateServices();  // as the start-up registers the capture and its check
  // A limited count within the range; the capture lowers it to 2, which the load below must
  // accept.
  GetGameModeState().m_nSavesLeft = 3;
  auto pFile = std::make_unique<CGameData>();
  // Captures into a separate game data object, so the global one is not changed by the damage done
  // below.
  pFile->m_InterimSave.Capture();
  // The battle of a free-mode game, as the game flow captures it.
  CGameFlow flow;
  flow.m_iMode = kFlowModeFreeMode;
  flow.m_iPlayers = 1;
  flow.m_aiCharacterId[0] = 10;
  flow.m_iScenario = 0;
  flow.m_iStage = 0;
  flow.m_iDifficulty = 1;
  // The flow section needs a plausible game as well, so that a refusal below comes from the
  // damaged battle value and not from the flow.
  std::memcpy(pFile->m_InterimSave.m_abyFlow, &flow, sizeof(flow));
  auto pData = std::make_unique<CGameData>();
  ASSERT_TRUE(pData->AssignLoadedImage(pFile->GetImage(), kGameDataImageSize)) << "a captured battle";

  struct S_CASE {
    size_t nOffset;  // in the game-mode image
    const char* pszValue;
    std::vector<int32_t> refused, loaded;
  };
  // Each row tries the values just outside both ends of a range and the ends themselves. Stage,
  // for example, refuses -1 and 23 but loads 0 and 22.
  const S_CASE kCases[] = {
      {offsetof(S_GAME_MODE_IMAGE, m_nStage), "battle: stage", {-1, 23}, {0, 22}},
      {offsetof(S_GAME_MODE_IMAGE, m_nScenario), "battle: scenario", {-1, 50}, {0, 49}},
      {offsetof(S_GAME_MODE_IMAGE, m_nDifficulty), "battle: difficulty", {-1, 5}, {0, 4}},
      {offsetof(S_GAME_MODE_IMAGE, m_nLevel), "battle: level", {-1, 6}, {0, 5}},
      {offsetof(S_GAME_MODE_IMAGE, m_nOutcome), "battle: outcome", {-1, 6}, {0, 5}},
      {offsetof(S_GAME_MODE_IMAGE, m_nSavesLeft), "battle: interim saves left", {-1, 5}, {0, 4}},
  };
  for (const S_CASE& c : kCases) {
    for (const bool bRefused : {true, false}) {
      for (const int32_t iValue : bRefused ? c.refused : c.loaded) {
        SCOPED_TRACE(testing::Message() << c.pszValue << " = " << iValue);
        // Starts from the intact file for each value, so exactly one field is changed at a time.
        auto pDamaged = std::make_unique<CGameData>(*pFile);
        // The field lies at the start of the rules section plus the offset of the game-mode image
        // plus its own offset within that image.
        std::memcpy(pDamaged->m_InterimSave.m_abyRules + kGameModeImageOffset + c.nOffset, &iValue, sizeof(iValue));
        const S_SAVE_VALUE_FAULT fault = pDamaged->FindValueOutOfRange();
        // The fault names the field that is out of range; a null name means that nothing was
        // found.
        EXPECT_STREQ(fault.pszValue, bRefused ? c.pszValue : nullptr);
        // The load succeeds even with a bad battle value. Only the interim save loses its
        // validity, and the rest of the game data is kept.
        ASSERT_TRUE(pData->AssignLoadedImage(pDamaged->GetImage(), kGameDataImageSize));
        EXPECT_EQ(pData->m_InterimSave.IsValid(), !bRefused) << "a battle that cannot be resumed is dropped";
      }
    }
  }
}

// Random bytes in every field: the unpack keeps every index in range and the block's
// walks stay inside their arrays.
TEST_F(BattleSnapshotTest, RandomBytesUnpackIntoIndicesInRange) {
  // Fixed seeds give the same bytes on each run, so a failing seed can be repeated on its own.
  for (uint32_t dwSeed = 1; dwSeed <= 8; ++dwSeed) {
    std::mt19937 random(dwSeed);
    auto pSnapshot = std::make_unique<S_BATTLE_SNAPSHOT>();
    auto* pbyBytes = reinterpret_cast<uint8_t*>(pSnapshot.get());
    for (size_t i = 0; i < sizeof(S_BATTLE_SNAPSHOT); ++i) pbyBytes[i] = static_cast<uint8_t>(random());
    // Even seeds bring bytes down to 0 to 89. For a troop index that makes 0 to 79 valid and 80 to
    // 89 just past the end, while odd seeds keep the full range up to 255.
    if (dwSeed % 2 == 0) {
      // Mostly small values, so lists are long and indices often just in range.
      for (size_t i = 0; i < sizeof(S_BATTLE_SNAPSHOT); ++i) pbyBytes[i] = static_cast<uint8_t>(pbyBytes[i] % 90);
    }
    // All seeds unpack into the same battle, so from the second one on the unpack also has to
    // replace the lists and links left by the one before.
    ASSERT_TRUE(UnpackBattleSnapshot(*pSnapshot));
    const CBattleState& s = *m_pState;
    for (const S_AREA_NODE& node : s.m_AreaNode) {
      EXPECT_LE(node.m_byOwner, 3);
      EXPECT_LE(node.m_byHold, 100);
      // The count itself is allowed because it stands for none; list elements further down must be
      // strictly smaller, since they are used as indices.
      EXPECT_LE(node.m_byBase, kBaseCount);
      EXPECT_LE(node.m_byLinkedNode, kAreaNodeCount);
    }
    for (const S_BASE& base : s.m_Base) {
      EXPECT_LE(base.m_dwSide, kSideCount);
      EXPECT_LE(base.m_dwTroop, kTroopCount);
      EXPECT_LE(base.m_Gauge.m_dwValue, base.m_Gauge.m_dwMax);
    }
    for (const S_BATTLE_SIDE& side : s.m_Side) {
      EXPECT_LE(side.m_dwMarkedCount, side.m_dwMarkedMax);
      for (uint32_t i = 0; i < side.m_TroopList.m_dwCount; ++i) EXPECT_LT(side.m_TroopList.m_pElement[i], kTroopCount);
    }
    for (const S_TROOP& troop : s.m_Troop) {
      EXPECT_LE(troop.m_dwSide, kSideCount);
      EXPECT_LE(troop.m_Members.m_dwCount, S_TROOP::kMemberCapacity);
      for (uint32_t i = 0; i < troop.m_Members.m_dwCount; ++i) EXPECT_LT(troop.m_Members.m_pElement[i], kUnitCount);
    }
    for (const S_UNIT& unit : s.m_Unit) {
      EXPECT_LE(unit.m_dwTroop, kTroopCount);
      EXPECT_LE(unit.m_dwAreaNode, kAreaNodeCount);
      EXPECT_LE(unit.m_Links.GetCount(), S_UNIT::kLinkCapacity);
    }
    for (const S_ROSTER_ENTRY& pair : s.m_Roster) {
      EXPECT_TRUE(pair.m_dwUnitType < 41 || pair.m_dwUnitType == kUnitTypeNone);
      EXPECT_LE(pair.m_dwVariant, 2u);
    }
    // Strictly below the count, because this is the place in the array that the next log entry
    // goes to.
    EXPECT_LT(s.m_Log.m_nNext, CBattleLog::kEntryCount);
    for (const auto& mark : s.m_Log.m_Mark) {
      EXPECT_GE(mark[0], 0);
      EXPECT_LE(mark[0], CBattleLog::kFreeMark);
    }
    const CCoarseCellGrid& grid = s.m_CoarseGrid;
    for (const auto& troop : grid.m_SpawnedTroop) {
      EXPECT_LE(troop.m_dwTroop, kTroopCount);
      EXPECT_LE(troop.m_dwCell, CCoarseCellGrid::kCellCount);
    }
    EXPECT_LE(grid.m_PendingSpawn.m_dwAreaNode, kAreaNodeCount);
    // The no-spawn value is the highest kind allowed, so anything above it has to be brought down.
    EXPECT_LE(grid.m_PendingSpawn.m_dwKind, CCoarseCellGrid::kNoSpawn);
    EXPECT_TRUE(std::isfinite(grid.m_PendingSpawn.m_vPos[0]) && std::isfinite(grid.m_PendingSpawn.m_fRadius));
    for (const auto& outpost : grid.m_Outpost) {
      EXPECT_LE(outpost.m_byCellX, kAreaGridSize);
      EXPECT_LE(outpost.m_bySide, kSideCount);
      EXPECT_LE(outpost.m_byControl, 100);
      EXPECT_LE(outpost.m_byTroop, kTroopCount);
      EXPECT_LE(outpost.m_byAreaNode, kAreaNodeCount);
    }
    const S_SPAWN_POOLS& pools = s.m_SpawnPools;
    for (uint32_t i = 0; i < pools.m_FreeUnits.m_dwCount; ++i) EXPECT_LT(pools.m_adwUnitStorage[i], kUnitCount);
    for (uint32_t i = 0; i < pools.m_SpareTroops.m_dwCount; ++i) {
      // The pool may hold spare troops only; a regular troop below 36 handed out as a spare would
      // already belong to a side.
      EXPECT_GE(pools.m_adwSpareTroopStorage[i], kFirstSpareTroop);
      EXPECT_LT(pools.m_adwSpareTroopStorage[i], kFirstSpareTroop + kSpareTroopCount);
    }
    // The block's walks run over what came back.
    uint32_t dwCount = 0;
    for (uint32_t side = 0; side < kSideCount; ++side) {
      // The walk follows unpacked lists from side to troop to unit, so one bad index at any step
      // would lead outside an array. The callback touches only the counter passed to it.
      ForEachSideUnit(side, [](S_UNIT*, void* p) { ++*static_cast<uint32_t*>(p); }, &dwCount,
                      kSideListTroops | kSideListSpares | kSideListThird);
    }
    for (const S_UNIT& unit : s.m_Unit) {
      for (uint32_t n = 0; n < S_UNIT::kLinkCapacity; ++n) {
        // Empty slots give null and are passed over. A pointer that is found has to lie between
        // the first and last officer entry of this battle.
        if (const S_OFFICER_ENTRY* pEntry = FindUnitLink(unit, n); pEntry != nullptr) {
          EXPECT_GE(pEntry, &s.m_OfficerEntry[0]);
          EXPECT_LE(pEntry, &s.m_OfficerEntry[kOfficerEntryCount - 1]);
        }
      }
    }
    // Stops at the first failing seed and names it, because the checks above do not say which seed
    // they ran on.
    if (HasFailure()) {
      ADD_FAILURE() << "seed " << dwSeed;
      return;
    }
  }
}

}  // namespace

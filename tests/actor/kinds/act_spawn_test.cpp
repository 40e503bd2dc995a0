// Spawning and removal on a test actor world: slots, weapons, siege crews, boats,
// horses and their restore, the officer spawn's choices, the player's view and the
// removal check of the action pass.
#include "actor/kinds/act_spawn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/core/act_snapshot.h"
#include "actor/core/act_world.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/action_mgr.h"
#include "actor/resources/act_data_tables.h"
#include "actor/resources/act_resource_set.h"
#include "actor/battle_actor_services_impl.h"
#include "app/save/chara_record.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_actor_services.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "engine/system/math_helpers.h"
#include "platform/os.h"
#include "tests/actor/scene/act_reserve_world.h"
#include "tests/support/doubles/battle_ai_services_double.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/actor/act_table_writer.h"
#include "view/core/view_set.h"

namespace {

// Weapon numbers of the test table: byte 1 names the first link's weapon, byte 0 the
// second's.
constexpr uint32_t kBothWeapons = 10;   // ids 30 (first) and 31 (second)
// In this table byte 195 marks a link that gets no weapon, so attaching number 11 fills the first
// link and empties the second.
constexpr uint32_t kFirstOnly = 11;     // id 33, second 195
constexpr uint32_t kNoneAtAll = 12;     // both 195
constexpr uint32_t kBanner = 13;        // the banner, first link only

// Fixture for the spawn tests. Each test gets a fresh reserve world and a small weapon table
// written by hand. The unit type table, the game mode flags, the player records and the resource
// set are global, so whatever a test changes there has to be put back in TearDown or it reaches
// the next test.
class ActSpawnTest : public archive_test::ArchiveTestBase, protected CActReserveWorldHost {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    MakeReserveWorld();
    // Twenty entries of 16 bytes, 320 in total, zeroed. Number 25 would start at byte 400, which
    // is what makes it a number past the table in the weapon test.
    m_aWeaponTable.assign(16 * 20, 0);
    SetWeaponEntry(kBothWeapons, 31, 30);
    SetWeaponEntry(kFirstOnly, 195, 33);
    SetWeaponEntry(kNoneAtAll, 195, 195);
    SetWeaponEntry(kBanner, 195, 192);
    CActResourceSet& set = CActResourceSet::Get();
    // The resource set gets the vector's own storage. A later SetWeaponEntry therefore takes
    // effect at once, but the vector must not grow or be reassigned while it is installed here.
    set.m_pWeaponData = m_aWeaponTable.data();
    set.m_dwWeaponDataSize = static_cast<uint32_t>(m_aWeaponTable.size());
    // SetType overwrites rows of the global table, so the rows are copied first and written back
    // by index in TearDown.
    for (uint32_t t = 0; t < kUnitTypeCount; ++t) m_aSavedTypes.push_back(*GetUnitTypeData(t));
    m_dwSavedFlags = GetGameModeState().GetFlags();
    GetGameModeState().ClearFlagBits(~0u);
  }
  // Undoes the global state in reverse of its use: the resource set lets go of the weapon table
  // before the fixture's vector dies, and the battle state is detached while m_pState still owns
  // it, since members are destroyed only after TearDown.
  void TearDown() override {
    CActResourceSet& set = CActResourceSet::Get();
    set.m_pWeaponData = nullptr;
    set.m_dwWeaponDataSize = 0;
    set.m_UnitModels.m_acPlayerModel[0] = set.m_UnitModels.m_acPlayerModel[1] = CModelDataMgr::kNoPlayerModel;
    SetActBattleState(nullptr);
    ReleaseReserveWorld();
    DestroyBattleViewSet();
    for (uint32_t t = 0; t < kUnitTypeCount; ++t) *GetUnitTypeData(t) = m_aSavedTypes[t];
    // The saved bits are only added by SetFlagBits, so bits a test switched on have to be cleared
    // first.
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().SetFlagBits(m_dwSavedFlags);
    // The costume test points a record at a character on its own stack; the pointer must not
    // outlive that test.
    for (S_PLAYER_RECORD& record : GetPlayerInfo().m_Player) record.m_pFlowPlayer = nullptr;
    ArchiveTestBase::TearDown();
  }

  // The arguments follow the byte order of the entry, second link before first, so
  // SetWeaponEntry(10, 31, 30) puts 30 on the first link. The number has to stay below 20, the
  // size of the table.
  void SetWeaponEntry(uint32_t dwNumber, uint8_t bySecond, uint8_t byFirst) {
    m_aWeaponTable[dwNumber * 16] = bySecond;
    m_aWeaponTable[dwNumber * 16 + 1] = byFirst;
  }

  // A battle state whose officer n has the unit type, in a unit of a troop with the
  // costume variant and weapon level.
  void MakeBattle() {
    // Needed before MakeOfficer, which writes into this state. Tests that skip it run without a
    // battle, and CheckActorRemoval behaves differently there.
    m_pState = std::make_unique<CBattleState>();
    SetActBattleState(m_pState.get());
  }
  // Officer n gets unit n, in troop n % kTroopCount. Officers whose numbers differ by kTroopCount
  // share a troop, and then the later call's variant and level hold for both.
  void MakeOfficer(uint32_t n, uint32_t dwType, uint32_t dwTroopVariant = 3, uint32_t dwLevel = 2) {
    S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[n];
    entry.m_dwUnitType = dwType;
    entry.m_dwUnit = n;
    m_pState->m_Unit[n].m_dwTroop = n % kTroopCount;
    m_pState->m_Troop[n % kTroopCount].m_dwVariant = dwTroopVariant;
    m_pState->m_Troop[n % kTroopCount].m_dwLevel = dwLevel;
  }
  // Rewrites the whole row, so nothing of an earlier type is left in it. The default horse row 13
  // means the officer gets no mount; a test that wants a rider has to pass a real row.
  static void SetType(uint32_t dwType, int32_t nModel, int32_t nClass, int32_t nHorseRow = 13) {
    S_UNIT_TYPE& type = *GetUnitTypeData(dwType);
    type = {};
    type.m_nWord[S_UNIT_TYPE::kWordModel] = nModel;
    type.m_nWord[S_UNIT_TYPE::kWordMotionSet] = 47;
    type.m_nWord[S_UNIT_TYPE::kWordKind] = nClass;
    type.m_nWord[S_UNIT_TYPE::kWordHorseRow] = nHorseRow;
    // The spawn scales these by 0.1 and assigns them out of order: 120 becomes m_fSpeedC 12, 140
    // becomes m_fSpeedA 14, and 900 becomes 90, which is held at 50 for m_fSpeedB.
    type.m_nWord[10] = 120;  // speed values s1, s2, s3
    type.m_nWord[11] = 140;
    type.m_nWord[12] = 900;
  }
  // Counts over the whole pool and not over an actor's links, so a weapon that was unlinked but
  // never given back still shows.
  uint32_t ActiveWeapons() const {
    uint32_t n = 0;
    for (const CActWeapon& w : m_pWorld->m_aWeapon) n += w.m_bActive != 0 ? 1u : 0u;
    return n;
  }
  // Counts the live slots of the array that siege crews are taken from.
  uint32_t ActiveFurther() const {
    uint32_t n = 0;
    for (const CActData& a : m_pWorld->m_aFurther) n += a.m_bActive != 0 ? 1u : 0u;
    return n;
  }
  // A bare engine without weapons, crew or model. The kind is written to the actor because
  // SpawnSiegeCrew receives nothing but the actor to choose the crew by. The number must be free,
  // since the result is used without a check.
  CActData* Engine(uint32_t n, int32_t nKind) {
    CActData* pEngine = AllocateActorSlot(static_cast<int32_t>(n), nKind, kSpawnPlayerNone);
    pEngine->m_nActKind = nKind;
    return pEngine;
  }

  std::vector<uint8_t> m_aWeaponTable;
  std::vector<S_UNIT_TYPE> m_aSavedTypes;
  uint32_t m_dwSavedFlags = 0;
  std::unique_ptr<CBattleState> m_pState;
};

// --- slots -------------------------------------------------------------------------------

TEST_F(ActSpawnTest, TheActorPastAFullListIsActiveButUnlisted) {
  // 600 live entries: stand-ins from the reserve's copies fill the list.
  for (uint32_t i = 0; i < 600; ++i) m_pWorld->m_ActorList.Append(&m_pReserve->m_aActorCopy[i % kReserveActorCount]);
  // The 601st entry does not fit. The actor is activated and numbered all the same, the count
  // stays at 600 and no existing entry is replaced by it.
  CActData* pActor = AllocateActorSlot(7, kActKindOfficer, kSpawnPlayerNone);
  ASSERT_NE(pActor, nullptr);
  EXPECT_EQ(pActor->m_bActive, 1);
  EXPECT_EQ(pActor->m_nOfficer, 7);
  EXPECT_EQ(m_pWorld->m_ActorList.Count(), 600u);
  for (CActData* p : m_pWorld->m_ActorList) EXPECT_NE(p, pActor);
}

TEST_F(ActSpawnTest, SlotsByPlayerKindAndNumber) {
  // With a player index the slot comes from that index and not from the number: officer 12 as
  // player 1 lands in m_aPlayer[1], and the number is only recorded beside it.
  CActData* pPlayer = AllocateActorSlot(12, kActKindOfficer, 1);
  ASSERT_EQ(pPlayer, &m_pWorld->m_aPlayer[1]);
  EXPECT_EQ(m_pWorld->m_anPlayerOfficer[1], 12);
  // The player's number slot is taken: a second spawn for it gets none.
  EXPECT_EQ(AllocateActorSlot(13, kActKindOfficer, 1), nullptr);
  // Kind 7, the siege crew, ignores the requested number 40. It takes the first slot of the
  // further actors, whose numbers begin at 250.
  CActData* pCrew = AllocateActorSlot(40, 7, kSpawnPlayerNone);
  ASSERT_EQ(pCrew, &m_pWorld->m_aFurther[0]);
  EXPECT_EQ(pCrew->m_nOfficer, 250);
  // An officer slot in use is not taken twice.
  ASSERT_NE(AllocateActorSlot(5, kActKindWolf, kSpawnPlayerNone), nullptr);
  // The slot belongs to the number whatever the kind, so a wolf standing in slot 5 keeps an
  // officer out.
  EXPECT_EQ(AllocateActorSlot(5, kActKindOfficer, kSpawnPlayerNone), nullptr);
  // The player, the crew member and the wolf. The two refused calls must not have added a list
  // entry.
  EXPECT_EQ(m_pWorld->m_ActorList.Count(), 3u);
}

// --- weapons -----------------------------------------------------------------------------

TEST_F(ActSpawnTest, WeaponLinksFollowTheTableAndId195ReleasesALink) {
  // The third argument of AttachUnitWeapons ends up as the weapon's m_bTypeD, here 2, and the
  // weapon carries its bearer's number, here 3.
  CActData* pActor = AllocateActorSlot(3, kActKindOfficer, kSpawnPlayerNone);
  AttachUnitWeapons(pActor, kBothWeapons, 2);
  ASSERT_NE(pActor->m_pWeapon, nullptr);
  ASSERT_NE(pActor->m_pWeapon2, nullptr);
  EXPECT_EQ(pActor->m_pWeapon->m_bUnitType, 30);
  EXPECT_EQ(pActor->m_pWeapon2->m_bUnitType, 31);
  EXPECT_EQ(pActor->m_pWeapon->m_bTypeD, 2);
  EXPECT_EQ(pActor->m_pWeapon->m_nOfficer, 3);
  // Kept aside because the link is cleared when the weapon is released, and the test still has to
  // look at the weapon's slot.
  CActWeapon* pSecond = pActor->m_pWeapon2;

  // Byte 195 for the second link: that weapon goes back to the pool; the first stays.
  CActWeapon* pFirst = pActor->m_pWeapon;
  // A link that already holds a weapon keeps the same object and only changes its type, here from
  // 30 to 33. Taking a new one from the pool without returning the old would leave a weapon live
  // with no owner.
  AttachUnitWeapons(pActor, kFirstOnly, 2);
  EXPECT_EQ(pActor->m_pWeapon, pFirst);
  EXPECT_EQ(pActor->m_pWeapon->m_bUnitType, 33);
  EXPECT_EQ(pActor->m_pWeapon2, nullptr);
  EXPECT_EQ(pSecond->m_bActive, 0);
  EXPECT_EQ(ActiveWeapons(), 1u);

  for (uint32_t dwNone : {kNoneAtAll, kWeaponNumberNone, 25u /* past the table */}) {
    // Arms the actor again on every pass, so that each of the three numbers has a weapon to
    // release.
    AttachUnitWeapons(pActor, kFirstOnly, 2);
    AttachUnitWeapons(pActor, dwNone, 2);
    EXPECT_EQ(pActor->m_pWeapon, nullptr) << dwNone;
    EXPECT_EQ(ActiveWeapons(), 0u) << dwNone;
  }
}

TEST_F(ActSpawnTest, CordAndChainWeaponsTakeALooseNodeRecordAndGiveItBack) {
  constexpr uint32_t kCordAndChain = 15;  // id 4 (cord) first, id 118 (chain) second
  // Entry 15 is written after SetUp and is still seen, because the resource set reads the
  // fixture's own bytes.
  SetWeaponEntry(kCordAndChain, 118, 4);
  CActData* pActor = AllocateActorSlot(3, kActKindOfficer, kSpawnPlayerNone);
  AttachUnitWeapons(pActor, kCordAndChain, 2);
  ASSERT_NE(pActor->m_pWeapon, nullptr);
  ASSERT_NE(pActor->m_pWeapon2, nullptr);
  ASSERT_NE(pActor->m_pWeapon->m_pWeaponNode, nullptr);
  ASSERT_NE(pActor->m_pWeapon2->m_pWeaponNode, nullptr);
  // The record's kind tells the two apart: 0 for the cord of id 4, 1 for the chain of id 118.
  EXPECT_EQ(pActor->m_pWeapon->m_pWeaponNode->bKind, 0);
  EXPECT_EQ(pActor->m_pWeapon2->m_pWeaponNode->bKind, 1);
  S_WEAPON_NODE_RECORD* pCord = pActor->m_pWeapon->m_pWeaponNode;

  // A plain weapon on the same link lets its record go.
  AttachUnitWeapons(pActor, kFirstOnly, 2);
  // Changing to id 33 reuses the weapon object, so the node record has to be released on the type
  // change itself. Otherwise it would stay in use although no link needs it.
  EXPECT_EQ(pActor->m_pWeapon->m_pWeaponNode, nullptr);
  EXPECT_EQ(pCord->bInUse, 0);
}

TEST_F(ActSpawnTest, FlagAndBannerEffectIdsAreTheirTextureKeys) {
  CActData* pActor = AllocateActorSlot(3, kActKindOfficer, kSpawnPlayerNone);
  AttachUnitWeapons(pActor, kBanner, 5);
  ASSERT_NE(pActor->m_pWeapon, nullptr);
  // The banner's id 192 plus the variant 5 given to AttachUnitWeapons makes 197.
  EXPECT_EQ(pActor->m_pWeapon->m_bUnitClass, 197);
  const float vPos[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  const float vAngles[4] = {0.0f, 0.5f, 0.0f, 0.0f};
  // The last two arguments select the flag. The expected types are 193 plus the first of them, and
  // the expected classes fit 210 + 3 x first + second: 0 and 2 give 212, 1 and 1 give 214.
  CActWeapon* pFlagA = SpawnStageWeapon(40, vPos, vAngles, 0, 2);
  CActWeapon* pFlagB = SpawnStageWeapon(41, vPos, vAngles, 1, 1);
  ASSERT_NE(pFlagA, nullptr);
  ASSERT_NE(pFlagB, nullptr);
  EXPECT_EQ(pFlagA->m_bUnitType, 193);
  EXPECT_EQ(pFlagA->m_bUnitClass, 212);
  EXPECT_EQ(pFlagB->m_bUnitType, 194);
  EXPECT_EQ(pFlagB->m_bUnitClass, 214);
  EXPECT_FLOAT_EQ(pFlagA->m_fYaw, 0.5f);
  // Stage weapons are removed by the number they were spawned with, so flag 41 must be untouched
  // by the removal of 40.
  RemoveStageWeapon(40);
  EXPECT_EQ(pFlagA->m_bActive, 0);
  EXPECT_EQ(pFlagB->m_bActive, 1);
  // Flag 41 is still standing, so these nine bring the stage weapons to ten. The next one is
  // refused with null.
  for (int i = 0; i < 9; ++i) EXPECT_NE(SpawnStageWeapon(50 + i, vPos, vAngles, 0, 0), nullptr);
  EXPECT_EQ(SpawnStageWeapon(60, vPos, vAngles, 0, 0), nullptr);
}

// --- siege crews -------------------------------------------------------------------------

TEST_F(ActSpawnTest, SiegeCrewSizeByEngine) {
  struct Case {
    int32_t nKind;
    int16_t nCrew;
    uint8_t bModel;
  };
  // A crew of zero marks an engine that gets no crew at all; its model value is then not read. The
  // sizes add up to 1 + 4 + 1 + 1 = 7, the total checked after the loop.
  const Case cases[] = {{kActKindCatapult, 1, 56}, {kActKindBatteringRam, 4, 57}, {kActKindSpreadBow, 1, 56},
                        {kActKindBallista, 1, 56},  {kActKindTigerTank, 0, 0}};
  uint32_t n = 20;
  for (const Case& c : cases) {
    // Every engine takes a new number, since the earlier ones stay live and keep their slots.
    CActData* pEngine = Engine(n++, c.nKind);
    // A value of its own, so the check on the members shows that the height was taken over from
    // the engine.
    pEngine->m_fRefHeight = 35.0f;
    SpawnSiegeCrew(pEngine);
    if (c.nCrew == 0) {
      EXPECT_EQ(pEngine->m_pCrew, nullptr);
      continue;
    }
    ASSERT_NE(pEngine->m_pCrew, nullptr) << c.nKind;
    EXPECT_EQ(pEngine->m_pCrew->nCount, c.nCrew) << c.nKind;
    for (int16_t i = 0; i < c.nCrew; ++i) {
      const CActData* pMember = pEngine->m_pCrew->apMember[i];
      EXPECT_EQ(pMember->m_nActKind, 7);
      EXPECT_EQ(pMember->m_bUnitType, c.bModel);
      EXPECT_EQ(pMember->m_bTypeC, 55);
      // The members hold number 174, but that entry would start at byte 2784 of the 320-byte test
      // table. As with other numbers past the table, the weapon link stays empty.
      EXPECT_EQ(pMember->m_abHeldObject[1], 174);
      EXPECT_EQ(pMember->m_pWeapon, nullptr);
      EXPECT_FLOAT_EQ(pMember->m_fRefHeight, 35.0f);
      EXPECT_NE(pMember->m_dwActFlags & kActFlagNoGroundStep, 0u);
    }
  }
  EXPECT_EQ(ActiveFurther(), 7u);
}

TEST_F(ActSpawnTest, APartialCrewLeavesNoMemberLive) {
  int16_t nNumber = 0;
  // Leaves exactly two free slots, while a battering ram needs four crew members. The spawn
  // therefore fails halfway and not at the start.
  for (uint32_t i = 0; i < kFurtherActorCount - 2; ++i) m_pWorld->AllocFurtherHuman(&nNumber)->Activate();
  CActData* pRam = Engine(30, kActKindBatteringRam);
  // Taken after the ram is on the list, so an unchanged count means that no member stayed listed.
  const uint32_t dwListed = m_pWorld->m_ActorList.Count();
  SpawnSiegeCrew(pRam);
  EXPECT_EQ(pRam->m_pCrew, nullptr);
  // The two members that did get a slot have to be given back, and the group record with them. A
  // half crew would hold slots that the ram, whose m_pCrew is null, could no longer release.
  EXPECT_EQ(ActiveFurther(), kFurtherActorCount - 2);
  EXPECT_EQ(m_pWorld->m_ActorList.Count(), dwListed);
  for (const S_CARRIED_GROUP& group : m_Mgr.m_aCrewGroups) EXPECT_EQ(group.bInUse, 0);
}

TEST_F(ActSpawnTest, ReleasingACrewTakesItOffTheList) {
  CActData* pRam = Engine(30, kActKindBatteringRam);
  SpawnSiegeCrew(pRam);
  // The ram itself and its four members. After ReleaseSiegeCrew the ram alone remains, as the
  // release does not remove the engine.
  EXPECT_EQ(m_pWorld->m_ActorList.Count(), 5u);
  ReleaseSiegeCrew(pRam);
  EXPECT_EQ(m_pWorld->m_ActorList.Count(), 1u);
  EXPECT_EQ(ActiveFurther(), 0u);
  EXPECT_EQ(pRam->m_pCrew, nullptr);
}

// --- mounts --------------------------------------------------------------------------------

TEST_F(ActSpawnTest, ABoatmanWithoutAFreeBoatBecomesAnOfficerWhereItStands) {
  CActData* pActor = AllocateActorSlot(9, 0, kSpawnPlayerNone);
  // Kind 0 is the boatman. With no boat to be had, SetupOfficerMount turns it into an ordinary
  // officer, stores 0xff as the boat index and leaves both the boat flag clear and the position as
  // it was.
  pActor->m_nActKind = 0;
  pActor->SetPosition(100.0f, 0.0f, 50.0f, 1.0f);
  SetupOfficerMount(pActor, nullptr, 400);
  EXPECT_EQ(pActor->m_nActKind, kActKindOfficer);
  EXPECT_EQ(pActor->m_bBoatIndex, 0xff);
  EXPECT_EQ(pActor->m_dwActFlags & kActFlagOnBoat, 0u);
  EXPECT_FLOAT_EQ(pActor->m_vPos[0], 100.0f);
}

TEST_F(ActSpawnTest, HorsesFromTheirParameterRows) {
  S_HORSE_PARAM& row = *GetHorseParam(4);
  // The row belongs to the global table, so it is copied here and written back once the horse has
  // taken its values.
  const S_HORSE_PARAM saved = row;
  row = MakeHorseParam(62, 2, 1, {200, 300, 700, 400, 260});
  row.m_byByte2 = 9;
  const float vPos[4] = {10.0f, 0.0f, 20.0f, 1.0f};
  // The heading 4.0 lies beyond pi, so the horse stores it one turn lower, 4 - 2 pi or about
  // -2.28.
  CActHorse* pHorse = SpawnHorse(4, 4.0f, vPos, 467);
  ASSERT_NE(pHorse, nullptr);
  EXPECT_EQ(pHorse->m_nActKind, kActKindHorse);
  EXPECT_EQ(pHorse->m_bUnitType, 62);
  EXPECT_EQ(pHorse->m_bTypeD, 2);
  EXPECT_EQ(pHorse->m_nHorseRow, 4);
  EXPECT_NEAR(pHorse->m_fYaw, 4.0f - kActTwoPi, 1e-5f);
  // The first two abilities are scaled by 0.05: 200 gives 10 and 300 gives 15.
  EXPECT_FLOAT_EQ(pHorse->m_fSpeedA, 10.0f);
  EXPECT_FLOAT_EQ(pHorse->m_fSpeedB, 15.0f);
  EXPECT_FLOAT_EQ(pHorse->m_fSpeedC, 14.4f);
  EXPECT_EQ(pHorse->m_nBaseValue, 13);  // 260 x 0.05
  EXPECT_EQ(pHorse->m_nCurrentValue, 13);
  EXPECT_EQ(pHorse->m_nStamina, 500);
  EXPECT_EQ(pHorse->m_bGrade, 4);
  EXPECT_EQ(m_pWorld->m_HorseList.Count(), 1u);
  row = saved;

  // Row 13 gives an officer no mount, yet SpawnHorse still makes a horse for it, with plain
  // values: speed 20, base value 20 and stamina 300.
  CActHorse* pPlain = SpawnHorse(13, 0.0f, vPos, 467);
  ASSERT_NE(pPlain, nullptr);
  EXPECT_FLOAT_EQ(pPlain->m_fSpeedA, 20.0f);
  EXPECT_EQ(pPlain->m_nBaseValue, 20);
  EXPECT_EQ(pPlain->m_nStamina, 300);

  CActData* pRider = AllocateActorSlot(4, kActKindOfficer, kSpawnPlayerNone);
  // MountHorse returns the horse's index in m_aHorse, links horse and rider both ways and puts the
  // rider in motion 68.
  const uint32_t dwIndex = MountHorse(pPlain, pRider);
  EXPECT_EQ(&m_pWorld->m_aHorse[dwIndex], pPlain);
  EXPECT_EQ(pRider->m_pMount, pPlain);
  EXPECT_EQ(pPlain->m_pRider, pRider);
  EXPECT_EQ(pRider->m_nMotion, 68);
}

TEST_F(ActSpawnTest, HorseSpeedValueTruncates) {
  const struct {
    uint32_t dwValue;
    int32_t nSpeed;
  } cases[] = {{0, 0}, {19, 0}, {20, 1}, {39, 1}, {500, 25}, {65535, 3276}};
  for (const auto& c : cases) {
    S_HORSE_PARAM row{};
    row.m_wAbility[4] = static_cast<uint16_t>(c.dwValue);
    EXPECT_EQ(GetHorseSpeedValue(row), c.nSpeed) << c.dwValue;
  }
}

TEST_F(ActSpawnTest, SavedHorsesComeBackWithTheirOwnersAndBadRecordsAreSkipped) {
  // The players' horses have their own slots in a battle.
  m_pWorld->m_aHorse[0].m_nHorseNumber = kHorseNumberPlayer1;
  // The restore looks up a player's horse by its number, so both slots must carry theirs before
  // RestoreSavedHorses runs.
  m_pWorld->m_aHorse[1].m_nHorseNumber = kHorseNumberPlayer2;
  S_ACT_SNAPSHOT& image = GetActSnapshot().m_Image;
  GetActSnapshot().Reset();
  image.aMount[0] = {{100.0f, 0.0f, 0.0f, 1.0f}, 0.5f, 0, 13, 465, {}};  // row 13: no horse
  // After position and yaw come the rider, the parameter row and the horse number. Rider 2 means
  // that nobody sits on the horse; 466 is the second player's own horse.
  image.aMount[1] = {{200.0f, 0.0f, 0.0f, 1.0f}, 0.5f, 2, 3, 466, {}};
  image.aMount[2] = {{300.0f, 0.0f, 0.0f, 1.0f}, 0.25f, 0, 5, 467, {}};
  // A position that is not a number must not reach the world, so this record is dropped although
  // its row and horse number are usable.
  image.aMount[3] = {{std::nanf(""), 0.0f, 0.0f, 1.0f}, 0.5f, 1, 5, 467, {}};
  RestoreSavedHorses(image);
  uint32_t dwLive = 0;
  for (const CActHorse& h : m_pWorld->m_aHorse) dwLive += h.m_bActive != 0 ? 1u : 0u;
  // Records 1 and 2 come back; record 0 has no horse row and record 3 no valid position.
  EXPECT_EQ(dwLive, 2u);
  CActHorse* pOwn = m_pWorld->FindHorseByOwnerA(1);
  ASSERT_NE(pOwn, nullptr);
  EXPECT_FLOAT_EQ(pOwn->m_vPos[0], 200.0f);
  // Owner and rider are kept apart: the horse belongs to player 1 while its rider entry is 2, for
  // none. That is why it is found by its owner and stands on the second list.
  EXPECT_EQ(pOwn->m_abOwner[1], 2);
  EXPECT_EQ(m_pWorld->m_HorseList2.Count(), 1u);  // the riderless one
  CActHorse* pRidden = m_pWorld->FindHorseByOwnerB(0);
  ASSERT_NE(pRidden, nullptr);
  EXPECT_EQ(pRidden->m_nHorseRow, 5);
  // The snapshot is global, so it is emptied again for the tests that follow.
  GetActSnapshot().Reset();
}

TEST_F(ActSpawnTest, ADamagedSaveListsAFreeHorseOnceAndTurnsAFarYawRound) {
  m_pWorld->m_aHorse[0].m_nHorseNumber = kHorseNumberPlayer1;
  S_ACT_SNAPSHOT& image = GetActSnapshot().m_Image;
  GetActSnapshot().Reset();
  // Both records name the first player's riderless horse; the second finds it live.
  image.aMount[2] = {{300.0f, 0.0f, 0.0f, 1.0f}, 1.0e9f, 2, 5, 465, {}};
  image.aMount[3] = {{300.0f, 0.0f, 0.0f, 1.0f}, 0.25f, 2, 5, 465, {}};
  RestoreSavedHorses(image);
  // The second record names a horse that is already live. Adding it again would put the same
  // object on the lists twice, so each list must hold it once.
  EXPECT_EQ(m_pWorld->m_HorseList.Count(), 1u);
  EXPECT_EQ(m_pWorld->m_HorseList2.Count(), 1u);
  // The yaw still comes from the first record, not the 0.25 of the second. Near 1e9 neighbouring
  // floats lie 64 apart, so taking off one turn at a time would never change the value; the angle
  // has to be reduced by a remainder.
  const float fYaw = m_pWorld->m_aHorse[0].m_fYaw;
  EXPECT_TRUE(fYaw >= -zeb2::kPi && fYaw <= zeb2::kPi) << fYaw;
  EXPECT_NEAR(fYaw, std::remainder(1.0e9f, kActTwoPi), 1e-3f);
  GetActSnapshot().Reset();
}

// --- the officer spawn -----------------------------------------------------------------------

TEST_F(ActSpawnTest, ComputerOfficersWearTheCostumeThePlayerDoesNot) {
  MakeBattle();
  S_CHARA_RECORD chara;
  // Makes the second player's costume readable to the spawn through the player record. Together
  // with the model set on the next line it says which model is worn and in which costume.
  GetPlayerInfo().m_Player[1].m_pFlowPlayer = &chara;
  CActResourceSet::Get().m_UnitModels.m_acPlayerModel[1] = 12;
  SetType(400, 12, 6);   // player 1's model
  SetType(401, 50, 9);   // a soldier model of group 9
  SetType(402, 50, 10);  // group 10
  SetType(403, 30, 6);   // a named model no player wears
  const struct {
    uint32_t dwType;
    uint32_t dwCostume;
    // The troop's variant is 3 in each case, so a 0 or 1 here can only come from the spawn's own
    // choice. For type 400 it is the opposite of the player's costume: costume 0 gives 1 and
    // costume 1 gives 0.
    uint8_t bVariant;
  } cases[] = {{400, 0, 1}, {400, 1, 0}, {401, 0, 0}, {402, 0, 1}, {403, 0, 0}};
  uint32_t n = 0;
  for (const auto& c : cases) {
    // Set before the spawn, which settles the variant once and stores it in the actor.
    chara.m_dwVariant = c.dwCostume;
    MakeOfficer(n, c.dwType, 3);
    const CActData* pActor = SpawnOfficerActor(n, S_OFFICER_SPAWN_RECORD{}, kSpawnPlayerNone);
    ASSERT_NE(pActor, nullptr);
    EXPECT_EQ(pActor->m_bTypeD, c.bVariant) << c.dwType << " costume " << c.dwCostume;
    ++n;
  }
  // Without a group or a named model the troop's variant holds.
  SetType(404, 50, 6);
  // Model 50 in class 6 meets none of the special cases, so the 3 of the troop goes through
  // unchanged.
  MakeOfficer(n, 404, 3);
  EXPECT_EQ(SpawnOfficerActor(n, S_OFFICER_SPAWN_RECORD{}, kSpawnPlayerNone)->m_bTypeD, 3);
}

TEST_F(ActSpawnTest, OfficerSpawnFillsTheActorFromRecordAndType) {
  MakeBattle();
  SetType(400, 30, 0);
  // Troop variant 0 and level 2 differ, so the expected 2 in m_bHoldMode and in the weapon's
  // m_bTypeD can be traced to the level.
  MakeOfficer(8, 400, 0, 2);
  m_pState->m_OfficerEntry[8].m_dwValue5 = 3;
  S_OFFICER_SPAWN_RECORD record;
  record.m_vPos[0] = 500.0f;
  record.m_fHeading = 1.0f;
  // The four values become attack, defense, full life and charge gauge, in this order. The second
  // one, 2000, is held at 1000.
  record.m_nValue[0] = 310;
  record.m_nValue[1] = 2000;  // above the limit
  record.m_nValue[2] = 800;
  record.m_nValue[3] = 120;
  // A negative life asks for full life, so the actor starts at its maximum of 800.
  record.m_fLife = -1.0f;
  record.m_dwWeapon = kBothWeapons;
  CActData* pActor = SpawnOfficerActor(8, record, kSpawnPlayerNone);
  ASSERT_NE(pActor, nullptr);
  EXPECT_EQ(pActor->m_nOfficer, 8);
  EXPECT_EQ(pActor->m_nActKind, kActKindOfficer);
  EXPECT_EQ(pActor->m_bUnitType, 30);
  EXPECT_EQ(pActor->m_bTypeC, 47);
  EXPECT_EQ(pActor->m_abHeldObject[1], kBothWeapons);
  EXPECT_EQ(pActor->m_bHoldMode, 2);
  ASSERT_NE(pActor->m_pWeapon, nullptr);
  EXPECT_EQ(pActor->m_pWeapon->m_bTypeD, 2);
  EXPECT_FLOAT_EQ(pActor->m_vPos[0], 500.0f);
  EXPECT_FLOAT_EQ(pActor->m_fYaw, 1.0f);
  EXPECT_FLOAT_EQ(pActor->m_fAttack, 310.0f);
  EXPECT_FLOAT_EQ(pActor->m_fDefense, 1000.0f);
  EXPECT_FLOAT_EQ(pActor->m_Life.m_fLifeMax, 800.0f);
  EXPECT_FLOAT_EQ(pActor->m_Life.m_fLife, 800.0f);
  EXPECT_FLOAT_EQ(pActor->m_Charge.m_fChargeGauge, 120.0f);
  EXPECT_FLOAT_EQ(pActor->m_fSpeedA, 14.0f);
  EXPECT_FLOAT_EQ(pActor->m_fSpeedB, 50.0f);  // 90 held at 50
  EXPECT_FLOAT_EQ(pActor->m_fSpeedC, 12.0f);
  EXPECT_EQ(pActor->m_nSpecialMode, 3u);
  EXPECT_EQ(pActor->m_pMount, nullptr);

  // A siege engine's class spawns the engine with its crew.
  SetType(410, 68, 13);
  // Class 13 is the battering ram. SpawnOfficerActor finds the kind from the type's class and
  // brings in the four crew members by itself, even with a default record.
  MakeOfficer(9, 410);
  CActData* pRam = SpawnOfficerActor(9, S_OFFICER_SPAWN_RECORD{}, kSpawnPlayerNone);
  ASSERT_NE(pRam, nullptr);
  EXPECT_EQ(pRam->m_nActKind, kActKindBatteringRam);
  ASSERT_NE(pRam->m_pCrew, nullptr);
  EXPECT_EQ(pRam->m_pCrew->nCount, 4);
}

TEST_F(ActSpawnTest, NoSlotTakesNothing) {
  MakeBattle();
  SetType(410, 68, 13);
  MakeOfficer(9, 410);
  // Takes slot 9 beforehand, so the spawn below fails at its first need. The slot must be secured
  // before a weapon or crew is drawn, or the null result would leave those without an owner.
  AllocateActorSlot(9, kActKindOfficer, kSpawnPlayerNone);
  S_OFFICER_SPAWN_RECORD record;
  record.m_dwWeapon = kBothWeapons;
  EXPECT_EQ(SpawnOfficerActor(9, record, kSpawnPlayerNone), nullptr);
  EXPECT_EQ(ActiveWeapons(), 0u);
  EXPECT_EQ(ActiveFurther(), 0u);
  EXPECT_EQ(m_pWorld->m_ActorList.Count(), 1u);
}

TEST_F(ActSpawnTest, EnteringOnTheGroundStartsTheEntryMotionAndTakesNoHorse) {
  MakeBattle();
  SetType(400, 59, 6, 2);  // cavalry: rides unless entering
  MakeOfficer(1, 400);
  MakeOfficer(2, 400);
  S_OFFICER_SPAWN_RECORD entering;
  // A value above zero makes the officer enter on foot: kind 4 and motion 304, and horse row 2 is
  // passed over. Officer 2 has the same type and a default record, and it does ride.
  entering.m_fEntering = 0.5f;
  CActData* pIn = SpawnOfficerActor(1, entering, kSpawnPlayerNone);
  ASSERT_NE(pIn, nullptr);
  EXPECT_EQ(pIn->m_nActKind, 4);
  EXPECT_EQ(pIn->m_nMotion, 304);
  EXPECT_EQ(pIn->m_pMount, nullptr);
  CActData* pOn = SpawnOfficerActor(2, S_OFFICER_SPAWN_RECORD{}, kSpawnPlayerNone);
  ASSERT_NE(pOn, nullptr);
  ASSERT_NE(pOn->m_pMount, nullptr);
  EXPECT_EQ(pOn->m_pMount->m_nHorseRow, 2);
  EXPECT_EQ(pOn->m_nMotion, 68);

  // The services: the mount's row, then the removal.
  CBattleActorServices services;
  uint32_t dwRow = 0;
  EXPECT_TRUE(services.GetActorMountHorseRow(2, &dwRow));
  EXPECT_EQ(dwRow, 2u);
  // Officer 1 is live but has no mount, which the service reports as false and not as some row.
  EXPECT_FALSE(services.GetActorMountHorseRow(1, &dwRow));
  services.RemoveActor(2);
  EXPECT_EQ(pOn->m_bActive, 0);
  EXPECT_EQ(m_pWorld->m_ActorList.Count(), 1u);
}

TEST_F(ActSpawnTest, APlayersEyeLandsBehindItsAnchor) {
  // BindPlayerToView takes the player's view from this set, so the set must exist first. TearDown
  // destroys it.
  ASSERT_NE(CreateBattleViewSet(), nullptr);
  CActData* pPlayer = AllocateActorSlot(3, kActKindOfficer, 0);
  const float vPos[4] = {1000.0f, 20.0f, -400.0f, 1.0f};
  pPlayer->WarpTo(vPos);
  // Has to be set before the binding, because the eye's offset is turned by the actor's angles at
  // that moment.
  pPlayer->m_fYaw = 0.5f;
  BindPlayerToView(pPlayer, 0);
  EXPECT_NE(pPlayer->m_dwActFlags & kActFlagPlayer1, 0u);
  EXPECT_EQ(m_pWorld->m_aPlayer[0].m_dwPlayerNumber, 0u);
  CView* pView = GetBattleViewSet()->GetPlayerView(0);
  EXPECT_EQ(m_pWorld->m_aPlayer[0].m_pCommandView, pView);
  S_MATRIX44 m;
  const S_VECTOR4 vAngles{0.0f, 0.5f, 0.0f, 0.0f};
  Matrix44FromEulerXYZ(&m, &vAngles);
  // The eye sits 300 above and 500 behind the anchor. With yaw 0.5 the offset turns to about -240
  // in x and -439 in z, which is the direction the last two checks test.
  const S_VECTOR4 vBehind{0.0f, 300.0f, -500.0f, 0.0f};
  S_VECTOR4 vOffset{};
  Vec4TransformNormal(&vOffset, &m, &vBehind);
  EXPECT_NEAR(pView->m_vEye.x, pPlayer->m_vAnchorPos[0] + vOffset.x, 1e-2f);
  EXPECT_NEAR(pView->m_vEye.y, pPlayer->m_vAnchorPos[1] + vOffset.y, 1e-2f);
  EXPECT_NEAR(pView->m_vEye.z, pPlayer->m_vAnchorPos[2] + vOffset.z, 1e-2f);
  // Behind the actor: yaw 0.5 faces +x and +z, so the eye lies the other way.
  EXPECT_LT(pView->m_vEye.x, 1000.0f);
  EXPECT_LT(pView->m_vEye.z, -400.0f);
}

// Game data that lacks a player's model leaves that player's officer unseen: the spawn
// says so on the debug output. A computer officer without one passes unremarked.
TEST_F(ActSpawnTest, APlayersOfficerWithoutItsModelIsNamedOnTheDebugOutput) {
  ASSERT_NE(CreateBattleViewSet(), nullptr);
  MakeBattle();
  SetType(466, 5, 0);
  SetType(400, 30, 0);
  MakeOfficer(1, 466);
  MakeOfficer(2, 400);
  plat::EnableDebugOutput(true);
  // The capture is closed before the first ASSERT, so a failing one cannot leave stderr redirected
  // for later tests.
  testing::internal::CaptureStderr();
  // The player index is 1, while the message counts from one and says player 2.
  const CActData* pPlayer = SpawnOfficerActor(1, S_OFFICER_SPAWN_RECORD{}, 1);
  const CActData* pComputer = SpawnOfficerActor(2, S_OFFICER_SPAWN_RECORD{}, kSpawnPlayerNone);
  const std::string sSaid = testing::internal::GetCapturedStderr();
  plat::EnableDebugOutput(false);
  ASSERT_NE(pPlayer, nullptr);
  ASSERT_NE(pComputer, nullptr);
  EXPECT_EQ(pPlayer->m_pModelData, nullptr);
  // The whole output is compared, so one more line, for instance about the computer officer's
  // model 30, would fail the test.
  EXPECT_EQ(sSaid,
            "actors: player 2's officer has no model (unit model 5 is not in the game data); it is not drawn\n");
}

// --- removal ---------------------------------------------------------------------------------

int g_nPiecesRegistered = 0;
// The ops table takes a plain function pointer, which cannot carry state, so the count lives in a
// global that the test resets before use.
void CountPieces(CActData*) { ++g_nPiecesRegistered; }

// A bullet table where every type flies, for the vanish marker.
void InstallSpawnBulletTable() {
  std::vector<S_BULLET_DATA_ROW> rows(kBulletTypeCount, S_BULLET_DATA_ROW{});
  for (S_BULLET_DATA_ROW& row : rows) {
    row.attack.byAttackLevel = 3;
    row.attack.abyHitSpark[0] = 0xff;
    row.byLaunchEffect = 0xff;
    row.bySound = 0xff;
    row.attack.aHit[0].byEndFrame = 0xff;
  }
  const std::vector<uint8_t> file = tools::BuildBulletDataFile(rows);
  SetBulletDataTable(file.data(), file.size());
}

TEST_F(ActSpawnTest, RemovalInAMenuSceneLeavesTheListAlone) {
  // There is no MakeBattle here. The actor is defeated and far enough in motion 307 to go in a
  // battle, but without a battle state it has to stay active.
  CActData* pActor = AllocateActorSlot(2, kActKindOfficer, kSpawnPlayerNone);
  pActor->m_Life.m_fLife = 0.0f;
  pActor->m_nMotion = 307;
  pActor->m_fMotionFrame = 3.0f;
  // Starts at the opposite of the expected value, so the check fails if the call does not write
  // it. The return value alone does not say that the actor was removed.
  bool bRemoved = true;
  EXPECT_TRUE(m_Mgr.CheckActorRemoval(pActor, &bRemoved));
  EXPECT_FALSE(bRemoved);
  EXPECT_EQ(pActor->m_bActive, 1);
}

TEST_F(ActSpawnTest, ADefeatedEngineRegistersItsPiecesOnce) {
  // A copy of the catapult's table with one entry replaced; the shared table stays as it is. The
  // engine gets the shared one back at the end, because the copy dies with the test while the
  // engine's slot is still to be released.
  S_ACT_DATA_OPS ops = g_ActCatapultOps;
  ops.pfnRegisterCollisionPieces = &CountPieces;
  CActData* pEngine = Engine(20, kActKindCatapult);
  pEngine->SetOps(&ops);
  pEngine->m_Life.m_fLife = 0.0f;
  g_nPiecesRegistered = 0;
  bool bRemoved = true;
  // The check runs once per frame for as long as the wreck stands, so registering the pieces on
  // each call would add them sixty times.
  for (int f = 0; f < 60; ++f) EXPECT_TRUE(m_Mgr.CheckActorRemoval(pEngine, &bRemoved));
  EXPECT_EQ(g_nPiecesRegistered, 1);
  pEngine->SetOps(&g_ActCatapultOps);
}

TEST_F(ActSpawnTest, AnExtraActorIsRemovedInABattle) {
  MakeBattle();
  // A crew member is no officer: in a battle it is removed by the check itself, without an AI
  // service being registered.
  CActData* pCrew = AllocateActorSlot(0, 7, kSpawnPlayerNone);
  pCrew->m_Life.m_fLife = 0.0f;
  pCrew->m_nMotion = 307;
  pCrew->m_fMotionFrame = 1.0f;
  bool bRemoved = false;
  EXPECT_TRUE(m_Mgr.CheckActorRemoval(pCrew, &bRemoved));
  EXPECT_TRUE(bRemoved);
  EXPECT_EQ(pCrew->m_bActive, 0);
  EXPECT_EQ(m_pWorld->m_ActorList.Count(), 0u);
}

// The AI's officer removal: it takes the officer's actor away, or refuses (a protected
// officer).
class CWithdrawingAi final : public CBattleAiServicesDouble {
 public:
  // Registers itself for as long as it lives, and the destructor clears the registration, so the
  // pointer never outlasts the object.
  explicit CWithdrawingAi(bool bWithdraws) : m_bWithdraws(bWithdraws) { RegisterBattleAiServices(this); }
  ~CWithdrawingAi() override { RegisterBattleAiServices(nullptr); }
  bool WithdrawOfficer(uint32_t dwEntry) override {
    if (m_bWithdraws) RemoveExtraActor(static_cast<int32_t>(dwEntry));
    return m_bWithdraws;
  }
  // Unlike WithdrawOfficer this call returns nothing. The removal check cannot ask whether the
  // officer went and has to find out from the state of the world.
  void OnOfficerVanished(uint32_t dwEntry) override {
    if (m_bWithdraws) RemoveExtraActor(static_cast<int32_t>(dwEntry));
  }

 private:
  bool m_bWithdraws;
};

TEST_F(ActSpawnTest, ADownedOfficerCountsAsRemovedOnlyWhenItLeftTheList) {
  MakeBattle();
  // Reporting an officer still listed as removed would keep the action pass on it.
  enum EAi { kNoAi, kRefuses, kWithdraws };
  const struct {
    EAi eAi;
    bool bDefeated;  // else its respite runs out
    bool bRemoved;
  } cases[] = {{kNoAi, true, false},     {kRefuses, true, false},  {kWithdraws, true, true},
               {kNoAi, false, false},    {kRefuses, false, false}, {kWithdraws, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ai " << c.eAi << (c.bDefeated ? " defeated" : " vanishing"));
    std::unique_ptr<CWithdrawingAi> pAi;
    // Made anew for each case and destroyed at the end of the pass, so a case without AI really
    // finds none registered.
    if (c.eAi != kNoAi) pAi = std::make_unique<CWithdrawingAi>(c.eAi == kWithdraws);
    CActData* pActor = AllocateActorSlot(4, kActKindOfficer, kSpawnPlayerNone);
    ASSERT_NE(pActor, nullptr);
    if (c.bDefeated) {
      pActor->m_Life.m_fLife = 0.0f;
      pActor->m_nMotion = 307;
      pActor->m_fMotionFrame = 1.0f;
    } else {
      pActor->m_Life.m_fLife = 50.0f;
      // The respite falls by one per call, so 0.5 runs out in the single call below. Life stays
      // above zero to keep the defeat path out of it.
      pActor->m_fRespiteTimer = 0.5f;
    }
    bool bRemoved = !c.bRemoved;
    EXPECT_TRUE(m_Mgr.CheckActorRemoval(pActor, &bRemoved));
    EXPECT_EQ(bRemoved, c.bRemoved);
    // The reported flag and the list have to agree: the count is 0 just where bRemoved is true.
    EXPECT_EQ(m_pWorld->m_ActorList.Count(), c.bRemoved ? 0u : 1u);
    // Officer number 4 is used in each case, so an actor that was kept must free the slot before
    // the next allocation. Reading pActor after a removal is fine, as it points at a fixed slot of
    // the world.
    if (pActor->m_bActive != 0) RemoveExtraActor(4);
  }
}

TEST_F(ActSpawnTest, TheRespiteCountsDownThenTheActorVanishes) {
  CActData* pActor = AllocateActorSlot(2, kActKindOfficer, kSpawnPlayerNone);
  pActor->m_Life.m_fLife = 50.0f;
  pActor->SetPosition(10.0f, 5.0f, 20.0f, 1.0f);
  // Three calls use it up: 3 to 2 and 2 to 1 return false, and the third reaches zero and returns
  // true.
  pActor->m_fRespiteTimer = 3.0f;
  bool bRemoved = true;
  EXPECT_FALSE(m_Mgr.CheckActorRemoval(pActor, &bRemoved));
  EXPECT_FALSE(m_Mgr.CheckActorRemoval(pActor, &bRemoved));
  // Without a bullet world the actor still goes.
  EXPECT_TRUE(m_Mgr.CheckActorRemoval(pActor, &bRemoved));
  // With one, its vanish marker is fired where it stood.
  InstallSpawnBulletTable();
  CBulletWorld bullets;
  bullets.Reset();
  // The manager only borrows this local bullet world, so the pointer is cleared again before the
  // test ends.
  m_Mgr.m_pBulletWorld = &bullets;
  pActor->m_fRespiteTimer = 0.5f;
  EXPECT_TRUE(m_Mgr.CheckActorRemoval(pActor, &bRemoved));
  // True was returned because the respite ended, yet nothing left the list: no battle is set up
  // here.
  EXPECT_FALSE(bRemoved);
  ASSERT_EQ(bullets.m_Live.Count(), 1u);
  EXPECT_EQ(bullets.m_Live[0]->m_wType, kVanishBulletType);
  EXPECT_EQ(bullets.m_Live[0]->m_nOwner, kBulletOwnerNone);
  // The marker is fired 100 above the actor's place: 5 + 100 = 105.
  EXPECT_FLOAT_EQ(bullets.m_Live[0]->m_vPos[1], 105.0f);
  m_Mgr.m_pBulletWorld = nullptr;
  ClearBulletDataTable();
  // A healthy actor without a countdown stays.
  EXPECT_FALSE(m_Mgr.CheckActorRemoval(pActor, &bRemoved));
}

TEST_F(ActSpawnTest, RemovalByNumberAndList) {
  CActData* a = AllocateActorSlot(1, kActKindOfficer, kSpawnPlayerNone);
  CActData* b = AllocateActorSlot(2, kActKindOfficer, kSpawnPlayerNone);
  CActData* c = AllocateActorSlot(3, kActKindOfficer, kSpawnPlayerNone);
  // Removing the middle of three shows that the list closes the gap and keeps its order, a before
  // c.
  RemoveActorByNumber(2);
  EXPECT_EQ(b->m_bActive, 0);
  ASSERT_EQ(m_pWorld->m_ActorList.Count(), 2u);
  EXPECT_EQ(m_pWorld->m_ActorList[0], a);
  EXPECT_EQ(m_pWorld->m_ActorList[1], c);
  RemoveActorByNumber(2);  // no longer active: nothing
  RemoveExtraActor(3);
  EXPECT_EQ(m_pWorld->m_ActorList.Count(), 1u);
  // c left the list with RemoveExtraActor, so a further removal finds nothing and says so with
  // false.
  EXPECT_FALSE(RemoveFromActorList(m_pWorld->m_ActorList, c));
}

}  // namespace

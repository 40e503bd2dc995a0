// The battle's actor manager from Create to Delete on a writer-made battle: the members
// it makes in the game heap, a member the heap cannot hold, the battle buffers, and
// what start, restart and end leave behind, down to the heap's baseline.
#include <gtest/gtest.h>

#include "actor/scene/act_blob_shadows.h"
#include "actor/act_tactics.h"
#include "actor/combat/bombard_area.h"
#include "actor/combat/actor_contacts.h"
#include "actor/scene/act_cloth_sway.h"
#include "actor/scene/act_model_world.h"
#include "actor/scene/act_reserve.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/boat_sink.h"
#include "actor/bullets/bullet_world.h"
#include "actor/resources/act_scene_loading.h"
#include "app/core/game_heap.h"
#include "battle/core/battle_state.h"
#include "tests/actor/act_loading_fixture.h"
#include "tests/support/doubles/battle_sound_services_double.h"

namespace actor_test {
namespace {

// Loop sounds that play until stopped; the stops are counted.
class CMgrLoopSound final : public CBattleSoundServicesDouble {
 public:
  // One handle stands for the whole service, so a test plays a loop by storing its handle in
  // m_dwPlaying.
  bool IsSEPlaying(uint32_t dwHandle) override { return dwHandle == m_dwPlaying; }
  void StopSE(uint32_t dwHandle) override {
    // The count rises on each call, even for a handle that is not playing, so a count of 1 proves
    // that exactly one stop was asked for.
    ++m_nStops;
    if (dwHandle == m_dwPlaying) m_dwPlaying = 0;
  }
  uint32_t m_dwPlaying = 0;
  int m_nStops = 0;
};

// The fixture holds the manager in m_pMgr so that one left behind by a failed ASSERT, which
// returns from the test at once, is still deleted in TearDown.
class ActionMgrLifecycleTest : public ActLoadingTest {
 protected:
  // A test that deletes its manager itself must null m_pMgr, or it would be deleted twice here.
  // The manager goes before the base teardown because a test may have pointed it at the fixture's
  // own resource set.
  void TearDown() override {
    CActionMgr::Delete(m_pMgr);
    m_pMgr = nullptr;
    // Neither EndBattle nor Delete is relied on to clear this global flag, so it is cleared by
    // hand and does not reach the next test.
    SetActBattleRunning(false);
    ActLoadingTest::TearDown();
  }

  // A record counts as free only when all three fields are at rest; a cleared bActive with a
  // leftover boat or time still fails.
  static bool AllBoatSinksFree(const CActionMgr& mgr) {
    for (const S_BOAT_SINK& record : mgr.m_aBoatSink) {
      if (record.bActive != 0 || record.bBoat != kBoatSinkNone || record.fTime != 0.0f) return false;
    }
    return true;
  }
  static bool AllMarkersInactive(const CActionMgr& mgr) {
    for (const S_AREA_MARKER& marker : mgr.m_aAreaMarkers) {
      if (marker.bActive != 0) return false;
    }
    return true;
  }

  CActionMgr* m_pMgr = nullptr;
};

TEST_F(ActionMgrLifecycleTest, CreateMakesEveryMemberAndDeleteGivesTheHeapBack) {
  // The battle state and the frame step of 2 are deliberately not what Create leaves. The checks
  // for null and 1.0 below would otherwise pass even if Create touched neither.
  CBattleState state;
  SetActBattleState(&state);
  SetActFrameStep(2.0f);
  // The two baselines run in opposite directions: the game heap reports free bytes, which fall as
  // members are made, and the engine allocator reports used bytes, which rise.
  const uint32_t dwHeap = HeapFreeBytes();
  const uint32_t dwEngine = EngineUsedBytes();

  m_pMgr = CActionMgr::Create();
  ASSERT_NE(m_pMgr, nullptr);
  EXPECT_EQ(GetActiveActionMgr(), m_pMgr);
  EXPECT_EQ(GetActBattleState(), nullptr);
  EXPECT_EQ(GetActFrameStep(), 1.0f);
  EXPECT_EQ(m_pMgr->m_pResourceSet, &CActResourceSet::Get());
  // The casts give the list a single element type, which a braced list in a range-for needs.
  for (const void* p : {static_cast<const void*>(m_pMgr->m_pActWorld), static_cast<const void*>(m_pMgr->m_pModelWorld),
                        static_cast<const void*>(m_pMgr->m_pBulletWorld), static_cast<const void*>(m_pMgr->m_pContacts),
                        static_cast<const void*>(m_pMgr->m_pClothSway), static_cast<const void*>(m_pMgr->m_pReserve),
                        static_cast<const void*>(m_pMgr->m_pBlobShadows)}) {
    EXPECT_NE(p, nullptr);
  }
  EXPECT_EQ(m_pMgr->m_pModelWorld->m_pBlobShadows, m_pMgr->m_pBlobShadows) << "the visibility pass feeds the list";
  EXPECT_EQ(m_pMgr->m_pContacts->m_pTree, nullptr) << "the quadtree comes with the battle buffers";
  EXPECT_TRUE(AllBoatSinksFree(*m_pMgr));
  // The match is exact because the next test works out its shortages from this same figure.
  EXPECT_EQ(dwHeap - HeapFreeBytes(), CActionMgr::GetCreateHeapBytes());

  ASSERT_TRUE(m_pMgr->CreateBattleBuffers(false));
  ASSERT_NE(m_pMgr->m_pContacts->m_pTree, nullptr);
  EXPECT_GE(EngineUsedBytes() - dwEngine, kContactTreeBytes);

  // Deleted without EndBattle, so Delete alone has to return the members and the battle buffers.
  CActionMgr::Delete(m_pMgr);
  m_pMgr = nullptr;
  EXPECT_EQ(GetActiveActionMgr(), nullptr);
  EXPECT_EQ(HeapFreeBytes(), dwHeap);
  EXPECT_EQ(EngineUsedBytes(), dwEngine);
}

TEST_F(ActionMgrLifecycleTest, AMemberTheHeapCannotHoldFailsCreateCleanly) {
  // These are the sizes of whole 16-aligned blocks as the heap counts them, not plain sizeof
  // values, so they can be summed and compared with the free bytes.
  const size_t nManager = CGameHeap::GetAlignedBlockSize(sizeof(CActionMgr), 16);
  const size_t nLast = CGameHeap::GetAlignedBlockSize(sizeof(CActBlobShadows), 16);
  const size_t nAll = CActionMgr::GetCreateHeapBytes();
  struct S_CASE {
    const char* pName;
    size_t nRoom;  // bytes left free for Create
    bool bMade;
  };
  const size_t nUpToModelWorld = nManager + CGameHeap::GetAlignedBlockSize(sizeof(CActWorld), 16) +
                                 CGameHeap::GetAlignedBlockSize(sizeof(CActModelWorld), 16);
  // Each failing case leaves room up to a given member plus a few spare bytes, so Create stops at
  // a different depth and has a different number of members to give back.
  const S_CASE aCases[] = {
      {"the manager alone", nManager + 16, false},
      {"the model world without its entries", nUpToModelWorld + 16, false},
      {"all but the last member", nAll - nLast + 16, false},
      {"everything", nAll + 64, true},
  };
  // A failed Create returns null and the loop expects the active manager to equal that result, so
  // no earlier manager may still be registered.
  SetBattleActionMgr(nullptr);
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pName);
    // A hog block leaves the room (one free block; the heap's own slack included).
    const size_t nFree = HeapFreeBytes();
    // The sizes are unsigned: without this guard the subtraction below could wrap to a huge
    // request. With 10,000 bytes free and a room of 1,000, the hog asks for 8,936 and leaves at
    // most 1,064.
    ASSERT_GT(nFree, c.nRoom + 64);
    void* pHog = GameHeapAlloc(16, nFree - c.nRoom - 64);
    ASSERT_NE(pHog, nullptr);
    // Measured after the hog is taken, so the comparison covers Create and Delete alone.
    const uint32_t dwBefore = HeapFreeBytes();
    CActionMgr* pMgr = CActionMgr::Create();
    EXPECT_EQ(pMgr != nullptr, c.bMade);
    EXPECT_EQ(GetActiveActionMgr(), pMgr);
    // In the failing cases this passes null, which Delete has to accept.
    CActionMgr::Delete(pMgr);
    EXPECT_EQ(HeapFreeBytes(), dwBefore) << "what was made went back";
    GetGameHeap().Free(pHog);
  }
}

// The model world's 700 entries and 200 plain entries are two blocks of the game heap,
// taken with the world and given back with it. Without room for them the world is
// still made, with no entries: it binds and shows nothing.
TEST_F(ActionMgrLifecycleTest, TheModelWorldsEntriesAreBlocksOfTheGameHeapOrNone) {
  const size_t nWorld = CGameHeap::GetAlignedBlockSize(sizeof(CActModelWorld), 16);
  const size_t nEntries = CGameHeap::GetAlignedBlockSize(sizeof(CModelObj) * CActModelWorld::kEntryCount, 16);
  const size_t nPlain = CGameHeap::GetAlignedBlockSize(sizeof(CModelObjUnunit) * CActModelWorld::kPlainCount, 16);
  {
    const uint32_t dwBefore = HeapFreeBytes();
    CActModelWorld* pWorld = MakeInHeap<CActModelWorld>();
    ASSERT_NE(pWorld, nullptr);
    // With ample room the world costs exactly three blocks: its own and one for each pool.
    EXPECT_EQ(dwBefore - HeapFreeBytes(), nWorld + nEntries + nPlain);
    EXPECT_EQ(CActModelWorld::GetEntryPoolHeapBytes(), nEntries + nPlain);
    EXPECT_TRUE(pWorld->HasEntryPools());
    EXPECT_NE(pWorld->FindFreeEntry(), nullptr);
    EXPECT_NE(pWorld->FindFreePlainEntry(), nullptr);
    DestroyInHeap(&pWorld);
    EXPECT_EQ(HeapFreeBytes(), dwBefore);
  }
  struct S_CASE {
    const char* pName;
    size_t nRoom;  // bytes left free for the world
  };
  // In the first case the 700 entries would fit and only the plain ones would not; in the second
  // neither pool fits.
  const S_CASE aCases[] = {
      {"the world and its entries, not its plain entries", nWorld + nEntries + 16},
      {"the world alone", nWorld + 16},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pName);
    const size_t nFree = HeapFreeBytes();
    ASSERT_GT(nFree, c.nRoom + 64);
    void* pHog = GameHeapAlloc(16, nFree - c.nRoom - 64);
    ASSERT_NE(pHog, nullptr);
    const uint32_t dwBefore = HeapFreeBytes();
    CActModelWorld* pWorld = MakeInHeap<CActModelWorld>();
    ASSERT_NE(pWorld, nullptr);
    // The pools are all or nothing. Even where the first one fits, its block must be back in the
    // heap once the second fails, so both cases cost the same.
    EXPECT_EQ(dwBefore - HeapFreeBytes(), nWorld) << "the world's own block alone";
    EXPECT_FALSE(pWorld->HasEntryPools());
    EXPECT_EQ(pWorld->FindFreeEntry(), nullptr);
    EXPECT_EQ(pWorld->FindFreePlainEntry(), nullptr);
    CActData actor;
    EXPECT_EQ(pWorld->GetBodyEntry(&actor), nullptr);
    EXPECT_EQ(actor.m_pModelObj, nullptr);
    // Both calls walk the entries in a normal battle; here they have to get through with no pools
    // at all.
    pWorld->ReleasePlainEntries();
    pWorld->EndBattle();
    DestroyInHeap(&pWorld);
    EXPECT_EQ(HeapFreeBytes(), dwBefore);
    GetGameHeap().Free(pHog);
  }
}

TEST_F(ActionMgrLifecycleTest, StartRestartAndEndOfABattle) {
  CLinkDataWriter writer;
  AddActorAssets(&writer);
  AddBattleFiles(&writer);
  OpenBattle(writer);
  LoadCommon(m_Set);
  // Taken after LoadCommon, so the common resources, which stay loaded throughout, do not show up
  // as a leak at the end.
  const uint32_t dwHeap = HeapFreeBytes();
  const uint32_t dwEngine = EngineUsedBytes();

  m_pMgr = CActionMgr::Create();
  ASSERT_NE(m_pMgr, nullptr);
  // Create picks the global resource set. The switch to the fixture's set has to come before
  // StartBattle, which loads the battle's models into whichever set the manager points at.
  m_pMgr->m_pResourceSet = &m_Set;
  ASSERT_TRUE(m_pMgr->CreateBattleBuffers(false));
  // The flag, cut-in kind and clock get values that differ from the expected ones, so the checks
  // after StartBattle prove that it wrote them.
  SetActBattleRunning(false);
  m_pMgr->m_nCutInKind = 2;
  m_pMgr->m_fFrameClock = 9.0f;
  m_pMgr->StartBattle(m_pDevice, nullptr);

  EXPECT_TRUE(IsActBattleRunning());
  EXPECT_EQ(m_pMgr->m_nCutInKind, 4);
  EXPECT_EQ(m_pMgr->m_fCutInTime, 0.0f);
  EXPECT_EQ(m_pMgr->m_fFrameClock, 0.0f);
  EXPECT_EQ(m_pMgr->m_pClothSway->byEnabled, 1);
  EXPECT_EQ(m_pMgr->m_aWeaponNodes[14].bKind, 2);
  EXPECT_EQ(m_pMgr->m_aWeaponNodes[14].bFirstFrame, 1);
  EXPECT_TRUE(AllMarkersInactive(*m_pMgr));
  EXPECT_TRUE(AllBoatSinksFree(*m_pMgr));
  EXPECT_NE(m_Set.m_UnitModels.FindResource(kPlayerCharacter), nullptr) << "the battle's models loaded";
  EXPECT_EQ(GetActiveTechPool(), m_pMgr->m_pTechList) << "the tactic hooks work on the battle's list";
  EXPECT_EQ(m_pMgr->m_pBombardArea->vCentre[3], 1.0f);
  // Kept for the second start: RestartBattle drops the darkness to 0 and StartBattle must bring
  // back this same value.
  const float fDarkness = m_pMgr->m_pBlobShadows->m_fDarkness;

  // A battle under way: a boat sinking, a marker, a listed actor, the clock and a cut-in.
  StartBoatSink(m_pMgr->m_aBoatSink, 3);
  const float vMarker[4] = {100.0f, 0.0f, 100.0f, 1.0f};
  m_pMgr->AddAreaMarker(vMarker, 0.0f, 1, 0);
  CActData* pActor = m_pMgr->m_pActWorld->CreateKindInOfficerSlot(4, 0);
  ASSERT_NE(pActor, nullptr);
  pActor->Activate();
  m_pMgr->m_pActWorld->m_ActorList.Append(pActor);
  m_pMgr->m_aWeaponNodes[0].bInUse = 1;
  m_pMgr->m_aCrewGroups[2].bInUse = 1;
  m_pMgr->m_aCrewGroups[2].nCount = 2;
  // Neither the start's value nor 0 is assumed here; 0.6 merely has to be gone after the restart.
  m_pMgr->m_pBlobShadows->m_fDarkness = 0.6f;
  // 120 and 1 differ from the 0 and 4 that StartBattle sets, so finding them unchanged later shows
  // that a restart does not run the start's resets.
  m_pMgr->m_fFrameClock = 120.0f;
  m_pMgr->m_nCutInKind = 1;
  // A bombardment under way with its loop sound.
  CMgrLoopSound sound;
  RegisterBattleSoundServices(&sound);
  const float vCentre[4] = {500.0f, 0.0f, 500.0f, 1.0f};
  const float vSource[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  StartBombardArea(m_pMgr->m_pBombardArea, 600.0f, 2, 1, vCentre, vSource);
  // The area and the sound double get the same handle, so a stop for 77 also clears m_dwPlaying; a
  // stop for another handle would be counted but leave it at 77.
  m_pMgr->m_pBombardArea->hSound = sound.m_dwPlaying = 77;

  m_pMgr->RestartBattle();
  // The double is a local of this test, so it is unregistered before anything can call it after
  // its lifetime.
  RegisterBattleSoundServices(nullptr);
  EXPECT_EQ(sound.m_nStops, 1) << "the loop does not play on without its handle";
  EXPECT_EQ(sound.m_dwPlaying, 0u);
  EXPECT_EQ(m_pMgr->m_pBombardArea->hSound, 0u);
  EXPECT_EQ(m_pMgr->m_pBombardArea->fDuration, 0.0f);
  EXPECT_TRUE(AllBoatSinksFree(*m_pMgr));
  EXPECT_TRUE(AllMarkersInactive(*m_pMgr));
  EXPECT_EQ(m_pMgr->m_pBlobShadows->m_fDarkness, 0.0f) << "dark again only at the next start";
  EXPECT_EQ(m_pMgr->m_pActWorld->m_ActorList.Count(), 0u);
  EXPECT_EQ(m_pMgr->m_aWeaponNodes[0].bInUse, 0);
  EXPECT_EQ(m_pMgr->m_aCrewGroups[2].bInUse, 0);
  EXPECT_EQ(m_pMgr->m_aCrewGroups[2].nCount, 0);
  EXPECT_EQ(m_pMgr->m_fFrameClock, 120.0f) << "the clock and the cut-in stay";
  EXPECT_EQ(m_pMgr->m_nCutInKind, 1);
  EXPECT_NE(m_Set.m_UnitModels.FindResource(kPlayerCharacter), nullptr) << "the resources stay";

  // A second start follows the restart with no EndBattle between them, on the same manager and
  // with the models still loaded.
  m_pMgr->StartBattle(m_pDevice, nullptr);
  EXPECT_EQ(m_pMgr->m_pBlobShadows->m_fDarkness, fDarkness);

  m_pMgr->EndBattle();
  EXPECT_EQ(m_pMgr->m_nCutInKind, 4);
  EXPECT_EQ(m_Set.m_UnitModels.FindResource(kPlayerCharacter), nullptr) << "the scene's models released";
  EXPECT_TRUE(IsActBattleRunning()) << "off only at a menu scene's start";
  CActionMgr::Delete(m_pMgr);
  m_pMgr = nullptr;
  // Only non-null can be checked: the list the hooks used belonged to the manager just deleted,
  // and they must not keep pointing at it.
  EXPECT_NE(GetActiveTechPool(), nullptr) << "the hooks fall back to a pool of their own";
  // The baselines date from before Create, so a block lost in either start, the restart or the end
  // would show here.
  EXPECT_EQ(HeapFreeBytes(), dwHeap);
  EXPECT_EQ(EngineUsedBytes(), dwEngine);
}

}  // namespace
}  // namespace actor_test

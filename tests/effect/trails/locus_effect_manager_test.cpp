// The trail manager over actors built here: attack rows with trail kinds and windows,
// weapon boxes from a table made by the project's writer, models whose nodes the tests
// move. The hub is a recording double.
#include "effect/trails/locus_effect_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/unit_motion_data.h"
#include "actor/resources/act_data_tables.h"
#include "actor/resources/act_resource_set.h"
#include "engine/shader/shader.h"
#include "tests/effect/trails/trail_test_doubles.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tools/actor/act_table_writer.h"

namespace {

using Effect::CLocusEffectManager;
using Effect::S_LOCUS_SLOT;
using trail_test::CNodeModel;

// Drives the trail manager one attack at a time: a test fills an officer's attack row, sets its
// motion frame, runs Update or UpdateActor, and reads the slot from FindSlot or the requests kept
// by the recording hub. The manager reaches officers and models through the three functions in
// kTrailSource, which search a global list that AddOfficer fills. An officer must therefore keep
// its address while it is listed, and the fixture empties the list around each test. Tests that
// loop over cases with StopSlotOf use a fresh officer per case and give its slot back at the end.
constexpr int16_t kTrailAttackMotion = 330;

// One officer: its actor, unit data, two weapons and the three models.
struct STrailOfficer {
  CActData actor;
  std::unique_ptr<CUnitMotionData> pData = std::make_unique<CUnitMotionData>();
  CActWeapon aWeapon[2];
  CNodeModel body;
  CNodeModel aWeaponModel[2];
  bool abHasWeapon[2] = {true, true};
  bool bHasBody = true;

  // The actor gets pointers to this object's own members, so an officer must not be copied or
  // moved after construction. The motion is set before Row() is called, because Row() computes its
  // index from it.
  STrailOfficer() {
    actor.m_pUnitData = pData.get();
    actor.m_pWeapon = &aWeapon[0];
    actor.m_pWeapon2 = &aWeapon[1];
    aWeapon[0].m_bUnitType = 1;
    aWeapon[1].m_bUnitType = 2;
    actor.m_nMotion = kTrailAttackMotion;
    Row().byAttackLevel = 3;  // no element
  }
  // The row follows the current motion. A test that wants another motion must set m_nMotion before
  // SetEntry, or the entry lands in the old motion's row. A motion below kFirstAttackMotion has no
  // row here.
  S_ATTACK_ROW& Row() { return pData->m_aAttackRows[actor.m_nMotion - kFirstAttackMotion]; }
  // Entry i shows trail kind k from frame a to b (255 open); byAllow 255 lets it show.
  void SetEntry(uint32_t i, uint8_t byKind, uint8_t byStart, uint8_t byEnd, uint8_t byAllow = 255) {
    Row().aHit[i].byVolumeKind = byKind;
    Row().aHit[i].byStartFrame = byStart;
    Row().aHit[i].byEndFrame = byEnd;
    // The allow byte sits outside aHit, in a parallel array with the same entry index. With 254 in
    // it the trail stays hidden even inside its window, as the window test shows.
    Row().abyProjectile[i][0] = byAllow;
  }
};

// Borrowed pointers; the fixture's m_aOfficers owns the objects. The position in this list is the
// officer's number. It is global because the source consists of plain function pointers, which
// carry no context.
std::vector<STrailOfficer*> g_apTrailOfficers;
// The officer numbers the manager asked for, in order, so that a test can check how far its walk
// goes.
std::vector<uint32_t> g_adwTrailAsked;

// Finds the officer by comparing the address of its embedded actor, as the model callbacks are
// given nothing else. An actor outside the list, or null, gives null.
STrailOfficer* TrailOfficerOf(const CActData* pActor) {
  for (STrailOfficer* p : g_apTrailOfficers) {
    if (&p->actor == pActor) return p;
  }
  return nullptr;
}
CActData* FindTrailOfficer(uint32_t n) {
  // Logged before the range check, so that numbers with no officer behind them are counted as
  // well.
  g_adwTrailAsked.push_back(n);
  return n < g_apTrailOfficers.size() ? &g_apTrailOfficers[n]->actor : nullptr;
}
// The second pointer is what a trail can later be stopped by, besides the model itself. An officer
// without a body answers with two nulls, which is how the tests take the model away.
Effect::S_LOCUS_MODEL TrailBodyModel(const CActData* pActor) {
  STrailOfficer* p = TrailOfficerOf(pActor);
  if (p == nullptr || !p->bHasBody) return {nullptr, nullptr};
  return {&p->body, &p->body.m_aNodes[0]};  // any address stands for the model-world entry
}
Effect::S_LOCUS_MODEL TrailWeaponModel(const CActData* pActor, uint32_t dwWhich) {
  STrailOfficer* p = TrailOfficerOf(pActor);
  if (p == nullptr || dwWhich > 1 || !p->abHasWeapon[dwWhich]) return {nullptr, nullptr};
  // The weapon's entry is node 1, while the body uses node 0. StoppingAnOwnersTrails passes this
  // same address to stop the weapon's trail.
  return {&p->aWeaponModel[dwWhich], &p->aWeaponModel[dwWhich].m_aNodes[1]};
}
constexpr Effect::S_LOCUS_ACTOR_SOURCE kTrailSource = {&FindTrailOfficer, &TrailBodyModel, &TrailWeaponModel};

// Gives the manager a device, a weapon table and a recording hub, and owns the officers that the
// global list points to.
class LocusManagerTest : public zeb2::DeviceTest {
 protected:
  void SetUp() override {
    // The device has to be up first, since Initialize at the end of this method creates the
    // trails' buffers on it.
    zeb2::DeviceTest::SetUp();
    g_apTrailOfficers.clear();
    g_adwTrailAsked.clear();
    // Weapon model rows: row n has origin x -n, size x 100 + n.
    std::vector<S_WEAPON_MODEL_DATA_ROW> aRows(8);
    for (uint32_t n = 0; n < aRows.size(); ++n) {
      aRows[n] = {{-static_cast<float>(n), 0.0f, 0.0f, 100.0f + static_cast<float>(n), 2.0f, 2.0f, 0.0f, 0.0f}};
    }
    m_abyWeaponRows = tools::BuildWeaponModelDataFile(aRows);
    CActResourceSet& set = CActResourceSet::Get();
    // The resource set is handed a raw pointer, so the bytes live in a member that lasts for the
    // whole test. The box values used below come from row 1: origin x -1, size x 101.
    set.m_pWeaponModelData = m_abyWeaponRows.data();
    set.m_dwWeaponModelDataSize = static_cast<uint32_t>(m_abyWeaponRows.size());
    m_pManager = std::make_unique<CLocusEffectManager>(&m_Hub, &kTrailSource);
    m_pManager->Initialize();
  }
  void TearDown() override {
    // The buffers are released while the device still exists; the base class takes that down last.
    m_pManager->Release();
    m_pManager.reset();
    CActResourceSet& set = CActResourceSet::Get();
    // The resource set is a singleton and outlives the fixture, so its pointer is cleared before
    // m_abyWeaponRows is destroyed.
    set.m_pWeaponModelData = nullptr;
    set.m_dwWeaponModelDataSize = 0;
    g_apTrailOfficers.clear();
    zeb2::DeviceTest::TearDown();
  }
  STrailOfficer& AddOfficer() {
    // Held by unique_ptr so that a growing vector moves the pointers and not the officers.
    // References handed out earlier, and the pointers inside each officer, stay valid.
    m_aOfficers.push_back(std::make_unique<STrailOfficer>());
    g_apTrailOfficers.push_back(m_aOfficers.back().get());
    return *m_aOfficers.back();
  }
  // The running line trails, in pool order.
  std::vector<Effect::CLineLocusEffect*> RunningLines() {
    std::vector<Effect::CLineLocusEffect*> out;
    for (uint32_t i = 0; i < Effect::kLocusLineTrailCount; ++i) {
      if (m_pManager->GetLineTrail(i).IsRunning()) out.push_back(&m_pManager->GetLineTrail(i));
    }
    return out;
  }
  // Walks the linked list from the slot's head; a slot without emitters has a null head and counts
  // 0.
  uint32_t EmitterCount(const S_LOCUS_SLOT* pSlot) {
    uint32_t n = 0;
    for (const Effect::S_LOCUS_EMITTER* p = pSlot->pEmitters; p != nullptr; p = p->pNext) ++n;
    return n;
  }

  // Declared before the manager, which is given its address, so it is destroyed after it.
  trail_test::CRecordingTrailHub m_Hub;
  std::unique_ptr<CLocusEffectManager> m_pManager;
  std::vector<std::unique_ptr<STrailOfficer>> m_aOfficers;
  std::vector<uint8_t> m_abyWeaponRows;
};

// The window is counted in whole frames and includes its last one: with an end of 20 the trail
// shows at 20.9 and is gone at 21.0. A start of 255 with a real end means from the beginning, an
// end of 255 leaves the window open, and 255 for both means no trail at all. Frame -0.5 still
// belongs to a window from 0, which a plain comparison of the float with 0 would refuse.
TEST_F(LocusManagerTest, TheTrailWindow) {
  struct SCase {
    uint8_t byStart, byEnd, byAllow;
    float fFrame;
    bool bSlot;
  };
  const SCase kCases[] = {
      {255, 20, 255, 0.0f, true},   {255, 20, 255, 20.9f, true}, {255, 20, 255, 21.0f, false},
      {255, 255, 255, 0.0f, false}, {255, 255, 255, 50.0f, false}, {5, 10, 255, 4.9f, false},
      {5, 10, 255, 5.0f, true},     {5, 10, 255, 10.5f, true},   {5, 10, 255, 11.0f, false},
      {3, 255, 255, 900.0f, true},  {5, 10, 254, 7.0f, false},   {0, 10, 255, -0.5f, true},
  };
  for (const SCase& c : kCases) {
    STrailOfficer& o = AddOfficer();
    // Entry 1 is used so that a result filed under the wrong entry shows up in the check of entry
    // 0.
    o.SetEntry(1, 0, c.byStart, c.byEnd, c.byAllow);
    o.actor.m_fMotionFrame = c.fFrame;
    // UpdateActor handles this one officer. Update would also walk the officers of the earlier
    // cases, whose entries are still set.
    m_pManager->UpdateActor(&o.actor);
    EXPECT_EQ(m_pManager->FindSlot(&o.actor, 1) != nullptr, c.bSlot)
        << int{c.byStart} << "-" << int{c.byEnd} << " allow " << int{c.byAllow} << " frame " << c.fFrame;
    EXPECT_EQ(m_pManager->FindSlot(&o.actor, 0), nullptr) << "entry 0 names no trail (byte 40 is 0)";
    // Gives the slot back, so that the cases do not eat into the pool of 30.
    m_pManager->StopSlotOf(&o.actor, 1);
  }
}

// A fade value of 0 means the trail is not fading. Outside the window it counts 4, 3, 2, 1, and
// the update after that frees the trail. The slot is gone from the first fading frame, so the
// trail finishes on its own, and the same entry could claim a new slot meanwhile.
TEST_F(LocusManagerTest, LeavingTheWindowFadesTheTrailOverFourFrames) {
  STrailOfficer& o = AddOfficer();
  o.SetEntry(0, 1, 0, 10);
  o.actor.m_fMotionFrame = 2.0f;
  m_pManager->Update();
  auto lines = RunningLines();
  ASSERT_EQ(lines.size(), 1u);
  // The trail belongs to the manager's pool, so the pointer can still be read after the trail has
  // stopped.
  Effect::CLineLocusEffect* pTrail = lines[0];
  EXPECT_EQ(pTrail->m_dwFade, 0u);
  EXPECT_EQ(pTrail->m_dwSamplesPushed, 1u);
  // The first frame outside a window that ends at 10.
  o.actor.m_fMotionFrame = 11.0f;
  for (uint32_t f : {4u, 3u, 2u, 1u}) {
    m_pManager->Update();
    EXPECT_EQ(pTrail->m_dwFade, f) << "drawn at " << f << "/5";
    EXPECT_TRUE(pTrail->IsRunning());
    EXPECT_EQ(m_pManager->FindSlot(&o.actor, 0), nullptr);
  }
  m_pManager->Update();
  EXPECT_FALSE(pTrail->IsRunning()) << "free on the fifth frame";
  // A motion that is no attack stops the slot as well.
  o.actor.m_fMotionFrame = 1.0f;
  m_pManager->Update();
  ASSERT_NE(m_pManager->FindSlot(&o.actor, 0), nullptr);
  // The frame is still 1 and would be inside the window, so it is the motion alone that ends the
  // slot. Row() must not be used from here on.
  o.actor.m_nMotion = 12;
  m_pManager->Update();
  EXPECT_EQ(m_pManager->FindSlot(&o.actor, 0), nullptr);
}

// Kinds 24 and 27 take a slot and leave it without trails or emitters; 28 and 254 take none. An
// empty slot still counts against the pool, which ShortagesAndRefusals uses to run out of slots
// without running out of trails.
TEST_F(LocusManagerTest, KindsThatClaimASlotOnlyOrNothing) {
  struct SCase {
    uint8_t byKind;
    bool bSlot;
  };
  for (const SCase c : {SCase{24, true}, SCase{27, true}, SCase{28, false}, SCase{254, false}}) {
    STrailOfficer& o = AddOfficer();
    o.SetEntry(0, c.byKind, 0, 10);
    m_pManager->UpdateActor(&o.actor);
    const S_LOCUS_SLOT* pSlot = m_pManager->FindSlot(&o.actor, 0);
    EXPECT_EQ(pSlot != nullptr, c.bSlot) << int{c.byKind};
    if (pSlot != nullptr) {
      for (const auto* p : pSlot->apTrails) EXPECT_EQ(p, nullptr);
      EXPECT_EQ(pSlot->pEmitters, nullptr);
    }
  }
  EXPECT_TRUE(RunningLines().empty());
}

// Without flags the charge decides: up to 2 the trail is white at alpha 0x7F, at 3 it is fully
// opaque and has another texture. A flag wins over the charge, as bit 6 with charge 3 gets its own
// colour and texture. Bit 27 next to bit 13 removes the flare but leaves colour and texture as
// they were.
TEST_F(LocusManagerTest, ColourKindsTexturesAndFlare) {
  struct SCase {
    uint32_t dwFlags;
    int8_t cCharge;
    uint32_t dwColour;
    uint32_t dwTexture;
    float fFlare;
  };
  const SCase kCases[] = {
      {0, 0, 0x7FFFFFFFu, 114, 0.0f},         {0, 2, 0x7FFFFFFFu, 114, 0.0f},
      {0, 3, 0xFFFFFFFFu, 113, 0.0f},         {1u << 6, 3, 0xFFD2C864u, 115, 0.0f},
      {1u << 13, 0, 0xFFFFD980u, 104, 0.005f}, {(1u << 13) | (1u << 27), 0, 0xFFFFD980u, 104, 0.0f},
  };
  for (const SCase& c : kCases) {
    STrailOfficer& o = AddOfficer();
    o.SetEntry(0, 1, 0, 10);
    o.Row().adwFlags[0] = c.dwFlags;
    o.actor.m_Charge.m_cCharge = c.cCharge;
    // Cleared per case, so that a size of 1 proves a single texture request for this trail.
    m_Hub.m_adwTextures.clear();
    m_pManager->UpdateActor(&o.actor);
    const S_LOCUS_SLOT* pSlot = m_pManager->FindSlot(&o.actor, 0);
    ASSERT_NE(pSlot, nullptr);
    ASSERT_NE(pSlot->apTrails[0], nullptr);
    EXPECT_EQ(pSlot->apTrails[0]->m_dwColour, c.dwColour) << std::hex << c.dwFlags;
    EXPECT_EQ(pSlot->apTrails[0]->m_fFlare, c.fFlare) << std::hex << c.dwFlags;
    ASSERT_EQ(m_Hub.m_adwTextures.size(), 1u);
    EXPECT_EQ(m_Hub.m_adwTextures[0], c.dwTexture);
    m_pManager->StopSlotOf(&o.actor, 0);
  }
  // The stage tint goes through the hub.
  m_Hub.m_dwTintMask = 0x7F00FFFFu;
  STrailOfficer& o = AddOfficer();
  o.SetEntry(0, 1, 0, 10);
  m_pManager->UpdateActor(&o.actor);
  EXPECT_EQ(m_pManager->FindSlot(&o.actor, 0)->apTrails[0]->m_dwColour, 0x7F00FFFFu);
  // The result -1 says no colour kind. It is also one of the values StartLineTrail refuses.
  EXPECT_EQ(CLocusEffectManager::GetTrailColourKind(nullptr), -1);
  o.actor.m_nMotion = 100;
  EXPECT_EQ(CLocusEffectManager::GetTrailColourKind(&o.actor), -1) << "outside attack motions";
}

// Classes 0 to 2 add a second trail in the element's colour and one emitter with the element's
// particle type. Class 3 stands for no element and leaves the plain trail alone, hence one trail
// and no emitter.
TEST_F(LocusManagerTest, ElementClassAddsTheElementTrailAndEmitters) {
  struct SCase {
    uint8_t byClass;
    uint32_t dwTrails;
    uint32_t dwElementColour;
    uint32_t dwParticles;
  };
  const SCase kCases[] = {{0, 2, 0xFF4080FFu, 145}, {1, 2, 0xFFFFC488u, 147}, {2, 2, 0xFFFF0000u, 149}, {3, 1, 0, 0}};
  for (const SCase& c : kCases) {
    STrailOfficer& o = AddOfficer();
    o.SetEntry(0, 1, 0, 10);
    o.Row().byAttackLevel = c.byClass;
    m_pManager->UpdateActor(&o.actor);
    const S_LOCUS_SLOT* pSlot = m_pManager->FindSlot(&o.actor, 0);
    ASSERT_NE(pSlot, nullptr);
    uint32_t n = 0;
    for (const auto* p : pSlot->apTrails) n += p != nullptr ? 1 : 0;
    EXPECT_EQ(n, c.dwTrails) << "class " << int{c.byClass};
    EXPECT_EQ(EmitterCount(pSlot), c.byClass < 3 ? 1u : 0u);
    if (c.byClass < 3) {
      EXPECT_EQ(pSlot->apTrails[1]->m_dwColour, c.dwElementColour);
      m_Hub.m_aEmitted.clear();
      // Called directly after the log is cleared. The model has not moved since the slot was made,
      // and a resting emitter still gives one burst.
      m_pManager->UpdateEmitters(m_pManager->FindSlot(&o.actor, 0));
      ASSERT_EQ(m_Hub.m_aEmitted.size(), 1u);
      EXPECT_EQ(m_Hub.m_aEmitted[0].dwType, c.dwParticles);
    }
    m_pManager->StopSlotOf(&o.actor, 0);
  }
}

// The number of bursts grows with the distance since the last update and is at least one: 0 and 10
// units give one, 120 give two, 130 give three. They are spread evenly and the last lies on the
// new position. In the last case the emitter goes from z 130 to 260, so its three bursts fall at
// about 173.3, 216.7 and 260.
TEST_F(LocusManagerTest, EmitterBurstsFollowTheDistanceMoved) {
  STrailOfficer& o = AddOfficer();
  o.SetEntry(0, 1, 0, 10);
  o.Row().byAttackLevel = 0;
  m_pManager->UpdateActor(&o.actor);
  S_LOCUS_SLOT* pSlot = m_pManager->FindSlot(&o.actor, 0);
  ASSERT_NE(pSlot, nullptr);
  ASSERT_EQ(EmitterCount(pSlot), 1u);
  // The moves below go along z, so x has to keep this first value in every burst.
  const S_VECTOR4 vStart = pSlot->pEmitters->vLast;
  struct SCase {
    float fMove;
    uint32_t dwBursts;
  };
  float fZ = 0.0f;
  for (const SCase c : {SCase{0.0f, 1}, SCase{120.0f, 2}, SCase{10.0f, 1}, SCase{130.0f, 3}}) {
    fZ += c.fMove;
    // SetTranslation places the node absolutely, so the moves are summed in fZ first.
    o.aWeaponModel[0].SetTranslation(0, 0.0f, 0.0f, fZ);
    m_Hub.m_aEmitted.clear();
    m_pManager->UpdateEmitters(pSlot);
    ASSERT_EQ(m_Hub.m_aEmitted.size(), c.dwBursts) << "moved " << c.fMove;
    for (uint32_t j = 1; j <= c.dwBursts; ++j) {
      EXPECT_NEAR(m_Hub.m_aEmitted[j - 1].vPosition.z, fZ - c.fMove + c.fMove * float(j) / float(c.dwBursts), 1e-3f);
      EXPECT_EQ(m_Hub.m_aEmitted[j - 1].vPosition.x, vStart.x);
    }
  }
  // A particle type without instances emits nothing, and the point still moves on.
  m_Hub.m_adwNoInstances = {145};
  m_Hub.m_aEmitted.clear();
  o.aWeaponModel[0].SetTranslation(0, 0.0f, 0.0f, fZ + 500.0f);
  m_pManager->UpdateEmitters(pSlot);
  EXPECT_TRUE(m_Hub.m_aEmitted.empty());
  // Were the point left behind, the next burst that succeeds would be spread over this old
  // distance of 500 as well.
  EXPECT_EQ(pSlot->pEmitters->vLast.z, fZ + 500.0f);
}

// The trail covers the outer part of the blade and ends at its tip. Box length 101 from -1 puts
// the tip at 100; 60 % is 60.6, so the trail starts at 39.4. With bit 27 the blade is 100 longer,
// so the tip is at 200, and 80 % of 201 is 160.8, starting at 39.2. Kind 3 runs backwards from
// 29.3 to -1, which is why its length is negative.
TEST_F(LocusManagerTest, ABladeLongerThanItsBoxShowsItsOuterEightyPercent) {
  // Weapon 1's row: origin x -1, size x 101.
  struct SCase {
    uint32_t dwFlags;
    uint8_t byKind;
    uint8_t byHeld;
    float fPoint, fLength;
  };
  const SCase kCases[] = {
      {0, 1, 0, -1.0f + 101.0f - 0.6f * 101.0f, 0.6f * 101.0f},                 // not longer: 60 %
      {1u << 27, 1, 0, -1.0f + 201.0f - 0.8f * 201.0f, 0.8f * 201.0f},          // +100: 80 %
      {0, 3, 0, -1.0f + 50.5f - 50.5f + 0.6f * 50.5f, -0.6f * 50.5f},           // kinds 2, 3: back half
      {0, 1, 15, -1.0f + 50.5f + 50.5f - 0.6f * 50.5f, 0.6f * 50.5f},           // type 5: front half
      {1u << 27, 1, 15, -1.0f + 50.5f + 150.5f - 0.8f * 150.5f, 0.8f * 150.5f}, // type 5, longer than B
  };
  for (const SCase& c : kCases) {
    STrailOfficer& o = AddOfficer();
    o.SetEntry(0, c.byKind, 0, 10);
    o.Row().adwFlags[0] = c.dwFlags;
    // The held object divided by 3 is the weapon type, so 15 selects type 5. That blade begins at
    // the box's centre, 49.5: half of 101 is 50.5, plus 100 with bit 27 gives 150.5. This exceeds
    // the full box length of 101, so the 80 % share applies.
    o.actor.m_abHeldObject[1] = c.byHeld;
    m_pManager->UpdateActor(&o.actor);
    const S_LOCUS_SLOT* pSlot = m_pManager->FindSlot(&o.actor, 0);
    ASSERT_NE(pSlot, nullptr);
    const auto* pTrail = static_cast<const Effect::CLineLocusEffect*>(pSlot->apTrails[0]);
    ASSERT_NE(pTrail, nullptr);
    EXPECT_NEAR(pTrail->m_vPoint.x, c.fPoint, 1e-3f) << "kind " << int{c.byKind} << " flags " << c.dwFlags;
    EXPECT_NEAR(pTrail->m_fLength, c.fLength, 1e-3f) << "kind " << int{c.byKind} << " flags " << c.dwFlags;
    EXPECT_EQ(pTrail->m_dwNode, 0u);
    EXPECT_EQ(pTrail->m_pNodeSource, &o.aWeaponModel[c.byKind == 3 ? 0 : 0]);
    m_pManager->StopSlotOf(&o.actor, 0);
  }
}

// The weapon type decides which shape a slot gets: line trails, a chain over several nodes, or
// glowing instances attached through the hub. The table gives the counts for each type, and the
// switch below checks nodes and measures where the type has its own. The officer, entry and
// element class stay the same, so differences come from the type.
TEST_F(LocusManagerTest, WeaponShapesByType) {
  struct SCase {
    uint8_t byHeld;  // weapon type x 3
    uint32_t dwLines, dwChains, dwEmitters;
    uint32_t dwInstanceType, dwInstances;
  };
  // Element class 0: every shape adds its element trail and emitters.
  const SCase kCases[] = {
      {3, 0, 0, 1, 154, 1},   // type 1: a glow on the second weapon, an emitter at node 18
      {6, 2, 0, 1, 0, 0},     // type 2: line and element trail on node 24
      {39, 0, 0, 1, 155, 1},  // type 13: blade glows on node 2
      {45, 1, 1, 1, 0, 0},    // type 15: chain trail over nodes 3-10 and the element trail
      {48, 4, 0, 2, 0, 0},    // type 16: two opposite blades
      {0, 2, 0, 1, 0, 0},     // any other: the blade
  };
  for (const SCase& c : kCases) {
    STrailOfficer& o = AddOfficer();
    o.SetEntry(0, 1, 0, 10);  // kind 1: the first weapon model
    o.Row().byAttackLevel = 0;
    o.actor.m_abHeldObject[1] = c.byHeld;
    // An offset of 30 and 40 makes a distance of exactly 50, which type 15 must find as the length
    // of its element trail.
    o.aWeaponModel[0].SetTranslation(10, 0.0f, 30.0f, 40.0f);  // node 10 is 50 from node 9
    m_Hub.m_aAttached.clear();
    m_pManager->UpdateActor(&o.actor);
    S_LOCUS_SLOT* pSlot = m_pManager->FindSlot(&o.actor, 0);
    ASSERT_NE(pSlot, nullptr) << "type " << c.byHeld / 3;
    // True for type 1 as well, although its glow hangs on the second weapon: the slot keeps the
    // model its kind names.
    EXPECT_EQ(pSlot->pNodeSource, &o.aWeaponModel[0]);
    uint32_t dwLines = 0, dwChains = 0;
    for (const auto* p : pSlot->apTrails) {
      if (p == nullptr) continue;
      // The slot stores both trail classes through one base pointer, so the dynamic type tells a
      // chain from a line.
      if (dynamic_cast<const Effect::CMultiJointLocusEffect*>(p) != nullptr) {
        ++dwChains;
      } else {
        ++dwLines;
      }
    }
    EXPECT_EQ(dwLines, c.dwLines) << "type " << c.byHeld / 3;
    EXPECT_EQ(dwChains, c.dwChains) << "type " << c.byHeld / 3;
    EXPECT_EQ(EmitterCount(pSlot), c.dwEmitters) << "type " << c.byHeld / 3;
    ASSERT_EQ(m_Hub.m_aAttached.size(), c.dwInstances) << "type " << c.byHeld / 3;
    uint32_t dwHandles = 0;
    // Unused handle entries hold the none marker, so the others are counted.
    for (uint32_t h : pSlot->adwHandles) dwHandles += h != Effect::kTrailHandleNone ? 1 : 0;
    EXPECT_EQ(dwHandles, c.dwInstances);
    switch (c.byHeld / 3) {
      case 1:
        EXPECT_EQ(m_Hub.m_aAttached[0].dwType, 154u);
        EXPECT_EQ(m_Hub.m_aAttached[0].pOwner, &o.aWeaponModel[1]);
        EXPECT_EQ(m_Hub.m_aAttached[0].dwNode, 18u);
        EXPECT_EQ(m_Hub.m_aAttached[0].fScale, 80.0f);
        EXPECT_EQ(pSlot->pEmitters->dwNode, 18u);
        EXPECT_EQ(pSlot->pEmitters->vLocal.x, 80.0f);
        break;
      case 2: {
        const auto* p = static_cast<const Effect::CLineLocusEffect*>(pSlot->apTrails[0]);
        EXPECT_EQ(p->m_dwNode, 24u);
        // From -50 over 50 units the line ends at the node's origin. The element trail starts at
        // -25 and ends there too, so it covers the half nearer the node.
        EXPECT_EQ(p->m_vPoint.x, -50.0f);
        EXPECT_EQ(p->m_fLength, 50.0f);
        const auto* q = static_cast<const Effect::CLineLocusEffect*>(pSlot->apTrails[1]);
        EXPECT_EQ(q->m_vPoint.x, -25.0f);
        EXPECT_EQ(q->m_fLength, 25.0f);
        break;
      }
      case 13:
        // Box of weapon 1: A -1, B 101; no bonus: S = 101.
        EXPECT_EQ(m_Hub.m_aAttached[0].dwType, 155u);
        EXPECT_EQ(m_Hub.m_aAttached[0].dwNode, 2u);
        EXPECT_EQ(m_Hub.m_aAttached[0].vLocal.x, -1.0f);
        EXPECT_EQ(m_Hub.m_aAttached[0].fScale, 101.0f);
        // The tip of the blade: start -1 plus length 101.
        EXPECT_EQ(pSlot->pEmitters->vLocal.x, 100.0f);
        break;
      case 15: {
        const auto* p = static_cast<const Effect::CMultiJointLocusEffect*>(pSlot->apTrails[0]);
        EXPECT_EQ(p->m_dwNodeCount, 8u);
        EXPECT_EQ(p->m_adwNodes[0], 3u);
        EXPECT_EQ(p->m_adwNodes[7], 10u);
        const auto* q = static_cast<const Effect::CLineLocusEffect*>(pSlot->apTrails[1]);
        // The element trail spans the last link of the chain, from node 9 to node 10, and the
        // emitter sits at its end on node 10.
        EXPECT_EQ(q->m_dwNode, 9u);
        EXPECT_FLOAT_EQ(q->m_fLength, 50.0f);
        EXPECT_EQ(pSlot->pEmitters->dwNode, 10u);
        break;
      }
      case 16: {
        // L = 101 / 2, centre -1 + 50.5, L1 = 0.6 L, d = 0.4 L.
        const auto* a = static_cast<const Effect::CLineLocusEffect*>(pSlot->apTrails[0]);
        const auto* b = static_cast<const Effect::CLineLocusEffect*>(pSlot->apTrails[2]);
        EXPECT_NEAR(a->m_vPoint.x, 49.5f + 0.4f * 50.5f, 1e-3f);
        EXPECT_NEAR(a->m_fLength, 0.6f * 50.5f, 1e-3f);
        EXPECT_NEAR(b->m_vPoint.x, 49.5f - 0.4f * 50.5f, 1e-3f);
        EXPECT_NEAR(b->m_fLength, -0.6f * 50.5f, 1e-3f);
        break;
      }
      default:
        break;
    }
    m_Hub.m_adwStopped.clear();
    m_pManager->StopSlotOf(&o.actor, 0);
    EXPECT_EQ(m_Hub.m_adwStopped.size(), c.dwInstances) << "the slot's instances are let go";
  }
}

// The number of glows depends on the motion and on a word in its motion row. Motions 348 and 422
// give nine glows with five emitters; for 330 the word decides, 1 giving three of both and 0
// giving one of both. Glows and emitters can differ in number, so both are checked.
TEST_F(LocusManagerTest, BladeGlowNodesByMotion) {
  struct SCase {
    int16_t nMotion;
    uint32_t dwSixthWord;
    uint32_t dwInstances, dwEmitters;
  };
  const SCase kCases[] = {{348, 0, 9, 5}, {422, 7, 9, 5}, {330, 1, 3, 3}, {330, 0, 1, 1}};
  for (const SCase& c : kCases) {
    STrailOfficer& o = AddOfficer();
    // Must come before SetEntry and Row(), which pick the attack row by the motion.
    o.actor.m_nMotion = c.nMotion;
    o.SetEntry(0, 1, 0, 10);
    o.Row().byAttackLevel = 0;
    o.actor.m_abHeldObject[1] = 39;
    // The sixth word starts 20 bytes into the row, after five words of 4 bytes. It is copied in as
    // bytes, so no cast to another pointer type is read or written through.
    std::memcpy(reinterpret_cast<uint8_t*>(&o.pData->m_aMotionRows[c.nMotion]) + 20, &c.dwSixthWord, 4);
    m_Hub.m_aAttached.clear();
    m_pManager->UpdateActor(&o.actor);
    const S_LOCUS_SLOT* pSlot = m_pManager->FindSlot(&o.actor, 0);
    ASSERT_NE(pSlot, nullptr);
    EXPECT_EQ(m_Hub.m_aAttached.size(), c.dwInstances) << c.nMotion;
    EXPECT_EQ(EmitterCount(pSlot), c.dwEmitters) << c.nMotion;
    m_pManager->StopSlotOf(&o.actor, 0);
  }
}

// A kind that needs a model the officer lacks claims no slot at all, unlike kind 24, which keeps
// an empty one. The two entries are judged apart: the body trail of entry 0 starts although entry
// 1 finds no weapon.
TEST_F(LocusManagerTest, BodyTrailsAndMissingModels) {
  STrailOfficer& o = AddOfficer();
  o.SetEntry(0, 19, 0, 10);  // node 16, box origin x 0, size x 100
  o.SetEntry(1, 0, 0, 10);   // kind 0: the second weapon
  o.abHasWeapon[1] = false;
  m_pManager->UpdateActor(&o.actor);
  const S_LOCUS_SLOT* pSlot = m_pManager->FindSlot(&o.actor, 0);
  ASSERT_NE(pSlot, nullptr);
  EXPECT_EQ(pSlot->pNodeSource, &o.body);
  const auto* p = static_cast<const Effect::CLineLocusEffect*>(pSlot->apTrails[0]);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->m_dwNode, 16u);
  EXPECT_EQ(p->m_vPoint.x, 0.0f);
  EXPECT_EQ(p->m_fLength, 100.0f);
  EXPECT_EQ(m_pManager->FindSlot(&o.actor, 1), nullptr) << "no second weapon: nothing, and no slot";
  // Without a body model, or in states 8 to 15, nothing moves.
  STrailOfficer& q = AddOfficer();
  q.SetEntry(0, 1, 0, 10);
  // Kind 1 uses the weapon, which is present, so this shows that a missing body alone holds back
  // all of the officer's trails.
  q.bHasBody = false;
  m_pManager->UpdateActor(&q.actor);
  EXPECT_EQ(m_pManager->FindSlot(&q.actor, 0), nullptr);
  q.bHasBody = true;
  // Both ends of the blocked range are tried; 16 below is the first state past it and has to work
  // again with the same entry.
  for (uint32_t s : {8u, 15u}) {
    q.actor.m_dwStateClass = s;
    m_pManager->UpdateActor(&q.actor);
    EXPECT_EQ(m_pManager->FindSlot(&q.actor, 0), nullptr) << "state " << s;
  }
  q.actor.m_dwStateClass = 16;
  m_pManager->UpdateActor(&q.actor);
  EXPECT_NE(m_pManager->FindSlot(&q.actor, 0), nullptr);
}

// Checks what happens when something runs out: a colour kind out of range, a slot with its four
// trail entries taken, and the pool of 30 slots. In all three the request is refused and what
// already runs is left alone.
TEST_F(LocusManagerTest, ShortagesAndRefusals) {
  CActData dummy;
  S_LOCUS_SLOT slot{};
  // Zero-filling the slot is not taken to mean empty handles, so the none marker is written into
  // each entry.
  for (uint32_t& h : slot.adwHandles) h = Effect::kTrailHandleNone;
  CNodeModel model;
  for (int32_t k : {-1, 7, 100}) {
    EXPECT_FALSE(m_pManager->StartLineTrail(&slot, k, &model, 0, {0, 0, 0, 1}, 10.0f, 0.0f)) << k;
  }
  // Kind 0 is valid, so these four calls fill the slot, and the fifth is refused for lack of an
  // entry and not for its arguments.
  for (int k = 0; k < 4; ++k) ASSERT_TRUE(m_pManager->StartLineTrail(&slot, 0, &model, 0, {0, 0, 0, 1}, 10.0f, 0.0f));
  EXPECT_FALSE(m_pManager->StartLineTrail(&slot, 0, &model, 0, {0, 0, 0, 1}, 10.0f, 0.0f)) << "four entries";
  // 30 slots at most: the 31st officer gets none and tries again later.
  std::vector<STrailOfficer*> apMany;
  for (int i = 0; i < 31; ++i) {
    STrailOfficer& o = AddOfficer();
    // Kind 24 claims a slot without starting a trail, so it is the slots that run out here.
    o.SetEntry(0, 24, 0, 10);
    apMany.push_back(&o);
  }
  m_pManager->Update();
  EXPECT_EQ(m_pManager->FindSlot(&apMany[29]->actor, 0) != nullptr, true);
  EXPECT_EQ(m_pManager->FindSlot(&apMany[30]->actor, 0), nullptr);
  // Officer 0 comes before officer 30 in the walk, so the slot it gives up can be claimed within
  // the same Update.
  apMany[0]->actor.m_fMotionFrame = 20.0f;  // officer 0 leaves its window
  m_pManager->Update();
  EXPECT_NE(m_pManager->FindSlot(&apMany[30]->actor, 0), nullptr) << "tried again on the next frame";
  // Only officers 0 to 149 are asked for.
  EXPECT_EQ(g_adwTrailAsked.size(), 300u);
  EXPECT_EQ(g_adwTrailAsked.back(), 149u);
  (void)dummy;
}

TEST_F(LocusManagerTest, TrailsWithoutBuffersAreNeverStarted) {
  // Every device resource creation refused: no trail gets its buffers.
  m_pManager->Release();
  plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
  // Large enough to cover all the creations Initialize tries. The settings are reset right after
  // it, so the failure stays within this one call.
  config.dwCreateResourceFailures = 1000000;
  plat::GfxSetHostConfig(config);
  m_pManager->Initialize();
  plat::GfxResetHostConfig();
  for (uint32_t i = 0; i < Effect::kLocusLineTrailCount; ++i) EXPECT_FALSE(m_pManager->GetLineTrail(i).IsReady());
  for (uint32_t i = 0; i < Effect::kLocusChainTrailCount; ++i) EXPECT_FALSE(m_pManager->GetChainTrail(i).IsReady());
  STrailOfficer& o = AddOfficer();
  o.SetEntry(0, 1, 0, 10);
  m_pManager->UpdateActor(&o.actor);
  const S_LOCUS_SLOT* pSlot = m_pManager->FindSlot(&o.actor, 0);
  // The slot is claimed even though no trail could be started in it, so a user of apTrails has to
  // expect null entries.
  ASSERT_NE(pSlot, nullptr);
  EXPECT_EQ(pSlot->apTrails[0], nullptr);
}

// One trail is on the first weapon and one on the body, so stopping by one model must leave the
// other running. The actor's address ends trails through their slots. A fading trail has no slot
// any more and can be found just by the model or entry it remembers.
TEST_F(LocusManagerTest, StoppingAnOwnersTrails) {
  STrailOfficer& o = AddOfficer();
  o.SetEntry(0, 1, 0, 10);
  o.SetEntry(1, 19, 0, 10);
  m_pManager->Update();
  ASSERT_EQ(RunningLines().size(), 2u);
  // The actor: its slots stop without fade.
  m_pManager->StopTrailsOfModel(&o.actor);
  EXPECT_EQ(m_pManager->FindSlot(&o.actor, 0), nullptr);
  EXPECT_EQ(m_pManager->FindSlot(&o.actor, 1), nullptr);
  EXPECT_TRUE(RunningLines().empty());
  // A fading trail stops with its model's entry, or its model.
  o.actor.m_fMotionFrame = 0.0f;
  m_pManager->Update();
  // Outside the window, so after one update both trails are fading at 4 and still count as
  // running.
  o.actor.m_fMotionFrame = 20.0f;
  m_pManager->Update();
  ASSERT_EQ(RunningLines().size(), 2u);
  m_pManager->StopTrailsOfModel(&o.aWeaponModel[0].m_aNodes[1]);
  ASSERT_EQ(RunningLines().size(), 1u);
  m_pManager->StopTrailsOfModel(&o.body);
  EXPECT_TRUE(RunningLines().empty());
  m_pManager->StopTrailsOfModel(nullptr);
  // A model that loses its data stops its trail at once.
  o.actor.m_fMotionFrame = 0.0f;
  m_pManager->Update();
  ASSERT_EQ(RunningLines().size(), 2u);
  // Just the body loses its data, so the weapon's trail is the one left. No fade follows, as the
  // count falls within a single update.
  o.body.Unload();
  m_pManager->Update();
  EXPECT_EQ(RunningLines().size(), 1u);
}

TEST_F(LocusManagerTest, DrawResetsTheStencilReference) {
  // Any value other than 1 would do; it makes the reset visible.
  Effect::SetTrailStencilReference(77);
  m_pManager->Draw();
  EXPECT_EQ(Effect::GetTrailStencilReference(), 1u);
  m_pManager->BuildVertices();  // nothing runs: nothing built, nothing fails
}

// Each round's references start at 1 again, so the round clears what the last one left in
// the stencil; a round without a running trail touches nothing.
TEST_F(LocusManagerTest, ARoundWithTrailsClearsTheStencilFirst) {
  zeb2::CStandardShader shader;  // never set up: its Begin fails and nothing is drawn
  m_Hub.m_pShader = &shader;
  // Counts the Clear calls whose flags include the stencil bit, so a clear of other targets alone
  // would not pass.
  auto stencilClears = [this] {
    size_t n = 0;
    for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::Clear)) n += (r.a[1] & plat::D3DCLEAR_STENCIL) != 0;
    return n;
  };
  Log().Clear();
  m_pManager->Draw();
  EXPECT_EQ(Log().Count(plat::GfxCall::Clear), 0u);
  trail_test::CNodeModel model;
  // Having a node source is what makes a trail count as running, so this is enough for Draw to see
  // one.
  m_pManager->GetLineTrail(0).m_pNodeSource = &model;
  m_pManager->Draw();
  EXPECT_EQ(stencilClears(), 1u);
  // The model and the shader are locals and die before TearDown, so the pooled trail and the hub
  // must let go of them here.
  m_pManager->GetLineTrail(0).m_pNodeSource = nullptr;
  m_Hub.m_pShader = nullptr;
}

}  // namespace

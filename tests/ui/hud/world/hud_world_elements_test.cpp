// The world-attached HUD elements: the officers' name plates and life gauges over the
// characters a view draws, the riderless horses' bobbing markers, and the flash over a
// player's own head. A view whose world-to-screen matrix is the identity puts a world
// point (x, y, z) at pixel (x, y) with depth z.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "app/input/input_system.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "tests/ui/hud/hud_fixture.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/hud/world/hud_officer_name_tags.h"
#include "ui/hud/world/hud_player_head_marker.h"
#include "ui/services/hud_services.h"

namespace {

// Drives the name tags and the head marker through fake actor and view services and checks the
// sprites they leave behind. A test fills the fakes with characters, horses or a head point, calls
// Prepare, which reads the services and lays the sprites out, and then compares counts, corners
// and colours. Time moves separately from layout: Update steps the tags' frame counter and reads
// the button, CountDown ages the head marker. The officer table, unit types and player record are
// shared game state, so the fixture saves what it changes and puts it back.
constexpr uint32_t kOwnActor = 140;

// Characters for the name tags come from m_Characters and markers from m_Horse, while the head
// marker goes by m_Active and m_vHead. An officer's entry number travels inside S_HUD_CHARACTER,
// so the lookup by actor can answer that there is none.
class FakeCharacters final : public IHudActorServices {
 public:
  uint32_t GetActorOfficerEntry(uint32_t) override { return kHudNoOfficerEntry; }
  bool GetActorLife(uint32_t, S_HUD_LIFE*) override { return false; }
  // Membership in m_Active decides three answers together: an actor missing from it is inactive,
  // has no state number and gives no head point. A head marker test has to enter the player's
  // actor there first.
  bool IsActorActive(uint32_t dwActor) override { return m_Active.count(dwActor) != 0; }
  uint32_t GetActorStateNumber(uint32_t dwActor) override {
    auto it = m_Active.find(dwActor);
    return it == m_Active.end() ? kHudNoActorState : it->second;
  }
  bool IsActorModelVisible(uint32_t) override { return true; }
  bool GetActorHeadPoint(uint32_t dwActor, S_VECTOR4* pv) override {
    if (m_Active.count(dwActor) == 0) return false;
    *pv = m_vHead;
    return true;
  }
  // The view number is ignored, so both views would see the same characters, in the order they
  // were added. That order decides which plate and gauge index a test has to read.
  void ForEachHudCharacter(uint32_t, PFN_HUD_CHARACTER pfn, void* pContext) override {
    for (const S_HUD_CHARACTER& c : m_Characters) pfn(c, pContext);
  }
  bool GetPlayerHorseMarker(uint32_t dwPlayer, uint32_t, S_HUD_HORSE_MARKER* pMarker) override {
    auto it = m_Horse.find(dwPlayer);
    if (it == m_Horse.end()) return false;
    *pMarker = it->second;
    return true;
  }

  std::vector<S_HUD_CHARACTER> m_Characters;
  std::map<uint32_t, S_HUD_HORSE_MARKER> m_Horse;
  std::map<uint32_t, uint32_t> m_Active;  // actor number to state
  S_VECTOR4 m_vHead{};
};

// View numbers 0 and 1 succeed and higher ones fail without writing the output.
class FakeView final : public IHudViewServices {
 public:
  FakeView() {
    // All three matrices are the identity, so the expected pixels do not depend on which of them
    // the code under test combines. The last element gives w = 1 for a point whose own w is 1.
    for (S_MATRIX44* p : {&m_Matrices.m_mViewProjection, &m_Matrices.m_mWorldToScreen, &m_Matrices.m_mBillboard}) {
      *p = S_MATRIX44{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    }
  }
  bool GetViewMatrices(uint32_t dwView, S_HUD_VIEW_MATRICES* p) override {
    if (dwView > 1) return false;
    *p = m_Matrices;
    return true;
  }
  // The size matters to the expected numbers: 1920 is the right edge a point is tested against,
  // and 1080 scales the plates' lift.
  bool GetViewCamera(uint32_t dwView, S_HUD_VIEW_CAMERA* p) override {
    if (dwView > 1) return false;
    p->m_fWidth = 1920.0f;
    p->m_fHeight = 1080.0f;
    return true;
  }
  S_HUD_VIEW_MATRICES m_Matrices;
};

class WorldElementsTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the lines below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    RegisterHudActorServices(&m_Actors);
    RegisterHudViewServices(&m_View);
    S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[0];
    m_nSavedOfficer = player.m_nOfficer;
    m_nSavedSide = player.m_nSide;
    player.m_nOfficer = kOwnActor;
    player.m_nSide = 0;
    // Team number equals side number, so an officer on side 2 must get team 2's colour, and side 0
    // is the player's own.
    for (uint32_t s = 0; s < kSideCount; ++s) m_pState->m_Side[s].m_dwTeam = s;
    SetName(400, 100);  // a named officer
    SetName(401, 339);  // a generic one
    SetName(402, 335);  // named, wide plate
  }
  void TearDown() override {
    // The elements go before the services they read are unregistered and before the unit types are
    // restored.
    CHudOfficerNameTags::Release();
    CHudPlayerHeadMarker::Release();
    ResetInputRecords();
    RegisterHudActorServices(nullptr);
    RegisterHudViewServices(nullptr);
    for (auto& [dwRow, save] : m_SavedTypes) *GetUnitTypeData(dwRow) = save;
    GetPlayerInfo().m_Player[0].m_nOfficer = m_nSavedOfficer;
    GetPlayerInfo().m_Player[0].m_nSide = m_nSavedSide;
    HudTest::TearDown();
  }

  void SetName(uint32_t dwRow, int32_t nName) {
    // emplace keeps the first copy if a row is named twice, so TearDown restores the row as it was
    // before the test and not an intermediate name.
    m_SavedTypes.emplace(dwRow, *GetUnitTypeData(dwRow));
    GetUnitTypeData(dwRow)->m_nWord[S_UNIT_TYPE::kWordType] = nName;
  }

  // Officer entry e of the side with the unit type, drawn with its head at (x, y, 0.5).
  S_HUD_CHARACTER& AddOfficer(uint32_t e, uint32_t dwSide, uint32_t dwType, float fDistance, float fX = 500.0f,
                              float fY = 300.0f) {
    S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[e];
    entry.m_dwSide = dwSide;
    entry.m_dwUnitType = dwType;
    S_HUD_CHARACTER c;
    c.m_dwActor = e;
    c.m_dwOfficerEntry = e;
    c.m_bVisible = true;
    c.m_bHasHead = true;
    c.m_fWeight = 1.0f;
    c.m_fDistance = fDistance;
    // The head is stored 40 less than fY because the expected plates and gauges are measured from
    // fY. With the default 300 the head is at y 260 and the gauge's outline starts at 299.
    c.m_vHead = S_VECTOR4{fX, fY - 40.0f, 0.5f, 1.0f};
    // The fraction is there to show rounding: the gauge must use 500 life points, not 500.7.
    c.m_fLifeMax = 500.7f;
    c.m_fLife = 250.0f;
    m_Actors.m_Characters.push_back(c);
    // The reference points into the vector and is good until the next AddOfficer, whose push_back
    // may move the elements. Callers change a field in the same statement.
    return m_Actors.m_Characters.back();
  }

  CHudOfficerNameTags* Tags() {
    CHudOfficerNameTags::Create(false);
    return GetHudOfficerNameTags(0);
  }

  FakeCharacters m_Actors;
  FakeView m_View;

 private:
  int32_t m_nSavedOfficer = 0;
  int32_t m_nSavedSide = 0;
  std::map<uint32_t, S_UNIT_TYPE> m_SavedTypes;
};

// With tags switched off, plates remain up to a distance of 180 and fade over the last 30.
// Distance 165.7 is cut to 165, and 15 x 255 / 30 = 127.5 becomes 127; at 150 the result is the
// full 255.
TEST_F(WorldElementsTest, HiddenTagsShowOnlyNearPlatesFadingAndNoGauges) {
  CHudOfficerNameTags* p = Tags();
  ASSERT_NE(p, nullptr);
  p->SetTagsShown(false);
  AddOfficer(0, 1, 400, 165.7f);
  AddOfficer(1, 1, 400, 150.0f);
  AddOfficer(2, 1, 400, 181.0f);
  // Comparisons with NaN are false, so a check written as "skip if farther than 180" would let
  // this one through.
  AddOfficer(3, 1, 400, std::nanf(""));  // no sensible distance: far
  p->Prepare();
  EXPECT_EQ(p->GetGaugeCount(), 0u);
  ASSERT_EQ(p->GetPlateCount(), 2u);
  EXPECT_EQ(Alpha(p->GetPlate(0).m_dwColor), 127u) << "(180 - 165) x 255 / 30";
  EXPECT_EQ(Alpha(p->GetPlate(1).m_dwColor), 255u);
}

TEST_F(WorldElementsTest, ShownTagsPlateAndGaugeByOfficerKind) {
  CHudOfficerNameTags* p = Tags();
  ASSERT_NE(p, nullptr);
  // Distance 1000 is far past the 180 limit of hidden tags, which shows that the limit does not
  // apply while tags are shown.
  AddOfficer(0, 2, 400, 1000.0f);          // named enemy: plate and gauge
  AddOfficer(1, 1, 401, 10.0f);            // generic enemy: gauge only
  AddOfficer(2, 0, 401, 10.0f);            // generic on the player's side: nothing
  AddOfficer(3, 1, 402, 10.0f);            // wide plate
  AddOfficer(kOwnActor, 0, 400, 0.0f);     // the player's own officer
  // Entries 4 to 9 are enemies with a proper name, like entry 0, and each differs from a drawable
  // one in a single respect. A wrong count below therefore points to one missing condition.
  AddOfficer(4, 1, 400, 10.0f).m_bHidden = true;
  AddOfficer(5, 1, 400, 10.0f).m_fWeight = 0.0f;
  AddOfficer(6, 1, 400, 10.0f).m_dwKind = 7;
  AddOfficer(7, 1, 400, 10.0f).m_bVisible = false;
  AddOfficer(8, 1, 400, 10.0f, 1921.0f);   // off the view's right edge
  AddOfficer(9, 1, 400, 10.0f).m_vHead.z = 1.5f;  // beyond the far plane
  p->Prepare();
  // Plates come from entries 0 and 3, gauges from entries 0, 1 and 3.
  EXPECT_EQ(p->GetPlateCount(), 2u);
  EXPECT_EQ(p->GetGaugeCount(), 3u);

  // Gauge of entry 0: lengths from whole life points x 0.2, fill in team 2's colour.
  const CSprite3Group& g = p->GetGauge(0);
  // The track is 500 x 0.2 = 100 long, from 500 to 600, and the fill 250 x 0.2 = 50, ending at
  // 550. The outline lies one pixel further out on both sides, at 499 and 601.
  EXPECT_FLOAT_EQ(g.m_Outline.m_fX0, 499.0f);
  EXPECT_FLOAT_EQ(g.m_Outline.m_fY0, 299.0f);
  EXPECT_FLOAT_EQ(g.m_Outline.m_fX1, 601.0f);
  EXPECT_FLOAT_EQ(g.m_Outline.m_fY1, 304.0f);
  EXPECT_FLOAT_EQ(g.m_Track.m_fX1, 600.0f);
  EXPECT_FLOAT_EQ(g.m_Fill.m_fX1, 550.0f);
  EXPECT_EQ(g.m_Fill.m_dwColor, ui_prim::Rgba(255, 160, 60, 255));
  EXPECT_EQ(g.m_Track.m_dwColor, ui_prim::Rgba(94, 77, 108, 255));
  EXPECT_FLOAT_EQ(g.m_Fill.m_fDepth, 0.5f);
  EXPECT_EQ(g.m_Fill.m_Prim.GetPixelOrigin(), 1u);
  // Plates: 200 wide up to name 331, else 256; raised by 32 x 1080 / 720 + 1 pixels.
  EXPECT_FLOAT_EQ(p->GetPlate(0).m_fX1 - p->GetPlate(0).m_fX0, 200.0f);
  EXPECT_FLOAT_EQ(p->GetPlate(0).m_fY0, 300.0f - 49.0f);
  // Plates are packed: index 1 is entry 3, since entry 1 got a gauge but no plate. Its name number
  // 335 lies above 331, hence the wide one.
  EXPECT_FLOAT_EQ(p->GetPlate(1).m_fX1 - p->GetPlate(1).m_fX0, 256.0f);
}

TEST_F(WorldElementsTest, AtMost150OfEach) {
  CHudOfficerNameTags* p = Tags();
  ASSERT_NE(p, nullptr);
  // Stops at entry 138 to stay clear of the player's own officer, 140, who would be left out. The
  // second loop repeats entries 0 to 29 to reach 169 characters, 19 more than fit.
  for (uint32_t e = 0; e < 139; ++e) AddOfficer(e, 1, 400, 10.0f);
  for (uint32_t e = 0; e < 30; ++e) AddOfficer(e, 1, 400, 10.0f);  // seen twice: more than 150 in all
  p->Prepare();
  EXPECT_EQ(p->GetPlateCount(), 150u);
  EXPECT_EQ(p->GetGaugeCount(), 150u);
}

TEST_F(WorldElementsTest, ProjectionWithoutAFourthComponentIsOutside) {
  CHudOfficerNameTags* p = Tags();
  ASSERT_NE(p, nullptr);
  AddOfficer(0, 1, 400, 10.0f);
  // The identity has zeros in m3, m7 and m11, so clearing m15 makes w exactly 0 for this point.
  // Dividing by it would give no usable pixel, so the officer must be dropped before that.
  m_View.m_Matrices.m_mWorldToScreen.m[15] = 0.0f;  // w = x m3 + y m7 + z m11 + w m15 = 0
  p->Prepare();
  EXPECT_EQ(p->GetPlateCount(), 0u);
  EXPECT_EQ(p->GetGaugeCount(), 0u);
}

TEST_F(WorldElementsTest, NameTagButtonFlipsTheTags) {
  CHudOfficerNameTags* p = Tags();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->AreTagsShown());
  GetInputRecord(0).pressed = InputBit(kInputBitNameLife);
  p->Update();
  EXPECT_FALSE(p->AreTagsShown());
  // The flip happens in an Update that finds the bit in pressed, so the test clears it by hand to
  // show that a frame without a press leaves the tags as they are.
  GetInputRecord(0).pressed = 0;
  p->Update();
  EXPECT_FALSE(p->AreTagsShown());
  CHudOfficerNameTags::Restart();
  EXPECT_TRUE(p->AreTagsShown());
}

TEST_F(WorldElementsTest, HorseMarkerBobs) {
  CHudOfficerNameTags* p = Tags();
  ASSERT_NE(p, nullptr);
  S_HUD_HORSE_MARKER horse;
  horse.m_vPoint = S_VECTOR4{800.0f, 400.0f, 0.25f, 1.0f};
  horse.m_bDrawn = horse.m_bVisible = true;
  m_Actors.m_Horse[0] = horse;
  // The values must rise: the counter is not reset between them, and the loop below steps it on
  // from where the previous value left it.
  for (int32_t f : {0, 15, 30}) {
    SCOPED_TRACE(f);
    while (p->GetFrameCounter() != f) p->Update();
    p->Prepare();
    const CPrimSprt& m = p->GetHorseMarker(0);
    EXPECT_FALSE(m.m_Prim.IsHidden());
    // A sine with a half wave of 60 frames: the lift is 30 at frame 0, about 22.9 at frame 15 and
    // 20 at frame 30.
    const float fLift = 30.0f - 10.0f * std::sin(std::numbers::pi_v<float> * static_cast<float>(f) / 60.0f);
    EXPECT_FLOAT_EQ(m.m_fX0, 776.0f);
    // The first y is the larger one: at frame 0 the sprite runs from 448 to 412, 36 high and 48
    // wide around x = 800.
    EXPECT_FLOAT_EQ(m.m_fY0, 400.0f + fLift + 18.0f);
    EXPECT_FLOAT_EQ(m.m_fX1, 824.0f);
    EXPECT_FLOAT_EQ(m.m_fY1, 400.0f + fLift - 18.0f);
    EXPECT_FLOAT_EQ(m.m_fDepth, 0.25f);
  }
  // m_bDrawn stays set, so clearing m_bVisible by itself must be enough to hide the marker on the
  // next Prepare.
  m_Actors.m_Horse[0].m_bVisible = false;
  p->Prepare();
  EXPECT_TRUE(p->GetHorseMarker(0).m_Prim.IsHidden());
}

TEST_F(WorldElementsTest, HeadMarkerCountsDownAndFades) {
  CHudPlayerHeadMarker::Create(false);
  CHudPlayerHeadMarker* p = GetHudPlayerHeadMarker(0);
  ASSERT_NE(p, nullptr);
  m_Actors.m_Active[kOwnActor] = 3;
  m_Actors.m_vHead = S_VECTOR4{100.0f, 200.0f, 0.5f, 1.0f};
  CHudPlayerHeadMarker::Raise(0);
  p->Prepare();
  EXPECT_EQ(Alpha(p->GetSprite().m_dwColor), 255u);
  // The head is at (100, 200): 100 - 44 = 56 on the left, and 200 + 60 + 44 = 304 for the second
  // y.
  EXPECT_FLOAT_EQ(p->GetSprite().m_fX0, 56.0f);
  EXPECT_FLOAT_EQ(p->GetSprite().m_fY1, 304.0f) << "node 22 + 60 up, 44 each way";
  // The first CountDown drops the alpha from 255 to 15 x 15 = 225, then it falls by 15 a step down
  // to 15. The sixteenth CountDown, after the loop, ends the marker.
  for (int32_t n = 15; n >= 1; --n) {
    p->CountDown();
    p->Prepare();
    ASSERT_TRUE(p->IsActive());
    EXPECT_EQ(Alpha(p->GetSprite().m_dwColor), static_cast<uint32_t>(n * 15));
  }
  p->CountDown();
  EXPECT_FALSE(p->IsActive());

  CHudPlayerHeadMarker::Raise(0);
  m_Actors.m_Active[kOwnActor] = 7;  // out of play
  // No CountDown here: Prepare itself must end the marker when it finds the actor in state 7.
  p->Prepare();
  EXPECT_FALSE(p->IsActive());

  GetGameModeState().m_dwFlags = kGameModeFlagDemo;
  CHudPlayerHeadMarker::Raise(0);
  // Checked straight after Raise, without a Prepare, so the marker must not have started at all.
  EXPECT_FALSE(p->IsActive());
}

}  // namespace

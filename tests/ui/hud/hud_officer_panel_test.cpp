// The officer panel: which officer it shows (and when it hides), its pictures and
// plates, the damage trail, the slanted gauge's widths and corners, the two-player
// layout and the one range it queues.
#include "ui/hud/hud_officer_panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "tests/ui/hud/hud_fixture.h"
#include "ui/services/hud_services.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"

namespace {

// Actors by number with a life block; any other actor is not in play.
class FakePanelActors : public IHudActorServices {
 public:
  uint32_t GetActorOfficerEntry(uint32_t dwActor) override {
    // An actor's own number serves as its officer entry, so actor 5 is officer entry 5. An actor
    // out of play, or numbered at or above kHudNoOfficerEntry, has none.
    return m_Life.count(dwActor) != 0 && dwActor < kHudNoOfficerEntry ? dwActor : kHudNoOfficerEntry;
  }
  bool GetActorLife(uint32_t dwActor, S_HUD_LIFE* pLife) override {
    const auto it = m_Life.find(dwActor);
    if (it == m_Life.end()) return false;
    *pLife = it->second;
    return true;
  }
  bool IsActorActive(uint32_t dwActor) override { return m_Life.count(dwActor) != 0; }
  uint32_t GetActorStateNumber(uint32_t) override { return 0; }
  bool IsActorModelVisible(uint32_t) override { return true; }
  bool GetActorHeadPoint(uint32_t, S_VECTOR4*) override { return false; }

  std::map<uint32_t, S_HUD_LIFE> m_Life;
};

constexpr uint32_t kTestOfficer = 5;
constexpr uint32_t kTestUnitType = 100;

class OfficerPanelTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterHudActorServices(&m_Actors);
    for (S_PLAYER_RECORD& r : GetPlayerInfo().m_Player) r.m_nLastHitOfficer = kHudNoOfficerEntry;
    // The table row outlives the fixture, so it is copied to m_SavedType before it is changed and
    // TearDown writes it back for the tests that follow.
    S_UNIT_TYPE* pType = GetUnitTypeData(kTestUnitType);
    ASSERT_NE(pType, nullptr);
    m_SavedType = *pType;
    pType->m_nWord[S_UNIT_TYPE::kWordType] = 20;   // name plate
    pType->m_nWord[S_UNIT_TYPE::kWordModel] = 13;  // portrait
    // The panel finds its pictures by following these links: officer entry 5 gives unit type 100
    // for the portrait and name, unit 10 leads to troop 3 and its type word 340, and side 1 gives
    // team 2, the colour slot.
    S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[kTestOfficer];
    entry.m_dwUnitType = kTestUnitType;
    entry.m_dwUnit = 10;
    entry.m_dwSide = 1;
    m_pState->m_Unit[10].m_dwTroop = 3;
    m_pState->m_Troop[3].m_dwTypeWord = 340;  // a generic troop's wider plate
    m_pState->m_Side[1].m_dwTeam = 2;
  }
  void TearDown() override {
    CHudOfficerPanel::Destroy();
    RegisterHudActorServices(nullptr);
    *GetUnitTypeData(kTestUnitType) = m_SavedType;
    for (S_PLAYER_RECORD& r : GetPlayerInfo().m_Player) r.m_nLastHitOfficer = kHudNoOfficerEntry;
    HudTest::TearDown();
  }

  // Makes dwOfficer the player's last hit and gives it a life block. fPrev is the life before the
  // hit, so fPrev - fLife is the pending damage that the next Update adds to the trail: 700 - 600
  // gives 100.
  void Hit(uint32_t dwPlayer, uint32_t dwOfficer, float fMax, float fLife, float fPrev) {
    GetPlayerInfo().m_Player[dwPlayer].m_nLastHitOfficer = static_cast<int32_t>(dwOfficer);
    m_Actors.m_Life[dwOfficer] = S_HUD_LIFE{fMax, fLife, fPrev};
  }

  static float Width(const CPrimSprt& s) { return s.m_fX1 - s.m_fX0; }
  // Width of a bar along its top edge.
  static float BarWidth(const CPrimQuad& q) { return q.m_afPos[2] - q.m_afPos[0]; }

  FakePanelActors m_Actors;
  S_UNIT_TYPE m_SavedType{};
};

TEST_F(OfficerPanelTest, ShowsTheOfficerLastHitWithItsPicturesAndPlates) {
  CHudOfficerPanel::Create(false);
  CHudOfficerPanel* p = GetHudOfficerPanel(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetHudOfficerPanel(1), nullptr);
  CPrimQueue* pQueue = GetPrimQueue();

  p->Update();
  EXPECT_FALSE(p->IsShown()) << "no officer hit yet";
  p->Draw();
  EXPECT_EQ(pQueue->GetRangeCount(), 0);

  Hit(0, kTestOfficer, 800, 600, 700);
  p->Update();
  ASSERT_TRUE(p->IsShown());
  EXPECT_EQ(p->m_nPortrait, 13);
  EXPECT_EQ(p->m_nNamePlate, 20);
  EXPECT_EQ(p->m_nTroopPlate, 340);
  EXPECT_EQ(p->m_nColourSlot, 2);
  EXPECT_EQ(p->m_nTrail, 98) << "a new officer: the pending damage, less this frame's fade";
  p->LayoutPlates();
  p->LayoutGauge();
  EXPECT_FALSE(p->m_Portrait.m_Prim.IsHidden());
  EXPECT_FLOAT_EQ(p->m_Portrait.m_fX0, 90.0f);
  EXPECT_FLOAT_EQ(Width(p->m_Portrait), 128.0f);
  EXPECT_FALSE(p->m_TroopPlate.m_Prim.IsHidden());
  EXPECT_FLOAT_EQ(Width(p->m_TroopPlate), 0.75f * 256.0f) << "plate ids above 331 are 256 wide";
  EXPECT_FLOAT_EQ(p->m_TroopPlate.m_fY0, 75.0f);
  EXPECT_FALSE(p->m_NamePlate.m_Prim.IsHidden());
  EXPECT_FLOAT_EQ(Width(p->m_NamePlate), 0.875f * 200.0f);
  EXPECT_FLOAT_EQ(p->m_NamePlate.m_fY1 - p->m_NamePlate.m_fY0, 28.0f);
  EXPECT_FLOAT_EQ(p->m_Backdrop.m_fX0, 86.0f);
  EXPECT_FLOAT_EQ(p->m_Backdrop.m_fY1, 151.0f);

  p->Draw();
  ASSERT_EQ(pQueue->GetRangeCount(), 1);
  // The range starts at the backdrop and spans kBlockBytes, so the backdrop has to stay the first
  // primitive of one unbroken block in the panel.
  EXPECT_EQ(pQueue->GetRanges()[0].pFirst, &p->m_Backdrop.m_Prim);
  EXPECT_EQ(reinterpret_cast<const char*>(pQueue->GetRanges()[0].pEnd) -
                reinterpret_cast<const char*>(pQueue->GetRanges()[0].pFirst),
            static_cast<ptrdiff_t>(CHudOfficerPanel::kBlockBytes));
  pQueue->Flush();

  CHudOfficerPanel::Reset();
  EXPECT_FALSE(p->IsShown());
  EXPECT_EQ(p->m_nPortrait, CHudOfficerPanel::kNoPortrait);
}

TEST_F(OfficerPanelTest, TheTrailTakesEachHitAndLosesTwoAFrame) {
  CHudOfficerPanel::Create(false);
  CHudOfficerPanel* p = GetHudOfficerPanel(0);
  Hit(0, kTestOfficer, 1000, 900, 1000);
  p->Update();
  EXPECT_EQ(p->m_nTrail, 98);
  for (int i = 0; i < 10; ++i) p->Update();
  EXPECT_EQ(p->m_nTrail, 78) << "unchanged life: only the fade";

  Hit(0, kTestOfficer, 1000, 800, 900);  // a hit of 100
  p->Update();
  EXPECT_EQ(p->m_nTrail, 78 + 100 - 2) << "the hit's own update fades it too";
  // The life block still says 900 before and 800 now, but that 100 was taken at the last update,
  // so 176 only fades to 174.
  p->Update();
  EXPECT_EQ(p->m_nTrail, 174) << "the same life before the hit adds nothing again";
  for (int i = 0; i < 200; ++i) p->Update();
  EXPECT_EQ(p->m_nTrail, 0) << "never below 0";

  // Another officer: the trail starts over from its pending damage (none here).
  Hit(0, kTestOfficer + 1, 500, 500, 500);
  // Hit gives the new officer only a life block, so the entry is copied from officer 5 to give it
  // a unit type, a unit and a side as well.
  m_pState->m_OfficerEntry[kTestOfficer + 1] = m_pState->m_OfficerEntry[kTestOfficer];
  p->Update();
  EXPECT_EQ(p->m_nOfficer, static_cast<int32_t>(kTestOfficer + 1));
  EXPECT_EQ(p->m_nTrail, 0);
}

TEST_F(OfficerPanelTest, GaugeWidthsFromTheLifeBlock) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // Scale 0.65; the life bar is at least 1.0 wide while any life is left.
  struct {
    // The rows try the limits around 0.65 per point of life. A maximum of 5000 counts as 1000,
    // life of 999 is cut to the maximum of 400 (260 wide), and a maximum of 0 or NaN counts as 1.
    // Life of 1 would be 0.65 wide and is raised to 1.0, while 0.9 counts as no life.
    float fMax, fLife;
    float fFull, fLifeWidth;
  } const kCases[] = {
      {1000, 500, 650, 325},  {1000, 1, 650, 1.0f},  {1000, 0.9f, 650, 0},  {1000, 0, 650, 0},
      {5000, 2000, 650, 650}, {400, 999, 260, 260},  {0, 0, 0.65f, 0},      {kNaN, kNaN, 0.65f, 0},
  };
  CHudOfficerPanel::Create(false);
  CHudOfficerPanel* p = GetHudOfficerPanel(0);
  for (const auto& c : kCases) {
    // Life before the hit equals life now, so no damage is pending, and the trail bar, which spans
    // life and trail together, ends where the life bar does.
    Hit(0, kTestOfficer, c.fMax, c.fLife, c.fLife);
    p->Update();
    p->LayoutGauge();
    EXPECT_FLOAT_EQ(BarWidth(p->m_LifeBar), c.fLifeWidth) << c.fMax << " " << c.fLife;
    EXPECT_FLOAT_EQ(BarWidth(p->m_TrailBar), c.fLifeWidth) << "no trail";
    // The frame's middle runs from the origin for the full width less the slant 9 - 1.
    EXPECT_FLOAT_EQ(p->m_aFrame[1].m_fX0, 192.0f);
    EXPECT_NEAR(Width(p->m_aFrame[1]), c.fFull - 8.0f, 1e-3f) << c.fMax;
  }
}

TEST_F(OfficerPanelTest, BarsAreSlantedAndColouredBySide) {
  CHudOfficerPanel::Create(false);
  CHudOfficerPanel* p = GetHudOfficerPanel(0);
  Hit(0, kTestOfficer, 1000, 200, 300);
  p->Update();
  p->LayoutGauge();
  // Life 200 x 0.65 = 130; trail (100 - 2) x 0.65 more. Top edge 9 left of the bottom.
  const float afLife[8] = {184, 59, 314, 59, 193, 68, 323, 68};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(p->m_LifeBar.m_afPos[i], afLife[i]) << i;
  // Entry 6 is the bottom right x: 193 + 130 + 63.7 = 386.7. The trail bar covers the life's
  // length too, instead of starting at its end.
  EXPECT_FLOAT_EQ(p->m_TrailBar.m_afPos[6], 193.0f + 130.0f + 98.0f * 0.65f);
  EXPECT_EQ(p->m_LifeBar.m_adwColor[0], 0xff00a1edu);
  EXPECT_EQ(p->m_TrailBar.m_adwColor[3], 0xa06c1470u);

  // The officer is unchanged, yet a new team must recolour the bars, so the team has to be read
  // again on each pass through Update and LayoutGauge.
  m_pState->m_Side[1].m_dwTeam = 1;
  p->Update();
  p->LayoutGauge();
  EXPECT_EQ(p->m_LifeBar.m_adwColor[2], 0xff1e1ecfu) << "colour slot 1";
}

TEST_F(OfficerPanelTest, BadIdsAndMissingActorsHide) {
  CHudOfficerPanel::Create(false);
  CHudOfficerPanel* p = GetHudOfficerPanel(0);
  S_UNIT_TYPE* pType = GetUnitTypeData(kTestUnitType);
  struct {
    // Portrait and plate are judged apart: 72 with 20 hides just the portrait. Plate 395 still
    // shows and 396 does not.
    int32_t nPortrait, nPlate;
    bool bPortraitShown, bPlateShown;
  } const kIds[] = {{13, 20, true, true}, {65, 395, true, true}, {72, 20, false, true},
                    {80, 396, false, false}, {-1, -5, false, false}};
  Hit(0, kTestOfficer, 100, 100, 100);
  for (const auto& c : kIds) {
    // The ids change in the table while the same officer stays on show, so Update must read them
    // every frame and not just when the officer changes.
    pType->m_nWord[S_UNIT_TYPE::kWordModel] = c.nPortrait;
    pType->m_nWord[S_UNIT_TYPE::kWordType] = c.nPlate;
    p->Update();
    p->LayoutPlates();
    EXPECT_EQ(p->m_Portrait.m_Prim.IsHidden(), !c.bPortraitShown) << c.nPortrait;
    EXPECT_EQ(p->m_NamePlate.m_Prim.IsHidden(), !c.bPlateShown) << c.nPlate;
  }

  // A unit type outside the table, or a unit and troop of none: the pictures hide.
  m_pState->m_OfficerEntry[kTestOfficer].m_dwUnitType = 467;
  // Unit 300 leads to no troop, so the troop plate becomes kNoPlate, while the panel stays up
  // because the officer's actor is still in play.
  m_pState->m_OfficerEntry[kTestOfficer].m_dwUnit = 300;
  p->Update();
  p->LayoutPlates();
  EXPECT_TRUE(p->IsShown());
  EXPECT_TRUE(p->m_Portrait.m_Prim.IsHidden());
  EXPECT_EQ(p->m_nTroopPlate, CHudOfficerPanel::kNoPlate);

  // The officer's actor is gone: no panel.
  m_Actors.m_Life.clear();
  p->Update();
  EXPECT_FALSE(p->IsShown());
  // A last-hit officer of none, or beyond the entries, shows nothing either.
  Hit(0, kTestOfficer, 100, 100, 100);
  for (int32_t nOfficer : {150, 151, -1}) {
    GetPlayerInfo().m_Player[0].m_nLastHitOfficer = nOfficer;
    p->Update();
    EXPECT_FALSE(p->IsShown()) << nOfficer;
  }
}

TEST_F(OfficerPanelTest, TwoPlayersShowNoPortraitOrTroopPlate) {
  CHudOfficerPanel::Create(true);
  CHudOfficerPanel* p = GetHudOfficerPanel(1);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(GetHudOfficerPanel(0), nullptr);
  Hit(1, kTestOfficer, 1000, 400, 400);
  p->Update();
  ASSERT_TRUE(p->IsShown());
  p->LayoutPlates();
  p->LayoutGauge();
  EXPECT_TRUE(p->m_Portrait.m_Prim.IsHidden());
  EXPECT_TRUE(p->m_TroopPlate.m_Prim.IsHidden());
  EXPECT_FALSE(p->m_NamePlate.m_Prim.IsHidden());
  EXPECT_FLOAT_EQ(p->m_NamePlate.m_fX0, 136.0f);
  // Player 1's places lie 324 further down, so 69 becomes 393.
  EXPECT_FLOAT_EQ(p->m_NamePlate.m_fY0, 69.0f + 324.0f);
  EXPECT_FLOAT_EQ(Width(p->m_NamePlate), 0.8125f * 200.0f);
  EXPECT_FLOAT_EQ(p->m_Backdrop.m_fX0, 68.0f);
  EXPECT_FLOAT_EQ(p->m_Backdrop.m_fY0, 47.0f + 324.0f);
  EXPECT_FLOAT_EQ(p->m_Backdrop.m_fX1, 468.0f);
  // Scale 0.5 from x 116, slant 5.
  EXPECT_FLOAT_EQ(p->m_LifeBar.m_afPos[4], 117.0f);
  // The bottom edge starts one unit inside the origin, at 117, and the top edge 5 to its left. The
  // bar is also 5 high (383 to 388), as the one-player bar is 9 high with a slant of 9, so both
  // lean at the same angle.
  EXPECT_FLOAT_EQ(p->m_LifeBar.m_afPos[0], 112.0f);
  EXPECT_FLOAT_EQ(BarWidth(p->m_LifeBar), 200.0f);
  EXPECT_FLOAT_EQ(p->m_LifeBar.m_afPos[1], 51.0f + 324.0f + 8.0f);
  EXPECT_FLOAT_EQ(p->m_LifeBar.m_afPos[5], 51.0f + 324.0f + 13.0f);
  EXPECT_FALSE(GetHudOfficerPanel(0)->IsShown()) << "player 0 has hit nobody";
}

}  // namespace

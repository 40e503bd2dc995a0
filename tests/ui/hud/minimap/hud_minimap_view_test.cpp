// The minimap views: the full map's layout, unit dots and leader markers, ping rings and
// the horse; the local map's turning disc and fading officer dots; the minimap button;
// the player's arrow in both modes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/input/input_system.h"
#include "tests/ui/hud/minimap/minimap_fixture.h"

namespace minimap_test {
namespace {

constexpr float kHalfRoot2 = std::numbers::sqrt2_v<float> / 2.0f;

class MinimapViewTest : public MinimapTest {
 protected:
  void TearDown() override {
    ResetInputRecords();
    MinimapTest::TearDown();
  }

  // The player's actor at (x, z) facing yaw; one frame of the view.
  CHudMinimapView* Frame(CHudMinimap* p, uint32_t v = 0) {
    p->Update();
    p->Prepare();
    return p->GetView(v);
  }

  static void ExpectCorners(const float* pf, const float (&afExpected)[8], float fTolerance) {
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(pf[i], afExpected[i], fTolerance) << "value " << i;
  }

  // Unit u of troop t, alone in it as its leader (or not, with bLeader false).
  void PlaceUnit(uint32_t u, uint32_t t, uint32_t dwSide, float fX, float fZ, bool bLeader = true) {
    S_UNIT& unit = m_pState->m_Unit[u];
    unit.m_dwTroop = t;
    unit.m_vPos[0] = fX;
    unit.m_vPos[2] = fZ;
    unit.m_dwUnitType = 400;
    if (t >= kTroopCount) return;
    S_TROOP& troop = m_pState->m_Troop[t];
    troop.m_dwSide = dwSide;
    troop.m_Members.Append(static_cast<uint16_t>(u));
    if (bLeader) troop.m_dwLeaderPosition = troop.m_Members.m_dwCount - 1;
  }
};

TEST_F(MinimapViewTest, FullMapLayoutByStageAndPlayers) {
  struct S_CASE {
    int32_t nStage;
    bool bTwo;
    uint32_t dwView;
    float fLeft, fTop, fWidth;
  };
  const S_CASE aCases[] = {
      {7, false, 0, 928.0f, 80.0f, 256.0f},                 // 320 texels at 0.8, centred on (1056, 208)
      {0, false, 0, 1056.0f - 102.4f, 208.0f - 102.4f, 204.8f},
      {18, false, 0, 1056.0f - 102.4f, 208.0f - 102.4f, 204.8f},  // 128 texels at 1.6
      {7, true, 1, 1094.4f - 89.6f, 493.6f - 89.6f, 179.2f},      // 0.56, view 1 moved down 324
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.nStage);
    CHudMinimap* p = MakeMinimap(c.nStage, 0, c.bTwo);
    ASSERT_NE(p, nullptr);
    CHudMinimapView* pView = Frame(p, c.dwView);
    ASSERT_NE(pView, nullptr);
    EXPECT_NEAR(pView->GetMapLeft(), c.fLeft, 1e-3f);
    EXPECT_NEAR(pView->GetMapTop(), c.fTop, 1e-3f);
    EXPECT_NEAR(pView->GetMapWidth(), c.fWidth, 1e-3f);
    const CPrimSprt& map = pView->GetMapSprite();
    EXPECT_NEAR(map.m_fX1 - map.m_fX0, c.fWidth, 1e-3f);
    EXPECT_EQ(map.m_fU1, g_MinimapStages[c.nStage].m_fMapWidth / 512.0f);
    EXPECT_EQ(map.m_dwColor >> 24, 224u);
    EXPECT_NE(map.m_pTexture, nullptr) << "the render target";
    CHudMinimap::Destroy();
    GetGameModeState().m_dwFlags = 0;
  }
}

TEST_F(MinimapViewTest, UnitDotsAndLeaderMarkers) {
  CHudMinimap* p = MakeMinimap(7);
  ASSERT_NE(p, nullptr);
  SetUnitType(400, 400, 20);
  SetUnitType(401, 400, 3);  // a small class
  // Troops 0 to 35 led by units 0 to 35 on side 1; troop 36's leader is a plain dot.
  for (uint32_t t = 0; t <= 36; ++t) PlaceUnit(t, t, 1, 1000.0f * static_cast<float>(t % 10), 500.0f);
  PlaceUnit(40, 36, 1, 0.0f, 0.0f, false);  // a member of troop 36
  m_pState->m_Unit[40].m_dwUnitType = 401;
  PlaceUnit(41, 37, 2, 0.0f, 0.0f);  // its troop's leader position is outside the list
  m_pState->m_Troop[37].m_dwLeaderPosition = 1;
  PlaceUnit(42, 2, 1, 0.0f, 0.0f, false);   // a member, not the leader
  PlaceUnit(50, 38, 0, 0.0f, 0.0f);         // out of play: skipped
  m_pState->m_Unit[50].m_byFlags = 0x4;
  PlaceUnit(51, 38, 0, 0.0f, 0.0f);         // flag bit 1 alone: shown
  m_pState->m_Unit[51].m_byFlags = 0x2;
  PlaceUnit(52, 39, 0, 0.0f, 0.0f);         // the player's own unit
  GetPlayerInfo().m_Player[0].m_nUnit = 52;

  CHudMinimapView* pView = Frame(p);
  EXPECT_EQ(pView->GetMarkerCount(), 36);
  // Troop 36's leader (troops past 35 have no markers), 40, 41, 42 and 51.
  EXPECT_EQ(pView->GetDotCount(), 5);
  const CPrimSprt& m3 = pView->GetMarker(3);
  EXPECT_FLOAT_EQ((m3.m_fX0 + m3.m_fX1) / 2, 3000.0f * 0.0032f + 928.0f);
  EXPECT_FLOAT_EQ((m3.m_fY0 + m3.m_fY1) / 2, 500.0f * 0.0032f + 80.0f);
  EXPECT_FLOAT_EQ(m3.m_fX1 - m3.m_fX0, 12.0f) << "class 0";
  EXPECT_EQ(m3.m_dwColor, ui_prim::Rgba(255, 141, 141, 224)) << "team 1 + 3";
  const CPrimSprt& d0 = pView->GetDot(0);  // troop 36's leader
  EXPECT_FLOAT_EQ(d0.m_fX1 - d0.m_fX0, 10.0f) << "class 1";
  EXPECT_EQ(d0.m_dwColor, ui_prim::Rgba(182, 40, 40, 224));
  EXPECT_FLOAT_EQ(pView->GetDot(1).m_fX1 - pView->GetDot(1).m_fX0, 8.0f) << "class value below 10: class 2";

  // A troop out of play, or with the no-leader bit, leads with a plain dot.
  m_pState->m_Troop[34].m_wFlags = 0x1;
  m_pState->m_Troop[35].m_wFlags2 = 1u << 13;
  Frame(p);
  EXPECT_EQ(pView->GetMarkerCount(), 34);
  EXPECT_EQ(pView->GetDotCount(), 7);
}

TEST_F(MinimapViewTest, PingRingsShrinkAndFadeOnlyOnTheFullMap) {
  CHudMinimap* p = MakeMinimap(7);
  ASSERT_NE(p, nullptr);
  p->AddPing(10000.0f, 20000.0f);
  CHudMinimapView* pView = Frame(p);
  // Life 254: only the later ring (n = 239) has begun, at full size.
  ASSERT_EQ(pView->GetRingCount(), 1);
  EXPECT_FLOAT_EQ(pView->GetRing(0).m_fX1 - pView->GetRing(0).m_fX0, 96.0f);
  for (int f = 0; f < 15; ++f) Frame(p);
  // Life 239: the first ring at full size but faded out, the second at 0.75 x 48.
  ASSERT_EQ(pView->GetRingCount(), 2);
  const CPrimSprt& r0 = pView->GetRing(0);
  const CPrimSprt& r1 = pView->GetRing(1);
  EXPECT_FLOAT_EQ(r0.m_fX1 - r0.m_fX0, 96.0f);
  EXPECT_EQ(r0.m_dwColor >> 24, 0u);
  EXPECT_FLOAT_EQ(r1.m_fX1 - r1.m_fX0, 72.0f);
  EXPECT_EQ(r1.m_dwColor >> 24, 128u);
  EXPECT_FLOAT_EQ((r1.m_fX0 + r1.m_fX1) / 2, 10000.0f * 0.0032f + 928.0f);
  for (int f = 0; f < 5; ++f) Frame(p);  // life 234: t = 55 / 60 for ring 0
  EXPECT_EQ(pView->GetRing(0).m_dwColor >> 24, static_cast<uint32_t>((1.0f - 55.0f / 60.0f) * 128.0f / 0.2f));

  pView->ShowMode(CHudMinimapView::kModeLocal);
  Frame(p);
  EXPECT_EQ(pView->GetRingCount(), 0);
}

TEST_F(MinimapViewTest, LocalMapFadesOfficersTowardsItsRim) {
  CHudMinimap* p = MakeMinimap(7);
  ASSERT_NE(p, nullptr);
  SetUnitType(400, 400, 20);
  SetUnitType(300, 100, 20);  // a named officer
  m_Actors.m_Pos[kPlayerActor] = {0.0f, 0.0f};
  PlaceOfficer(0, 1, 3400.0f, 0.0f);
  PlaceOfficer(1, 1, 3600.0f, 0.0f);     // at the limit: not drawn
  PlaceOfficer(2, 2, 0.0f, 1000.0f, 300);  // named: from the tail
  PlaceOfficer(3, 1, 10.0f, 0.0f);
  m_Actors.m_Pos.erase(3);               // its actor is not found
  PlaceOfficer(4, 1, 10.0f, 0.0f);
  m_pState->m_OfficerEntry[4].m_dwUnit = kUnitCount;
  PlaceOfficer(5, 1, 10.0f, 0.0f);
  m_pState->m_OfficerEntry[5].m_byFlags = S_OFFICER_ENTRY::kFlagDefeated;
  PlaceOfficer(kPlayerActor, 0, 0.0f, 0.0f);  // the player's own entry

  p->GetView(0)->ShowMode(CHudMinimapView::kModeLocal);
  CHudMinimapView* pView = Frame(p);
  ASSERT_EQ(pView->GetDotCount(), 1);
  ASSERT_EQ(pView->GetTailCount(), 1);
  const CPrimSprt& d = pView->GetDot(0);
  EXPECT_EQ(d.m_dwColor >> 24, 115u) << "(12,960,000 - 11,560,000) / 2,720,000 x 224";
  EXPECT_FLOAT_EQ((d.m_fX0 + d.m_fX1) / 2, 1056.0f - 3400.0f * 128.0f / 4000.0f);
  EXPECT_FLOAT_EQ(d.m_fX1 - d.m_fX0, 8.0f) << "local class 1";
  const CPrimSprt& tail = pView->GetDot(CHudMinimapView::kDotCount - 1);
  EXPECT_EQ(tail.m_dwColor, ui_prim::Rgba(255, 217, 175, 224)) << "team 2 + 3 at full alpha";
  EXPECT_FLOAT_EQ(tail.m_fX1 - tail.m_fX0, 10.0f) << "local class 0";
}

TEST_F(MinimapViewTest, MinimapButtonFlipsTheModeOrOnlyRestores) {
  CHudMinimap* p = MakeMinimap(7, 1);
  ASSERT_NE(p, nullptr);
  CHudMinimapView* pView = p->GetView(0);
  GetInputRecord(0).pressed = InputBit(kInputBitMap);
  p->Update();
  EXPECT_EQ(pView->GetChosenMode(), CHudMinimapView::kModeLocal);
  EXPECT_EQ(pView->GetMode(), CHudMinimapView::kModeLocal);
  p->AddPing(0.0f, 0.0f);
  EXPECT_EQ(pView->GetMode(), CHudMinimapView::kModeFullMap);
  EXPECT_TRUE(pView->IsRestorePending());
  p->Update();  // still pressed: it only restores the local map
  EXPECT_EQ(pView->GetMode(), CHudMinimapView::kModeLocal);
  EXPECT_EQ(pView->GetChosenMode(), CHudMinimapView::kModeLocal);
  EXPECT_FALSE(pView->IsRestorePending());
  p->Update();
  EXPECT_EQ(pView->GetMode(), CHudMinimapView::kModeFullMap);
  EXPECT_EQ(pView->GetChosenMode(), CHudMinimapView::kModeFullMap);
  GetInputRecord(0).pressed = 0;
}

// Hand values: the player at (10,000, 5,000), facing yaw 0; the map point (40, 20).
TEST_F(MinimapViewTest, DiscUvsAndArrowCorners) {
  CHudMinimap* p = MakeMinimap(7);
  ASSERT_NE(p, nullptr);
  m_Actors.m_Pos[kPlayerActor] = {10000.0f, 5000.0f};
  m_Actors.m_Yaw[kPlayerActor] = 0.0f;
  CHudMinimapView* pView = Frame(p);
  // Full map: centre (40 x 0.8 + 928, 20 x 0.8 + 80), a = pi/4.
  const float cx = 960.0f, cy = 96.0f, k = 13.0f * kHalfRoot2;
  ExpectCorners(pView->GetArrow().m_afPos, {cx + k, cy + k, cx - k, cy + k, cx + k, cy - k, cx - k, cy - k}, 1e-3f);

  pView->ShowMode(CHudMinimapView::kModeLocal);
  Frame(p);
  ExpectCorners(pView->GetDiscMap().m_afUV,
                {56 / 512.0f, 36 / 512.0f, 24 / 512.0f, 36 / 512.0f, 56 / 512.0f, 4 / 512.0f, 24 / 512.0f, 4 / 512.0f},
                1e-5f);
  // Local: a = -3pi/4 about the disc centre: an upright square.
  ExpectCorners(pView->GetArrow().m_afPos,
                {1056 - k, 208 - k, 1056 + k, 208 - k, 1056 - k, 208 + k, 1056 + k, 208 + k}, 1e-3f);
  // The camera turned a quarter: the map turns the other way.
  m_Views.m_fYaw = std::numbers::pi_v<float> / 2.0f;
  Frame(p);
  EXPECT_NEAR(pView->GetDiscMap().m_afUV[0], 24 / 512.0f, 1e-5f);
  EXPECT_NEAR(pView->GetDiscMap().m_afUV[1], 36 / 512.0f, 1e-5f);
  EXPECT_EQ(pView->GetDiscMask().m_Prim.GetBlendIndex(), 6u);
  EXPECT_EQ(pView->GetDiscMap().m_Prim.GetCombineMode(), 2u);
}

TEST_F(MinimapViewTest, HorseShowsWhileNobodyRidesIt) {
  CHudMinimap* p = MakeMinimap(7);
  ASSERT_NE(p, nullptr);
  m_Actors.m_Horse[0] = 200;
  m_Actors.m_Pos[200] = {2000.0f, 1000.0f};
  CHudMinimapView* pView = Frame(p);
  ASSERT_EQ(pView->GetHorseCount(), 1);
  EXPECT_FLOAT_EQ((pView->GetHorseMarker().m_fX0 + pView->GetHorseMarker().m_fX1) / 2, 2000.0f * 0.0032f + 928.0f);
  EXPECT_EQ(pView->GetHorseMarker().m_dwColor, ui_prim::Rgba(120, 176, 40, 224));
  m_Actors.m_Riding[kPlayerActor] = 200;
  Frame(p);
  EXPECT_EQ(pView->GetHorseCount(), 0);
}

}  // namespace
}  // namespace minimap_test

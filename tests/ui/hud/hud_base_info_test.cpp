// The base and siege-object panel over a battle-state block and a scripted battle AI:
// the name part's base under the player, its leave timer and name layout; the gauge
// part's targets, titles, wedges and shake; what a flush of one and two players draws.
#include "ui/hud/hud_base_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "engine/render/dx9_2d_batch.h"
#include "platform/gfx.h"
#include "platform/headless/gfx_log.h"
#include "platform/text_cp1251.h"
#include "tests/ui/text/font_set_fixture.h"
#include "ui/text/font_set.h"
#include "ui/hud/base/hud_colours.h"
#include "ui/services/hud_services.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"

using namespace plat::literals;

namespace {

// Runs the base panel against inputs the tests control and reads back its primitives or the draws
// that reach the headless device. A test places a player's unit in an area node and sets the
// scripted AI's answers; a frame then lets the panel's two updates read them before the visible
// parts are laid out. Fonts, battle state and AI service have to exist before the panel is made.
// All of these are globals shared between tests, so the fixture puts them back afterwards. The
// final test also queues and flushes the panel, and compares the result as text.
constexpr int32_t kUnit = 5;
constexpr uint32_t kBaseNode = 10;      // area of base 3
constexpr uint32_t kOtherBaseNode = 11;  // area of base 7
constexpr uint32_t kOpenNode = 12;       // no base

// The battle AI as the HUD sees it, answering what the test sets.
class CScriptedHudAi final : public IHudAiServices {
 public:
  // The target is filled in even when the answer is false, so the panel has to go by the return
  // value.
  bool FindPlayerSiegeTarget(uint32_t dwPlayer, S_HUD_SIEGE_TARGET* pTarget) override {
    *pTarget = m_Target[dwPlayer];
    return m_bTarget[dwPlayer];
  }
  bool FindPlayerStageObject(uint32_t dwPlayer, S_HUD_STAGE_OBJECT* pObject) override {
    *pObject = m_Object[dwPlayer];
    return m_bObject[dwPlayer];
  }
  // The base number is part of the answer: base 3 gives 307 and base 7 gives 707, so a test sees
  // which base was asked about.
  int32_t GetBaseStrength(uint32_t dwBase) override { return static_cast<int32_t>(dwBase) * 100 + 7; }
  // One pair of values serves every base and object, so a test can change the target without
  // changing the gauge.
  void GetBaseObjectValues(uint32_t dwBase, uint32_t dwObject, int32_t* pnValue, int32_t* pnMax) override {
    (void)dwBase, (void)dwObject;
    *pnValue = m_nBaseValue;
    *pnMax = m_nBaseMax;
  }

  // The target is reset to its defaults first, so a side plan set earlier in the test cannot
  // outrank the base.
  void SetBaseObject(uint32_t dwPlayer, uint32_t dwBase, uint32_t dwObject) {
    m_bTarget[dwPlayer] = true;
    m_Target[dwPlayer] = S_HUD_SIEGE_TARGET{};
    m_Target[dwPlayer].m_dwBase = dwBase;
    m_Target[dwPlayer].m_dwObject = dwObject;
  }

  bool m_bTarget[2] = {};
  S_HUD_SIEGE_TARGET m_Target[2];
  bool m_bObject[2] = {};
  S_HUD_STAGE_OBJECT m_Object[2];
  int32_t m_nBaseValue = 0;
  int32_t m_nBaseMax = 1;
};

class HudBaseInfoTest : public ui_test::FontSetTest {
 protected:
  // Builds the world from the bottom up: fonts, then battle state, then the AI. No panel is made
  // here, since tests differ in player count and some change the inputs first.
  void SetUp() override {
    FontSetTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be
    // checked for here.
    if (HasFatalFailure()) return;
    ASSERT_NE(MakeFonts(), nullptr);
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
    m_pState->m_AreaNode[kBaseNode].m_byBaseIndex = 3;
    m_pState->m_AreaNode[kOtherBaseNode].m_byBaseIndex = 7;
    // Index 20 names no base, which makes this node open ground.
    m_pState->m_AreaNode[kOpenNode].m_byBaseIndex = 20;
    // Each side is its own team, so the colour slot a test expects equals the owning side's
    // number.
    for (uint32_t s = 0; s < kSideCount; ++s) m_pState->m_Side[s].m_dwTeam = s;
    SetBase(3, "A", 1);
    SetBase(7, "W", 2);
    // Player p controls unit 5 + p, which is the unit StandIn moves.
    for (int32_t p = 0; p < 2; ++p) GetPlayerInfo().m_Player[p].m_nUnit = kUnit + p;
    StandIn(kOpenNode);
    RegisterHudAiServices(&m_Ai);
    GetGameModeState().m_nStage = 0;
  }
  // The panel goes first, while the services and the state it reads still exist; the base fixture
  // goes last because it was set up first.
  void TearDown() override {
    CHudBaseInfo::Destroy();
    RegisterHudAiServices(nullptr);
    // kUnitCount is one past the last unit, so the players are left controlling none.
    for (int32_t p = 0; p < 2; ++p) GetPlayerInfo().m_Player[p].m_nUnit = static_cast<int32_t>(kUnitCount);
    GetGameModeState().m_nStage = 0;
    DestroyBattleState();
    FontSetTest::TearDown();
  }

  // The name is cut to the field's size and terminated. A panel already showing this base does not
  // pick up a new name; the base has to be left or changed first.
  void SetBase(uint32_t dwBase, const char* pszName, uint32_t dwSide) {
    S_BASE& base = m_pState->m_Base[dwBase];
    std::snprintf(base.m_szName, sizeof(base.m_szName), "%s", pszName);
    base.m_dwSide = dwSide;
  }
  void StandIn(uint32_t dwNode, int32_t nPlayer = 0) { m_pState->m_Unit[kUnit + nPlayer].m_dwAreaNode = dwNode; }

  // Returns player 0's instance even when two are made; the second is fetched with
  // GetHudBaseInfo(1).
  CHudBaseInfo& Make(bool bTwoPlayers = false) {
    CHudBaseInfo::Create(bTwoPlayers);
    CHudBaseInfo* pInfo = GetHudBaseInfo(0);
    EXPECT_NE(pInfo, nullptr);
    return *pInfo;
  }
  // One battle frame of the panel: both updates, then the layouts of what shows.
  static void Frame(CHudBaseInfo& info) {
    // The updates decide what is shown and from which values, so they run before the layouts, and
    // a hidden part keeps the primitives of its last layout.
    info.UpdateNamePart();
    info.UpdateGaugePart();
    if (info.IsNameShown()) info.LayoutNamePart();
    if (info.IsGaugeShown()) info.LayoutGaugePart();
  }


  // What a flush drew, as readable lines: the depth and colour-write states as they
  // change, and each batch draw with its quad count and the pixel box of its vertices.
  std::string FlushSnapshot() {
    // Cleared so that the records hold this flush alone.
    Log().Clear();
    GetPrimQueue()->Flush();
    const std::vector<plat::GfxLogRecord> records = Log().Records();
    uint32_t dwVertices = 0;
    for (const plat::GfxLogRecord& r : records) {
      // In a DrawIndexedPrimitive record a[2] is the lowest vertex index and a[3] the vertex
      // count, so their sum is the end of the range. The largest end tells how many vertices to
      // read for all the draws at once.
      if (r.eCall == plat::GfxCall::DrawIndexedPrimitive) dwVertices = std::max(dwVertices, r.a[2] + r.a[3]);
    }
    const std::vector<zeb2::S_DX9_GD_2D_VERTEX> vertices =
        dwVertices > 0 ? BatchVertices(0, dwVertices) : std::vector<zeb2::S_DX9_GD_2D_VERTEX>{};
    std::ostringstream out;
    // One fixed decimal keeps tiny float differences out of the text comparison.
    out.setf(std::ios::fixed);
    out.precision(1);
    for (const plat::GfxLogRecord& r : records) {
      if (r.eCall == plat::GfxCall::SetRenderState &&
          (r.a[0] == plat::D3DRS_ZFUNC || r.a[0] == plat::D3DRS_COLORWRITEENABLE)) {
        out << (r.a[0] == plat::D3DRS_ZFUNC ? "zfunc " : "colourwrite ") << r.a[1] << "\n";
      }
      if (r.eCall != plat::GfxCall::DrawIndexedPrimitive) continue;
      // The box starts inside out, so the first vertex sets all four sides.
      float fX0 = 1e9f, fY0 = 1e9f, fX1 = -1e9f, fY1 = -1e9f;
      for (uint32_t v = r.a[2]; v < r.a[2] + r.a[3] && v < vertices.size(); ++v) {
        fX0 = std::min(fX0, vertices[v].x), fX1 = std::max(fX1, vertices[v].x);
        fY0 = std::min(fY0, vertices[v].y), fY1 = std::max(fY1, vertices[v].y);
      }
      // a[5] counts triangles, two to a quad.
      out << "draw " << r.a[5] / 2 << " quads " << fX0 << "," << fY0 << " " << fX1 << "," << fY1 << "\n";
    }
    return out.str();
  }

  CBattleState* m_pState = nullptr;
  CScriptedHudAi m_Ai;
};

// --- name part --------------------------------------------------------------------------

TEST_F(HudBaseInfoTest, TheNameStaysSixtyFramesAfterLeavingAndAnotherBaseRelaysItAtOnce) {
  CHudBaseInfo& info = Make();
  Frame(info);
  EXPECT_FALSE(info.IsNameShown());

  StandIn(kBaseNode);
  Frame(info);
  ASSERT_TRUE(info.IsNameShown());
  EXPECT_EQ(info.m_nBase, 3);
  EXPECT_EQ(info.m_nStrength, 307);
  EXPECT_EQ(info.m_nColourSlot, 1);
  EXPECT_EQ(info.m_aNameGlyph[0].m_dwColor, GetHudTextColour(1));
  EXPECT_FALSE(info.m_aNameGlyph[0].m_Prim.IsHidden());
  // Kept to tell the "A" of base 3 from the "W" of base 7 later, as each letter has its own cell.
  const float fNameU = info.m_aNameGlyph[0].m_fU0;

  StandIn(kOpenNode);
  // The leaving frames count from 1 and the 60th still shows the name; only the frame after it
  // hides it.
  for (int32_t f = 1; f <= CHudBaseInfo::kLeaveFrames; ++f) {
    Frame(info);
    ASSERT_TRUE(info.IsNameShown()) << "frame " << f;
  }
  EXPECT_EQ(info.m_nLeaveTimer, 60);
  Frame(info);
  EXPECT_FALSE(info.IsNameShown()) << "hidden on the 61st frame";
  EXPECT_EQ(info.m_nBase, CHudBaseInfo::kNoBase);

  // Back in, out for a while, then into base 7: its name at once.
  StandIn(kBaseNode);
  Frame(info);
  StandIn(kOpenNode);
  // 30 frames are within the 60, so the old name is still up when the player enters base 7.
  for (int32_t f = 0; f < 30; ++f) Frame(info);
  StandIn(kOtherBaseNode);
  Frame(info);
  EXPECT_TRUE(info.IsNameShown());
  EXPECT_EQ(info.m_nBase, 7);
  // Entering a base clears the timer, so the 30 frames already counted do not shorten the next
  // leave.
  EXPECT_EQ(info.m_nLeaveTimer, 0);
  EXPECT_NE(info.m_aNameGlyph[0].m_fU0, fNameU);
  EXPECT_EQ(info.m_aNameGlyph[0].m_dwColor, GetHudTextColour(2));
  EXPECT_EQ(info.m_nStrength, 707);
}

TEST_F(HudBaseInfoTest, AnAreaOrUnitThatNamesNothingMeansNoBase) {
  CHudBaseInfo& info = Make();
  // Another index that names no base, further past the end than the fixture's 20.
  m_pState->m_AreaNode[kOpenNode].m_byBaseIndex = 25;
  struct SCase {
    int32_t nUnit;
    uint32_t dwNode;
  };
  // Two node numbers out of range, a valid node with a bad base index, and two unit numbers out of
  // range, one above and one below.
  const SCase aCases[] = {{kUnit, kAreaNodeCount}, {kUnit, 200}, {kUnit, kOpenNode},
                          {static_cast<int32_t>(kUnitCount), kBaseNode}, {-1, kBaseNode}};
  for (const SCase& c : aCases) {
    GetPlayerInfo().m_Player[0].m_nUnit = c.nUnit;
    if (c.nUnit == kUnit) StandIn(c.dwNode);
    Frame(info);
    EXPECT_FALSE(info.IsNameShown()) << c.nUnit << " " << c.dwNode;
  }
  // Without a battle-state block nothing is under anyone.
  GetPlayerInfo().m_Player[0].m_nUnit = kUnit;
  StandIn(kBaseNode);
  // The pointer is kept and put back at the end of the test, so that teardown finds the block it
  // has to destroy. The checks in between do not leave the test on failure.
  CBattleState* pState = g_pBattleState;
  g_pBattleState = nullptr;
  Frame(info);
  EXPECT_FALSE(info.IsNameShown());
  EXPECT_FALSE(info.IsGaugeShown());
  g_pBattleState = pState;
}

TEST_F(HudBaseInfoTest, ANameWrappingAtWidth180MovesUpAndThreeLinesNarrowTheGlyphs) {
  const S_TEXT_LAYOUT& state = GetUiFontSet()->m_Text;
  const std::string aNames[3] = {"WWW", "WWWWW WWWWW WWWWW", "WWWWW WWWWW WWWWW WWWWW WWWWW WWWWW"};
  float afHeight[3];
  // Measured with the glyph size and wrap width the name part uses. The checks that follow make
  // sure the fixture font really gives one, two and three lines.
  for (int i = 0; i < 3; ++i) MeasureText(aNames[i].c_str(), state, 12.25f, 28.0f, 0.0f, 180.0f, nullptr, &afHeight[i]);
  ASSERT_EQ(afHeight[0], 28.0f);
  ASSERT_EQ(afHeight[1], 56.0f) << "the fixture name wraps into two lines";
  ASSERT_GE(afHeight[2], 84.0f) << "the fixture name wraps into three lines";

  CHudBaseInfo& info = Make();
  float afTop[3], afWidth[3];
  for (int i = 0; i < 3; ++i) {
    SetBase(3, aNames[i].c_str(), 0);
    StandIn(kOpenNode);
    // All three names belong to base 3, and staying in a base does not lay its name out again.
    // Kept up for 61 frames, the absence hides the name and forgets the base, so the next entry
    // lays out the new text.
    for (int32_t f = 0; f <= CHudBaseInfo::kLeaveFrames; ++f) Frame(info);
    StandIn(kBaseNode);
    Frame(info);
    afTop[i] = info.m_aNameGlyph[0].m_fY0;
    afWidth[i] = info.m_aNameGlyph[0].m_fX1 - info.m_aNameGlyph[0].m_fX0;
  }
  // The second line adds 28 units and the top rises by as much, so the last line stays where a
  // single one would be.
  EXPECT_FLOAT_EQ(afTop[1], afTop[0] - 28.0f);
  EXPECT_FLOAT_EQ(afWidth[1], afWidth[0]);
  EXPECT_FLOAT_EQ(afTop[2], afTop[0] - 28.0f);
  // From three lines on the glyphs shrink to 0.8 of 12.25, or 9.8 units, and the block starts no
  // higher than for two lines.
  EXPECT_NEAR(afWidth[2], afWidth[0] * 0.8f, 1e-4f);
}

// --- gauge part -------------------------------------------------------------------------

TEST_F(HudBaseInfoTest, WedgesCoverTheLostDurability) {
  CHudBaseInfo& info = Make();
  m_Ai.SetBaseObject(0, 3, 1);
  constexpr float kPi = std::numbers::pi_v<float>;
  struct SCase {
    int32_t nValue, nMax;
    bool bShown[2];
    float fAngle[2];  // the wedge's sweep when shown
  };
  // Wedge 1 covers the first half of the loss and wedge 0 the second, each sweeping up to half a
  // turn. At 30 of 100, wedge 1 is full and wedge 0 sweeps (50 - 30) / 50 of pi. At 1 of 1000 the
  // share is raised to 1 percent, which leaves 49 / 50 of pi. At 500 of 0 the maximum becomes 1
  // and the value is cut to it, so the gauge is full.
  const SCase aCases[] = {
      {100, 100, {false, false}, {0, 0}},
      {50, 100, {false, true}, {0, -kPi}},
      {0, 100, {true, true}, {-kPi, -kPi}},
      {75, 100, {false, true}, {0, -kPi / 2}},
      {30, 100, {true, true}, {-kPi * 20 / 50, -kPi}},
      {1, 1000, {true, true}, {-kPi * 49 / 50, -kPi}},  // a non-zero value shows at least 1 %
      {500, 0, {false, false}, {0, 0}},                 // maximum at least 1, value at most it
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.nValue << " of " << c.nMax);
    m_Ai.m_nBaseValue = c.nValue;
    m_Ai.m_nBaseMax = c.nMax;
    // Going from one case to the next can be a drop, which shakes the centre for seven frames; by
    // the eighth it is back at 156, 208.
    for (int k = 0; k < 8; ++k) Frame(info);  // past any shake
    ASSERT_TRUE(info.IsGaugeShown());
    for (int i = 0; i < 2; ++i) {
      const CPrimQuad& w = info.m_aWedge[i];
      ASSERT_EQ(!w.m_Prim.IsHidden(), c.bShown[i]) << "wedge " << i;
      if (!c.bShown[i]) continue;
      // Wedge 0 starts at the bottom and sweeps up the right side; wedge 1 starts at the top and
      // sweeps down the left.
      const float fRim = i == 0 ? 57.0f : -57.0f;
      const float fA = c.fAngle[i];
      // The corners are the start on the rim, the centre, the rim at half the angle and the rim at
      // the full angle. At half a turn each outer edge is a chord over 90 degrees, which comes
      // within 57 * 0.707 = 40.3 of the centre and so still clears the disc's radius of 40.
      const float afExpect[8] = {156, 208 + fRim, 156, 208,
                                 156 - fRim * std::sin(fA / 2), 208 + fRim * std::cos(fA / 2),
                                 156 - fRim * std::sin(fA), 208 + fRim * std::cos(fA)};
      for (int k = 0; k < 8; ++k) EXPECT_NEAR(w.m_afPos[k], afExpect[k], 1e-3f) << "wedge " << i << " " << k;
    }
  }
}

TEST_F(HudBaseInfoTest, ADropShakesSevenFramesWithTheTableAndARiseDoesNot) {
  CHudBaseInfo& info = Make();
  m_Ai.SetBaseObject(0, 3, 0);
  m_Ai.m_nBaseMax = 1000;
  m_Ai.m_nBaseValue = 800;
  Frame(info);
  // Reads the disc afresh on each call, so the same lambda serves every frame.
  const auto Centre = [&info] {
    return std::pair<float, float>((info.m_Disc.m_fX0 + info.m_Disc.m_fX1) / 2, (info.m_Disc.m_fY0 + info.m_Disc.m_fY1) / 2);
  };
  EXPECT_EQ(Centre(), (std::pair<float, float>(156, 208))) << "a first showing does not shake";

  m_Ai.m_nBaseValue = 700;
  // Seven shaken positions, then the rest position. The value stays at 700 after the first of
  // these frames, so a single drop plays the whole table once.
  const std::pair<float, float> aExpected[] = {{158, 210}, {154, 206}, {157, 208}, {156, 207},
                                               {154, 209}, {155, 206}, {157, 209}, {156, 208}};
  for (const auto& e : aExpected) {
    Frame(info);
    EXPECT_EQ(Centre(), e);
    // The icon and the ring move with the disc.
    EXPECT_EQ(info.m_Icon.m_fX0, e.first - 48);
    EXPECT_EQ(info.m_Ring.m_fY1, e.second + 40);
  }
  m_Ai.m_nBaseValue = 900;
  Frame(info);
  EXPECT_EQ(info.m_nShake, 0);
  EXPECT_EQ(Centre(), (std::pair<float, float>(156, 208)));

  // Leaving the object forgets the previous value: coming back lower does not shake.
  m_Ai.m_bTarget[0] = false;
  Frame(info);
  EXPECT_FALSE(info.IsGaugeShown());
  m_Ai.m_bTarget[0] = true;
  m_Ai.m_nBaseValue = 100;
  // 100 is far below the 900 last shown, so a remembered value would start a shake here.
  Frame(info);
  EXPECT_EQ(info.m_nShake, 0);
}

TEST_F(HudBaseInfoTest, TheRingShowsTheDiscsPictureOverTheDisc) {
  CHudBaseInfo& info = Make();
  m_Ai.SetBaseObject(0, 3, 0);
  m_Ai.m_nBaseMax = 1000;
  m_Ai.m_nBaseValue = 800;
  Frame(info);
  ASSERT_TRUE(info.IsGaugeShown());
  const CPrimSprt& disc = info.m_Disc;
  const CPrimSprt& ring = info.m_Ring;
  // Only the tint sets the two apart. The ring is drawn over the disc's own pixels, so a different
  // rectangle or cell would leave an edge showing.
  EXPECT_EQ(ring.m_pTexture, disc.m_pTexture);
  EXPECT_EQ((std::array<float, 4>{ring.m_fU0, ring.m_fV0, ring.m_fU1, ring.m_fV1}),
            (std::array<float, 4>{disc.m_fU0, disc.m_fV0, disc.m_fU1, disc.m_fV1}));
  EXPECT_EQ((std::array<float, 4>{ring.m_fX0, ring.m_fY0, ring.m_fX1, ring.m_fY1}),
            (std::array<float, 4>{disc.m_fX0, disc.m_fY0, disc.m_fX1, disc.m_fY1}));
}

TEST_F(HudBaseInfoTest, TitlesFollowTheTargetAndAreLaidOutOnlyOnAChange) {
  CHudBaseInfo& info = Make();
  std::snprintf(m_pState->m_SidePlan[1].m_szName, sizeof(m_pState->m_SidePlan[1].m_szName), "%s", "AAAA");
  m_pState->m_SidePlan[1].m_nSide = 2;
  m_Ai.m_bTarget[0] = true;
  // With a side plan as the target, the title comes from the plan's name and the colours from the
  // plan's side.
  m_Ai.m_Target[0].m_dwSidePlan = 1;
  Frame(info);
  ASSERT_TRUE(info.IsGaugeShown());
  EXPECT_EQ(info.m_nSidePlan, 1);
  EXPECT_EQ(info.m_nGaugeColourSlot, 2);
  EXPECT_EQ(info.m_Ring.m_dwColor, GetHudRingColour(2));
  EXPECT_EQ(info.m_aTitleGlyph[0].m_dwColor, GetHudTextColour(2));
  float afIconUV[4];
  GetAtlasEntryUV(g_UiAtlas[63], afIconUV);
  EXPECT_EQ(info.m_Icon.m_fU0, afIconUV[0]);
  EXPECT_EQ(info.m_Icon.m_fV0, afIconUV[1]);
  EXPECT_FALSE(info.m_aTitleGlyph[0].m_Prim.IsHidden());
  const float fTitleU = info.m_aTitleGlyph[0].m_fU0;

  // The same plan keeps its title even when the name changes under it.
  m_pState->m_SidePlan[1].m_szName[0] = 'W';
  // The title is laid out when the target changes, not when its text does, so the first letter
  // keeps the cell of "A".
  Frame(info);
  EXPECT_EQ(info.m_aTitleGlyph[0].m_fU0, fTitleU);

  // A base's gate: icon 64 and the base's name.
  m_Ai.SetBaseObject(0, 7, 2);
  Frame(info);
  EXPECT_EQ(info.m_nSidePlan, CHudBaseInfo::kNoSidePlan);
  EXPECT_EQ(info.m_nGaugeBase, 7);
  EXPECT_EQ(info.m_nBaseObject, 2);
  GetAtlasEntryUV(g_UiAtlas[64], afIconUV);
  EXPECT_EQ(info.m_Icon.m_fU0, afIconUV[0]);
  EXPECT_NE(info.m_aTitleGlyph[0].m_fU0, fTitleU);

  // A long title is squeezed to the fit width, and so is its underline.
  const float fBarShort = info.m_aTitleBar[1].m_afPos[2] - info.m_aTitleBar[1].m_afPos[0];
  // A short title's underline is as long as the title, below the 272 limit that the long one
  // reaches.
  EXPECT_LT(fBarShort, 272.0f);
  SetBase(7, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 0);
  // The object changes together with the name, so the target counts as new and the title is laid
  // out again.
  m_Ai.SetBaseObject(0, 7, 3);
  Frame(info);
  EXPECT_FLOAT_EQ(info.m_aTitleBar[1].m_afPos[2] - info.m_aTitleBar[1].m_afPos[0], 272.0f);
  EXPECT_FLOAT_EQ(info.m_aTitleBar[1].m_afPos[0], 176.0f);
  // The underline's left end piece starts 32 units before the middle one.
  EXPECT_FLOAT_EQ(info.m_aTitleBar[0].m_afPos[0], 176.0f - 32.0f);
}

TEST_F(HudBaseInfoTest, SpecialStageObjectsAreTitledFromTheStageTable) {
  // Names are stored in code page 1251, so the expected literals are converted before the bytes
  // are compared.
  EXPECT_STREQ(GetHudSpecialObjectName(0, 0), "Разводной мост"_cp1251.c_str());
  EXPECT_STREQ(GetHudSpecialObjectName(3, 0), "Разводной мост"_cp1251.c_str());
  EXPECT_STREQ(GetHudSpecialObjectName(10, 0), "Западная часть разводного моста"_cp1251.c_str());
  EXPECT_STREQ(GetHudSpecialObjectName(10, 1), "Восточная часть разводного моста"_cp1251.c_str());
  EXPECT_STREQ(GetHudSpecialObjectName(16, 0), "Ворота центрального проспекта"_cp1251.c_str());
  // An empty string, not null, comes back for a second object on a stage with one, for stages
  // without any, for stages past the table or negative, and for an object index out of range.
  for (const auto& c : {std::pair{0, 1}, {5, 0}, {22, 1}, {23, 0}, {40, 1}, {-1, 0}, {10, 2}, {10, -1}}) {
    EXPECT_STREQ(GetHudSpecialObjectName(c.first, c.second), "") << c.first << " " << c.second;
  }

  CHudBaseInfo& info = Make();
  m_Ai.m_bObject[0] = true;
  // Object 1 on stage 10 has a name of its own, and 40 of 80 are the value and maximum the gauge
  // must take over unchanged.
  m_Ai.m_Object[0] = S_HUD_STAGE_OBJECT{1, 0, 40, 80};
  GetGameModeState().m_nStage = 10;
  Frame(info);
  ASSERT_TRUE(info.IsGaugeShown());
  EXPECT_EQ(info.m_nSpecial, 1);
  EXPECT_EQ(info.m_nValue, 40);
  EXPECT_EQ(info.m_nMax, 80);
  EXPECT_FALSE(info.m_aTitleGlyph[0].m_Prim.IsHidden());

  // A stage without special objects titles "": every title glyph a blank.
  info.ResetGaugePart();
  GetGameModeState().m_nStage = 5;
  // The object is still number 1 and only the stage has changed; the reset above makes it count as
  // a new target, so the title is built again.
  Frame(info);
  ASSERT_TRUE(info.IsGaugeShown());
  float afBlank[4];
  GetGlyphCellUV(' ', afBlank);
  // Looks at the whole array and not just the first glyph, so no letter of the stage 10 title can
  // be left behind.
  for (const CPrimSprt& glyph : info.m_aTitleGlyph) {
    EXPECT_EQ(glyph.m_fU0, afBlank[0]);
    EXPECT_EQ(glyph.m_fV0, afBlank[1]);
  }
  EXPECT_EQ(info.m_aTitleBar[1].m_afPos[2] - info.m_aTitleBar[1].m_afPos[0], 0.0f);

  // A side plan or base target wins over the stage object.
  m_Ai.SetBaseObject(0, 3, 0);
  // The stage object is still being reported here, so both kinds of target are on offer in this
  // frame.
  Frame(info);
  EXPECT_EQ(info.m_nSpecial, CHudBaseInfo::kNoSpecial);
  EXPECT_EQ(info.m_nGaugeBase, 3);
}

TEST_F(HudBaseInfoTest, WithoutTheBattleAiNothingShowsAndTheNameReadsStrengthZero) {
  // Takes away the service SetUp registered. The name part finds its base through the battle state
  // and needs the AI only for the strength, so it still shows.
  RegisterHudAiServices(nullptr);
  CHudBaseInfo& info = Make();
  StandIn(kBaseNode);
  Frame(info);
  EXPECT_TRUE(info.IsNameShown());
  EXPECT_EQ(info.m_nStrength, 0);
  EXPECT_FALSE(info.IsGaugeShown());
}

// --- lifecycle and drawing --------------------------------------------------------------

TEST_F(HudBaseInfoTest, CreateMakesOneInstancePerPlayerAndResetHidesBothParts) {
  CHudBaseInfo::Create(false);
  EXPECT_NE(GetHudBaseInfo(0), nullptr);
  EXPECT_EQ(GetHudBaseInfo(1), nullptr);
  CHudBaseInfo* pFirst = GetHudBaseInfo(0);
  // Creating for two over an existing one-player panel adds only the second instance; the first
  // keeps its address.
  CHudBaseInfo::Create(true);
  EXPECT_EQ(GetHudBaseInfo(0), pFirst) << "an existing instance is kept";
  ASSERT_NE(GetHudBaseInfo(1), nullptr);
  EXPECT_EQ(GetHudBaseInfo(1)->m_nPlayer, 1);

  // Player 0 stays on open ground without a target, so what shows here must come from player 1's
  // own unit and target.
  StandIn(kBaseNode, 1);
  m_Ai.SetBaseObject(1, 3, 0);
  Frame(*GetHudBaseInfo(1));
  EXPECT_TRUE(GetHudBaseInfo(1)->IsNameShown());
  EXPECT_TRUE(GetHudBaseInfo(1)->IsGaugeShown());
  CHudBaseInfo::Reset();
  EXPECT_FALSE(GetHudBaseInfo(1)->IsNameShown());
  EXPECT_FALSE(GetHudBaseInfo(1)->IsGaugeShown());
  EXPECT_EQ(GetHudBaseInfo(1)->m_nGaugeBase, CHudBaseInfo::kNoBase);

  CHudBaseInfo::Destroy();
  EXPECT_EQ(GetHudBaseInfo(0), nullptr);
  EXPECT_EQ(GetHudBaseInfo(1), nullptr);
  // Destroying with no instances left is allowed, and teardown does it once more.
  CHudBaseInfo::Destroy();
}

TEST_F(HudBaseInfoTest, OneAndTwoPlayerLayoutsAsTheDeviceDrawsThem) {
  SetBase(3, "AAAA", 1);
  m_Ai.SetBaseObject(0, 3, 0);
  m_Ai.m_nBaseValue = 30;
  m_Ai.m_nBaseMax = 100;
  StandIn(kBaseNode);
  CHudBaseInfo& info = Make();
  Frame(info);
  // Draw only queues: one range for the name part and one for the gauge. Nothing reaches the
  // device until the flush.
  info.Draw();
  ASSERT_EQ(GetPrimQueue()->GetRangeCount(), 2);
  // Layout units become pixels as 1.5 * x - 0.5: the disc's left edge at 156 - 40 = 116 is drawn
  // at 173.5. In the state lines, depth functions 8, 2 and 4 are always, less and less-or-equal;
  // colour write 8 is alpha alone and 15 all channels. At 30 of 100 the right wedge reaches 156 +
  // 57 * sin(72 degrees) = 210.2, which gives the 314.8.
  const std::string one = FlushSnapshot();
  // The name block: ornaments, underline, the name with its shadows, the strength.
  // The gauge block: the disc always, the wedges writing alpha only, the ring where
  // the depth is less, then the icon, the underline and the title.
  EXPECT_EQ(one,
      "draw 2 quads 731.5,116.5 1187.5,188.5\n"
      "draw 3 quads 827.5,140.5 1091.5,152.5\n"
      "draw 52 quads 924.3,101.5 1013.1,145.8\n"
      "draw 4 quads 914.5,143.5 1034.5,187.0\n"
      "zfunc 8\n"
      "draw 1 quads 173.5,251.5 293.5,371.5\n"
      "colourwrite 8\n"
      "draw 2 quads 148.0,226.0 314.8,397.0\n"
      "colourwrite 15\n"
      "zfunc 2\n"
      "draw 1 quads 173.5,251.5 293.5,371.5\n"
      "zfunc 4\n"
      "draw 1 quads 161.5,239.5 305.5,383.5\n"
      "draw 3 quads 215.5,352.0 480.2,364.0\n"
      "draw 52 quads 263.5,311.5 415.8,355.8\n") << one;

  // Create keeps an existing instance, so the one-player panel has to go before player 0 can get
  // the two-player layout.
  CHudBaseInfo::Destroy();
  CHudBaseInfo::Create(true);
  StandIn(kBaseNode, 1);
  m_Ai.SetBaseObject(1, 3, 0);
  // Player 0's unit and target are still set from the first half; only player 1's had to be added.
  for (uint32_t p = 0; p < 2; ++p) {
    Frame(*GetHudBaseInfo(p));
    GetHudBaseInfo(p)->Draw();
  }
  // Two ranges for each player. The first flush emptied the queue, or its two would be counted
  // here as well.
  ASSERT_EQ(GetPrimQueue()->GetRangeCount(), 4);
  const std::string two = FlushSnapshot();
  // Smaller, and player 1's blocks 324 units (486 pixels) lower.
  EXPECT_EQ(two,
      "draw 2 quads 758.5,116.5 1160.5,170.5\n"
      "draw 3 quads 836.5,137.5 1082.5,149.5\n"
      "draw 52 quads 926.8,101.5 1009.3,142.8\n"
      "draw 4 quads 923.5,140.5 1019.5,181.0\n"
      "zfunc 8\n"
      "draw 1 quads 173.5,170.5 263.5,260.5\n"
      "colourwrite 8\n"
      "draw 2 quads 154.4,151.4 279.5,279.6\n"
      "colourwrite 15\n"
      "zfunc 2\n"
      "draw 1 quads 173.5,170.5 263.5,260.5\n"
      "zfunc 4\n"
      "draw 1 quads 164.5,161.5 272.5,269.5\n"
      "draw 3 quads 194.5,253.0 450.6,265.0\n"
      "draw 52 quads 242.5,215.5 383.9,256.8\n"
      "draw 2 quads 758.5,602.5 1160.5,656.5\n"
      "draw 3 quads 836.5,623.5 1082.5,635.5\n"
      "draw 52 quads 926.8,587.5 1009.3,628.8\n"
      "draw 4 quads 923.5,626.5 1019.5,667.0\n"
      "zfunc 8\n"
      "draw 1 quads 173.5,656.5 263.5,746.5\n"
      "colourwrite 8\n"
      "draw 2 quads 154.4,637.4 279.5,765.6\n"
      "colourwrite 15\n"
      "zfunc 2\n"
      "draw 1 quads 173.5,656.5 263.5,746.5\n"
      "zfunc 4\n"
      "draw 1 quads 164.5,647.5 272.5,755.5\n"
      "draw 3 quads 194.5,739.0 450.6,751.0\n"
      "draw 52 quads 242.5,701.5 383.9,742.8\n") << two;
}

}  // namespace

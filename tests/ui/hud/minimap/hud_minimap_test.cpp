// The minimap element: its load, the ping ring and what pings do to the views, the base
// icons and gimmick overlays of the picture, and the picture pass into its render
// target on the recording device.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/dx9_device_resources.h"
#include "tests/ui/hud/minimap/minimap_fixture.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_prim_helpers.h"

namespace minimap_test {
namespace {

// The element is still created for a stage without a row, so Update, Prepare and Draw have to cope
// with the missing data. Row 22 is the last one, which makes 23 the first number past the table.
TEST_F(MinimapTest, StageOutsideTheTableLoadsAndDrawsNothing) {
  for (int32_t nStage : {-1, 23, 200}) {
    SCOPED_TRACE(nStage);
    CHudMinimap* p = MakeMinimap(nStage);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetStageRow(), nullptr);
    EXPECT_EQ(p->GetPack(), nullptr);
    EXPECT_EQ(p->GetView(0), nullptr);
    Log().Clear();
    p->Update();
    p->Prepare();
    p->Draw();
    EXPECT_EQ(CountCalls(plat::GfxCall::SetRenderTarget), 0u);
    EXPECT_EQ(GetPrimQueue()->GetRangeCount(), 0);
    CHudMinimap::Destroy();
  }
}

// The row is set before the pack is read and the views are made after it, so a failed pack leaves
// the row and nothing else.
TEST_F(MinimapTest, MissingOrDamagedPackStopsTheLoadAfterTheStage) {
  for (int32_t nStage : {1, 2}) {  // no pack for stage 1; stage 2's is cut short
    SCOPED_TRACE(nStage);
    // Taken before the element exists and compared after Destroy, so a buffer kept on either
    // failure path, no pack or a short one, shows as a difference.
    const uint32_t dwFree = GetGameHeap().GetFreeBytes();
    CHudMinimap* p = MakeMinimap(nStage);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetStageRow(), &g_MinimapStages[nStage]);
    EXPECT_EQ(p->GetPack(), nullptr);
    EXPECT_EQ(p->GetView(0), nullptr) << "no views without the pack";
    p->Update();
    p->Prepare();
    p->Draw();
    CHudMinimap::Destroy();
    EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwFree) << "both load buffers went back";
  }
}

TEST_F(MinimapTest, DemoBattleLoadsNothingAndTakesNoPing) {
  // Has to be set before MakeMinimap, since the load itself is what the flag stops.
  GetGameModeState().m_dwFlags = kGameModeFlagDemo;
  CHudMinimap* p = MakeMinimap(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetPack(), nullptr);
  p->AddPing(100.0f, 200.0f);
  EXPECT_EQ(p->GetPingCount(), 0);
}

TEST_F(MinimapTest, NinthPingReplacesTheOldest) {
  CHudMinimap* p = MakeMinimap(0);
  ASSERT_NE(p, nullptr);
  for (int32_t i = 0; i < 9; ++i) {
    p->AddPing(static_cast<float>(i), 0.0f);
    // Gives the pings different ages. The last one gets no update, which is why its life is still
    // the full kPingLife below.
    if (i < 8) p->Update();  // one frame apart
  }
  ASSERT_EQ(p->GetPingCount(), 8);
  EXPECT_EQ(p->GetPing(0).m_fX, 1.0f) << "ping 0 went";
  EXPECT_EQ(p->GetPing(7).m_fX, 8.0f);
  EXPECT_EQ(p->GetPing(7).m_nLife, CHudMinimap::kPingLife);
}

// Both lives reach 0 in the same Update, so taking one ping out must not make the walk skip the
// other.
TEST_F(MinimapTest, PingsOfOneFrameExpireTogether255FramesLater) {
  CHudMinimap* p = MakeMinimap(0);
  ASSERT_NE(p, nullptr);
  p->AddPing(1.0f, 2.0f);
  p->AddPing(3.0f, 4.0f);
  // Each update takes one off a life of 255: after 254 both pings stand at 1 and still count.
  for (int32_t f = 0; f < 254; ++f) p->Update();
  EXPECT_EQ(p->GetPingCount(), 2);
  p->Update();
  EXPECT_EQ(p->GetPingCount(), 0);
}

// What a ping does to a view whose player chose the local map, by the ping setting.
TEST_F(MinimapTest, PingSwitchesViewsByTheSetting) {
  // The mode is what the view shows, the chosen mode what the player picked. Setting 0 overwrites
  // both; setting 1 shows the full map while a ping lives and keeps the choice for the return; 2
  // and above leave the view alone.
  struct S_CASE {
    int32_t nSetting;
    int32_t nModeAfterPing;
    int32_t nChosenAfterPing;
    bool bRestore;
    int32_t nModeAfterExpiry;
  };
  constexpr int32_t kFull = CHudMinimapView::kModeFullMap;
  constexpr int32_t kLocal = CHudMinimapView::kModeLocal;
  const S_CASE aCases[] = {
      {0, kFull, kFull, false, kFull},
      {1, kFull, kLocal, true, kLocal},
      {2, kLocal, kLocal, false, kLocal},
      {7, kLocal, kLocal, false, kLocal},  // above 2 acts as 2
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.nSetting);
    CHudMinimap* p = MakeMinimap(0, c.nSetting, true);
    ASSERT_NE(p, nullptr);
    for (uint32_t v = 0; v < 2; ++v) {
      CHudMinimapView* pView = p->GetView(v);
      ASSERT_NE(pView, nullptr);
      pView->SetChosenMode(kLocal);
      pView->ShowMode(kLocal);
    }
    p->AddPing(0.0f, 0.0f);
    for (uint32_t v = 0; v < 2; ++v) {
      EXPECT_EQ(p->GetView(v)->GetMode(), c.nModeAfterPing);
      EXPECT_EQ(p->GetView(v)->GetChosenMode(), c.nChosenAfterPing);
      EXPECT_EQ(p->GetView(v)->IsRestorePending(), c.bRestore);
    }
    for (int32_t f = 0; f < CHudMinimap::kPingLife - 1; ++f) p->Update();
    EXPECT_EQ(p->GetView(1)->GetMode(), c.nModeAfterPing) << "still a ping";
    p->Update();
    EXPECT_EQ(p->GetView(0)->GetMode(), c.nModeAfterExpiry);
    EXPECT_EQ(p->GetView(1)->GetMode(), c.nModeAfterExpiry);
    // If it stayed set, the next press of the map button would only restore the local map instead
    // of flipping the mode.
    EXPECT_FALSE(p->GetView(0)->IsRestorePending());
    CHudMinimap::Destroy();
    GetGameModeState().m_dwFlags = 0;
  }
}

TEST_F(MinimapTest, BaseIconsTakeTheOwnersTeamWhileTheBaseTakesPart) {
  CHudMinimap* p = MakeMinimap(0);
  ASSERT_NE(p, nullptr);
  m_pState->m_Base[0].m_dwSide = 1;  // team 1
  m_pState->m_Base[0].m_dwKind = 0;
  m_pState->m_Base[1].m_dwSide = 2;
  m_pState->m_Base[1].m_dwKind = 1;
  // The same owner as base 1, so only the kind can account for the different colour: kinds 0 and 1
  // take part, kind 2 does not and gets entry 0.
  m_pState->m_Base[2].m_dwSide = 2;
  m_pState->m_Base[2].m_dwKind = 2;  // not in the battle
  m_pState->m_Base[3].m_dwSide = 3;  // no owner
  m_pState->m_Base[3].m_dwKind = 0;
  p->Update();
  p->Prepare();
  EXPECT_EQ(p->GetBaseIcon(0).m_dwColor, CHudMinimap::kBaseColours[1]);
  EXPECT_EQ(p->GetBaseIcon(1).m_dwColor, CHudMinimap::kBaseColours[2]);
  EXPECT_EQ(p->GetBaseIcon(2).m_dwColor, CHudMinimap::kBaseColours[0]);
  EXPECT_EQ(p->GetBaseIcon(3).m_dwColor, CHudMinimap::kBaseColours[4]);
  // Pins one entry to its literal value, since the checks above would follow any change of
  // kBaseColours.
  EXPECT_EQ(p->GetBaseIcon(0).m_dwColor, ui_prim::Rgba(244, 48, 78, 64));
  // Icon 5 of stage 0 lies at its table position with the icon's own size.
  const uint32_t n = static_cast<uint32_t>(g_MinimapStages[0].m_nFirstBase) + 5;
  EXPECT_EQ(p->GetBaseIcon(5).m_fX0, g_MinimapPositions[n].x);
  EXPECT_EQ(p->GetBaseIcon(5).m_fY1 - p->GetBaseIcon(5).m_fY0, g_MinimapPictures[n].wHeight);
  EXPECT_EQ(p->GetBaseIcon(5).m_Prim.GetBlendIndex(), 7u);
}

TEST_F(MinimapTest, OverlaysFollowTheGimmickMaskOutsideStage7) {
  CHudMinimap* p = MakeMinimap(0);
  ASSERT_NE(p, nullptr);
  // Bit n shows overlay n: 0x2 has bit 1 set and bit 0 clear.
  m_pState->m_Mission.m_dwGimmickBits = 0x2;
  p->Update();
  p->Prepare();
  EXPECT_TRUE(p->GetOverlay(0).m_Prim.IsHidden());
  EXPECT_FALSE(p->GetOverlay(1).m_Prim.IsHidden());
}

TEST_F(MinimapTest, Stage7OverlaysMoveWithTheirGimmicks) {
  CHudMinimap* p = MakeMinimap(7);
  ASSERT_NE(p, nullptr);
  const S_MINIMAP_STAGE_ROW& row = g_MinimapStages[7];
  const uint32_t nA = static_cast<uint32_t>(row.m_nFirstOverlay) + 1;  // overlay 1
  // Stage 7 stores its overlay entries by picture, not by overlay: five for the start, five for
  // the way between, five for the end. Overlay 1 thus has first + 1, + 6 and + 11.
  const uint32_t nMid = nA + 5;
  const uint32_t nB = nA + 10;
  struct S_CASE {
    int32_t nState;
    float fRatio;
    bool bHidden;
    float fX, fY;
    uint32_t dwEntry;
  };
  const S_MINIMAP_POINT a = g_MinimapPositions[nA];
  const S_MINIMAP_POINT b = g_MinimapPositions[nB];
  // States 1 and 4 rest at the start and the end and ignore the ratio. States 2 and 3 move along
  // the line, both measured from the start: ratio 0.25 lies a quarter of the way from a to b.
  // State 5 hides the overlay.
  const S_CASE aCases[] = {
      {2, 0.5f, false, (a.x + b.x) / 2, (a.y + b.y) / 2, nMid},
      {3, 0.25f, false, a.x + (b.x - a.x) / 4, a.y + (b.y - a.y) / 4, nMid},
      {1, 0.5f, false, a.x, a.y, nA},
      {4, 0.5f, false, b.x, b.y, nB},
      {5, 0.5f, true, 0, 0, 0},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.nState);
    m_Views.m_anState[1] = c.nState;
    m_Views.m_afRatio[1] = c.fRatio;
    p->Prepare();
    const CPrimSprt& o = p->GetOverlay(1);
    EXPECT_EQ(o.m_Prim.IsHidden(), c.bHidden);
    if (c.bHidden) continue;
    EXPECT_FLOAT_EQ(o.m_fX0, c.fX);
    EXPECT_FLOAT_EQ(o.m_fY0, c.fY);
    EXPECT_FLOAT_EQ(o.m_fX1 - o.m_fX0, g_MinimapPictures[c.dwEntry].wWidth);
    float afUV[4];
    GetAtlasEntryUV(g_MinimapPictures[c.dwEntry], afUV);
    EXPECT_FLOAT_EQ(o.m_fU0, afUV[0]);
    EXPECT_FLOAT_EQ(o.m_fV0, afUV[1]);
  }
  EXPECT_EQ((a.y + b.y) / 2, g_MinimapPositions[nMid].y) << "the in-between picture lies halfway";
}

// The tables: each stage's entries follow one another, positions are 4 x a whole
// number, and every picture lies on its 512 x 512 page and inside its map.
TEST_F(MinimapTest, PictureTablesMatchTheStageRows) {
  for (uint32_t s = 0; s < kMinimapStageCount; ++s) {
    SCOPED_TRACE(s);
    const S_MINIMAP_STAGE_ROW& row = g_MinimapStages[s];
    const int32_t nPerOverlay = s == 7 ? 3 : 1;
    // A stage's run is background, overlays, bases. With stage 0's two overlays and 12 bases, the
    // bases start 3 after the background and the next stage 15 after it.
    EXPECT_EQ(row.m_nFirstOverlay, row.m_nBackground + 1);
    EXPECT_EQ(row.m_nFirstBase, row.m_nFirstOverlay + nPerOverlay * row.m_nOverlays);
    // The last stage has no following row to end it, so the total of 272 entries does.
    const int32_t nEnd = s + 1 < kMinimapStageCount ? g_MinimapStages[s + 1].m_nBackground : 272;
    EXPECT_EQ(nEnd, row.m_nFirstBase + row.m_nBases);
    for (int32_t n = row.m_nBackground; n < nEnd; ++n) {
      const S_UI_ATLAS_ENTRY& e = g_MinimapPictures[static_cast<uint32_t>(n)];
      const S_MINIMAP_POINT& pt = g_MinimapPositions[static_cast<uint32_t>(n)];
      // Ids count from 0 again at each stage's background, while both tables are indexed by the
      // running number.
      EXPECT_EQ(e.wId, n - row.m_nBackground);
      EXPECT_LE(e.wX + e.wWidth, 512);
      EXPECT_LE(e.wY + e.wHeight, 512);
      EXPECT_EQ(std::fmod(pt.x, 4.0f), 0.0f);
      EXPECT_EQ(std::fmod(pt.y, 4.0f), 0.0f);
      EXPECT_LE(pt.x + e.wWidth, row.m_fMapWidth);
      EXPECT_LE(pt.y + e.wHeight, row.m_fMapHeight);
    }
  }
}

// The pass on the recording device: the queue flushed, the target pushed alone and
// cleared to transparent black, the three ranges drawn into it, the targets popped.
TEST_F(MinimapTest, PicturePassDrawsIntoItsOwnTarget) {
  CHudMinimap* p = MakeMinimap(0);
  ASSERT_NE(p, nullptr);
  const zeb2::CDX9Texture* pTarget = p->GetRenderTarget();
  ASSERT_NE(pTarget, nullptr);
  EXPECT_EQ(const_cast<zeb2::CDX9Texture*>(pTarget)->GetEntry()->wWidth, 768u) << "trunc(512 x 1920 / 1280)";
  EXPECT_EQ(const_cast<zeb2::CDX9Texture*>(pTarget)->GetEntry()->wHeight, 768u) << "trunc(512 x 1080 / 720)";
  EXPECT_EQ(const_cast<zeb2::CDX9Texture*>(pTarget)->GetEntry()->Sampler.wFilter, 0x011u);
  p->Update();
  p->Prepare();
  // Something queued before the pass is drawn to the screen first.
  CPrimSprt before{};
  ui_prim::SetRect(&before, 0, 0, 10, 10);
  GetPrimQueue()->AddRange(PrimHeader(&before), sizeof(before));
  const zeb2::S_DX9_GD_TARGET_SET* pBefore = m_pDevice->GetCurrentTargetSet();
  Log().Clear();
  p->Draw();

  std::string calls;
  const void* pSurface = nullptr;
  // Turns the log into one string, so that the order of the calls is checked and not only their
  // number. The first surface set on slot 0 is taken as the target, a later one as the way back.
  for (const plat::GfxLogRecord& r : Log().Records()) {
    // a[5] is the primitive count; a quad is two triangles, so 24 triangles give draw12.
    if (r.eCall == plat::GfxCall::DrawIndexedPrimitive) calls += "draw" + std::to_string(r.a[5] / 2) + " ";
    if (r.eCall == plat::GfxCall::SetRenderTarget && r.a[0] == 0) {
      calls += pSurface == nullptr ? "target " : "back ";
      if (pSurface == nullptr) pSurface = r.p[0];
    }
    if (r.eCall == plat::GfxCall::SetDepthStencilSurface) calls += r.p[0] == nullptr ? "nodepth " : "depth ";
    if (r.eCall == plat::GfxCall::Clear) {
      // Direct3D 9 refuses a clear that asks for depth while no depth surface is set, and the pass
      // unsets it, so the result belongs in the string.
      calls += "clear" + std::to_string(r.a[2]) + (r.hr == plat::D3D_OK ? " " : "-refused ");
    }
  }
  // The background, then the 12 base icons (stage 0's two overlays are hidden).
  EXPECT_EQ(calls, "draw1 nodepth target clear0 draw1 draw12 ");
  // The string has no "back": the pop makes the old set current again without a SetRenderTarget
  // call during Draw.
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), pBefore) << "popped";
  // Draw leaves these queued for the screen; the map sprite samples the target, so the pass has to
  // come before them.
  EXPECT_EQ(GetPrimQueue()->GetRangeCount(), 2) << "then the view: map sprite and arrow";
}

TEST_F(MinimapTest, StagesWithoutBasesDrawOnlyTheBackground) {
  CHudMinimap* p = MakeMinimap(18);
  ASSERT_NE(p, nullptr);
  p->Update();
  p->Prepare();
  Log().Clear();
  p->Draw();
  uint32_t dwQuads = 0;
  for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::DrawIndexedPrimitive)) dwQuads += r.a[5] / 2;
  EXPECT_EQ(dwQuads, 1u);
  EXPECT_EQ(g_MinimapStages[19].m_nBases + g_MinimapStages[21].m_nBases + g_MinimapStages[22].m_nBases, 0);
}

TEST_F(MinimapTest, RefusedTargetFormatMakesNoTargetAndNoMap) {
  plat::GfxHostConfig config = plat::GfxGetHostConfig();
  for (plat::GfxFormatSupport& f : config.adapters[0].formats) {
    if (f.format == plat::D3DFMT_A8R8G8B8) f.bRenderTarget = false;
  }
  plat::GfxSetHostConfig(config);
  CHudMinimap* p = MakeMinimap(0);
  // Put back ahead of the assertion, which leaves the test on failure and would otherwise pass the
  // changed host on to later tests.
  plat::GfxResetHostConfig();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetRenderTarget(), nullptr);
  p->Update();
  p->Prepare();
  Log().Clear();
  p->Draw();
  EXPECT_EQ(CountCalls(plat::GfxCall::SetRenderTarget), 0u);
  // Without the target the view leaves out its map sprite; with one, Draw queues 2 ranges.
  EXPECT_EQ(GetPrimQueue()->GetRangeCount(), 1) << "the arrow alone";
}

TEST_F(MinimapTest, RestartLaysOutAgainAndEmptiesTheRing) {
  CHudMinimap* p = MakeMinimap(0, 0);
  ASSERT_NE(p, nullptr);
  p->AddPing(0.0f, 0.0f);
  // With setting 0 the ping has just made the full map the chosen mode, so the choice is moved
  // away from it to give Restart something to undo.
  p->GetView(0)->SetChosenMode(CHudMinimapView::kModeLocal);
  p->Restart();
  EXPECT_EQ(p->GetPingCount(), 0);
  EXPECT_EQ(p->GetView(0)->GetChosenMode(), CHudMinimapView::kModeFullMap);
}

}  // namespace
}  // namespace minimap_test

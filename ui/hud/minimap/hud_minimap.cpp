/*
 * Paints the stage's map into a texture and drives the per-player views that display it. Create
 * loads the pack and makes the views, while CreateRenderTarget is a separate call, without which
 * there is no picture to paint into. Each frame Update reads the battle state and ages the pings,
 * Prepare turns the result into sprites, and Draw renders the picture before the views queue
 * theirs. The views hold a pointer back to this object and read its stage row, pings and render
 * target.
 */
#include "ui/hud/minimap/hud_minimap.h"

#include <algorithm>

#include "app/save/game_data.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/hud/base/hud_element_heap.h"
#include "ui/hud/minimap/hud_minimap_view.h"
#include "ui/resources/ui_texture_pack.h"
#include "ui/services/hud_services.h"

namespace {

CHudMinimap* g_pMinimap = nullptr;

constexpr uint32_t kMapPictureBlend = 5;
constexpr uint32_t kMapBaseIconBlend = 7;
// Moving-gimmick states of stage 7's overlays.
constexpr int32_t kMapMovingStage = 7;
// Any state other than these three is treated in Prepare as being on the way from A to B.
constexpr int32_t kMapGimmickAtA = 1;
constexpr int32_t kMapGimmickAtB = 4;
constexpr int32_t kMapGimmickGone = 5;
// Linear magnification and minification, no mip filter.
constexpr uint16_t kMapTargetFilter = 0x011;

bool MinimapIsDemo() { return GetGameModeState().TestFlags(kGameModeFlagDemo); }

// Places the sprite at picture entry n's map position with the entry's own size.
void PlaceMinimapPicture(CPrimSprt* p, uint32_t n, float fX, float fY) {
  // Sets the texture coordinates as well as the rectangle, so a moving overlay can change to
  // another picture entry without its texture being set again.
  const S_UI_ATLAS_ENTRY& e = g_MinimapPictures[n];
  SetSpriteAtlasUV(e, p);
  ui_prim::SetRect(p, fX, fY, fX + e.wWidth, fY + e.wHeight);
}

}  // namespace

CHudMinimap* GetHudMinimap() { return g_pMinimap; }

void CHudMinimap::Create(bool bTwoPlayers) {
  if (g_pMinimap != nullptr) return;
  g_pMinimap = hud_detail::MakeHudElement<CHudMinimap>(bTwoPlayers);
  // In a demo battle Load returns at once, so the object exists but has neither pack nor views.
  if (g_pMinimap != nullptr) g_pMinimap->Load(true);
}

void CHudMinimap::Destroy() {
  if (g_pMinimap == nullptr) return;
  g_pMinimap->Release();
  DestroyInHeap(&g_pMinimap);
}

CHudMinimap::CHudMinimap(bool bTwoPlayers) : m_bTwoPlayers(bTwoPlayers), m_nViewCount(bTwoPlayers ? 2 : 1) {}

// After Destroy this is a second Release, which finds the render target and the pack already null.
CHudMinimap::~CHudMinimap() { Release(); }

// The count is capped at the array size, and a missing stage row gives 0, so loops over the
// overlays then do nothing. BaseCount works the same way.
uint32_t CHudMinimap::OverlayCount() const {
  return m_pStageRow != nullptr ? std::min<uint32_t>(static_cast<uint32_t>(m_pStageRow->m_nOverlays), kMaxOverlays) : 0;
}

uint32_t CHudMinimap::BaseCount() const {
  return m_pStageRow != nullptr ? std::min<uint32_t>(static_cast<uint32_t>(m_pStageRow->m_nBases), kMaxBases) : 0;
}

// With bFirst false the row, the pack and the existing views are kept and only set up again. A
// first load that stops early makes no views, which is why the loops over m_apView test for null.
void CHudMinimap::Load(bool bFirst) {
  if (MinimapIsDemo()) return;
  if (bFirst) {
    m_nStage = GetGameModeState().m_nStage;
    m_pStageRow = FindMinimapStage(m_nStage);
    TakeOptions();
    // Another stage number would name another archive entry.
    if (m_pStageRow == nullptr) return;
    // Stage 7, for example, loads file 155 + 7 = 162.
    m_pPack = LoadUiTexturePack(kMinimapFirstFileId + static_cast<uint32_t>(m_nStage), true);
    if (m_pPack == nullptr) return;
  }
  LayOutPicture();
  m_nPingCount = 0;
  m_nPingHead = 0;
  for (int32_t v = 0; v < m_nViewCount; ++v) {
    if (bFirst && m_apView[v] == nullptr) m_apView[v] = hud_detail::MakeHudElement<CHudMinimapView>(this, v);
    // Setup sizes the view from the stage row, so the row must have been found before this.
    if (m_apView[v] != nullptr) m_apView[v]->Setup();
  }
}

void CHudMinimap::LayOutPicture() {
  if (m_pStageRow == nullptr) return;
  const S_MINIMAP_STAGE_ROW& row = *m_pStageRow;
  // Each sprite starts from a fresh one, which drops the hidden state, colour and position that
  // Prepare left on it.
  auto setUp = [this](CPrimSprt* p, uint32_t n, uint32_t dwBlend) {
    *p = CPrimSprt{};
    SetSpriteAtlasEntry(g_MinimapPictures[n], p, m_pPack);
    PlaceMinimapPicture(p, n, g_MinimapPositions[n].x, g_MinimapPositions[n].y);
    p->m_Prim.SetBlendIndex(dwBlend);
  };
  setUp(&m_Background, static_cast<uint32_t>(row.m_nBackground), kMapPictureBlend);
  for (uint32_t i = 0; i < OverlayCount(); ++i) {
    setUp(&m_aOverlay[i], static_cast<uint32_t>(row.m_nFirstOverlay) + i, kMapPictureBlend);
  }
  for (uint32_t i = 0; i < BaseCount(); ++i) {
    setUp(&m_aBaseIcon[i], static_cast<uint32_t>(row.m_nFirstBase) + i, kMapBaseIconBlend);
    m_adwBaseTeam[i] = 0;
  }
}

// AddPing gives the values their meaning: 0 switches the views to the full map for good, 1 only
// until the pings are over, and 2 leaves the views alone.
void CHudMinimap::TakeOptions() { m_nPingSetting = std::clamp(GetGameData()->m_Settings.m_iMinimap, 0, 2); }

void CHudMinimap::CreateRenderTarget() {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (m_pRenderTarget != nullptr || pDevice == nullptr) return;
  if (!pDevice->IsRenderTargetFormatSupported(0, zeb2::kDX9FormatA8R8G8B8, 0)) return;
  const CGameData* pData = GetGameData();
  // The page is scaled by the ratio of the screen resolution to the layout size: a resolution
  // equal to the layout gives 512 texels, twice the layout gives 1,024. The views use coordinates
  // relative to the page, so they do not depend on this size.
  const auto uWidth = static_cast<uint32_t>(static_cast<double>(kMinimapPageSize) * pData->GetResolutionWidth() / kLayoutWidth);
  const auto uHeight =
      static_cast<uint32_t>(static_cast<double>(kMinimapPageSize) * pData->GetResolutionHeight() / kLayoutHeight);
  m_pRenderTarget = pDevice->CreateRenderTargetTexture(uWidth, uHeight, 1, zeb2::kDX9FormatA8R8G8B8, 0);
  if (m_pRenderTarget != nullptr) m_pRenderTarget->GetEntry()->Sampler.wFilter = kMapTargetFilter;
}

void CHudMinimap::Update() {
  if (MinimapIsDemo()) return;
  // Without a battle state the mask and the teams of the last frame stay.
  if (const CBattleState* pState = GetBattleState()) {
    m_dwGimmickMask = pState->m_Mission.m_dwGimmickBits;
    for (uint32_t i = 0; i < BaseCount(); ++i) {
      const S_BASE& base = pState->m_Base[i];
      uint32_t dwTeam = 0;
      // Only bases that take part in the battle show their owner.
      if (base.m_dwKind < 2) dwTeam = base.m_dwSide < kSideCount ? pState->m_Side[base.m_dwSide].m_dwTeam : kNoTeam;
      // Prepare uses the team as an index into the five entries of kBaseColours, so anything
      // larger is cut to the last, invisible one.
      m_adwBaseTeam[i] = std::min(dwTeam, kNoTeam);
    }
  }

  if (m_nPingCount > 0) {
    for (int32_t k = 0; k < m_nPingCount; ++k) --m_aPing[static_cast<uint32_t>(m_nPingHead + k) % kPingSlots].m_nLife;
    // Every ping starts with the same life and all lose one per frame, so the oldest, at the head,
    // runs out first. The loop can stop at the first one still alive.
    while (m_nPingCount > 0 && m_aPing[static_cast<uint32_t>(m_nPingHead)].m_nLife <= 0) {
      m_nPingHead = (m_nPingHead + 1) % static_cast<int32_t>(kPingSlots);
      --m_nPingCount;
    }
    // Under setting 1 the last ping to end sends back to the local map those views that a ping had
    // taken away from it.
    if (m_nPingCount == 0 && m_nPingSetting == 1) {
      for (CHudMinimapView* pView : m_apView) {
        if (pView == nullptr || !pView->IsRestorePending()) continue;
        pView->ShowMode(CHudMinimapView::kModeLocal);
        pView->SetRestorePending(false);
      }
    }
  }

  // Comes after the restore, so a map button press in the same frame acts on the mode just
  // restored.
  for (CHudMinimapView* pView : m_apView) {
    if (pView != nullptr) pView->Update();
  }
}

void CHudMinimap::Prepare() {
  if (MinimapIsDemo() || m_pStageRow == nullptr) return;
  const S_MINIMAP_STAGE_ROW& row = *m_pStageRow;
  const uint32_t dwOverlays = OverlayCount();
  for (uint32_t i = 0; i < dwOverlays; ++i) {
    CPrimSprt* p = &m_aOverlay[i];
    if (m_nStage != kMapMovingStage) {
      // Bit i of the mask shows overlay i: a mask of 2 hides overlay 0 and shows overlay 1.
      p->m_Prim.SetHidden(((m_dwGimmickMask >> i) & 1u) == 0);
      continue;
    }
    float fT = 0.0f;
    int32_t nState = kMapGimmickGone;
    if (!HudGetStageGimmickProgress(i, &fT, &nState) || nState == kMapGimmickGone) {
      ui_prim::Hide(&p->m_Prim);
      continue;
    }
    ui_prim::Show(&p->m_Prim);
    const uint32_t nA = static_cast<uint32_t>(row.m_nFirstOverlay) + i;
    // The three groups of entries follow one another. Stage 7 has five overlays from entry 89, so
    // overlay 2 uses 91 at A, 96 on the way and 101 at B.
    const uint32_t nB = nA + 2 * dwOverlays;
    if (nState == kMapGimmickAtA) {
      PlaceMinimapPicture(p, nA, g_MinimapPositions[nA].x, g_MinimapPositions[nA].y);
    } else if (nState == kMapGimmickAtB) {
      PlaceMinimapPicture(p, nB, g_MinimapPositions[nB].x, g_MinimapPositions[nB].y);
    } else {
      const S_MINIMAP_POINT& a = g_MinimapPositions[nA];
      const S_MINIMAP_POINT& b = g_MinimapPositions[nB];
      // The in-between picture is drawn at a point computed from A and B, not at its own table
      // position. Overlay 0 goes from y 48 to y 176, so a progress of 0.25 puts it at 80.
      PlaceMinimapPicture(p, nA + dwOverlays, a.x + (b.x - a.x) * fT, a.y + (b.y - a.y) * fT);
    }
  }
  for (uint32_t i = 0; i < BaseCount(); ++i) m_aBaseIcon[i].m_dwColor = kBaseColours[m_adwBaseTeam[i]];

  for (CHudMinimapView* pView : m_apView) {
    if (pView != nullptr) pView->Prepare();
  }
}

void CHudMinimap::Draw() {
  if (MinimapIsDemo()) return;
  // The picture has to be finished first, because the views draw with the render target as their
  // texture.
  RenderPicture();
  for (CHudMinimapView* pView : m_apView) {
    if (pView != nullptr) pView->Draw();
  }
}

void CHudMinimap::RenderPicture() {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  CPrimQueue* pQueue = GetPrimQueue();
  if (pDevice == nullptr || pQueue == nullptr || pDevice->IsLost() || pDevice->IsIn2D() || m_pRenderTarget == nullptr ||
      m_pStageRow == nullptr) {
    return;
  }
  // Draws what was queued earlier while the previous target is still set. Without it those
  // primitives would land in the map picture.
  pQueue->Flush();
  zeb2::CDX9Surface* pSurface = m_pRenderTarget->GetSurface(0);
  if (pSurface == nullptr || !pDevice->PushColorTargets(&pSurface, 1, true)) return;
  // The set has no depth surface, and a device refuses a whole clear that names one it
  // lacks: the colour alone is cleared to transparent black.
  pDevice->Clear(zeb2::CDX9GraphicsDevice::kClearColor, 0, 0.0f, 0);
  pQueue->AddRange(PrimHeader(&m_Background), sizeof(CPrimSprt));
  pQueue->AddRange(PrimHeader(&m_aOverlay[0]), sizeof(CPrimSprt) * OverlayCount());
  pQueue->AddRange(PrimHeader(&m_aBaseIcon[0]), sizeof(CPrimSprt) * BaseCount());
  // The map's own primitives must be drawn before the target is popped, or they would go to the
  // screen.
  pQueue->Flush();
  pDevice->PopRenderTargets();
}

// Starts the battle's map again without loading: the pack, the render target, the views and the
// ping setting are kept.
void CHudMinimap::Restart() {
  if (MinimapIsDemo()) return;
  LayOutPicture();
  m_nPingCount = 0;
  m_nPingHead = 0;
  for (CHudMinimapView* pView : m_apView) {
    if (pView != nullptr) pView->Setup();
  }
}

void CHudMinimap::Release() {
  // The views go first because they point back at this object and read its render target.
  for (CHudMinimapView*& pView : m_apView) DestroyInHeap(&pView);
  if (m_pRenderTarget != nullptr) {
    zeb2::CDX9System::ReleaseResource(m_pRenderTarget);
    m_pRenderTarget = nullptr;
  }
  if (m_pPack != nullptr) {
    zeb2::CDX9System::ReleaseResource(m_pPack);
    m_pPack = nullptr;
  }
}

void CHudMinimap::AddPing(float fX, float fZ) {
  if (MinimapIsDemo()) return;
  // With eight live pings this index wraps round to the head, so the oldest is overwritten. With
  // the head at 3, slot 3 takes the new ping and the head moves to 4, which makes slot 3 the
  // newest again.
  S_MINIMAP_PING& ping = m_aPing[static_cast<uint32_t>(m_nPingHead + m_nPingCount) % kPingSlots];
  ping.m_nLife = kPingLife;
  ping.m_fX = fX;
  ping.m_fZ = fZ;
  if (m_nPingCount == static_cast<int32_t>(kPingSlots)) {
    m_nPingHead = (m_nPingHead + 1) % static_cast<int32_t>(kPingSlots);
  } else {
    ++m_nPingCount;
  }
  if (m_nPingSetting == 2) return;
  for (CHudMinimapView* pView : m_apView) {
    if (pView == nullptr) continue;
    pView->ShowMode(CHudMinimapView::kModeFullMap);
    if (m_nPingSetting == 1) {
      // The chosen mode stays local while the full map is shown, and the flag records that Update
      // should go back. A view whose player had chosen the full map needs no return.
      if (pView->GetChosenMode() == CHudMinimapView::kModeLocal) pView->SetRestorePending(true);
    } else {
      pView->SetChosenMode(CHudMinimapView::kModeFullMap);
    }
  }
}

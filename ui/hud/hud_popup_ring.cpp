/*
 * Keeps up to six timed picture notices in a ring and turns them into sprites for one or two 3D
 * views. Push writes a slot and spaces it behind the same actor's other notices, Update counts the
 * timers down, LayoutView builds one view's sprites from the slots and DrawView queues them. The
 * slots are shared by the views while each view has its own sprite block, so Update belongs once
 * in a frame, not once per view. A notice's timer alone decides its rows' height and alpha; there
 * is no other animation state.
 */
#include "ui/hud/hud_popup_ring.h"

#include <cmath>

#include "ui/hud/base/hud_element_heap.h"
#include "ui/services/hud_services.h"
#include "ui/draw/prim_queue.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

namespace {

CHudPopupRing* g_pPopupRing = nullptr;

// The word pieces on the 256 x 512 page, in texels; 29 is no piece.
struct S_POPUP_PIECE {
  float fX, fY, fW, fH;
};
constexpr S_POPUP_PIECE kPopupPieces[30] = {
    {0, 160, 136, 32}, {0, 224, 140, 32}, {0, 320, 144, 32}, {0, 96, 208, 32},  {180, 0, 76, 32},
    {0, 128, 204, 32}, {0, 64, 256, 32},  {0, 256, 92, 32},  {140, 224, 100, 32}, {0, 32, 120, 32},
    {208, 96, 44, 32}, {120, 32, 120, 32}, {144, 320, 96, 32}, {0, 192, 180, 32}, {0, 0, 180, 32},
    {92, 256, 102, 32}, {203, 352, 44, 32}, {204, 128, 48, 32}, {208, 288, 48, 32}, {180, 192, 64, 32},
    {0, 352, 67, 32},  {67, 352, 68, 32},  {135, 352, 68, 32}, {152, 384, 84, 32}, {136, 160, 76, 32},
    {0, 288, 208, 32}, {212, 160, 28, 32}, {0, 384, 76, 32},  {76, 384, 76, 32},  {0, 0, 0, 0},
};
constexpr float kPopupPageW = 256.0f;
constexpr float kPopupPageH = 512.0f;

// Pieces 0 to 3 of each kind: row 1 holds pieces 0 and 1, row 2 pieces 2 and 3.
constexpr uint8_t kPopupKindPieces[CHudPopupRing::kKindCount][4] = {
    {14, 6, 26, 18}, {14, 6, 26, 19}, {14, 6, 26, 20}, {14, 6, 26, 21}, {9, 6, 25, 29},
    {4, 6, 25, 29},  {29, 2, 29, 29}, {9, 3, 16, 24},  {11, 3, 17, 24}, {5, 10, 17, 24},
    {0, 10, 17, 24}, {13, 7, 17, 24}, {29, 1, 29, 29}, {29, 12, 29, 29}, {29, 8, 26, 18},
    {29, 8, 26, 19}, {29, 8, 26, 20}, {29, 15, 29, 29}, {13, 7, 16, 24}, {29, 8, 26, 16},
};
// Pieces 4 and 5 (row 3) by the extra value.
constexpr uint8_t kPopupExtraPieces[3][2] = {{29, 29}, {26, 27}, {26, 28}};

// A projection's W of exactly 0 divides by this instead.
constexpr float kPopupTinyW = 1.1920928955078125e-5f;

// Piece 29 has width 0, so an absent piece takes no room in its row.
float PopupPieceWidth(uint32_t dwPiece) { return kPopupPieces[dwPiece].fW; }

// Board point (bx, by) through the board-to-screen matrix, divided by its W.
void PopupProject(const S_MATRIX44& m, float fBx, float fBy, float* pfX, float* pfY) {
  const S_VECTOR4 v{fBx, fBy, 0.0f, 1.0f};
  S_VECTOR4 o{};
  Vec4Transform(&o, &m, &v);
  const float fW = o.w == 0.0f ? kPopupTinyW : o.w;
  *pfX = o.x / fW;
  *pfY = o.y / fW;
}

}  // namespace

CHudPopupRing* GetHudPopupRing() { return g_pPopupRing; }

// A second call changes nothing, so the number of views stays as first made until Destroy. A block
// that could not be made stays null, and layout and drawing skip that view.
void CHudPopupRing::Create(bool bTwoPlayers) {
  if (g_pPopupRing != nullptr) return;
  CHudPopupRing* pRing = hud_detail::MakeHudElement<CHudPopupRing>();
  if (pRing == nullptr) return;
  pRing->m_dwViews = bTwoPlayers ? 2u : 1u;
  for (uint32_t v = 0; v < pRing->m_dwViews; ++v) {
    pRing->m_apBlock[v] = hud_detail::MakeHudElement<S_HUD_POPUP_VIEW_BLOCK>();
    if (pRing->m_apBlock[v] != nullptr) pRing->m_apBlock[v]->m_nView = static_cast<int32_t>(v);
  }
  g_pPopupRing = pRing;
  pRing->Reset();
}

void CHudPopupRing::Destroy() {
  if (g_pPopupRing == nullptr) return;
  // The blocks go before the ring because their pointers are stored in it.
  for (S_HUD_POPUP_VIEW_BLOCK*& pBlock : g_pPopupRing->m_apBlock) DestroyInHeap(&pBlock);
  DestroyInHeap(&g_pPopupRing);
}

// Sets each sprite's texture and pixel origin, which LayoutView relies on and does not set again.
void CHudPopupRing::ResetBlock(S_HUD_POPUP_VIEW_BLOCK* pBlock) {
  if (pBlock == nullptr) return;
  pBlock->m_nUsedGroups = 0;
  const zeb2::S_DX9_GD_TEX_CTX* pPage = ui_prim::PageTexture(GetUiCommonResources(), kPiecePage);
  for (CPrimSprt& sprite : pBlock->m_aSprite) {
    sprite = CPrimSprt{};
    SetPrimPicture(&sprite, pPage);
    sprite.m_Prim.SetPixelOrigin(1);
    ui_prim::Hide(&sprite.m_Prim);
  }
}

void CHudPopupRing::Reset() {
  for (S_HUD_POPUP_SLOT& slot : m_aSlot) slot = S_HUD_POPUP_SLOT{};
  m_dwNext = 0;
  for (S_HUD_POPUP_VIEW_BLOCK* pBlock : m_apBlock) ResetBlock(pBlock);
}

void CHudPopupRing::Push(uint32_t dwActor, uint32_t dwKind, uint32_t dwExtra) {
  if (dwKind >= kKindCount || HudGetActorStateNumber(dwActor) == kHudNoActorState) return;
  // The newest notice of the same actor, not counting the slot about to be overwritten.
  uint32_t dwLatest = 0;
  // The slot at m_dwNext may hold this actor's latest timer; counting it would make the new notice
  // wait behind one that this call removes.
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    const S_HUD_POPUP_SLOT& slot = m_aSlot[i];
    if (i == m_dwNext || slot.m_byActive == 0 || slot.m_dwActor != dwActor) continue;
    if (slot.m_dwTimer > dwLatest) dwLatest = slot.m_dwTimer;
  }
  S_HUD_POPUP_SLOT& slot = m_aSlot[m_dwNext];
  slot.m_dwActor = dwActor;
  slot.m_dwKind = dwKind;
  // With 66 or more frames left on the latest notice the new one goes 22 behind it: 80 gives 102.
  // Below 66 it gets 88 and shows from the next Update, at 87.
  slot.m_dwTimer = dwLatest < kShowTimer - kQueueGap ? kShowTimer : dwLatest + kQueueGap;
  slot.m_byExtra = static_cast<uint8_t>(dwExtra <= 2 ? dwExtra : 0);
  slot.m_byActive = 1;
  // The next push replaces the oldest slot even if it still waits: on an empty ring six pushes for
  // one actor give 88, 110 and so on to 198, and a seventh takes the first slot with 220.
  m_dwNext = (m_dwNext + 1) % kSlotCount;
}

void CHudPopupRing::Update() {
  for (S_HUD_POPUP_SLOT& slot : m_aSlot) {
    if (slot.m_byActive == 0) continue;
    if (slot.m_dwTimer > 0) --slot.m_dwTimer;
    if (slot.m_dwTimer == 0) slot.m_byActive = 0;
  }
}

void CHudPopupRing::LayoutView(uint32_t dwView) {
  S_HUD_POPUP_VIEW_BLOCK* pBlock = GetViewBlock(dwView);
  if (pBlock == nullptr) return;
  // Cleared before the matrices are fetched, so a view without them draws nothing instead of the
  // last frame's groups.
  pBlock->m_nUsedGroups = 0;
  S_HUD_VIEW_MATRICES view;
  if (!HudGetViewMatrices(dwView, &view)) return;

  // The board: half size, turned to face the camera.
  S_MATRIX44 mScale{{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  S_MATRIX44 mBoard{};
  Matrix44Multiply(&mBoard, &view.m_mBillboard, &mScale);

  for (uint32_t i = 0; i < kSlotCount; ++i) {
    // Starts at the slot to be overwritten next, so groups are laid out and queued from the oldest
    // push to the newest.
    S_HUD_POPUP_SLOT& slot = m_aSlot[(m_dwNext + i) % kSlotCount];
    if (slot.m_byActive == 0 || slot.m_dwTimer >= kShowTimer) continue;
    const uint32_t dwActor = slot.m_dwActor;
    // Dropping the notice here ends it for both views, as the slots are shared. The later skips
    // leave the slot active, so a notice whose actor is merely off this screen can still show in
    // the other view or a later frame.
    if (!HudIsActorActive(dwActor) || HudGetActorStateNumber(dwActor) > kMaxStateNumber ||
        !HudIsActorModelVisible(dwActor)) {
      slot.m_byActive = 0;
      continue;
    }
    S_VECTOR4 vHead{};
    if (!HudGetActorHeadPoint(dwActor, &vHead)) continue;
    vHead.y += kHeadLift;
    vHead.w = 1.0f;
    S_VECTOR4 vClip{};
    Vec4Transform(&vClip, &view.m_mViewProjection, &vHead);
    // Behind the camera, off this view's screen, or no sensible projection at all.
    if (!std::isfinite(vClip.x) || !std::isfinite(vClip.y) || !std::isfinite(vClip.z) || !std::isfinite(vClip.w)) {
      continue;
    }
    const float fW = vClip.w;
    if (!(-fW <= vClip.x && vClip.x <= fW && -fW <= vClip.y && vClip.y <= fW && 0.0f <= vClip.z && vClip.z <= fW)) {
      continue;
    }
    float fDepth = vClip.z / fW;
    // A point with x, y, z and W all 0 passes the range test above; its 0 / 0 is caught here.
    if (!std::isfinite(fDepth)) continue;
    if (fDepth == 1.0f) fDepth -= 0.0001f;

    // The head's position is written in after the scaling, so the board shrinks about the head and
    // the position itself is not halved.
    S_MATRIX44 mAtHead = mBoard;
    mAtHead.m[12] = vHead.x;
    mAtHead.m[13] = vHead.y;
    mAtHead.m[14] = vHead.z;
    S_MATRIX44 mToScreen{};
    Matrix44Multiply(&mToScreen, &view.m_mWorldToScreen, &mAtHead);

    const uint8_t* pbyKind = kPopupKindPieces[slot.m_dwKind];
    const uint8_t* pbyExtra = kPopupExtraPieces[slot.m_byExtra <= 2 ? slot.m_byExtra : 0];
    const uint32_t adwPiece[6] = {pbyKind[0], pbyKind[1], pbyKind[2], pbyKind[3], pbyExtra[0], pbyExtra[1]};
    float afW[6];
    for (int j = 0; j < 6; ++j) afW[j] = PopupPieceWidth(adwPiece[j]);

    const uint32_t u = slot.m_dwTimer;
    const float fU = static_cast<float>(u);
    // Each row climbs 2 units a frame and stops at 48. Row 1 goes from 2 at timer 87 to 48 at 64;
    // rows 2 and 3 follow 8 and 12 frames later, from 0 at timers 80 and 76.
    const float fY1 = u > 64 ? 2.0f * (88.0f - fU) : 48.0f;
    const float fY2 = u > 56 ? 2.0f * (80.0f - fU) : 48.0f;
    const float fY3 = u > 52 ? 2.0f * (76.0f - fU) : 48.0f;
    // Half of row 1's width, which is centred on the head. Row 2 ends at the right edge h and row
    // 3 starts there, so at rest they form one line. Kind 0 has widths 180 and 256, so h is 218,
    // and its row 2 (28 and 48) spans 142 to 218.
    const float h = (afW[0] + afW[1]) * 0.5f;
    // Left, right, top (the larger board y) and bottom of each piece.
    const float afBox[6][4] = {
        {-h, -h + afW[0], fY1, fY1 - 32.0f},
        {-h + afW[0], h, fY1, fY1 - 32.0f},
        {h - afW[3] - afW[2], h - afW[3], fY2 - 32.0f, fY2 - 64.0f},
        {h - afW[3], h, fY2 - 32.0f, fY2 - 64.0f},
        {h, h + afW[4], fY3 - 32.0f, fY3 - 64.0f},
        {h + afW[4], h + afW[4] + afW[5], fY3 - 32.0f, fY3 - 64.0f},
    };
    // Rows 2 and 3 stay invisible until timers 80 and 76, when their climb starts. The last 15
    // frames fade all rows together, from 225 at timer 15 to 15 at timer 1.
    uint32_t adwRowAlpha[3];
    if (u < 16) {
      adwRowAlpha[0] = adwRowAlpha[1] = adwRowAlpha[2] = 15 * u;
    } else if (u < 77) {
      adwRowAlpha[0] = adwRowAlpha[1] = adwRowAlpha[2] = 255;
    } else if (u <= 80) {
      adwRowAlpha[0] = adwRowAlpha[1] = 255;
      adwRowAlpha[2] = 0;
    } else {
      adwRowAlpha[0] = 255;
      adwRowAlpha[1] = adwRowAlpha[2] = 0;
    }

    // Groups are packed without gaps for skipped slots, so the used ones form one run. Six slots
    // can fill at most the block's six groups.
    CPrimSprt* pGroup = &pBlock->m_aSprite[static_cast<uint32_t>(pBlock->m_nUsedGroups) * S_HUD_POPUP_VIEW_BLOCK::kPieces];
    for (uint32_t j = 0; j < S_HUD_POPUP_VIEW_BLOCK::kPieces; ++j) {
      CPrimSprt* p = &pGroup[j];
      if (adwPiece[j] == kNoPiece) {
        ui_prim::Hide(&p->m_Prim);
        continue;
      }
      const S_POPUP_PIECE& piece = kPopupPieces[adwPiece[j]];
      ui_prim::Show(&p->m_Prim);
      ui_prim::SetTexelUV(p, piece.fX, piece.fY, piece.fX + piece.fW, piece.fY + piece.fH, kPopupPageW, kPopupPageH);
      p->m_fDepth = fDepth;
      p->m_dwColor = ui_prim::WithAlpha(ui_prim::kWhite, adwRowAlpha[j / 2]);
      float fX0 = 0.0f, fY0 = 0.0f, fX1 = 0.0f, fY1b = 0.0f;
      // Two opposite corners are enough because the board faces the camera and the sprite is an
      // upright rectangle.
      PopupProject(mToScreen, afBox[j][0], afBox[j][2], &fX0, &fY0);
      PopupProject(mToScreen, afBox[j][1], afBox[j][3], &fX1, &fY1b);
      ui_prim::SetRect(p, fX0, fY0, fX1, fY1b);
    }
    ++pBlock->m_nUsedGroups;
  }
}

void CHudPopupRing::DrawView(uint32_t dwView) {
  S_HUD_POPUP_VIEW_BLOCK* pBlock = GetViewBlock(dwView);
  CPrimQueue* pQueue = GetPrimQueue();
  if (pBlock == nullptr || pQueue == nullptr || pBlock->m_nUsedGroups <= 0) return;
  pQueue->AddRange(PrimHeader(&pBlock->m_aSprite[0]),
                   sizeof(CPrimSprt) * S_HUD_POPUP_VIEW_BLOCK::kPieces * static_cast<size_t>(pBlock->m_nUsedGroups));
}

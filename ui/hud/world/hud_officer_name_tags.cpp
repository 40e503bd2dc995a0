/*
 * Turns the characters seen by each player into screen sprites: a plate and a gauge at a projected
 * head point, plus camera-facing pictures over the players' horses. Create fills one slot per
 * player; in a frame Update handles the button and the bob counter, Prepare rebuilds the sprites
 * and Draw queues them. Prepare must run before Draw, since it sets the counts that tell Draw how
 * much of the plate and gauge arrays to queue. It also stores the matrices, view size and own
 * officer that AddCharacter and PrepareHorseMarkers read.
 */
#include "ui/hud/world/hud_officer_name_tags.h"

#include <cmath>
#include <numbers>

#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/hud/base/hud_element_heap.h"
#include "ui/hud/world/hud_world_projection.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/hud_services.h"
#include "ui/text/font_set.h"

namespace {

CHudOfficerNameTags* g_apNameTags[hud_detail::kHudPlayers] = {};
// Set by Create and left alone by Release and Restart; it bounds both the horse loop and the range
// of horse sprites that Draw queues.
uint32_t g_dwNameTagCount = 0;

constexpr uint32_t kTagUntextured = 3;
constexpr uint32_t kTagPixelOrigin = 1;
constexpr uint32_t kTagDropShadow = 1;
constexpr uint32_t kTagHumanKinds = 7;        // actor kinds 7 and above are not people
constexpr int32_t kTagLastPlate = 338;        // name numbers above are generic officers
constexpr int32_t kTagLastWidePlate = 331;    // named officers' plates are narrower
constexpr int32_t kTagNearDistance = 180;     // plates shown with the tags hidden
constexpr int32_t kTagFadeStart = 150;
constexpr int32_t kTagFarDistance = 0x7fffffff;
constexpr float kTagHeadLift = 40.0f;
constexpr int32_t kTagPlateColour = 9;        // + team value
// The horse marker: page 26 of the common sheet, one 48 x 64 picture per player.
constexpr float kTagHorseLift = 30.0f;
constexpr float kTagHorseBob = 10.0f;

bool NameTagsDemo() { return GetGameModeState().TestFlags(kGameModeFlagDemo); }

// A model distance truncated; one that is not a finite number counts as far.
int32_t TagDistance(float f) {
  // Written as a negated range test because NaN fails both comparisons and so lands here too. The
  // bounds keep the cast within int32_t, and the far value lies beyond kTagNearDistance, so such a
  // character gets no plate for being near.
  if (!(f > -1e9f && f < 1e9f)) return kTagFarDistance;
  return static_cast<int32_t>(f);
}

// Life truncated to whole points, then 0.2 layout units a point.
float TagLength(float fLife) {
  // The negated test gives NaN, zero and negative life a length of 0, and the cap below keeps the
  // cast in range. A life of 437.9 becomes 437 and then 87.4.
  if (!(fLife > 0.0f)) return 0.0f;
  if (fLife > 1e6f) fLife = 1e6f;
  return static_cast<float>(static_cast<int32_t>(fLife)) * 0.2f;
}

}  // namespace

CHudOfficerNameTags* GetHudOfficerNameTags(uint32_t dwPlayer) {
  return dwPlayer < hud_detail::kHudPlayers ? g_apNameTags[dwPlayer] : nullptr;
}

void CHudOfficerNameTags::Create(bool bTwoPlayers) {
  g_dwNameTagCount = hud_detail::HudPlayerCount(bTwoPlayers);
  for (uint32_t p = 0; p < g_dwNameTagCount; ++p) {
    // An existing element keeps its state, including the player's choice of tags. A failed
    // allocation leaves the slot null, which Restart skips.
    if (g_apNameTags[p] != nullptr) continue;
    g_apNameTags[p] = hud_detail::MakeHudElement<CHudOfficerNameTags>(static_cast<int32_t>(p));
    if (g_apNameTags[p] == nullptr) continue;
    // Reset does not touch this flag, so Create and Restart each set it themselves.
    g_apNameTags[p]->m_bTagsShown = true;
    g_apNameTags[p]->Reset();
  }
}

void CHudOfficerNameTags::Release() {
  // Taken by reference so that DestroyInHeap gets the address of the slot itself, not of a copy.
  for (CHudOfficerNameTags*& p : g_apNameTags) DestroyInHeap(&p);
}

void CHudOfficerNameTags::Restart() {
  for (CHudOfficerNameTags* p : g_apNameTags) {
    if (p == nullptr) continue;
    p->m_bTagsShown = true;
    p->Reset();
  }
}

// Prepares what stays the same from frame to frame; rectangles, depths and the fill colour, which
// depends on the team, are written later by AddCharacter.
void CHudOfficerNameTags::Reset() {
  for (CSprite3Group& g : m_aGauge) {
    g.Reset();
    for (CPrimSprt* s : {&g.m_Outline, &g.m_Track, &g.m_Fill}) {
      s->m_Prim.SetCombineMode(kTagUntextured);
      s->m_Prim.SetPixelOrigin(kTagPixelOrigin);
    }
    g.m_Outline.m_dwColor = kOutlineColour;
    g.m_Track.m_dwColor = kTrackColour;
  }
  const CUiFontSet* pFonts = GetUiFontSet();
  for (CPrimSprt& plate : m_aPlate) {
    // A fresh sprite wipes every setting, so this has to come before the shadow, origin and
    // picture.
    plate = CPrimSprt{};
    plate.m_Prim.SetShadow(kTagDropShadow);
    plate.m_Prim.SetPixelOrigin(kTagPixelOrigin);
    SetPrimPicture(&plate, pFonts != nullptr ? pFonts->m_apNamePlatePage[0] : nullptr);
  }
  const zeb2::S_DX9_GD_TEX_CTX* pPage = ui_prim::PageTexture(GetUiCommonResources(), ui_prim::kPage26);
  for (uint32_t p = 0; p < kHorseMarkers; ++p) {
    CPrimSprt& m = m_aHorseMarker[p];
    m = CPrimSprt{};
    ui_prim::Hide(&m.m_Prim);
    m.m_Prim.SetPixelOrigin(kTagPixelOrigin);
    SetPrimPicture(&m, pPage);
    // The pictures lie side by side: player 0 uses texels 184 to 232 across, player 1 uses 232 to
    // 280, both 936 to 1000 down.
    const float fX = 184.0f + 48.0f * static_cast<float>(p);
    ui_prim::SetTexelUV(&m, fX, 936.0f, fX + 48.0f, 1000.0f, ui_prim::kPage26Size, ui_prim::kPage26Size);
  }
  m_dwGaugeCount = m_dwPlateCount = 0;
  m_nFrame = 0;
}

void CHudOfficerNameTags::Update() {
  // The range check comes before the cast, as a negative player would turn into a huge index.
  if (m_nPlayer >= 0 && m_nPlayer < static_cast<int32_t>(kPlayerCount) &&
      (GetInputRecord(static_cast<uint32_t>(m_nPlayer)).pressed & InputBit(kInputBitNameLife)) != 0) {
    m_bTagsShown = !m_bTagsShown;
  }
  m_nFrame = (m_nFrame + 1) % 60;
}

void CHudOfficerNameTags::Prepare() {
  // Cleared ahead of the early return below, so a demo or a view without matrices or camera shows
  // nothing left over from the last frame.
  m_dwGaugeCount = m_dwPlateCount = 0;
  for (CPrimSprt& m : m_aHorseMarker) ui_prim::Hide(&m.m_Prim);
  const auto dwView = static_cast<uint32_t>(m_nPlayer);
  S_HUD_VIEW_MATRICES matrices;
  S_HUD_VIEW_CAMERA camera;
  if (NameTagsDemo() || !HudGetViewMatrices(dwView, &matrices) || !HudGetViewCamera(dwView, &camera)) return;
  m_mWorldToScreen = matrices.m_mWorldToScreen;
  m_mBillboard = matrices.m_mBillboard;
  m_fViewWidth = camera.m_fWidth;
  m_fViewHeight = camera.m_fHeight;
  const S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[dwView % kMaxPlayers];
  m_dwOwnActor = static_cast<uint32_t>(player.m_nOfficer);
  m_dwOwnSide = static_cast<uint32_t>(player.m_nSide);
  // The walk hands this element to OnCharacter as its context, and AddCharacter reads the view and
  // own-officer fields, so they must be filled in by now.
  HudForEachCharacter(dwView, &CHudOfficerNameTags::OnCharacter, this);
  PrepareHorseMarkers();
}

void CHudOfficerNameTags::OnCharacter(const S_HUD_CHARACTER& character, void* pContext) {
  static_cast<CHudOfficerNameTags*>(pContext)->AddCharacter(character);
}

void CHudOfficerNameTags::AddCharacter(const S_HUD_CHARACTER& c) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || c.m_bHidden || !(c.m_fWeight > 0.0f) || c.m_dwKind >= kTagHumanKinds ||
      c.m_dwActor == m_dwOwnActor || c.m_dwOfficerEntry >= kOfficerEntryCount) {
    return;
  }
  const S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[c.m_dwOfficerEntry];
  const S_UNIT_TYPE* pType = GetUnitTypeData(entry.m_dwUnitType);
  if (pType == nullptr || entry.m_dwSide >= kSideCount) return;
  const int32_t nName = pType->m_nWord[S_UNIT_TYPE::kWordType];
  const int32_t d = TagDistance(c.m_fDistance);
  const bool bPlate = nName >= 0 && nName <= kTagLastPlate && (m_bTagsShown || d <= kTagNearDistance);
  // Gauges need the tags shown, and generic officers on the player's own side get none. A generic
  // officer of another side gets a gauge without a plate.
  const bool bGauge = m_bTagsShown && !(nName > kTagLastPlate && entry.m_dwSide == m_dwOwnSide);
  if ((!bPlate && !bGauge) || !c.m_bVisible || !c.m_bHasHead) return;
  S_VECTOR4 vHead = c.m_vHead;
  vHead.y += kTagHeadLift;
  vHead.w = 1.0f;
  hud_detail::S_SCREEN_POINT s;
  if (!hud_detail::ProjectInsideView(m_mWorldToScreen, vHead, m_fViewWidth, m_fViewHeight, &s)) return;
  const uint32_t dwTeam = pState->m_Side[entry.m_dwSide].m_dwTeam;
  // The team value indexes the three fill colours and is added to the plate colour, so only 0 to 2
  // may pass.
  if (dwTeam > 2) return;

  // Plates and gauges are counted separately, so their indices need not match; once an array is
  // full, further entries are dropped.
  if (bPlate && m_dwPlateCount < kMaxTags) {
    uint32_t dwAlpha = 255;
    // With the tags hidden, a plate is opaque up to 150 and gone at 180: a distance of 165 gives
    // 15 * 255 / 30 = 127. bPlate has already ruled out distances above 180, so the difference
    // cannot be negative when cast.
    if (!m_bTagsShown && d > kTagFadeStart) dwAlpha = static_cast<uint32_t>((kTagNearDistance - d) * 255 / 30);
    const float fW = nName <= kTagLastWidePlate ? 200.0f : 256.0f;
    // Lifts the plate by its own height, scaled to the resolution, plus one pixel, which leaves
    // the projected point free for the gauge.
    const float fY = s.y - 32.0f * static_cast<float>(GetGameData()->GetResolutionHeight()) / kLayoutHeight - 1.0f;
    CPrimSprt* pPlate = &m_aPlate[m_dwPlateCount++];
    if (const CUiFontSet* pFonts = GetUiFontSet()) {
      pFonts->SetNamePlateSprite(pPlate, nName, s.x, fY, fW, 32.0f, kTagPlateColour + static_cast<int32_t>(dwTeam),
                                 static_cast<uint8_t>(dwAlpha), kTagDropShadow, s.z);
    } else {
      // The slot is already counted and will be queued, so it is hidden rather than drawn with old
      // contents.
      ui_prim::Hide(&pPlate->m_Prim);
    }
  }
  if (bGauge && m_dwGaugeCount < kMaxTags) {
    // The track shows full life and the fill current life from the same left edge: 500 of 1000
    // points gives 100 over 200. The outline reaches one unit further on each side.
    const float fMax = TagLength(c.m_fLifeMax);
    const float fCur = TagLength(c.m_fLife);
    CSprite3Group& g = m_aGauge[m_dwGaugeCount++];
    ui_prim::SetRect(&g.m_Outline, s.x - 1.0f, s.y - 1.0f, s.x + fMax + 1.0f, s.y + 4.0f);
    ui_prim::SetRect(&g.m_Track, s.x, s.y, s.x + fMax, s.y + 3.0f);
    ui_prim::SetRect(&g.m_Fill, s.x, s.y, s.x + fCur, s.y + 3.0f);
    g.m_Fill.m_dwColor = kFillColours[dwTeam];
    g.m_Outline.m_fDepth = g.m_Track.m_fDepth = g.m_Fill.m_fDepth = s.z;
  }
}

void CHudOfficerNameTags::PrepareHorseMarkers() {
  // The counter covers half a sine wave, so the lift runs from 30 down to 20 at frame 30 and back
  // up, without a jump when the counter wraps to 0.
  const float fBob = kTagHorseLift - kTagHorseBob * std::sin(std::numbers::pi_v<float> * static_cast<float>(m_nFrame) / 60.0f);
  const auto dwView = static_cast<uint32_t>(m_nPlayer);
  for (uint32_t p = 0; p < g_dwNameTagCount && p < kHorseMarkers; ++p) {
    S_HUD_HORSE_MARKER horse;
    if (!HudGetPlayerHorseMarker(p, dwView, &horse) || !horse.m_bDrawn || !horse.m_bVisible) continue;
    S_VECTOR4 vPoint = horse.m_vPoint;
    vPoint.y += fBob;
    vPoint.w = 1.0f;
    hud_detail::S_SCREEN_POINT s;
    if (!hud_detail::ProjectInsideView(m_mWorldToScreen, vPoint, m_fViewWidth, m_fViewHeight, &s)) continue;
    // The billboard matrix gets the marker's point as its translation, so the corners below are
    // offsets in world units along the screen's axes. The picture therefore faces the camera and
    // shrinks with distance.
    S_MATRIX44 mAt = m_mBillboard;
    mAt.m[12] = vPoint.x;
    mAt.m[13] = vPoint.y;
    mAt.m[14] = vPoint.z;
    S_MATRIX44 mToScreen{};
    Matrix44Multiply(&mToScreen, &m_mWorldToScreen, &mAt);
    hud_detail::S_SCREEN_POINT tl, br;
    // If either corner fails to project, the marker stays hidden as Prepare left it.
    if (!hud_detail::ProjectToScreen(mToScreen, S_VECTOR4{-24.0f, 18.0f, 0.0f, 1.0f}, &tl) ||
        !hud_detail::ProjectToScreen(mToScreen, S_VECTOR4{24.0f, -18.0f, 0.0f, 1.0f}, &br)) {
      continue;
    }
    CPrimSprt& m = m_aHorseMarker[p];
    ui_prim::SetRect(&m, tl.x, tl.y, br.x, br.y);
    m.m_fDepth = tl.z;
    ui_prim::Show(&m.m_Prim);
  }
}

void CHudOfficerNameTags::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr) return;
  // Only the filled front part of each array is queued, as one block of bytes.
  if (m_dwGaugeCount > 0) pQueue->AddRange(PrimHeader(&m_aGauge[0].m_Outline), sizeof(CSprite3Group) * m_dwGaugeCount);
  if (m_dwPlateCount > 0) pQueue->AddRange(PrimHeader(&m_aPlate[0]), sizeof(CPrimSprt) * m_dwPlateCount);
  // Horse sprites go in whether placed or not; those without a horse to show are hidden by
  // Prepare.
  pQueue->AddRange(PrimHeader(&m_aHorseMarker[0]), sizeof(CPrimSprt) * g_dwNameTagCount);
}

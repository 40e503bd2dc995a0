// The model world's entries as the visibility pass keeps them: binding entries to
// actors, weapons, items and projectiles, the per-view level of detail, distance class,
// fade and shadow choice, the near lists, and the free entries actors leave behind.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actor/core/act_base.h"
#include "actor/services/act_blob_shadow_sink.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/core/act_placement_services.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/unit_motion_data.h"
#include "actor/scene/model_entry.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/motion_node_sample.h"
#include "actor/resources/act_file_ids.h"
#include "actor/resources/act_resource_set.h"
#include "app/application.h"
#include "app/display_mode.h"
#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "stage/world/stage_scene.h"

namespace {

// Strict upper bound for the m_bNear count, which feeds the next pass's crowd tests through
// m_bPrevNear.
constexpr float kNearDistance = 1500.0f;
constexpr float kReceiveShadowDistance = 3000.0f;
// Start value of the nearest-distance search over the views, so a free entry farther off than this
// is judged as if it stood at 10000.
constexpr float kFreeEntryFarDistance = 10000.0f;
constexpr float kLodHysteresis = 50.0f;
constexpr float kParkPosition = 100.0f;
// Display codes from this one on show nothing in the hand.
constexpr uint8_t kHeldObjectNone = 174;
// A mask for TestMotionFlags, unlike the constant below, which is a bit number for TestRowBit.
constexpr uint32_t kMountedRowFlag = 0x40000;  // flag word A bit 18: sits on the mount
constexpr uint32_t kRowFlagBodyNodeMode = 16;   // flag word A bit 16 (byte 2 bit 0)

bool IsTwoPlayerBattle() { return GetGameModeState().TestFlags(kGameModeFlagTwoPlayers); }

// The stage scene draws shadow maps.
bool ShadowMapsOn() {
  const CStageScene* pScene = CStageScene::Get();
  return pScene != nullptr && pScene->m_byStageShadow != 0;
}

// Blob shadows are used on a stage with a near ground that draws no shadow maps.
bool BlobShadowsInUse() { return !IsStageSceneFlagSet(); }

// Clamped because the saved setting is used directly as a level of detail in GetLodClass, where 0
// is the finest and 2 the coarsest.
int32_t ModelDetail() { return std::clamp(GetGameData()->m_Settings.m_iModelDetail, 0, 2); }

// Stops at 255. A wrap to 0 would make a very crowded pass look empty to the crowd tests of the
// next one.
uint8_t SaturatingIncrement(uint8_t b) { return b == 0xff ? b : static_cast<uint8_t>(b + 1); }

// The model channel of an officer number: its remainder by 4 made non-negative.
int8_t ChannelOf(int32_t nOfficer) { return static_cast<int8_t>(((nOfficer % 4) + 4) % 4); }

// A range test, so it holds as long as the kinds numbered between these two are siege kinds as
// well.
bool IsSiegeKind(int32_t nKind) { return nKind >= kActKindCatapult && nKind <= kActKindTigerTank; }

// Weapon types with loose nodes, and those drawn with the bodies.
bool HasLooseNodes(uint32_t dwType) {
  // The ranges are whole groups of three, matching the type / 3 classes used elsewhere: 3 to 5 is
  // class 1, 48 to 50 class 16, 117 to 119 class 39.
  return (dwType >= 3 && dwType <= 5) || (dwType >= 48 && dwType <= 50) || (dwType >= 117 && dwType <= 119);
}
bool DrawnWithBodies(uint32_t dwType) { return (dwType >= 120 && dwType <= 122) || dwType >= 192; }

// Sets or clears the bit outright, so a caller passes the result of its test and needs no separate
// clearing of last frame's value.
void SetFlag(CModelObj* pEntry, uint16_t wFlag, bool bOn) {
  if (bOn) {
    pEntry->m_wFlags |= wFlag;
  } else {
    pEntry->m_wFlags &= static_cast<uint16_t>(~wFlag);
  }
}

CActWeapon* HeldWeapon(CActData* pActor, uint32_t dwHand) { return dwHand == 0 ? pActor->m_pWeapon : pActor->m_pWeapon2; }

// What a held weapon's entry shows: hand 0 carries the actor's current display code
// when it names a weapon model other than the weapon actor's own; else the weapon
// actor's own type. A code without a first weapon actor is not shown.
uint8_t ShownWeaponType(const CActData* pHolder, const CActWeapon* pWeapon, uint32_t dwHand) {
  // Codes from kHeldObjectNone on fall back to the weapon actor's own type. The entry therefore
  // keeps a real model while UpdateActorView fades its alpha out.
  const uint8_t byCode = pHolder->m_abHeldObject[1];
  if (dwHand == 0 && byCode < kHeldObjectNone && byCode != pWeapon->m_bUnitType) return byCode;
  return pWeapon->m_bUnitType;
}

// The weapon is put away: the actor holds nothing to show.
bool IsWeaponPutAway(const CActData* pHolder) { return pHolder->m_abHeldObject[1] >= kHeldObjectNone; }

// Bytes 32 to 34 of a motion row: the hand a weapon moves to (1 hand 0, 2 hand 1, 255
// none) and the frame window it does so in (255 as the end: to frame 1000).
uint32_t ChooseWeaponHand(const CActData* pHolder, uint32_t dwHand) {
  // Without a motion row the weapon stays in the hand it was asked for.
  const S_MOTION_ROW* pRow = GetActMotionRow(pHolder, pHolder->m_nMotion);
  if (pRow == nullptr) return dwHand;
  // The three fields are read as raw bytes at offsets 32 to 34, so the row must be at least 35
  // bytes long.
  static_assert(sizeof(S_MOTION_ROW) >= 35);
  const auto* pBytes = reinterpret_cast<const uint8_t*>(pRow);
  const uint8_t byHand = pBytes[32];
  const uint8_t byFrom = pBytes[33];
  const uint8_t byTo = pBytes[34];
  if (byHand == 0xff || byFrom == 0xff) return dwHand;
  // A negative motion frame counts as frame 0, so a window that starts at 0 already holds then.
  const float fFrame = std::max(pHolder->m_fMotionFrame, 0.0f);
  const float fTo = byTo == 0xff ? 1000.0f : static_cast<float>(byTo);
  // Both ends belong to the window. With bytes 2, 10, 20 a hand 0 weapon shows in hand 1 from
  // frame 10 through 20 and in hand 0 before and after.
  if (fFrame < static_cast<float>(byFrom) || fFrame > fTo) return dwHand;
  if (byHand == 1) return 0;
  if (byHand == 2) return 1;
  return dwHand;
}

bool RowFlag(const CActData* pActor, uint32_t dwBit) {
  // An actor without a motion row counts as having the bit clear.
  const S_MOTION_ROW* pRow = GetActMotionRow(pActor, pActor->m_nMotion);
  return pRow != nullptr && TestRowBit(pRow->adwFlags, dwBit);
}

bool IsFinite3(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// The parent is held twice, as an entry link and as the model's own record pointer, and both must
// change together. A null parent also forces the bone to -1, whatever node was passed.
void Attach(CModelObj* pEntry, CModelObj* pParent, int32_t nNode) {
  pEntry->m_pParentEntry = pParent;
  pEntry->m_Model.pParent = pParent != nullptr ? pParent->m_Model.GetRecord() : nullptr;
  pEntry->m_Model.nAttachBone = pParent != nullptr ? nNode : -1;
}

}  // namespace

// Squeezes a distance into 0 to 127 with finer steps close up: 1.25 * d / (d + 1000), times 127,
// cut to a whole number. 1000 gives 0.625 and class 79; 4000 and beyond, infinity included, give
// 127. Negative distances give 0, and NaN is sorted as farthest.
uint8_t GetDistanceClass(float fDistance) {
  // Written as a negated test so that NaN, which fails any comparison, is caught here and does not
  // reach the conversion to an integer.
  if (!(fDistance >= 0.0f)) return std::isnan(fDistance) ? 127 : 0;
  const double d = std::min(static_cast<double>(fDistance), 4000.0);
  const double x = std::clamp(1.25 * (1.0 - 1000.0 / (d + 1000.0)), 0.0, 1.0);
  return static_cast<uint8_t>(127.0 * x);
}

// --- the distance rules ---------------------------------------------------------------------

bool CActModelWorld::IsCrowdHeavy() const { return m_bPrevVisible > 100 || m_bPrevNear > 40; }

// Excludes the heavy case, so at most one of the two crowd states holds at a time.
bool CActModelWorld::IsCrowdBusy() const { return !IsCrowdHeavy() && (m_bPrevVisible > 50 || m_bPrevNear > 20); }

// The result is a distance class, not a number of shadows: callers give a shadow to things whose
// class is below it. In a one-player battle 92 is reached at a distance of about 1378; a heavy
// crowd lowers the limit to 72, reached at about 830.
int32_t CActModelWorld::GetShadowBudget() const {
  int32_t nLimit = IsTwoPlayerBattle() ? 87 : 92;
  if (IsCrowdHeavy()) {
    nLimit -= 20;
  } else if (IsCrowdBusy()) {
    nLimit -= 15;
  }
  return nLimit;
}

// Returns 0 for the finest level up to 2 for the coarsest, without regard to how many levels an
// entry has; callers clamp to m_bMaxLod.
int32_t CActModelWorld::GetLodClass(float fDistance) const {
  const int32_t q = ModelDetail();
  if (IsTwoPlayerBattle()) {
    if (fDistance > 1200.0f) return 2;
    if (fDistance > 10.0f) return 1 + (q >= 1 ? 1 : 0);
    return q >= 1 ? 1 : 0;
  }
  // Crowding pulls in the threshold of level 2 and leaves the one at 1000 alone. At detail setting
  // 0 a distance of 1300 gives level 1 normally, but level 2 in a heavy crowd, where the threshold
  // is 1200. At settings 1 and 2 everything past 1000 is level 2 anyway.
  const float r = IsCrowdHeavy() ? 800.0f : IsCrowdBusy() ? 600.0f : 0.0f;
  if (fDistance > 2000.0f - r) return 2;
  if (fDistance > 1000.0f) return 1 + (q >= 1 ? 1 : 0);
  return q;
}

// Chooses a level from the distance less a bias that keeps large things fine for longer. The
// result may exceed m_bMaxLod, so callers clamp it.
int32_t CActModelWorld::GetEntryLod(const CModelObj* pEntry, float fDistance, float fBias) const {
  // With two players the bias and the crowd play no part: anything not at distance exactly 0 takes
  // its coarsest level.
  if (IsTwoPlayerBattle()) return fDistance == 0.0f ? 0 : pEntry->m_bMaxLod;
  if (pEntry->m_bMaxLod == 0) return 0;
  const bool bHeavy = IsCrowdHeavy();
  const bool bBusy = IsCrowdBusy();
  // Bodies with just two levels go straight to the coarse one in any crowd, however close they
  // are, unless the distance is 0.
  if ((bHeavy || bBusy) && fDistance > 0.0f && pEntry->m_bKind == kEntryKindBody && pEntry->m_bMaxLod == 1) return 1;
  // This adds to the shorter threshold inside GetLodClass. In a heavy crowd a two-step body at 800
  // is judged at 1300, past the limit of 1200, and gets level 2.
  if (bHeavy) {
    fDistance += 500.0f;
  } else if (bBusy) {
    fDistance += 300.0f;
  }
  const float x = fDistance - fBias;
  // At detail setting 0 with no crowd and a previous level of 0, x = 1030 gives level 1, but 980
  // gives 0 again, so the entry stays fine until x passes 1050. Going back to a finer level has no
  // such delay, which stops flicker at the border.
  int32_t nLevel = GetLodClass(x);
  // A coarser level than last frame's needs the distance to pass its threshold by 50.
  if (nLevel > pEntry->m_cPrevLod) nLevel = GetLodClass(x - kLodHysteresis);
  return nLevel;
}

// Follows GetEntryLod but leaves out its crowd distance and compares with the previous shadow
// level. It can return 2, or 1 for an entry without levels in a two-player battle; callers limit
// it to m_bMaxLod and to 1.
int32_t CActModelWorld::GetShadowLod(const CModelObj* pEntry, float fDistance, float fBias) const {
  if (IsTwoPlayerBattle()) return fDistance == 0.0f ? 0 : 1;
  if (pEntry->m_bMaxLod == 0) return 0;
  const float x = fDistance - fBias;
  int32_t nLevel = GetLodClass(x);
  if (nLevel > pEntry->m_cPrevShadowLod) nLevel = GetLodClass(x - kLodHysteresis);
  return nLevel;
}

// --- counters and near lists --------------------------------------------------------------

void CActModelWorld::RollCounters() {
  // The finished counts must be copied before they are cleared, as the crowd tests of the coming
  // pass read these copies.
  m_bPrevProcessed = m_bProcessed;
  m_bPrevVisible = m_bVisible;
  m_bPrevNear = m_bNear;
  m_bProcessed = m_bVisible = m_bNear = 0;
  ClearNearLists();
}

void CActModelWorld::ClearNearLists() {
  for (S_ACT_NEAR_LIST& list : m_aNearList) list.Clear();
}

void CActModelWorld::InsertNear(uint32_t dwView, float fDistance, CModelObj* pEntry) {
  // The view number is masked to 0 or 1 because there are two lists. The capacity follows the
  // player's detail setting and is read anew at each insertion.
  m_aNearList[dwView & 1u].Insert(fDistance, pEntry,
                                  GetNearListCapacity(GetGameData()->m_Settings.m_iActorDetailLimit));
}

bool CActModelWorld::IsInNearList(uint32_t dwView, const CModelObj* pEntry) const {
  return m_aNearList[dwView & 1u].Contains(pEntry);
}

// --- binding ----------------------------------------------------------------------------------

void CActModelWorld::BindEntry(CModelObj* pEntry, CActMotion* pOwner, uint8_t bKind, int8_t cChannel, uint8_t bType,
                               uint8_t bVariant, bool bHidden, bool bFaint) {
  CActResourceSet& set = CActResourceSet::Get();
  zeb2::CModelData* pModel = nullptr;
  zeb2::CDX9TexContext* pTextures = nullptr;
  pEntry->m_pOwner = pOwner;
  pEntry->m_bKind = bKind;
  pEntry->m_cChannel = cChannel;
  // A plain assignment, not an OR: it wipes what a former use of the entry left in the flags.
  pEntry->m_wFlags = kEntryInUse;
  // Depends on the order of the kind numbers: body, horse and siege come up to kEntryKindSiege and
  // use the unit tables, while weapons lie above and use the weapon tables.
  if (bKind <= kEntryKindSiege) {
    pModel = set.m_UnitModels.FindResource(bType);
    pTextures = set.m_UnitTextures.FindResource(static_cast<int32_t>(GetUnitTextureNumber(bType, bVariant)));
    // Unit ids count down from 72 and weapon ids count up from it: unit type 10 gets 62, weapon
    // type 10 gets 82.
    pEntry->m_wModelId = static_cast<uint16_t>(72 - static_cast<int32_t>(bType));
    pEntry->m_bMaxLod = bType >= 47 && bType <= 59 ? 2 : 1;
  } else {
    pModel = set.m_WeaponModels.FindResource(bType);
    pTextures = set.m_WeaponTextures.FindResource(static_cast<int32_t>(GetWeaponTextureKey(bType, bVariant)));
    pEntry->m_wModelId = static_cast<uint16_t>(72 + bType);
    pEntry->m_bMaxLod = 0;
    SetFlag(pEntry, kEntryStaticPose, HasLooseNodes(bType));
    SetFlag(pEntry, kEntryWithBodies, DrawnWithBodies(bType));
  }
  SetFlag(pEntry, kEntryHidden, bHidden);
  SetFlag(pEntry, kEntryFaint, bFaint);
  pEntry->m_abOwnerType[0] = bType;
  pEntry->m_abOwnerType[1] = bVariant;
  // A new entry starts a pass as RollFades leaves a kept one.
  pEntry->m_cLod = static_cast<int8_t>(pEntry->m_bMaxLod);
  pEntry->m_cShadowLod = pEntry->m_bMaxLod != 0 ? 1 : 0;
  pEntry->m_fAlpha = 1.0f;
  if (pOwner != nullptr) {
    // The owner's link back is set here, so later calls find the entry through m_pModelObj instead
    // of taking another one.
    pEntry->m_bShipSlot = pOwner->m_bShipSlot;
    pOwner->m_pModelObj = pEntry;
  }
  BindModelEntry(pEntry, m_pAllocator, pModel, pTextures, m_vClothVector);
}

void CActModelWorld::AssignEntry(CModelObj* pEntry, CActMotion* pActor, uint8_t bKind, int8_t cChannel, bool bHidden,
                                 bool bFaint) {
  // Lets callers pass the result of a failed search straight in; nothing is bound then.
  if (pEntry == nullptr || pActor == nullptr) return;
  BindEntry(pEntry, pActor, bKind, cChannel, pActor->m_bUnitType, pActor->m_bTypeD, bHidden, bFaint);
}

// Returns the actor's entry, making one on first use. Null means no entry was free; the actor is
// then left out of this update and tried again at the next.
CModelObj* CActModelWorld::GetBodyEntry(CActData* pActor) {
  if (pActor->m_pModelObj != nullptr) {
    // The entry is already in the sorted list, so its place is brought up to date rather than
    // inserted a second time.
    RekeyEntry(pActor->m_pModelObj);
    return pActor->m_pModelObj;
  }
  uint8_t bKind = kEntryKindBody;
  if (pActor->m_nActKind == kActKindHorse) bKind = kEntryKindHorse;
  if (IsSiegeKind(pActor->m_nActKind)) bKind = kEntryKindSiege;
  CModelObj* pEntry = FindFreeEntry();
  if (pEntry == nullptr) return nullptr;
  // Hidden is settled when the entry is bound; later calls take the early return above and do not
  // look at the mount again.
  const bool bHidden = IsTimedStage22() && pActor->m_pMount != nullptr;
  AssignEntry(pEntry, pActor, bKind, ChannelOf(pActor->m_nOfficer), bHidden, pActor->m_nActKind == 5);
  // Binding comes first so that the model id, kind and flags are in place when the list takes the
  // entry.
  InsertEntry(pEntry);
  return pEntry;
}

void CActModelWorld::UpdateWeaponEntry(CActData* pActor, uint32_t dwHand) {
  CActWeapon* pWeapon = HeldWeapon(pActor, dwHand);
  CModelObj* pBody = pActor->m_pModelObj;
  // The body entry is needed as parent and as source of the channel, so GetBodyEntry has to run
  // before this.
  if (pWeapon == nullptr || pBody == nullptr) return;
  const uint8_t bType = ShownWeaponType(pActor, pWeapon, dwHand);
  const uint8_t bVariant = pWeapon->m_bTypeD;
  CModelObj* pEntry = pWeapon->m_pModelObj;
  if (pEntry != nullptr) {
    if (pEntry->m_abOwnerType[0] != bType || pEntry->m_abOwnerType[1] != bVariant) {
      // What the hand shows changed: new model, texture and key; the rest stays.
      const uint16_t wKeep = pEntry->m_wFlags & static_cast<uint16_t>(kEntryHidden | kEntryFaint);
      // BindEntry puts the alpha back to 1 and the flags back to in-use, so a weapon swapped in
      // the middle of a fade would pop to full without these copies.
      const float afFade[2] = {pEntry->m_afFade[0], pEntry->m_afFade[1]};
      const float fAlpha = pEntry->m_fAlpha;
      const uint16_t wState = pEntry->m_wFlags;
      BindEntry(pEntry, pWeapon, kEntryKindWeapon, pEntry->m_cChannel, bType, bVariant, (wKeep & kEntryHidden) != 0,
                (wKeep & kEntryFaint) != 0);
      // Puts back what this pass has already settled about the entry, such as the views that saw
      // it. The highlight is not among these flags, as ApplyViewRules sets it afresh.
      pEntry->m_wFlags |= wState & static_cast<uint16_t>(kEntrySeenView0 | (kEntrySeenView0 << 1) | kEntryLingering |
                                                         kEntryShadowCaster | kEntryReceivesShadow);
      pEntry->m_afFade[0] = afFade[0];
      pEntry->m_afFade[1] = afFade[1];
      pEntry->m_fAlpha = fAlpha;
      RekeyEntry(pEntry);
    }
  } else {
    pEntry = FindFreeEntry();
    if (pEntry == nullptr) return;
    const bool bHidden = IsTimedStage22() && pActor->m_pMount != nullptr;
    // Takes the body's channel, not one from the weapon's own officer number, so weapon and holder
    // share a channel.
    BindEntry(pEntry, pWeapon, kEntryKindWeapon, pBody->m_cChannel, bType, bVariant, bHidden, false);
    InsertEntry(pEntry);
  }
  const uint32_t dwShownHand = ChooseWeaponHand(pActor, dwHand);
  // Types 6 to 8 hang from nodes 31 and 32, the others from 41 and 42, the higher of each pair
  // being hand 1. Type 7 shown in hand 1 gives 32; type 10 in hand 0 gives 41.
  const int32_t nNode = (bType / 3 == 2 ? 31 : 41) + (dwShownHand == 1 ? 1 : 0);
  Attach(pEntry, pBody, nNode);
}

void CActModelWorld::UpdateMountEntry(CActData* pActor) {
  CModelObj* pBody = pActor->m_pModelObj;
  if (pBody == nullptr) return;
  CActHorse* pMount = pActor->m_pMount;
  if (pMount == nullptr) {
    // Clears a link left from an earlier ride, so a dismounted body does not go on following the
    // horse's node.
    Attach(pBody, nullptr, -1);
    return;
  }
  CModelObj* pMountEntry = pMount->m_pModelObj;
  // The mount gets its entry even when the rider's motion does not sit on it, so the horse can be
  // drawn by itself.
  if (pMountEntry == nullptr) {
    pMountEntry = FindFreeEntry();
    if (pMountEntry == nullptr) return;
    AssignEntry(pMountEntry, pMount, kEntryKindHorse, pBody->m_cChannel, false, false);
    InsertEntry(pMountEntry);
  }
  if (pBody->m_pParentEntry == pMountEntry) return;
  // Having a mount is not enough: the current motion must carry the mounted flag, or the body is
  // placed by itself.
  if (!TestMotionFlags(pActor, kMountedRowFlag, 0)) {
    Attach(pBody, nullptr, -1);
    return;
  }
  Attach(pBody, pMountEntry, 13);
  // Rider and horse run on one worker, so the rider's hierarchy reads finished nodes.
  pMountEntry->m_cChannel = pBody->m_cChannel;
  SetMountClothCollision(pBody);
}

// --- the per-view update ------------------------------------------------------------------

void CActModelWorld::ApplyViewRules(CModelObj* pEntry, uint32_t dwView, uint8_t bClass, bool bVisible, bool bDimming,
                                    bool bHighlighted, float fDistance) {
  const uint32_t v = dwView & 1u;
  const float dt = GetActFrameStep();
  pEntry->m_wFlags |= static_cast<uint16_t>(kEntrySeenView0 << v);
  pEntry->m_abDistance[v] = bClass;
  // With a frame step of 1 a fade climbs from 0 to its full 16 in four calls. An entry that is
  // neither visible nor dimming keeps its fade unchanged here.
  if (bVisible && !bDimming) pEntry->m_afFade[v] = std::min(pEntry->m_afFade[v] + 4.0f * dt, 16.0f);
  SetFlag(pEntry, kEntryHighlighted, bHighlighted);
  // Dimming sinks by half the climbing rate and stops at 4.8, so a near actor stays faintly drawn.
  // From 16 that takes six calls at a step of 1. A fade already below 4.8 is lifted to it at once.
  if (bDimming) pEntry->m_afFade[v] = std::max(pEntry->m_afFade[v] - 2.0f * dt, 4.8f);
  SetFlag(pEntry, kEntryReceivesShadow, fDistance < kReceiveShadowDistance && ShadowMapsOn());
}

void CActModelWorld::UpdateActorView(CActData* pActor, uint32_t dwView, float fDistance, bool bNear, bool bVisible,
                                     bool bHighlighted) {
  CModelObj* pBody = pActor->m_pModelObj;
  if (pBody == nullptr) return;
  // Matches display codes 162 to 164. For these a near actor is not dimmed; its held weapons are
  // faded out by their alpha instead.
  const bool bClass54 = pActor->m_abHeldObject[1] / 3 == 54;
  const bool bDimming = bNear && !bClass54;
  // The bias comes off the distance, so a siege engine at 1900 is judged as if at 900. The first
  // match wins, and a mounted rider gets 500 so that rider and horse change level together.
  float fBias = 0.0f;
  if (IsSiegeKind(pActor->m_nActKind)) {
    fBias = 1000.0f;
  } else if (pActor->m_nActKind == kActKindWolf || pActor->m_nActKind == kActKindTiger) {
    fBias = 750.0f;
  } else if (pActor->m_pMount != nullptr) {
    fBias = 500.0f;
  }
  const uint8_t bClass = GetDistanceClass(fDistance);

  auto lowerLevels = [&](CModelObj* pEntry) {
    const int32_t nLod = GetEntryLod(pEntry, fDistance, fBias);
    const int32_t nShadow = GetShadowLod(pEntry, fDistance, fBias);
    // Takes the new level if it is finer than what is stored, so with two views the nearer one
    // decides and the order of the calls does not matter.
    if (nLod < pEntry->m_cLod) pEntry->m_cLod = static_cast<int8_t>(std::min<int32_t>(nLod, pEntry->m_bMaxLod));
    if (nShadow < pEntry->m_cShadowLod) {
      pEntry->m_cShadowLod = static_cast<int8_t>(std::min<int32_t>(nShadow, std::min<int32_t>(pEntry->m_bMaxLod, 1)));
    }
  };

  lowerLevels(pBody);
  ApplyViewRules(pBody, dwView, bClass, bVisible, bDimming, bHighlighted, fDistance);

  const float dt = GetActFrameStep();
  for (uint32_t h = 0; h < 2; ++h) {
    CActWeapon* pWeapon = HeldWeapon(pActor, h);
    CModelObj* pEntry = pWeapon != nullptr ? pWeapon->m_pModelObj : nullptr;
    if (pEntry == nullptr) continue;
    // At a frame step of 1 a full change of alpha takes eight calls.
    const float fStep = 0.125f * dt;
    if (bNear && bClass54) {
      pEntry->m_fAlpha = std::max(pEntry->m_fAlpha - fStep, 0.0f);
    } else if (IsWeaponPutAway(pActor)) {
      // Hold mode 0 asks for the change at once; the others fade it.
      pEntry->m_fAlpha = pActor->m_bHoldMode == 0 ? 0.0f : std::max(pEntry->m_fAlpha - fStep, 0.0f);
    } else {
      pEntry->m_fAlpha = pActor->m_bHoldMode == 0 ? 1.0f : std::min(pEntry->m_fAlpha + fStep, 1.0f);
    }
    // Weapon models have a single level, so anything above 0 is brought down to it.
    if (pEntry->m_cLod > 0) pEntry->m_cLod = 0;
    if (pEntry->m_cShadowLod > 0) pEntry->m_cShadowLod = 0;
    ApplyViewRules(pEntry, dwView, bClass, bVisible, bDimming, bHighlighted, fDistance);
  }

  if (pActor->m_pMount != nullptr && pActor->m_pMount->m_pModelObj != nullptr) {
    CModelObj* pMount = pActor->m_pMount->m_pModelObj;
    lowerLevels(pMount);
    ApplyViewRules(pMount, dwView, bClass, bVisible, bDimming, bHighlighted, fDistance);
  }

  // Highlighted actors cast no shadow, and distant ones are cut off by class. The mount and
  // weapons have been updated by now, so this return skips nothing but shadows.
  if (!bVisible || bHighlighted || bClass >= GetShadowBudget()) return;
  if (!BlobShadowsInUse()) {
    AddShadowCaster(pBody);
  } else if (!RowFlag(pActor, kRowFlagBodyNodeMode) && m_pBlobShadows != nullptr) {
    // A mounted pair gets one blob, cast by the horse, instead of two on top of each other.
    CActData* pCaster = pActor->m_pMount != nullptr ? static_cast<CActData*>(pActor->m_pMount) : pActor;
    m_pBlobShadows->AddActorShadow(dwView, pCaster);
  }
}

// Runs one actor through the whole update for one view. The order matters: the body entry comes
// first because weapons and mount attach to it, and the view rules come last because they work on
// the entries that the steps before have made.
void CActModelWorld::UpdateActor(CActData* pActor, uint32_t dwView, float fDistance, bool bNear, bool bVisible,
                                 bool bHighlighted) {
  // A distance or position that is not a number shows nothing.
  if (pActor == nullptr || !std::isfinite(fDistance) || !IsFinite3(pActor->m_vPos)) return;
  CModelObj* pBody = GetBodyEntry(pActor);
  if (pBody == nullptr) return;
  UpdateWeaponEntry(pActor, 0);
  UpdateWeaponEntry(pActor, 1);
  UpdateMountEntry(pActor);
  UpdateActorView(pActor, dwView, fDistance, bNear, bVisible, bHighlighted);
  // The counters count calls, not actors, so an actor updated as visible in both views adds two.
  // That raises the crowd state sooner when the screen is split.
  m_bProcessed = SaturatingIncrement(m_bProcessed);
  if (!bVisible) return;
  m_bVisible = SaturatingIncrement(m_bVisible);
  // Horses and siege engines are left out, so they take no place in the near list from soldiers
  // and officers.
  if (pBody->m_bKind == kEntryKindBody) InsertNear(dwView, fDistance, pBody);
  if (fDistance < kNearDistance) m_bNear = SaturatingIncrement(m_bNear);
}

void CActModelWorld::DrawActorCopy(CActData* pActor, uint32_t dwView, float fParam, uint32_t dwA, uint32_t dwB,
                                   uint32_t dwC) {
  // The distance and the three switches arrive as plain numbers; any value other than 0 means
  // near, visible or highlighted, in that order.
  UpdateActor(pActor, dwView, fParam, dwA != 0, dwB != 0, dwC != 0);
}

// --- free entries and stage weapons ---------------------------------------------------------

void CActModelWorld::UpdateFreeEntries(const float (&avEye)[2][3], bool bTwoViews) {
  const bool bShadowMaps = ShadowMapsOn();
  for (CModelObj* p = m_pHead; p != nullptr;) {
    // Read before the entry is touched, since RekeyEntry may move it and change its links.
    CModelObj* pNext = p->m_pNext;
    bool bTake = (p->m_wFlags & kEntryFreeHandled) == 0 && p->m_pOwner == nullptr;
    if ((p->m_wFlags & kEntryFreeHandled) == 0 && p->m_pOwner != nullptr && p->m_bKind == kEntryKindHorse) {
      const int16_t nMotion = p->m_pOwner->m_nMotion;
      bTake = nMotion == 148 || nMotion == 149;
    }
    if (!bTake) {
      p = pNext;
      continue;
    }
    float fMin = kFreeEntryFarDistance;
    const uint32_t dwViews = bTwoViews ? 2 : 1;
    for (uint32_t v = 0; v < dwViews; ++v) {
      // Elements 12 to 14 of the root matrix are its translation, so this measures from where the
      // entry was last placed and needs no owner.
      const float dx = p->m_mRoot.m[12] - avEye[v][0];
      const float dy = p->m_mRoot.m[13] - avEye[v][1];
      const float dz = p->m_mRoot.m[14] - avEye[v][2];
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      p->m_abDistance[v] = GetDistanceClass(d);
      // The nearest eye decides the level. A NaN distance leaves fMin as it was, because std::min
      // keeps its first argument when the comparison fails.
      fMin = std::min(fMin, d);
    }
    const int32_t nLod = std::min<int32_t>(GetEntryLod(p, fMin, 0.0f), p->m_bMaxLod);
    if (nLod < p->m_cLod) p->m_cLod = static_cast<int8_t>(nLod);
    // No new shadow level is worked out for free entries; the stored one is just held within what
    // the model has.
    p->m_cShadowLod = static_cast<int8_t>(std::min<int32_t>(p->m_cShadowLod, std::min<int32_t>(p->m_bMaxLod, 1)));
    SetFlag(p, kEntryReceivesShadow, (p->m_bKind == kEntryKindWeapon || fMin < kReceiveShadowDistance) && bShadowMaps);
    // Set before the restart below. Each restart follows a newly marked entry, so the walk ends
    // even if every entry moves.
    p->m_wFlags |= kEntryFreeHandled;
    // A moved entry may have jumped over entries not yet handled: start again.
    p = RekeyEntry(p) ? m_pHead : pNext;
  }
}

// Updates a weapon standing on the stage by itself, with no holder. It has no body to hang from,
// so it takes its channel from its own officer number.
void CActModelWorld::UpdateStageWeapon(CActWeapon* pWeapon, uint32_t dwView, float fDistance) {
  if (pWeapon == nullptr || !std::isfinite(fDistance)) return;
  CModelObj* pEntry = pWeapon->m_pModelObj;
  bool bNew = false;
  if (pEntry == nullptr) {
    pEntry = FindFreeEntry();
    if (pEntry == nullptr) return;
    AssignEntry(pEntry, pWeapon, kEntryKindWeapon, ChannelOf(pWeapon->m_nOfficer), false, false);
    // Insertion waits until the fields below are filled in, while an entry already in the list is
    // moved afterwards by RekeyEntry.
    bNew = true;
  }
  const uint32_t v = dwView & 1u;
  pEntry->m_wFlags |= static_cast<uint16_t>(kEntrySeenView0 << v);
  if (pEntry->m_cLod > 0) pEntry->m_cLod = 0;
  if (pEntry->m_cShadowLod > 0) pEntry->m_cShadowLod = 0;
  pEntry->m_abDistance[v] = GetDistanceClass(fDistance);
  // Full at once, without the gradual climb that held weapons go through in ApplyViewRules.
  pEntry->m_afFade[v] = 16.0f;
  SetFlag(pEntry, kEntryHighlighted, false);
  SetFlag(pEntry, kEntryReceivesShadow, ShadowMapsOn());
  if (bNew) {
    InsertEntry(pEntry);
  } else {
    RekeyEntry(pEntry);
  }
  m_bProcessed = SaturatingIncrement(m_bProcessed);
  m_bVisible = SaturatingIncrement(m_bVisible);
  if (fDistance < kNearDistance) m_bNear = SaturatingIncrement(m_bNear);
}

// --- plain entries ---------------------------------------------------------------------------

CModelObjUnunit* CActModelWorld::FindFreePlainEntry() {
  for (uint32_t i = 0; i < kPlainCount && m_aPlain != nullptr; ++i) {
    if ((m_aPlain[i].m_bFlags & 1) == 0) return &m_aPlain[i];
  }
  return nullptr;
}

// Keeps the plain list in rising key order. Equal keys go behind those already there, so things
// with the same model lie together in order of arrival: 7 put into 5, 7, 9 lands between 7 and 9.
void CActModelWorld::InsertPlainEntry(CModelObjUnunit* pEntry) {
  CModelObjUnunit* pAt = m_pPlainHead;
  while (pAt != nullptr && pAt->m_dwSortKey <= pEntry->m_dwSortKey) pAt = pAt->m_pNext;
  pEntry->m_pNext = pAt;
  // With no larger key found, the new entry goes after the tail. In an empty list the tail is null
  // too, so the entry becomes both head and tail below.
  pEntry->m_pPrev = pAt != nullptr ? pAt->m_pPrev : m_pPlainTail;
  if (pEntry->m_pPrev != nullptr) {
    pEntry->m_pPrev->m_pNext = pEntry;
  } else {
    m_pPlainHead = pEntry;
  }
  if (pAt != nullptr) {
    pAt->m_pPrev = pEntry;
  } else {
    m_pPlainTail = pEntry;
  }
}

namespace {

// Item kinds 18 and 19 show the models of kinds 11 and 14.
uint32_t ItemModelNumber(uint32_t dwKind) {
  if (dwKind == 18) return 11;
  if (dwKind == 19) return 14;
  return dwKind;
}

void BindPlainModel(CModelObjUnunit* pEntry, zeb2::CModelData* pModel, zeb2::CDX9TexContext* pTextures) {
  pEntry->m_Model.SetResources(pModel, pTextures, nullptr, nullptr);
  // Models without textures skip the filter setting, which works on the texture set.
  if (pTextures != nullptr) ApplyTextureFilterQuality(GetApplication(), pTextures);
}

}  // namespace

// The first call for an item binds a plain entry and copies its position, angles and opacity.
// While it holds that entry, later calls refresh just the distance class and the blob shadow of
// the view.
void CActModelWorld::UpdateItem(CActItem* pItem, uint32_t dwView, float fDistance) {
  if (pItem == nullptr || !std::isfinite(fDistance) || !IsFinite3(pItem->m_vPos)) return;
  const uint32_t v = dwView & 1u;
  const uint8_t bClass = GetDistanceClass(fDistance);
  const bool bUnderBudget = bClass < GetShadowBudget();
  CModelObjUnunit* pEntry = pItem->m_pPlainEntry;
  if (pEntry != nullptr) {
    pEntry->m_abDistance[v] = bClass;
    // Blob shadows are added per view, so this is done again for an item that already has its
    // entry. Shadow-map casters are added once, when the entry is bound.
    if (bUnderBudget && BlobShadowsInUse() && m_pBlobShadows != nullptr) m_pBlobShadows->AddItemShadow(dwView, pItem);
    return;
  }
  pEntry = FindFreePlainEntry();
  if (pEntry == nullptr) return;
  const uint32_t dwType = ItemModelNumber(pItem->m_dwItemKind);
  CActResourceSet& set = CActResourceSet::Get();
  BindPlainModel(pEntry, set.m_ItemModels.FindResource(static_cast<int32_t>(dwType)),
                 set.m_ItemTextures.FindResource(static_cast<int32_t>(dwType)));
  pEntry->m_bFlags = 1;
  // Keyed by the model shown, not by the item kind: kind 18 shows model 11, gets id 139, and so
  // sorts together with items of kind 11.
  pEntry->m_bModelId = static_cast<uint8_t>(dwType + 128);
  pEntry->m_bKind = 0;
  std::copy(std::begin(pItem->m_vPos), std::end(pItem->m_vPos), pEntry->m_vPos);
  // Set after the copy so that the fourth component is 1 for a position whatever the source array
  // held.
  pEntry->m_vPos[3] = 1.0f;
  pEntry->m_vRot[0] = pItem->m_fYaw;
  pEntry->m_vRot[1] = pItem->m_fPitch;
  pEntry->m_vRot[2] = pItem->m_fRoll;
  pEntry->m_vRot[3] = 0.0f;
  BuildEntryMatrix(&pEntry->m_mRoot, pEntry->m_vPos, pEntry->m_vRot);
  pEntry->m_fOpacity = pItem->m_fAlpha;
  pEntry->m_pOwner = pItem;
  pEntry->m_bShipSlot = pItem->m_bShipSlot;
  pEntry->m_abDistance[v] = bClass;
  pEntry->m_dwSortKey = pEntry->m_bModelId;
  InsertPlainEntry(pEntry);
  pItem->m_pPlainEntry = pEntry;
  if (!bUnderBudget) return;
  if (!BlobShadowsInUse()) {
    AddPlainShadowCaster(pEntry);
  } else if (m_pBlobShadows != nullptr) {
    m_pBlobShadows->AddItemShadow(dwView, pItem);
  }
}

void CActModelWorld::UpdateProjectile(CBullet* pBullet, uint32_t dwView, float fDistance) {
  if (pBullet == nullptr || pBullet->m_pData == nullptr || !std::isfinite(fDistance) || !IsFinite3(pBullet->m_vPos)) {
    return;
  }
  const uint32_t v = dwView & 1u;
  const uint8_t bModel = pBullet->m_pData->byModel;
  // Model 255 stands for a projectile that shows no model, so it takes no entry.
  if (bModel == 0xff) return;
  if (pBullet->m_pPlainEntry != nullptr) {
    pBullet->m_pPlainEntry->m_abDistance[v] = GetDistanceClass(fDistance);
    return;
  }
  CModelObjUnunit* pEntry = FindFreePlainEntry();
  if (pEntry == nullptr) return;
  // The kind picks how the model is turned: 1 along its velocity, 2 by the bullet's own
  // quaternion, 3 as the actor that fired it.
  uint8_t bKind = 1;
  if (bModel == 174 || bModel == 186 || bModel == 189) bKind = 2;
  if (bModel == 177) bKind = 3;
  CActResourceSet& set = CActResourceSet::Get();
  BindPlainModel(pEntry, set.m_WeaponModels.FindResource(bModel),
                 set.m_WeaponTextures.FindResource(static_cast<int32_t>(GetWeaponTextureKey(bModel, kPlainWeaponVariant))));
  pEntry->m_bFlags = 1;
  pEntry->m_bModelId = bModel;
  pEntry->m_bKind = bKind;
  std::copy(std::begin(pBullet->m_vPos), std::end(pBullet->m_vPos), pEntry->m_vPos);
  pEntry->m_vPos[3] = 1.0f;
  // Cleared first because the branches below do not fill every component; kind 2 leaves all angles
  // at 0 and builds its matrix straight from the quaternion.
  std::fill(std::begin(pEntry->m_vRot), std::end(pEntry->m_vRot), 0.0f);
  if (bKind == 2) {
    const S_QUATERNION q = {pBullet->m_qRoll[0], pBullet->m_qRoll[1], pBullet->m_qRoll[2], pBullet->m_qRoll[3]};
    const S_VECTOR4 vAt = {pEntry->m_vPos[0], pEntry->m_vPos[1], pEntry->m_vPos[2], 1.0f};
    Matrix44FromQuatPosition(&pEntry->m_mRoot, &q, &vAt);
  } else {
    if (bKind == 3) {
      // Turned as the actor that fired it.
      CActionMgrState* pMgr = GetActiveActionMgrState();
      // The owner may be gone by now, or no action manager active. The bullet's own angles then
      // serve, with yaw at index 1 and pitch at index 0, the reverse of the entry's order.
      CActData* pOwner = pMgr != nullptr && pMgr->m_pActWorld != nullptr
                             ? pMgr->m_pActWorld->FindActorByNumber(pBullet->m_nOwner)
                             : nullptr;
      pEntry->m_vRot[0] = pOwner != nullptr ? pOwner->m_fYaw : pBullet->m_vAngles[1];
      pEntry->m_vRot[1] = pOwner != nullptr ? pOwner->m_fPitch : pBullet->m_vAngles[0];
      pEntry->m_vRot[2] = pOwner != nullptr ? pOwner->m_fRoll : 0.0f;
    } else {
      // Aimed along the velocity.
      const float* u = pBullet->m_vVelocity;
      // A model flying along +x needs no turn, so the climb goes into the third angle. Velocity
      // (3, 4, 0) gives yaw 0 and a climb of atan2(4, 3), about 0.93 radians; (0, 0, 5) gives a
      // yaw of minus a quarter turn. Zero velocity gives zero angles.
      pEntry->m_vRot[0] = -std::atan2(u[2], u[0]);
      pEntry->m_vRot[2] = std::atan2(u[1], std::sqrt(u[0] * u[0] + u[2] * u[2]));
    }
    BuildEntryMatrix(&pEntry->m_mRoot, pEntry->m_vPos, pEntry->m_vRot);
  }
  pEntry->m_fOpacity = 1.0f;
  pEntry->m_pOwner = pBullet;
  pEntry->m_bShipSlot = pBullet->m_bGroundKind;
  pEntry->m_abDistance[v] = GetDistanceClass(fDistance);
  pEntry->m_dwSortKey = bModel;
  InsertPlainEntry(pEntry);
  pBullet->m_pPlainEntry = pEntry;
  if (BlobShadowsInUse()) {
    // On stages with blob shadows just kind 2 casts one, with no distance limit, unlike items;
    // where shadow maps are drawn, all kinds are added.
    if (bKind == 2 && m_pBlobShadows != nullptr) m_pBlobShadows->AddProjectileShadow(dwView, pBullet);
  } else {
    AddPlainShadowCaster(pEntry);
  }
}

// --- detaching ----------------------------------------------------------------------------------

void CActModelWorld::DetachActor(CActData* pActor) {
  if (pActor == nullptr) return;
  CModelObj* pBody = pActor->m_pModelObj;
  if (pBody != nullptr) {
    pBody->m_pOwner = nullptr;
    pActor->m_pModelObj = nullptr;
    // The entry keeps the motion and frame itself, since there is no owner left to ask for its
    // pose.
    pBody->m_pFreeMotion = pActor->m_pMotionData;
    pBody->m_fFreeFrame = std::max(pActor->m_fMotionFrame, 0.0f);
    // The root offset of the kept frame, turned by the yaw, comes off the position so
    // that the kept pose stands where the actor stood; the height is kept.
    float vRoot[4] = {};
    GetMotionRootDisplacement(pActor->m_pMotionData, pBody->m_fFreeFrame, vRoot);
    float fX = 0.0f;
    float fZ = 0.0f;
    TurnByYaw(vRoot[0], vRoot[2], pActor->m_fYaw, &fX, &fZ);
    pBody->m_vPos[0] = pActor->m_vPos[0] - fX;
    pBody->m_vPos[1] = pActor->m_vPos[1];
    pBody->m_vPos[2] = pActor->m_vPos[2] - fZ;
    pBody->m_vPos[3] = 1.0f;
    pBody->m_vRot[0] = pActor->m_fYaw;
    pBody->m_vRot[1] = pActor->m_fPitch;
    pBody->m_vRot[2] = pActor->m_fRoll;
    pBody->m_vRot[3] = 0.0f;
    pBody->m_bShipSlot = pActor->m_bShipSlot;
    // Comes after the owner and position are changed, so the list sees the entry in its free
    // state.
    RekeyEntry(pBody);
  }
  for (uint32_t h = 0; h < 2; ++h) {
    // Runs even when the actor has no body entry; the weapons are then freed without being tied to
    // a body.
    CActWeapon* pWeapon = HeldWeapon(pActor, h);
    CModelObj* pEntry = pWeapon != nullptr ? pWeapon->m_pModelObj : nullptr;
    if (pEntry == nullptr) continue;
    pEntry->m_pOwner = nullptr;
    pWeapon->m_pModelObj = nullptr;
    // A class-1 weapon goes with its owner; the others stay with the free body (the
    // slots of the carried classes are kept by the unit data, which keeps the hand's
    // parent here).
    if (pEntry->m_abOwnerType[0] / 3 == 1) pEntry->m_afFade[0] = pEntry->m_afFade[1] = 0.0f;
    RekeyEntry(pEntry);
    if (pBody != nullptr) pBody->m_apAttached[h] = pEntry;
  }
  // The mount's entry is freed with the rider's. No motion or position is stored for it here,
  // unlike for the body.
  if (pActor->m_pMount != nullptr && pActor->m_pMount->m_pModelObj != nullptr) {
    CModelObj* pMount = pActor->m_pMount->m_pModelObj;
    pMount->m_pOwner = nullptr;
    pActor->m_pMount->m_pModelObj = nullptr;
    RekeyEntry(pMount);
  }
}

// Frees the actor's own entry and hides it at once, where DetachActor leaves the body showing.
// Weapon and mount entries are not touched.
void CActModelWorld::DropEntry(CActData* pActor) {
  if (pActor == nullptr || pActor->m_pModelObj == nullptr) return;
  CModelObj* pEntry = pActor->m_pModelObj;
  pEntry->m_pOwner = nullptr;
  pActor->m_pModelObj = nullptr;
  pEntry->m_afFade[0] = pEntry->m_afFade[1] = 0.0f;
  RekeyEntry(pEntry);
}

// Takes an entry out of play without giving it back: it loses owner and parent, moves to a fixed
// spot and becomes invisible in both views. It can be called for an entry that has no owner.
void CActModelWorld::ParkEntry(CModelObj* pEntry) {
  if (pEntry == nullptr) return;
  // The owner may already point to another entry, and that link must survive, so it is cleared
  // only if it leads back here.
  if (pEntry->m_pOwner != nullptr && pEntry->m_pOwner->m_pModelObj == pEntry) pEntry->m_pOwner->m_pModelObj = nullptr;
  pEntry->m_pOwner = nullptr;
  Attach(pEntry, nullptr, -1);
  const float vPark[4] = {kParkPosition, kParkPosition, kParkPosition, 1.0f};
  std::copy(std::begin(vPark), std::end(vPark), pEntry->m_vPos);
  std::fill(std::begin(pEntry->m_vRot), std::end(pEntry->m_vRot), 0.0f);
  // ORed in, so the other bits of the slot value are kept.
  pEntry->m_bShipSlot |= kShipSlotNone;
  pEntry->m_afFade[0] = pEntry->m_afFade[1] = 0.0f;
  ClearClothCollision(pEntry, 2);
  ClearClothCollision(pEntry, 3);
  RekeyEntry(pEntry);
}

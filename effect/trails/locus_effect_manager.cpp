/*
 * Starts, feeds, fades and draws the trails of attacking officers, from bytes of the attack row of
 * the motion they are in. A slot, keyed by actor and entry 0 or 1, ties together the trails,
 * effect instances and particle emitters of one attack entry. Trails and emitters come from fixed
 * pools, and a stopped slot is freed at once while its trails fade out on their own. Initialize
 * must run before trails can start, because a trail without buffers is passed over. Update then
 * handles actors, emitters and trails in that order, and BuildVertices must precede Draw.
 */
#include "effect/trails/locus_effect_manager.h"

#include <cmath>
#include <cstring>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "actor/kinds/act_weapon.h"
#include "battle/core/battle_state.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/scene/model/model_object.h"

namespace Effect {

namespace {

// Both ends are inclusive: a motion outside 320 to 511 has no attack row here, which UpdateActor
// treats as the end of the attack.
constexpr int32_t kLocusFirstAttack = 320;
constexpr int32_t kLocusLastAttack = 511;
constexpr uint32_t kLocusFade = kLocusFadeFrames;

struct S_LOCUS_COLOUR_KIND {
  uint32_t dwTexture;
  uint32_t dwColour;
};
// The order matters: GetTrailColourKind returns indices 0 to 3, and StartElementTrail adds the
// element class 0 to 2 to 4 to reach the last three entries.
constexpr S_LOCUS_COLOUR_KIND kLocusColourKinds[kLocusColourKindCount] = {
    {114, 0x7FFFFFFFu}, {113, 0xFFFFFFFFu}, {115, 0xFFD2C864u}, {104, 0xFFFFD980u},
    {105, 0xFF4080FFu}, {105, 0xFFFFC488u}, {105, 0xFFFF0000u},
};

// The model node each trail kind follows; for kinds 0 to 7 only the weapon: 42 the
// second weapon model, 41 the first.
constexpr uint32_t kLocusKindNodes[kLocusTrailKindCount] = {42, 41, 42, 41, 42, 41, 42, 41, 40, 39, 32, 31, 16, 15,
                                                       12, 11, 19, 21, 1,  16, 20, 22, 16, 6,  8,  5,  8,  1};
constexpr uint32_t kLocusSecondWeaponNode = 42;

// The body-trail boxes of kinds 8 to 23: origin x and size x (what a trail reads).
struct S_LOCUS_BODY_BOX {
  float fOriginX;
  float fSizeX;
};
// Indexed by the trail kind minus 8, so the table must keep one entry for each kind from 8 to 23.
constexpr S_LOCUS_BODY_BOX kLocusBodyBoxes[16] = {
    {-14.0f, 64.0f}, {-14.0f, 64.0f}, {-14.0f, 64.0f}, {-14.0f, 64.0f},  // 8-11
    {-4.0f, 66.0f},  {-4.0f, 66.0f},                                    // 12-13
    {-4.0f, 64.0f},  {-4.0f, 64.0f},                                    // 14-15
    {-29.0f, 102.0f},                                                   // 16
    {-5.0f, 35.0f},                                                     // 17
    {-50.0f, 100.0f},                                                   // 18
    {0.0f, 100.0f},                                                     // 19
    {0.0f, 200.0f},  {0.0f, 200.0f},                                    // 20-21
    {-5.0f, 10.0f},                                                     // 22
    {0.0f, 0.0f},                                                       // 23
};

// Kinds 0 to 7 follow a weapon and 8 to 23 the body. Higher valid kinds, 24 to 27, take a slot but
// start no trail.
constexpr uint32_t kLocusFirstBodyKind = 8;
constexpr uint32_t kLocusLastBodyKind = 23;
constexpr uint32_t kLocusLastWeaponKind = 7;

// Effect types of the shapes.
constexpr uint32_t kLocusWeaponGlow = 154;
constexpr uint32_t kLocusBladeGlow = 155;
// Classes 0, 1 and 2 give the types 145, 147 and 149.
constexpr uint32_t kLocusElementParticles = 145;  // + 2 x element class

// Also serves as the "no element" value: a class of 3 or more starts no element trail and adds no
// emitter.
constexpr uint32_t kLocusElementClasses = 3;
constexpr float kLocusFlareGlow = 0.005f;

// Null means "not attacking" to the callers: no actor, a motion outside the attack range, or no
// unit data to look the row up in.
const S_ATTACK_ROW* LocusAttackRow(const CActData* pActor) {
  if (pActor == nullptr || pActor->m_nMotion < kLocusFirstAttack || pActor->m_nMotion > kLocusLastAttack) return nullptr;
  const CUnitMotionData* pData = pActor->GetUnitData();
  return pData != nullptr ? pData->GetAttackRow(pActor->m_nMotion) : nullptr;
}

// Copies a single byte by its offset in the row; an offset past the end reads as 0 instead of
// touching other memory. The row itself must not be null.
uint8_t LocusRowByte(const S_ATTACK_ROW* pRow, uint32_t dwOffset) {
  uint8_t by = 0;
  if (dwOffset < sizeof(S_ATTACK_ROW)) std::memcpy(&by, reinterpret_cast<const uint8_t*>(pRow) + dwOffset, 1);
  return by;
}

// Reads the first flag word only, so the bit must be below 32. The shift binds tighter than the
// mask.
bool LocusRowFlag(const S_ATTACK_ROW* pRow, uint32_t dwBit) { return (pRow->adwFlags[0] >> dwBit & 1u) != 0; }

// A glowing (colour kind 3) trail widens behind the tip unless the attack is a
// lengthened one (flag 27).
float LocusTrailFlare(const CActData* pActor, int32_t nColourKind) {
  const S_ATTACK_ROW* pRow = LocusAttackRow(pActor);
  return nColourKind == 3 && pRow != nullptr && !LocusRowFlag(pRow, 27) ? kLocusFlareGlow : 0.0f;
}

// A null actor gets class 3, which fails the callers' range test just like an officer without an
// element.
uint32_t LocusElementClass(CActData* pActor) { return pActor != nullptr ? pActor->GetStateClass() : kLocusElementClasses; }

// Takes a point from the node's space through the node's current matrix. The local point needs w 1
// for the node's translation to count.
S_VECTOR4 LocusNodePoint(const zeb2::CModelObject* pSource, uint32_t dwNode, const S_VECTOR4& vLocal) {
  S_MATRIX44 m;
  pSource->GetNodeMatrix(dwNode, &m);
  S_VECTOR4 v;
  Vec4Transform(&v, &m, &vLocal);
  return v;
}

// --- the running game's officers and models -----------------------------------------------------

CActData* FindLocusOfficer(uint32_t dwOfficer) {
  // The officer number is checked against the officer count here, before it is used as an index
  // into the officer entries below.
  const CBattleState* pState = GetBattleState();
  CActionMgrState* pMgr = GetActiveActionMgrState();
  if (pState == nullptr || pMgr == nullptr || pMgr->m_pActWorld == nullptr || dwOfficer >= kLocusOfficerCount) {
    return nullptr;
  }
  // An entry without a unit (300) takes no part in the battle.
  if (pState->m_OfficerEntry[dwOfficer].m_dwUnit >= 300) return nullptr;
  return pMgr->m_pActWorld->FindActorByNumber(static_cast<int32_t>(dwOfficer));
}

// The model is a member of its entry, so the two pointers differ although they stand for one
// object. Both are kept so that StopTrailsOfModel can match either.
S_LOCUS_MODEL LocusModelOf(CModelObj* pEntry) {
  if (pEntry == nullptr) return {nullptr, nullptr};
  return {&pEntry->m_Model, pEntry};
}

S_LOCUS_MODEL LocusBodyModel(const CActData* pActor) { return LocusModelOf(pActor->m_pModelObj); }

// 0 picks the first weapon and any other number the second; an officer without that weapon gives a
// null model, which the callers test for.
S_LOCUS_MODEL LocusWeaponModel(const CActData* pActor, uint32_t dwWhich) {
  const CActWeapon* pWeapon = dwWhich == 0 ? pActor->m_pWeapon : pActor->m_pWeapon2;
  return pWeapon != nullptr ? LocusModelOf(pWeapon->m_pModelObj) : S_LOCUS_MODEL{nullptr, nullptr};
}

constexpr S_LOCUS_ACTOR_SOURCE kLocusRunningSource = {&FindLocusOfficer, &LocusBodyModel, &LocusWeaponModel};

}  // namespace

const S_LOCUS_ACTOR_SOURCE& GetRunningLocusActorSource() { return kLocusRunningSource; }

// A null actor source falls back to the running game's. The hub may be null as well: its uses are
// guarded, and trails then run without texture, tint, particles or effect instances.
CLocusEffectManager::CLocusEffectManager(ITrailHubServices* pHub, const S_LOCUS_ACTOR_SOURCE* pActors)
    : m_pHub(pHub), m_pActors(pActors != nullptr ? pActors : &kLocusRunningSource) {
  ClearSlots();
}

CLocusEffectManager::~CLocusEffectManager() = default;

void CLocusEffectManager::ClearSlots() {
  for (S_LOCUS_SLOT& slot : m_aSlots) {
    // FreeSlot leaves the entry number as it is, so it is reset here.
    slot.dwEntry = 0;
    FreeSlot(&slot);
  }
  for (S_LOCUS_EMITTER& e : m_aEmitters) {
    e = S_LOCUS_EMITTER{kLocusEmitterFree, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, nullptr};
  }
}

// Only forgets what the slot points to. Trails it held keep running and fading, and its emitters
// must already be back in the pool, which is why StopSlot calls this last. A null owner is what
// marks a slot as free.
void CLocusEffectManager::FreeSlot(S_LOCUS_SLOT* pSlot) {
  pSlot->pOwner = nullptr;
  pSlot->pNodeSource = nullptr;
  pSlot->pSourceEntry = nullptr;
  for (uint32_t& h : pSlot->adwHandles) h = kTrailHandleNone;
  pSlot->pEmitters = nullptr;
  for (CLocusEffect*& p : pSlot->apTrails) p = nullptr;
}

void CLocusEffectManager::Initialize() {
  ClearSlots();
  // The matrices are shared by all trails and must exist before the first FitCurves.
  CLocusEffectGeometry::BuildFitMatrices();
  if (m_pHub != nullptr) m_pHub->BeginDeviceWork();
  // The result can be ignored: a trail whose buffers could not be made stays not ready, and
  // IdleLocusTrail never hands it out.
  for (CLineLocusEffect& t : m_aLineTrails) t.Initialize(kLocusLineRows);
  for (CMultiJointLocusEffect& t : m_aChainTrails) t.Initialize(kLocusChainRows);
  if (m_pHub != nullptr) m_pHub->EndDeviceWork();
}

void CLocusEffectManager::Release() {
  ClearSlots();
  if (m_pHub != nullptr) m_pHub->BeginDeviceWork();
  for (CLineLocusEffect& t : m_aLineTrails) {
    // With no source the trail counts as not running, so neither BuildVertices nor Draw touches
    // the buffers released below.
    t.m_pNodeSource = nullptr;
    t.m_pSourceEntry = nullptr;
    t.Release();
  }
  for (CMultiJointLocusEffect& t : m_aChainTrails) {
    t.m_pNodeSource = nullptr;
    t.m_pSourceEntry = nullptr;
    t.Release();
  }
  if (m_pHub != nullptr) m_pHub->EndDeviceWork();
}

// --- per frame ----------------------------------------------------------------------------------

void CLocusEffectManager::Update() {
  // Actors come first so that a trail started now takes its first sample in this same update,
  // further down.
  if (m_pActors->pfnFindOfficer != nullptr) {
    for (uint32_t n = 0; n < kLocusOfficerCount; ++n) {
      if (CActData* pActor = m_pActors->pfnFindOfficer(n)) UpdateActor(pActor);
    }
  }
  for (S_LOCUS_SLOT& slot : m_aSlots) {
    if (slot.pOwner != nullptr) UpdateEmitters(&slot);
  }
  auto step = [](CLocusEffect& t) {
    if (t.m_pNodeSource == nullptr) return;
    if (t.m_pNodeSource->pModelData == nullptr) {
      // The model was let go: the trail stops at once.
      t.m_dwFade = kLocusFade;
      t.m_pNodeSource = nullptr;
      t.m_pSourceEntry = nullptr;
      return;
    }
    // The order is fixed: Update writes the row positions, PushSamples moves them into the history
    // and FitCurves reads the history. The result is not tested, so a frame that yields no new
    // positions still pushes the current ones and the history keeps moving.
    t.Update();
    t.PushSamples();
    t.FitCurves();
    // A trail stopped by UpdateActor earlier in this update goes from 5 to 4 here and lets go of
    // its source four updates later, when the count reaches 0. Until then it keeps sampling, so
    // its model must stay alive.
    if (t.m_dwFade > 0 && --t.m_dwFade == 0) {
      t.m_pNodeSource = nullptr;
      t.m_pSourceEntry = nullptr;
    }
  };
  for (CLineLocusEffect& t : m_aLineTrails) step(t);
  for (CMultiJointLocusEffect& t : m_aChainTrails) step(t);
}

// The owner is tested against null first, so a null argument never matches a free slot.
S_LOCUS_SLOT* CLocusEffectManager::FindSlot(const CActData* pOwner, uint32_t dwEntry) {
  for (S_LOCUS_SLOT& slot : m_aSlots) {
    if (slot.pOwner != nullptr && slot.pOwner == pOwner && slot.dwEntry == dwEntry) return &slot;
  }
  return nullptr;
}

// Brings both trail entries of one actor in line with its motion: starts a trail when the frame
// enters the entry's window and fades it when the frame leaves it or the attack ends.
void CLocusEffectManager::UpdateActor(CActData* pActor) {
  if (pActor == nullptr) return;
  // This returns before the slots are looked at, so for state classes 8 to 15 nothing is started
  // and nothing is stopped.
  if (pActor->m_dwStateClass >= 8 && pActor->m_dwStateClass <= 15) return;
  if (m_pActors->pfnGetBodyModel == nullptr || m_pActors->pfnGetBodyModel(pActor).pModel == nullptr) return;
  const S_ATTACK_ROW* pRow = LocusAttackRow(pActor);
  for (uint32_t i = 0; i < 2; ++i) {
    S_LOCUS_SLOT* pSlot = FindSlot(pActor, i);
    // The entry is active only while its byte, at offset 40 or 43, is 255. Any other value, or no
    // attack row, fades a trail that is still running.
    if (pRow == nullptr || LocusRowByte(pRow, 40 + 3 * i) != 255) {
      if (pSlot != nullptr) StopSlot(pSlot, true);
      continue;
    }
    // The entries lie 14 bytes apart: start and end are at 13 and 14 for entry 0, at 27 and 28 for
    // entry 1.
    const uint32_t dwStart = LocusRowByte(pRow, 13 + 14 * i);
    const uint32_t dwEnd = LocusRowByte(pRow, 14 + 14 * i);
    const int32_t nEnd = dwEnd == 255 ? 10000 : static_cast<int32_t>(dwEnd);
    // 255 means "not set". Start 12 with no end gives 12 to 10000, end 20 with no start gives 0 to
    // 20, and neither set gives 10000 to 10000, which an ordinary motion never reaches.
    const int32_t nStart = dwStart != 255 ? static_cast<int32_t>(dwStart) : (dwEnd != 255 ? 0 : 10000);
    // Truncated toward zero; a frame too large for an int lies past every window.
    const float fFrame = pActor->m_fMotionFrame;
    // A NaN fails both comparisons and so also becomes 1000000, outside every window. The range
    // test keeps the cast to int defined.
    const int32_t nFrame = fFrame > -1.0e6f && fFrame < 1.0e6f ? static_cast<int32_t>(fFrame) : 1000000;
    // Both ends count as inside. An existing slot prevents a restart on every frame, while a start
    // that claimed no slot is tried again on the next frame of the window.
    const bool bInside = nFrame >= nStart && nFrame <= nEnd;
    if (bInside && pSlot == nullptr) {
      StartAttackTrail(pActor, i);
    } else if (!bInside && pSlot != nullptr) {
      StopSlot(pSlot, true);
    }
  }
}

// Flag 13 wins over flag 6, and the charge level decides only when neither is set. The result -1
// makes StartLineTrail and StartMultiJointTrail refuse the main trail, though an element trail can
// still start.
int32_t CLocusEffectManager::GetTrailColourKind(const CActData* pActor) {
  const S_ATTACK_ROW* pRow = LocusAttackRow(pActor);
  if (pRow == nullptr) return -1;
  if (LocusRowFlag(pRow, 13)) return 3;
  if (LocusRowFlag(pRow, 6)) return 2;
  switch (pActor->GetChargeLevel()) {
    case 0:
    case 1:
    case 2: return 0;
    case 3: return 1;
    default: return -1;
  }
}

// Does not reserve the slot: it stays free until the caller sets its owner, so a caller may still
// give up without cleaning up.
S_LOCUS_SLOT* CLocusEffectManager::TakeFreeSlot() {
  for (S_LOCUS_SLOT& slot : m_aSlots) {
    if (slot.pOwner == nullptr) return &slot;
  }
  return nullptr;
}

void CLocusEffectManager::StartAttackTrail(CActData* pActor, uint32_t dwEntry) {
  const S_ATTACK_ROW* pRow = LocusAttackRow(pActor);
  if (pRow == nullptr || dwEntry > 1) return;
  const uint32_t dwKind = LocusRowByte(pRow, 12 + 14 * dwEntry);
  // Keeps the kind inside the node table, which is indexed further down and in StartBodyTrail.
  if (dwKind >= kLocusTrailKindCount) return;
  // The old slot is freed before a new one is looked for, so a restart works even when every slot
  // is in use.
  if (S_LOCUS_SLOT* pOld = FindSlot(pActor, dwEntry)) StopSlot(pOld, true);
  S_LOCUS_SLOT* pSlot = TakeFreeSlot();
  if (pSlot == nullptr) return;

  if (dwKind > kLocusLastWeaponKind) {
    // The owner is set before the trail starts because AddEmitterPoints reads the element class
    // from it.
    pSlot->pOwner = pActor;
    pSlot->dwEntry = dwEntry;
    if (dwKind <= kLocusLastBodyKind) StartBodyTrail(pSlot, pActor, dwKind);
    return;
  }
  // The node number serves only to choose the weapon: the even kinds 0 to 6 carry 42 and use the
  // second one, the odd kinds 1 to 7 carry 41 and use the first.
  const uint32_t dwWhich = kLocusKindNodes[dwKind] == kLocusSecondWeaponNode ? 1 : 0;
  const S_LOCUS_MODEL weapon =
      m_pActors->pfnGetWeaponModel != nullptr ? m_pActors->pfnGetWeaponModel(pActor, dwWhich) : S_LOCUS_MODEL{};
  // No slot has been claimed yet, so a weapon model that appears later in the window still gets
  // its trail.
  if (weapon.pModel == nullptr) return;
  const S_WEAPON_MODEL_DATA_ROW box = GetWeaponVolumeRow(dwWhich == 0 ? pActor->m_pWeapon : pActor->m_pWeapon2);
  pSlot->pOwner = pActor;
  pSlot->dwEntry = dwEntry;
  pSlot->pNodeSource = weapon.pModel;
  pSlot->pSourceEntry = weapon.pEntry;
  // Three consecutive held-object values share one weapon type: 39, 40 and 41 all give type 13,
  // for example.
  StartWeaponTrail(pSlot, pActor, dwKind, static_cast<uint32_t>(pActor->m_abHeldObject[1]) / 3, box.afVolume);
}

void CLocusEffectManager::StartBodyTrail(S_LOCUS_SLOT* pSlot, CActData* pActor, uint32_t dwKind) {
  const S_LOCUS_MODEL body = m_pActors->pfnGetBodyModel(pActor);
  pSlot->pNodeSource = body.pModel;
  pSlot->pSourceEntry = body.pEntry;
  if (body.pModel == nullptr) return;
  const S_LOCUS_BODY_BOX& box = kLocusBodyBoxes[dwKind - kLocusFirstBodyKind];
  const uint32_t dwNode = kLocusKindNodes[dwKind];
  float fScale = 1.0f;
  float fBonus = 0.0f;
  pActor->GetAttackBonus(dwKind, &fScale, &fBonus);
  // With kind 8, no bonus and scale 1 the length is 64 and the trail runs from -14 to 50. The
  // element trail covers the outer half, 18 to 50, and the emitter sits at the tip, 50.
  const float fLength = (box.fSizeX + fBonus) * fScale;
  const int32_t c = GetTrailColourKind(pActor);
  const float fFlare = LocusTrailFlare(pActor, c);
  StartLineTrail(pSlot, c, body.pModel, dwNode, {box.fOriginX, 0.0f, 0.0f, 1.0f}, fLength, fFlare);
  StartElementTrail(pSlot, pActor, dwNode, box.fOriginX + fLength / 2.0f, fLength / 2.0f, fFlare);
  AddEmitter(pSlot, dwNode, box.fOriginX + fLength);
}

void CLocusEffectManager::StartWeaponTrail(S_LOCUS_SLOT* pSlot, CActData* pActor, uint32_t dwKind, uint32_t dwType,
                                           const float* pfBox) {
  // Elements 0 and 3 of the box serve as the blade's start and its signed length along the node's
  // X.
  const float fA = pfBox[0];
  const float fB = pfBox[3];
  const int32_t c = GetTrailColourKind(pActor);
  switch (dwType) {
    case 1: {
      // A glow on the second weapon model's node 18, when it has one.
      const S_LOCUS_MODEL second =
          m_pActors->pfnGetWeaponModel != nullptr ? m_pActors->pfnGetWeaponModel(pActor, 1) : S_LOCUS_MODEL{};
      if (second.pModel != nullptr && m_pHub != nullptr) {
        const uint32_t dwHandle =
            m_pHub->AttachEffectInstance(kLocusWeaponGlow, second.pModel, 18, {0.0f, 0.0f, 0.0f, 1.0f}, 80.0f);
        StoreHandle(pSlot, dwHandle);
        TintInstance(dwHandle, c);
      }
      AddEmitter(pSlot, 18, 80.0f);
      return;
    }
    case 2:
      // The trail runs from -50 to 0 on node 24, the element trail over its outer half from -25 to
      // 0, and the emitter sits at 0.
      StartLineTrail(pSlot, c, pSlot->pNodeSource, 24, {-50.0f, 0.0f, 0.0f, 1.0f}, 50.0f, 0.0f);
      StartElementTrail(pSlot, pActor, 24, -25.0f, 25.0f, 0.0f);
      AddEmitter(pSlot, 24, 0.0f);
      return;
    case 13:
      StartBladeInstances(pSlot, pActor, c, fA, fB);
      return;
    case 15:
    case 38: {
      // Must hold exactly eight nodes, since StartMultiJointTrail copies a fixed count.
      static constexpr uint32_t kChain[CMultiJointLocusEffect::kNodeCount] = {3, 4, 5, 6, 7, 8, 9, 10};
      StartMultiJointTrail(pSlot, c, pSlot->pNodeSource, kChain, 0.0f);
      const S_VECTOR4 vOrigin = {0.0f, 0.0f, 0.0f, 1.0f};
      const S_VECTOR4 v9 = LocusNodePoint(pSlot->pNodeSource, 9, vOrigin);
      const S_VECTOR4 v10 = LocusNodePoint(pSlot->pNodeSource, 10, vOrigin);
      // The length is the distance between nodes 9 and 10 at the moment of the start and does not
      // follow later changes of the chain.
      StartElementTrail(pSlot, pActor, 9, 0.0f, Vec3Distance(&v9, &v10), 0.0f);
      AddEmitter(pSlot, 10, 0.0f);
      return;
    }
    case 16:
      StartTwinBlades(pSlot, pActor, dwKind, fA, fB);
      return;
    default:
      StartBladeTrail(pSlot, pActor, dwKind, dwType, fA, fB);
      return;
  }
}

// Works out the reach of the blade from its box and the attack's bonus, then lays the trail over
// the outer part of that reach, an element trail over the outer half of the trail and an emitter
// at the tip.
void CLocusEffectManager::StartBladeTrail(S_LOCUS_SLOT* pSlot, CActData* pActor, uint32_t dwKind, uint32_t dwType,
                                          float fA, float fB) {
  float fScale = 1.0f;
  float fBonus = 0.0f;
  pActor->GetAttackBonus(dwKind, &fScale, &fBonus);
  float fStart = fA;
  float fLength = (fB + fBonus) * fScale;
  float fReference = fB;
  if (dwType == 5 && dwKind <= 1) {
    fStart = fA + fB / 2.0f;
    fLength = (fB / 2.0f + fBonus) * fScale;
  } else if (dwKind == 2 || dwKind == 3) {
    fStart = fA + fB / 2.0f;
    fLength = -(fB / 2.0f + fBonus) * fScale;
    fReference = fB / 2.0f;
  }
  const uint32_t dwNode = dwType == 39 ? 2 : 0;
  // The trail covers the outer part of the blade, ending at its far end.
  const float fPart = fLength > fReference ? 0.8f : 0.6f;
  const float fCovered = fPart * fLength;
  // Placed so that the trail ends at the far end. With start 10, length 100 and bonus 20 the reach
  // is 120, beyond the reference 100, so 0.8 of it is covered: 96 units, from 34 to 130. Without
  // the bonus it is 60 units, from 50 to 110.
  const float fPoint = fStart + fLength - fCovered;
  const int32_t c = GetTrailColourKind(pActor);
  const float fFlare = LocusTrailFlare(pActor, c);
  StartLineTrail(pSlot, c, pSlot->pNodeSource, dwNode, {fPoint, 0.0f, 0.0f, 1.0f}, fCovered, fFlare);
  StartElementTrail(pSlot, pActor, dwNode, fPoint + fCovered / 2.0f, fCovered / 2.0f, fFlare);
  AddEmitter(pSlot, dwNode, fPoint + fCovered);
}

// Lays one trail on each end of a weapon with two blades. With start -100, length 200, no bonus
// and scale 1, each blade reaches 100 from the centre 0 and its outer 60 units are covered: 40 to
// 100 and -40 to -100.
void CLocusEffectManager::StartTwinBlades(S_LOCUS_SLOT* pSlot, CActData* pActor, uint32_t dwKind, float fA,
                                          float fB) {
  float fScale = 1.0f;
  float fBonus = 0.0f;
  pActor->GetAttackBonus(dwKind, &fScale, &fBonus);
  const float fLength = (fB + fBonus) * fScale / 2.0f;
  const float fCentre = fA + fB / 2.0f;
  const float fCovered = 0.6f * fLength;
  const float fGap = fLength - fCovered;
  const int32_t c = GetTrailColourKind(pActor);
  const float afX[2] = {fCentre + fGap, fCentre - fGap};
  // The negative length makes the second trail run along -X, so its tip, too, is the outer end.
  const float afLength[2] = {fCovered, -fCovered};
  for (uint32_t b = 0; b < 2; ++b) {
    StartLineTrail(pSlot, c, pSlot->pNodeSource, 0, {afX[b], 0.0f, 0.0f, 1.0f}, afLength[b], 0.0f);
    StartElementTrail(pSlot, pActor, 0, afX[b] + afLength[b] / 2.0f, afLength[b] / 2.0f, 0.0f);
    AddEmitter(pSlot, 0, afX[b] + afLength[b]);
  }
}

void CLocusEffectManager::StartBladeInstances(S_LOCUS_SLOT* pSlot, CActData* pActor, int32_t nColourKind, float fA,
                                              float fB) {
  float fScale = 1.0f;
  float fBonus = 0.0f;
  pActor->GetAttackBonus(1, &fScale, &fBonus);
  const float fSize = (std::fabs(fB) + fBonus) * fScale;
  // The bonus is added to the size without its sign, which is put back here: length -80 with bonus
  // 20 gives -100, where a plain sum would shrink the blade to -60.
  const float fInstanceScale = fB < 0.0f ? -fSize : fSize;
  static constexpr uint32_t kWideEffects[9] = {5, 6, 7, 8, 9, 10, 11, 12, 13};
  static constexpr uint32_t kWideEmitters[5] = {5, 10, 11, 12, 13};
  static constexpr uint32_t kThree[3] = {5, 9, 13};
  static constexpr uint32_t kOne[1] = {2};
  const uint32_t* pEffects = kOne;
  uint32_t dwEffects = 1;
  const uint32_t* pEmitters = kOne;
  uint32_t dwEmitters = 1;
  const int16_t nMotion = pActor->m_nMotion;
  const CUnitMotionData* pData = pActor->GetUnitData();
  const S_MOTION_ROW* pMotionRow = pData != nullptr ? pData->GetMotionRow(nMotion) : nullptr;
  uint32_t dwSixthWord = 0;
  // Reads the 32-bit word at byte 20 of the motion row; it stays 0 when there is no row, which
  // leaves the single-node default in place.
  if (pMotionRow != nullptr) std::memcpy(&dwSixthWord, reinterpret_cast<const uint8_t*>(pMotionRow) + 20, 4);
  // The listed motions take precedence over the word from the motion row. They put instances on
  // nine nodes but emitters on only five of them.
  if (nMotion == 348 || nMotion == 404 || nMotion == 422 || nMotion == 423 || nMotion == 424) {
    pEffects = kWideEffects, dwEffects = 9;
    pEmitters = kWideEmitters, dwEmitters = 5;
  } else if (dwSixthWord != 0) {
    pEffects = kThree, dwEffects = 3;
    pEmitters = kThree, dwEmitters = 3;
  }
  if (m_pHub != nullptr) {
    for (uint32_t k = 0; k < dwEffects; ++k) {
      const uint32_t dwHandle = m_pHub->AttachEffectInstance(kLocusBladeGlow, pSlot->pNodeSource, pEffects[k],
                                                             {fA, 0.0f, 0.0f, 1.0f}, fInstanceScale);
      StoreHandle(pSlot, dwHandle);
      TintInstance(dwHandle, nColourKind);
    }
  }
  // The emitters sit at the far end of the blade, its start plus the signed size.
  AddEmitterPoints(pSlot, pSlot->pNodeSource, dwEmitters, pEmitters, {fA + fInstanceScale, 0.0f, 0.0f, 1.0f});
}

// Adds the trail in the element's colour over the stretch the caller gives, on the slot's own node
// source. An officer without an element gets none.
void CLocusEffectManager::StartElementTrail(S_LOCUS_SLOT* pSlot, CActData* pActor, uint32_t dwNode, float fX,
                                            float fLength, float fFlare) {
  const uint32_t e = LocusElementClass(pActor);
  if (e >= kLocusElementClasses) return;
  StartLineTrail(pSlot, static_cast<int32_t>(4 + e), pSlot->pNodeSource, dwNode, {fX, 0.0f, 0.0f, 1.0f}, fLength,
                 fFlare);
}

void CLocusEffectManager::AddEmitter(S_LOCUS_SLOT* pSlot, uint32_t dwNode, float fX) {
  // Passing the address of the parameter is fine because AddEmitterPoints copies the node number
  // before it returns.
  AddEmitterPoints(pSlot, pSlot->pNodeSource, 1, &dwNode, {fX, 0.0f, 0.0f, 1.0f});
}

void CLocusEffectManager::StoreHandle(S_LOCUS_SLOT* pSlot, uint32_t dwHandle) {
  // The "none" value also marks an empty place in the list, so it must not be stored as a handle.
  if (dwHandle == kTrailHandleNone) return;
  for (uint32_t& h : pSlot->adwHandles) {
    if (h == kTrailHandleNone) {
      h = dwHandle;
      return;
    }
  }
  // No room to keep it: let it go at once rather than lose track of it.
  if (m_pHub != nullptr) m_pHub->StopEffectInstance(dwHandle);
}

void CLocusEffectManager::TintInstance(uint32_t dwHandle, int32_t nColourKind) {
  if (dwHandle == kTrailHandleNone || m_pHub == nullptr) return;
  S_VECTOR4 vColour = {1.0f, 1.0f, 1.0f, 1.0f};
  // Other kinds, including -1, stay white, so the colour table is never indexed with a negative
  // kind.
  if (nColourKind == 2 || nColourKind == 3) {
    const uint32_t dw = m_pHub->ApplyStageTint(kLocusColourKinds[nColourKind].dwColour);
    // The bytes are taken from the lowest up: 0xFFD2C864 gives about 0.39, 0.78, 0.82 and 1.
    vColour = {static_cast<float>(dw & 0xFFu) / 255.0f, static_cast<float>(dw >> 8 & 0xFFu) / 255.0f,
               static_cast<float>(dw >> 16 & 0xFFu) / 255.0f, static_cast<float>(dw >> 24) / 255.0f};
  }
  m_pHub->SetEffectInstanceColour(dwHandle, vColour);
}

// --- trails and emitters ----------------------------------------------------------------------------

namespace {

// Returns the place itself rather than filling it, so that the caller writes to it only once it
// also has a trail.
CLocusEffect** FreeLocusTrailEntry(S_LOCUS_SLOT* pSlot) {
  for (CLocusEffect*& p : pSlot->apTrails) {
    if (p == nullptr) return &p;
  }
  return nullptr;
}

// The first trail of a pool that no source holds and whose buffers exist.
template <typename T, size_t N>
T* IdleLocusTrail(T (&aTrails)[N]) {
  for (T& t : aTrails) {
    // A fading trail still has its source and is therefore not reused until its fade has run out.
    if (t.m_pNodeSource == nullptr && t.IsReady()) return &t;
  }
  return nullptr;
}

// What every trail takes when it starts: texture and tinted colour of its kind, its
// source, an empty history and no fade.
void BeginLocusTrail(CLocusEffect* pTrail, const S_LOCUS_COLOUR_KIND& kind, ITrailHubServices* pHub,
                     zeb2::CModelObject* pSource, const S_LOCUS_SLOT* pSlot) {
  pTrail->m_pTexture = pHub != nullptr ? pHub->GetEffectTexture(kind.dwTexture) : nullptr;
  pTrail->m_dwColour = pHub != nullptr ? pHub->ApplyStageTint(kind.dwColour) : kind.dwColour;
  pTrail->m_pNodeSource = pSource;
  // Copied from the slot, so the slot's source entry must be set before a trail is started.
  pTrail->m_pSourceEntry = pSlot->pSourceEntry;
  // A count of 0 makes the next push fill the whole history with the first sample; otherwise the
  // ribbon would stretch back to where the trail was last used.
  pTrail->m_dwSamplesPushed = 0;
  // A trail that was cut off at once still holds a full fade count, which would end the new trail
  // after a few frames.
  pTrail->m_dwFade = 0;
  // The stream may still hold the grid of the trail's previous use, which must not be drawn before
  // a new one is built.
  pTrail->m_bGridValid = false;
}

}  // namespace

bool CLocusEffectManager::StartLineTrail(S_LOCUS_SLOT* pSlot, int32_t nKind, zeb2::CModelObject* pSource,
                                         uint32_t dwNode, const S_VECTOR4& vPoint, float fLength, float fFlare) {
  if (pSlot == nullptr || pSource == nullptr || nKind < 0 || nKind >= static_cast<int32_t>(kLocusColourKindCount)) {
    return false;
  }
  CLocusEffect** ppEntry = FreeLocusTrailEntry(pSlot);
  if (ppEntry == nullptr) return false;
  CLineLocusEffect* pTrail = IdleLocusTrail(m_aLineTrails);
  if (pTrail == nullptr) return false;
  BeginLocusTrail(pTrail, kLocusColourKinds[nKind], m_pHub, pSource, pSlot);
  pTrail->m_dwNode = dwNode;
  pTrail->m_vPoint = vPoint;
  pTrail->m_fLength = fLength;
  pTrail->m_fFlare = fFlare;
  *ppEntry = pTrail;
  return true;
}

bool CLocusEffectManager::StartMultiJointTrail(S_LOCUS_SLOT* pSlot, int32_t nKind, zeb2::CModelObject* pSource,
                                               const uint32_t* pdwNodes, float fFlare) {
  if (pSlot == nullptr || pSource == nullptr || pdwNodes == nullptr || nKind < 0 ||
      nKind >= static_cast<int32_t>(kLocusColourKindCount)) {
    return false;
  }
  CLocusEffect** ppEntry = FreeLocusTrailEntry(pSlot);
  if (ppEntry == nullptr) return false;
  CMultiJointLocusEffect* pTrail = IdleLocusTrail(m_aChainTrails);
  if (pTrail == nullptr) return false;
  BeginLocusTrail(pTrail, kLocusColourKinds[nKind], m_pHub, pSource, pSlot);
  // Copies all eight node numbers whatever the caller has, so the array passed in must be at least
  // that long.
  std::memcpy(pTrail->m_adwNodes, pdwNodes, sizeof pTrail->m_adwNodes);
  pTrail->m_dwNodeCount = CMultiJointLocusEffect::kNodeCount;
  pTrail->m_fFlare = fFlare;
  *ppEntry = pTrail;
  return true;
}

void CLocusEffectManager::AddEmitterPoints(S_LOCUS_SLOT* pSlot, zeb2::CModelObject* pSource, uint32_t dwCount,
                                           const uint32_t* pdwNodes, const S_VECTOR4& vLocal) {
  if (pSlot == nullptr || pSource == nullptr || pdwNodes == nullptr) return;
  // The element class comes from the slot's owner, which must therefore be set already. Without an
  // element no emitter is taken from the pool.
  if (LocusElementClass(pSlot->pOwner) >= kLocusElementClasses) return;
  S_LOCUS_EMITTER* pFirst = nullptr;
  S_LOCUS_EMITTER* pLast = nullptr;
  uint32_t dwFree = 0;
  for (uint32_t k = 0; k < dwCount; ++k) {
    while (dwFree < kLocusEmitterCount && m_aEmitters[dwFree].dwNode != kLocusEmitterFree) ++dwFree;
    // When the pool runs out, the emitters found so far are still used and the remaining nodes go
    // without.
    if (dwFree == kLocusEmitterCount) break;
    S_LOCUS_EMITTER* pEmitter = &m_aEmitters[dwFree];
    pEmitter->dwNode = pdwNodes[k];
    pEmitter->vLocal = vLocal;
    // Starting from the present position keeps the first update from drawing a streak of bursts
    // from some other place.
    pEmitter->vLast = LocusNodePoint(pSource, pdwNodes[k], vLocal);
    pEmitter->pNext = nullptr;
    if (pLast != nullptr) {
      pLast->pNext = pEmitter;
    } else {
      pFirst = pEmitter;
    }
    pLast = pEmitter;
  }
  if (pFirst == nullptr) return;
  S_LOCUS_EMITTER** ppTail = &pSlot->pEmitters;
  // Walks to the end of the slot's list so that a second call, as for twin blades, adds to the
  // emitters already there. The count bounds the walk by the size of the pool.
  for (uint32_t n = 0; *ppTail != nullptr && n < kLocusEmitterCount; ++n) ppTail = &(*ppTail)->pNext;
  *ppTail = pFirst;
}

void CLocusEffectManager::UpdateEmitters(S_LOCUS_SLOT* pSlot) {
  if (pSlot == nullptr || pSlot->pOwner == nullptr || pSlot->pNodeSource == nullptr || m_pHub == nullptr) return;
  // The class is read anew each frame, so the particle type follows the officer's current element.
  const uint32_t e = LocusElementClass(pSlot->pOwner);
  if (e >= kLocusElementClasses) return;
  const uint32_t dwType = kLocusElementParticles + 2 * e;
  uint32_t n = 0;
  for (S_LOCUS_EMITTER* p = pSlot->pEmitters; p != nullptr && n < kLocusEmitterCount; p = p->pNext, ++n) {
    const S_VECTOR4 vWorld = LocusNodePoint(pSlot->pNodeSource, p->dwNode, p->vLocal);
    const S_VECTOR4 vLast = p->vLast;
    const float fDistance = Vec3Distance(&vWorld, &vLast);
    // Two bursts per 100 units moved, at least one; a distance beyond any sensible
    // move is held to one burst per emitter point a frame can afford.
    float fBursts = std::floor(fDistance * 2.0f / 100.0f + 0.5f);
    // Written as a negated test so that a NaN also becomes 1. A move of 120 units gives 2.4,
    // rounded to 2 bursts.
    if (!(fBursts >= 1.0f)) fBursts = 1.0f;
    if (fBursts > 64.0f) fBursts = 64.0f;
    const uint32_t dwBursts = static_cast<uint32_t>(fBursts);
    // Counting from 1 skips the old position and ends on the new one: two bursts land halfway and
    // at the end.
    for (uint32_t j = 1; j <= dwBursts; ++j) {
      const float f = static_cast<float>(j) / static_cast<float>(dwBursts);
      const S_VECTOR4 vPosition = {vLast.x + (vWorld.x - vLast.x) * f, vLast.y + (vWorld.y - vLast.y) * f,
                                   vLast.z + (vWorld.z - vLast.z) * f, vLast.w};
      // A refused burst ends this emitter's bursts for the frame; its last position still moves on
      // below, so they are not made up later.
      if (!m_pHub->EmitParticles(dwType, vPosition)) break;
    }
    p->vLast = vWorld;
  }
}

// With a fade the trails keep their source and run out in Update; without one they let go of it at
// once, as is needed when the model is going away. Effect instances and emitters stop immediately
// either way.
void CLocusEffectManager::StopSlot(S_LOCUS_SLOT* pSlot, bool bFade) {
  if (pSlot == nullptr) return;
  for (uint32_t& h : pSlot->adwHandles) {
    if (h != kTrailHandleNone && m_pHub != nullptr) m_pHub->StopEffectInstance(h);
    h = kTrailHandleNone;
  }
  for (CLocusEffect* pTrail : pSlot->apTrails) {
    if (pTrail == nullptr) continue;
    if (!bFade) {
      pTrail->m_pNodeSource = nullptr;
      pTrail->m_pSourceEntry = nullptr;
    }
    pTrail->m_dwFade = kLocusFade;
  }
  uint32_t n = 0;
  for (S_LOCUS_EMITTER* p = pSlot->pEmitters; p != nullptr && n < kLocusEmitterCount; ++n) {
    // The link must be read before the entry is reset, which clears it.
    S_LOCUS_EMITTER* pNext = p->pNext;
    *p = S_LOCUS_EMITTER{kLocusEmitterFree, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, nullptr};
    p = pNext;
  }
  FreeSlot(pSlot);
}

bool CLocusEffectManager::StopSlotOf(const CActData* pOwner, uint32_t dwEntry) {
  bool bFound = false;
  for (S_LOCUS_SLOT& slot : m_aSlots) {
    if (slot.pOwner != nullptr && slot.pOwner == pOwner && slot.dwEntry == dwEntry) {
      StopSlot(&slot, true);
      bFound = true;
    }
  }
  return bFound;
}

void CLocusEffectManager::BuildVertices() {
  // A trail that is not running returns without touching its stream.
  for (CLineLocusEffect& t : m_aLineTrails) t.BuildVertices();
  for (CMultiJointLocusEffect& t : m_aChainTrails) t.BuildVertices();
}

void CLocusEffectManager::Draw() {
  // Done before the shader test, so the reference is reset even when nothing is drawn.
  SetTrailStencilReference(1);
  zeb2::CShader* pShader = m_pHub != nullptr ? m_pHub->GetTrailShader() : nullptr;
  if (pShader == nullptr) return;
  // The references start at 1 again in every round: what an earlier round left in the
  // stencil would hide this round's trails.
  bool bAny = false;
  // The stencil is cleared only if at least one trail runs, which saves the clear in views without
  // trails.
  for (const CLineLocusEffect& t : m_aLineTrails) bAny = bAny || t.IsRunning();
  for (const CMultiJointLocusEffect& t : m_aChainTrails) bAny = bAny || t.IsRunning();
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  // Clears only the stencil, to 0, a value below the first trail's reference of 1.
  if (bAny && pDevice != nullptr) pDevice->Clear(zeb2::CDX9GraphicsDevice::kClearStencil, 0, 1.0f, 0);
  for (CLineLocusEffect& t : m_aLineTrails) {
    if (t.IsRunning()) t.Draw(pShader);
  }
  for (CMultiJointLocusEffect& t : m_aChainTrails) {
    if (t.IsRunning()) t.Draw(pShader);
  }
}

// Cuts off everything tied to an object that is about to go. The pointer may be an actor, a model
// or a model's entry; it is only compared by address, never followed.
void CLocusEffectManager::StopTrailsOfModel(const void* pOwner) {
  if (pOwner == nullptr) return;
  for (S_LOCUS_SLOT& slot : m_aSlots) {
    if (slot.pOwner == nullptr) continue;
    if (static_cast<const void*>(slot.pOwner) == pOwner || static_cast<const void*>(slot.pNodeSource) == pOwner ||
        slot.pSourceEntry == pOwner) {
      StopSlot(&slot, false);
    }
  }
  // The slots alone are not enough: a fading trail belongs to no slot any more but still samples
  // its model, so both pools are searched as well.
  auto stop = [pOwner](CLocusEffect& t) {
    if (t.m_pNodeSource == nullptr) return;
    if (static_cast<const void*>(t.m_pNodeSource) != pOwner && t.m_pSourceEntry != pOwner) return;
    t.m_pNodeSource = nullptr;
    t.m_pSourceEntry = nullptr;
    t.m_dwFade = kLocusFade;
  };
  for (CLineLocusEffect& t : m_aLineTrails) stop(t);
  for (CMultiJointLocusEffect& t : m_aChainTrails) stop(t);
}

}  // namespace Effect

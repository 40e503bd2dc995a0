/*
 * Takes a model entry from binding through its per-frame work to its release. Each frame the entry
 * gets a root matrix, then one command record that builds its pose and another that turns the pose
 * into node matrices and steps the cloth; drawing hands it to a coordinator. The root has to be
 * placed before the hierarchy record is posted, because an entry without a parent node is built
 * from it. An entry without node matrices posts no records.
 */
#include "actor/scene/model_entry.h"

#include <algorithm>
#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/action_mgr_state.h"
#include "actor/services/actor_effect_services.h"
#include "actor/bullets/bullet_world.h"
#include "actor/services/act_ground_query.h"
#include "actor/motion/act_motion_player.h"
#include "actor/core/unit_motion_data.h"
#include "actor/scene/act_reins.h"
#include "app/application.h"
#include "app/display_mode.h"
#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "engine/scene/channels/worker_channel.h"
#include "engine/scene/model/scene_coordinator.h"
#include "stage/stage_coll_world.h"
#include "stage/world/stage_scene.h"

namespace {

// Extra collision bindings a cloth object keeps room for: the mount's or the body's
// own shapes bound later.
constexpr uint32_t kClothExtraCollision = 16;

// The cast is unchecked, so the kind test guards it. An owned entry of a higher kind gives null
// here, and callers then treat it as having no character.
CActData* OwnerData(const CModelObj* pEntry) {
  // Bodies, horses and siege engines are owned by character actors.
  return pEntry->m_pOwner != nullptr && pEntry->m_bKind <= kEntryKindSiege ? static_cast<CActData*>(pEntry->m_pOwner)
                                                                            : nullptr;
}

}  // namespace

// Effects and bullets let go of the entry before its resources are released. The owner pointer and
// the other flag bits stay as they were, and a null entry is accepted.
void ReleaseModelEntry(CModelObj* pEntry) {
  if (pEntry == nullptr) return;
  if (CActionMgrState* pMgr = GetActiveActionMgrState()) {
    if (IActorEffectServices* pEffects = GetActorEffectServices()) pEffects->StopEffectsOfOwner(pEntry);
    if (pMgr->m_pBulletWorld != nullptr) pMgr->m_pBulletWorld->DetachModel(pEntry);
  }
  pEntry->m_Model.ReleaseResources();
  pEntry->m_Model.dwGroup = 0;
  pEntry->m_Model.pNodeMatrices = nullptr;
  pEntry->m_Model.pParent = nullptr;
  pEntry->m_Model.nAttachBone = -1;
  pEntry->m_pPoseArea = nullptr;
  pEntry->m_wFlags &= static_cast<uint16_t>(~(kEntryInUse | kEntryNodesComplete));
}

// Does nothing while the mount has no entry, so a rider bound before its horse's entry exists gets
// no mount collision from this call.
void SetMountClothCollision(CModelObj* pEntry) {
  CActData* pOwner = OwnerData(pEntry);
  if (pOwner == nullptr || pOwner->m_pMount == nullptr || pOwner->m_pMount->m_pModelObj == nullptr) return;
  SetClothCollision(pEntry, 3, pOwner->m_pMount->m_pModelObj);
}

void BindModelEntry(CModelObj* pEntry, zeb2::IMemoryAllocator* pAllocator, zeb2::CModelData* pModelData,
                    zeb2::CDX9TexContext* pTextures, const float (&vClothVector)[4]) {
  zeb2::CClothModelObject& model = pEntry->m_Model;
  model.dwGroup = 0;
  // A new set is built for the model's cloth chunk (the old one goes with the old data).
  model.SetResources(pAllocator, pModelData, pTextures, nullptr, nullptr, kClothExtraCollision, true);
  if (pTextures != nullptr) ApplyTextureFilterQuality(GetApplication(), pTextures);
  CActData* pOwner = OwnerData(pEntry);
  // A horse's reins follow its body entry, with or without cloth (only an actor that
  // runs the horse table is a horse with reins).
  if (pOwner != nullptr && pEntry->m_bKind == kEntryKindHorse && pOwner->GetOps() == &g_ActHorseOps) {
    BindHorseReins(static_cast<CActHorse*>(pOwner), pEntry);
  }
  // Read only after SetResources, which builds the set. A model without cloth ends here, with its
  // filter quality and reins already handled.
  zeb2::CClothSet* pSet = model.GetClothSet();
  if (pSet == nullptr) return;
  pSet->SetWind(S_VECTOR4{vClothVector[0], vClothVector[1], vClothVector[2], vClothVector[3]});
  if (pOwner == nullptr) return;
  if (pEntry->m_bKind == kEntryKindBody) {
    if (pOwner->m_pMount != nullptr) {
      SetMountClothCollision(pEntry);
    } else {
      // A missing motion row counts as one with bit 16 clear, so the body still collides with
      // itself.
      const S_MOTION_ROW* pRow = GetActMotionRow(pOwner, pOwner->m_nMotion);
      if (pRow == nullptr || !TestRowBit(pRow->adwFlags, 16)) SetClothCollision(pEntry, 2, pEntry);
    }
  }
}

// With ground at -300 and water at 0 the target is -150, so an entry at -100 is 50 away and
// settles there. A distance of exactly 100 still snaps.
float SettleEntryHeight(float fY, float fGround, bool bWater, float fWater, bool* pbSnapped) {
  float fHeight = fGround;
  if (bWater && fWater > fGround) fHeight = fWater - 150.0f;
  const bool bSnap = std::fabs(fY - fHeight) <= 100.0f;
  if (pbSnapped != nullptr) *pbSnapped = bSnap;
  return bSnap ? fHeight : fY;
}

// An owned entry follows its owner and returns early, leaving its own position and rotation fields
// untouched. An ownerless weapon skips the ship and ground steps and is built from those fields as
// they stand.
void PlaceModelEntry(CModelObj* pEntry) {
  if (pEntry->m_pOwner != nullptr) {
    const float* pAnchor = pEntry->m_pOwner->GetAnchorPosition();
    const float vPos[4] = {pAnchor[0], pAnchor[1], pAnchor[2], 1.0f};
    const float vRot[4] = {pEntry->m_pOwner->m_fYaw, pEntry->m_pOwner->m_fPitch, pEntry->m_pOwner->m_fRoll, 0.0f};
    // Built aside and stored whole: the worker read the root last frame, and a matrix
    // built in place would wait on its lines at every step.
    S_MATRIX44 mRoot;
    BuildEntryMatrix(&mRoot, vPos, vRot);
    pEntry->m_mRoot = mRoot;
    return;
  }
  if (pEntry->m_bKind != kEntryKindWeapon) {
    // All six low bits set means the entry is bound to no ship. The ship step comes before the
    // ground lookup, so the height is taken where the ship has carried the entry.
    if ((pEntry->m_bShipSlot & 0x3f) != 0x3f) {
      // A probe actor carries the ship binding to the ship query.
      CActBase probe;
      probe.m_bShipSlot = pEntry->m_bShipSlot;
      float vMoved[4];
      float fTurn = 0.0f;
      if (probe.GetPositionOnShip(pEntry->m_vPos, vMoved, &fTurn)) {
        for (uint32_t i = 0; i < 3; ++i) pEntry->m_vPos[i] = vMoved[i];
        pEntry->m_vRot[0] = WrapActAngle(pEntry->m_vRot[0] + fTurn);
      }
    }
    const S_VECTOR4 vAt = {pEntry->m_vPos[0], pEntry->m_vPos[1], pEntry->m_vPos[2], 1.0f};
    float fGround = 0.0f;
    bool bFound = false;
    // A platform under the entry wins over the ground; the ground is asked only when there is no
    // stage scene or no platform was found.
    if (CStageScene::Get() != nullptr) bFound = GetPlatformHeight(vAt, &fGround);
    if (!bFound) {
      S_GROUND_HIT hit{};
      GetGroundAt(pEntry->m_vPos, &hit);
      fGround = hit.fHeight;
    }
    float fWater = 0.0f;
    const bool bWater = StageGetWaterHeight(vAt, &fWater);
    bool bSnapped = false;
    pEntry->m_vPos[1] = SettleEntryHeight(pEntry->m_vPos[1], fGround, bWater, fWater, &bSnapped);
    // Only the entry's first fade value is tested: 40 drops to 16, while 10 stays. When it is
    // capped, attached entries are set to 16 whatever their own fades were, so they vanish
    // together with it.
    if (!bSnapped && pEntry->m_afFade[0] > 16.0f) {
      pEntry->m_afFade[0] = pEntry->m_afFade[1] = 16.0f;
      for (CModelObj* pAttached : pEntry->m_apAttached) {
        if (pAttached != nullptr) pAttached->m_afFade[0] = pAttached->m_afFade[1] = 16.0f;
      }
    }
  }
  S_MATRIX44 mRoot;
  BuildEntryMatrix(&mRoot, pEntry->m_vPos, pEntry->m_vRot);
  pEntry->m_mRoot = mRoot;
}

// On false no record was opened, so the caller must leave without posting commands or calling
// EndRecord.
bool BeginModelCommand(zeb2::CModelCommandWriter* pWriter, CModelObj* pEntry) {
  if (pWriter == nullptr || pEntry->m_Model.pNodeMatrices == nullptr) return false;
  return pWriter->BeginRecord(*pEntry->m_Model.GetRecord());
}

namespace {

// The entry's own overrides. Weapons and bodies take their turns from weapon and
// body data that is not kept yet, so they add none; the foot IK of a player's body
// or a horse is added through the owner's slot.
void PostPoseOverrides(zeb2::CModelCommandWriter* pWriter, CModelObj* pEntry, S_POSE_OVERRIDES* pOverrides) {
  if (pOverrides == nullptr) return;
  // The list is shared between entries, so the start is noted before the IK appends. If it held 12
  // and the IK adds 4, only those 4, from index 12, are applied to this entry.
  const uint32_t dwStart = pOverrides->dwCount;
  pEntry->m_dwOverrideStart = dwStart;
  CActData* pOwner = OwnerData(pEntry);
  if (pOwner != nullptr && EntryNodeTurnsAllowed() && CStageScene::Get() != nullptr &&
      (pOwner->IsPlayerControlled() != 0 || pEntry->m_bKind == kEntryKindHorse) && !pOwner->IsIKSuppressed()) {
    const uint32_t dwJoints = pOwner->GetKind();
    if (dwJoints > 0 && pOverrides->HasRoom(dwJoints)) pOwner->StepIK(pOverrides);
  }
  const uint32_t dwCount = pOverrides->dwCount - dwStart;
  if (dwCount > 0) pWriter->ApplyPoseOverrides(dwCount, &pOverrides->aEntries[dwStart]);
}

}  // namespace

bool EntryNodeTurnsAllowed() {
  const S_GAME_SETTINGS& settings = GetGameData()->m_Settings;
  return settings.m_iModelDetail == 0 && settings.m_iReducedShaders == 0;
}

// The time stop counts only while a battle runs. A step of 0 does not skip the cloth: it is still
// posted, flipped and flagged as stepped.
float GetClothTimeStep() {
  return IsActBattleRunning() && GetGameModeState().TestFlags(kGameModeFlagTimeStop) ? 0.0f : 1.0f / 60.0f;
}

void PostEntryMotion(zeb2::CModelCommandWriter* pWriter, CModelObj* pEntry, S_POSE_OVERRIDES* pOverrides) {
  if (!BeginModelCommand(pWriter, pEntry)) return;
  // The rest pose goes first so that the motion is laid over a complete pose, and the overrides
  // come after the motion so that sampling does not overwrite them. An entry with neither an owner
  // nor a free motion simply keeps the rest pose.
  pWriter->CopyRestPose();
  if (pEntry->m_pOwner != nullptr) {
    // A negative shadow LOD is raised to 0 before the cast, which would otherwise turn it into a
    // huge unsigned level.
    pEntry->m_pOwner->WriteMotionCommands(pWriter, static_cast<uint32_t>(std::max<int>(pEntry->m_cShadowLod, 0)));
    PostPoseOverrides(pWriter, pEntry, pOverrides);
  } else if (pEntry->m_pFreeMotion != nullptr) {
    // The frame counter becomes seconds at 60 frames a second: frame 90 is sampled at 1.5.
    pWriter->SampleMotionTrack(pEntry->m_pFreeMotion, pEntry->m_fFreeFrame / 60.0f,
                               static_cast<uint16_t>(std::max<int>(pEntry->m_cShadowLod, 0)));
  }
  pWriter->SetPose();
  pWriter->EndRecord();
}

// Expects the record opened by PostEntryHierarchy, after its hierarchy update, since the cloth is
// stepped against the node matrices that update produces.
void PostClothStep(zeb2::CModelCommandWriter* pWriter, CModelObj* pEntry, uint32_t dwFrame) {
  zeb2::CClothModelObject& model = pEntry->m_Model;
  // Without node matrices this frame there is nothing to step the cloth against.
  if (model.pNodeMatrices == nullptr) return;
  zeb2::CClothSet* pSet = model.GetClothSet();
  if (pSet == nullptr) {
    // Without cloth there is work only when a palette output is set.
    if (model.pPaletteOutput != nullptr) pWriter->ComputeNodeMatrices(model.pPaletteOutput);
    return;
  }
  const float fStep = GetClothTimeStep();
  const bool bPosted = model.pPaletteOutput == nullptr ? pWriter->PostClothStep(pSet, fStep)
                                                       : pWriter->PostClothStepWithPalette(model.pPaletteOutput, pSet, fStep);
  // When the writer refuses the step, the set is neither flipped nor given new input, and the
  // stepped flag is not set, so the set's frame state advances only with a posted step.
  if (!bPosted) return;
  pSet->FlipFrame(dwFrame);
  pSet->PushInputAll(model.dwGroup);
  pEntry->m_wFlags |= kEntryClothStepped;
}

void PostEntryHierarchy(zeb2::CModelCommandWriter* pWriter, CModelObj* pEntry, uint32_t dwFrame) {
  if (!BeginModelCommand(pWriter, pEntry)) return;
  // An attached entry hangs from its parent's node; if that node has no matrix, its own root is
  // used instead.
  const S_MATRIX44* pWorld = pEntry->m_Model.pParent != nullptr ? zeb2::GetAttachedNodeMatrix(&pEntry->m_Model) : nullptr;
  pWriter->UpdateHierarchy(pWorld != nullptr ? pWorld : &pEntry->m_mRoot);
  // A ridden horse steps its cloth in the rider pass; other owners answer by their slot.
  if (pEntry->m_pOwner == nullptr || pEntry->m_pOwner->IsAvailable()) PostClothStep(pWriter, pEntry, dwFrame);
  pWriter->EndRecord();
}

// --- drawing ----------------------------------------------------------------------------------

bool AddDrawRecord(zeb2::S_SG_PRIMSET_BASE* pCoordinator, zeb2::CModelObject* pModel, uint8_t byDistance,
                   bool bOpaque, bool bTranslucent, bool bReceiveShadow, int16_t nKeyOffset, const float* pColour) {
  if (pCoordinator == nullptr || pModel == nullptr || pCoordinator->dwBucketCount == 0) return false;
  // Asking for both layers or for neither keeps the split mode, where the model's materials
  // decide.
  uint16_t wMode = zeb2::kPrimSetModeSplit;
  if (bOpaque && !bTranslucent) wMode = zeb2::kPrimSetModeOpaque;
  if (bTranslucent && !bOpaque) wMode = zeb2::kPrimSetModeTranslucent;
  constexpr uint32_t kLastClass = 127;
  const uint32_t dwClass = std::min<uint32_t>(byDistance, kLastClass);
  // Integer scaling sends class 0 to the first bucket and 127 to the last. With 128 buckets the
  // class is the bucket; with 64, class 64 gives 64 * 63 / 127 = 31.
  const uint32_t dwBucket = dwClass * (pCoordinator->dwBucketCount - 1) / kLastClass;
  // The receiving flag selects the shadowed shading mode of the actor shaders.
  const uint16_t wFlags = bReceiveShadow ? 1 : 0;
  return zeb2::PushPrimSetModelAtBucket(pCoordinator, pModel, dwBucket, zeb2::kPrimSetGroupKind0, wMode, wFlags,
                                        nKeyOffset, pColour);
}

bool SubmitModelEntry(CModelObj* pEntry, zeb2::S_SG_PRIMSET_BASE* pCoordinator, uint32_t dwView, bool bOpaque,
                      bool bReceiveShadow, float fStep, float fClock) {
  if (pEntry == nullptr || pEntry->m_Model.pModelData == nullptr) return false;
  // The per-view arrays are indexed by the lowest bit of the view, so view 2 shares the values of
  // view 0.
  const uint32_t v = dwView & 1u;
  // The shown time grows even if the coordinator then refuses the entry. The tint has to be
  // computed before the add, which passes on this view's colour.
  pEntry->m_afShownTime[v] = std::min(pEntry->m_afShownTime[v] + fStep, 3600.0f);
  ComputeEntryTint(pEntry, v, fClock);
  // An entry that is opaque in the view passes false for both layers, which selects the split by
  // materials; otherwise only the translucent layer is asked for.
  return AddDrawRecord(pCoordinator, &pEntry->m_Model, pEntry->m_abDistance[v], false, !bOpaque, bReceiveShadow, 0,
                       pEntry->m_avColour[v]);
}

// The actor model world: the fixed pools of model entries every actor, weapon, dropped
// item and projectile is shown with, the sorted entry list all per-frame work walks, the
// four model-object channels (and the cloth channel) that pose entries off the main
// thread, and the double-buffered output block the workers write node matrices into.
//
// A battle frame touches it in a fixed order: RollFades before the visibility pass,
// then step A (PostMotionUpdates: node output reserved, motions posted), step B
// (PostNodeUpdates: entries placed, hierarchies and cloth posted), step C
// (PostRiderUpdates) and step D (CompleteFrame: after its flip the workers have written
// this frame's node matrices and every entry that got output carries
// kEntryNodesComplete). Everything here runs on the main thread; the workers only run
// the command halves handed over by the flips.
#pragma once

#include <cstdint>
#include <cstddef>

#include "actor/scene/act_near_list.h"
#include "actor/scene/act_scene_coordinators.h"
#include "actor/core/model_obj.h"

namespace zeb2 {
class CModelObjectChannel;
class CClothChannel;
class CDX9GraphicsDevice;
class CMaterialShaderTable;
class IMemoryAllocator;
struct S_CAMERA;
class CSceneContext;
}  // namespace zeb2

class CActData;
class CActItem;
class CActWeapon;
struct CBullet;
class IActBlobShadowSink;

// The distance class of a distance (0 at the camera, 127 at 4000 and beyond); a
// distance that is not a number counts as far.
uint8_t GetDistanceClass(float fDistance);
class CBattleShadowMap;

// What one picture of a view is drawn with: the view's camera, its pass constants
// (null: no fog) and its light environment.
struct S_ACT_VIEW_DRAW {
  const zeb2::S_CAMERA* pCamera;
  const uint32_t* pPassConstants;
  zeb2::CSceneContext* pContext;
};

class CActModelWorld {
 public:
  static constexpr uint32_t kEntryCount = 700;
  static constexpr uint32_t kPlainCount = 200;
  static constexpr uint32_t kChannelCount = 4;
  static constexpr uint32_t kOutputBlockSize = 0x480000;
  // Models one view may add to its coordinators: the scratch words hold that many
  // coordinator entries, each with a draw record of its own, after the view's mark.
  static constexpr uint32_t kScratchModels = 1025;
  // The view's mark is three words; a fourth keeps the coordinator entries taken after
  // it on the 8-byte alignment their pointers need.
  static constexpr uint32_t kScratchMarkWords = 4;
  static_assert(kScratchMarkWords % 2 == 0 && zeb2::kPrimSetEntryWords % 2 == 0 &&
                    zeb2::kPrimSetDrawRecordWords % 2 == 0,
                "scratch takes stay on 8-byte boundaries");
  static constexpr uint32_t kScratchWords =
      1 + kScratchMarkWords + kScratchModels * (zeb2::kPrimSetEntryWords + zeb2::kPrimSetDrawRecordWords);
  static constexpr uint32_t kShaderFileCount = 4;

  // The entry pools come from the game heap (see m_aEntries).
  CActModelWorld();
  virtual ~CActModelWorld();
  CActModelWorld(const CActModelWorld&) = delete;
  CActModelWorld& operator=(const CActModelWorld&) = delete;

  // Whether the world got its entry pools.
  bool HasEntryPools() const { return m_aEntries != nullptr; }
  // The game-heap bytes the two pools take.
  static size_t GetEntryPoolHeapBytes();

  // --- what the actor core asks -------------------------------------------------------------
  // Releases the actor's body entry (when it has one) and clears the link.
  virtual void ReleaseActorModel(CActData* pActor);
  // Releases one entry and takes it off the list.
  virtual void ReleaseModelObject(CModelObj* pObject);
  // Shows an actor copy in the view: UpdateActor with the copy's distance, near,
  // visible and highlighted (the afterimages pass 0.0, 0, 1, 1).
  virtual void DrawActorCopy(CActData* pActor, uint32_t dwView, float fParam, uint32_t dwA, uint32_t dwB,
                             uint32_t dwC);

  // --- life ----------------------------------------------------------------------------------
  // Every coordinator's buffers, the output blocks and scratch words from the allocator
  // (a block that cannot be had has size 0; a coordinator without its buffer draws
  // nothing), then the cloth channel and the four model channels (without workers
  // when bWorkers is false: the channels then stay null and nothing is posted). False
  // when a channel could not be made.
  bool Setup(zeb2::IMemoryAllocator* pAllocator, bool bWorkers = true);
  // Drops the channels, frees the blocks, the scratch words and the coordinators'
  // buffers and clears the node-complete flag of every listed entry.
  void Release();
  // Every bound entry and plain entry released, lists, caster lists, counters and the
  // shared cloth vector cleared; the shader files freed.
  void EndBattle();
  // As EndBattle, keeping the shader files.
  void Restart();
  // Every entry and plain entry released, lists and counters reset (the shared cloth
  // vector kept), then the four action shader libraries read from the archive, made
  // with the standard shader loader and entered in the stage shader table under their
  // kinds. A slot index is -1 when its file is missing, its library is refused or the
  // table is full (the shader is then given back); the files of the entered shaders
  // stay until EndBattle.
  void LoadActionShaders(zeb2::CMaterialShaderTable* pTable, zeb2::CDX9GraphicsDevice* pDevice);
  // Every bound entry released and both lists emptied.
  void ReleaseEntries();
  // Every plain entry's effects stopped, resources released, entry cleared; the plain
  // list emptied.
  void ReleasePlainEntries();

  // --- the entry list ----------------------------------------------------------------------
  // The first unbound entry, or null.
  CModelObj* FindFreeEntry();
  // The sort key of an entry: (model id & 0x1ff) × 4 + (level & 3), plus 0x8000 for a
  // free entry or a weapon.
  static uint32_t ComputeSortKey(const CModelObj* pEntry);
  // Inserts the entry after every entry of an equal key (bit-15 keys search from the
  // actor-end mark, and an entry inserted right before the mark becomes it).
  void InsertEntry(CModelObj* pEntry);
  // Takes the entry off the list, moving the actor-end mark when it was the mark.
  void UnlinkEntry(CModelObj* pEntry);
  // Recomputes the key; when it changed the entry is moved. True when it moved.
  bool RekeyEntry(CModelObj* pEntry);

  // --- entries of actors, weapons, items and projectiles ---------------------------------
  // The actor's body entry (rekeyed), bound from a free entry when it has none: kind 1
  // for a horse, 2 for a siege engine, else 0. Null when every entry is bound.
  CModelObj* GetBodyEntry(CActData* pActor);
  // Binds the entry to the actor with its own type and variant: models, flags, levels,
  // cloth; the actor's entry link is set. Not linked into the list.
  void AssignEntry(CModelObj* pEntry, CActMotion* pActor, uint8_t bKind, int8_t cChannel, bool bHidden, bool bFaint);
  // Keeps the entry of weapon 0 or 1 of the actor bound (reloaded when what it shows
  // changed) and attached to the hand the current motion row chooses.
  void UpdateWeaponEntry(CActData* pActor, uint32_t dwHand);
  // Keeps the rider's body on its horse (node 13) while the motion is a mounted one.
  void UpdateMountEntry(CActData* pActor);
  // The per-view update of one actor: entries bound and attached, level, fade and
  // shadow in the view, and the frame's counters and near list.
  void UpdateActor(CActData* pActor, uint32_t dwView, float fDistance, bool bNear, bool bVisible, bool bHighlighted);
  // Level of detail, fade and shadow of the actor's entries in one view.
  void UpdateActorView(CActData* pActor, uint32_t dwView, float fDistance, bool bNear, bool bVisible,
                       bool bHighlighted);
  // Once a frame: levels and distance classes of the entries without an owner and of
  // horses in motions 148 and 149, from the views' camera eyes (view 1 only with two).
  void UpdateFreeEntries(const float (&avEye)[2][3], bool bTwoViews);
  // The entry of a weapon on the stage: always seen, full detail, faded in at once.
  void UpdateStageWeapon(CActWeapon* pWeapon, uint32_t dwView, float fDistance);
  // The plain entry of a dropped item (one per frame; other views refresh its class).
  void UpdateItem(CActItem* pItem, uint32_t dwView, float fDistance);
  // The plain entry of a projectile (one per frame; other views refresh its class).
  void UpdateProjectile(CBullet* pBullet, uint32_t dwView, float fDistance);
  // An actor leaving the battle: its entries become free entries that keep the pose.
  void DetachActor(CActData* pActor);
  // Frees the actor's entry at once with zero fades (gone at the next RollFades
  // unless seen).
  void DropEntry(CActData* pActor);
  // A free, invisible entry at (100, 100, 100) with nothing attached.
  void ParkEntry(CModelObj* pEntry);

  // The distance rules (q the model-detail setting; the crowd from last frame's counts).
  int32_t GetLodClass(float fDistance) const;
  int32_t GetEntryLod(const CModelObj* pEntry, float fDistance, float fBias) const;
  int32_t GetShadowLod(const CModelObj* pEntry, float fDistance, float fBias) const;
  // Last frame had more than 100 visible or 40 near entries; else more than 50 or 20.
  bool IsCrowdHeavy() const;
  bool IsCrowdBusy() const;
  // The distance class below which entries cast shadows this frame.
  int32_t GetShadowBudget() const;

  // This frame's counters become last frame's, and are zeroed; the near lists emptied.
  void RollCounters();
  void ClearNearLists();
  // Inserts into the view's near list (nothing while the crowd-limit setting is 0).
  void InsertNear(uint32_t dwView, float fDistance, CModelObj* pEntry);
  // The entry is one of the view's near list.
  bool IsInNearList(uint32_t dwView, const CModelObj* pEntry) const;
  // The first unbound plain entry, or null; inserting keeps the plain list sorted by
  // key (equal keys after existing ones).
  CModelObjUnunit* FindFreePlainEntry();
  void InsertPlainEntry(CModelObjUnunit* pEntry);

  // --- frame steps ----------------------------------------------------------------------------
  void PostMotionUpdates();
  void PostNodeUpdates();
  void PostRiderUpdates();
  void CompleteFrame();
  // Flips the four channels (the frame's last flip).
  void FlipChannels();

  void RollFades(float fStep);
  void ClampFades();
  // Shadow-map caster flags of the caster lists (bShadowMap: the stage scene's
  // shadow-map flag).
  void MarkShadowCasters(bool bShadowMap);
  // Linger time of the models of an actor about to be removed. bTwoPlayers: a
  // two-player battle; bBattle: a battle is loaded (the body then counts as lingering).
  void StartRemovalFade(CActData* pActor, bool bTwoPlayers, bool bBattle);
  // Adds to the shadow-caster list; false when it is full.
  bool AddShadowCaster(CModelObj* pEntry);
  bool AddPlainShadowCaster(CModelObjUnunit* pEntry);

  // --- the draw pass -------------------------------------------------------------------------
  // Sorts the view's entries into its six coordinators (opaque bodies, opaque weapons,
  // translucent entries and the cloth shadow casters; plain entries and their shadow
  // casters) and lays out their draw lists. The scratch words it takes are given back
  // at its end, so the two views share them.
  void SubmitView(uint32_t dwView);
  // Inside the battle scene begun with the view's camera: opaque bodies, opaque weapons
  // and plain entries; then (DrawTranslucent) the translucent entries. Nothing when the
  // scene cannot begin.
  void DrawOpaque(uint32_t dwView, const S_ACT_VIEW_DRAW& draw);
  void DrawTranslucent(uint32_t dwView, const S_ACT_VIEW_DRAW& draw);
  // Inside the shadow-map pass the caller has begun: both shadow coordinators.
  void DrawShadowMap(uint32_t dwView);
  // Menu scenes: view 0's opaque bodies, opaque weapons and translucent entries.
  void DrawInterface(const S_ACT_VIEW_DRAW& draw);
  // The fixed render states of the actor draws (each sent only when the device holds
  // another value) and the four action shaders bound to the scene's layers of their
  // kinds; a slot that holds no shader (-1, or past the table) binds nothing.
  void SetActorDrawStates(zeb2::CDX9GraphicsDevice* pDevice, zeb2::CMaterialShaderTable* pTable) const;
  // The same states with culling CCW, and the shadow map's two actor shaders bound
  // (when it has a mapper) instead of the action shaders.
  static void SetActorShadowStates(zeb2::CDX9GraphicsDevice* pDevice, zeb2::CMaterialShaderTable* pTable,
                                   const CBattleShadowMap* pShadowMap);

  // --- data ----------------------------------------------------------------------------------
  S_NODE_OUTPUT_BLOCK m_aOutput[2] = {};
  uint32_t m_dwOutputIndex = 0;
  S_NODE_OUTPUT_BLOCK* m_pWriteBlock = nullptr;  // this frame's (after step A)
  // The frame's scratch words each view's coordinators take their entries from.
  zeb2::S_SG_ENTRY_BUFFER m_Scratch;
  zeb2::CModelObjectChannel* m_apChannels[kChannelCount] = {};
  // Stage shader table slots of the action shaders (kActionShaderFiles order); -1: none.
  int32_t m_anShaderSlot[kShaderFileCount] = {-1, -1, -1, -1};
  // The kEntryCount entries and kPlainCount plain entries, each pool one block of the
  // game heap taken when the world is made; both null when the heap had no room, and
  // the world then binds and shows nothing.
  CModelObj* m_aEntries = nullptr;
  CModelObjUnunit* m_aPlain = nullptr;
  CModelObj* m_pHead = nullptr;
  CModelObj* m_pTail = nullptr;
  CModelObj* m_pActorEnd = nullptr;  // the first entry whose key has bit 15
  uint8_t m_bProcessed = 0;
  uint8_t m_bPrevProcessed = 0;
  uint8_t m_bVisible = 0;
  uint8_t m_bPrevVisible = 0;
  uint8_t m_bNear = 0;
  uint8_t m_bPrevNear = 0;
  // Per view: opaque bodies, translucent entries, opaque weapons, the cloth entries'
  // shadow casters.
  CSceneCoordinatorCloth m_aOpaqueCloth[2];
  CSceneCoordinatorCloth m_aTranslucentCloth[2];
  CSceneCoordinatorCloth m_aWeaponCloth[2];
  CSceneCoordinatorShadowCloth m_aShadowCloth[2];
  CModelObjUnunit* m_pPlainHead = nullptr;
  CModelObjUnunit* m_pPlainTail = nullptr;
  CSceneCoordinatorNormal m_aPlainCoordinator[2];
  CSceneCoordinatorShadowNormal m_aPlainShadow[2];
  CModelObj* m_apCasters[51] = {};
  CModelObjUnunit* m_apPlainCasters[21] = {};
  S_POSE_OVERRIDES m_Overrides = {};
  uint8_t m_bStepFlag = 0;
  float m_vClothVector[4] = {};
  int32_t m_nLingering = 0;
  uint32_t m_dwFrame = 0;  // frames posted; the cloth steps' frame value
  // The blob-shadow list the visibility pass feeds while blob shadows are in use.
  IActBlobShadowSink* m_pBlobShadows = nullptr;
  // The files of the entered action shaders, in game-heap buffers, until EndBattle.
  uint8_t* m_apShaderFile[kShaderFileCount] = {};
  uint32_t m_adwShaderFileSize[kShaderFileCount] = {};
  // Per view: the nearest bodies, which alone are drawn while the crowd limit is on.
  S_ACT_NEAR_LIST m_aNearList[2];
  // The colour each plain entry is drawn with in each view (white, its opacity as
  // alpha); the draw lists point into it until the view's next submission.
  float m_avPlainColour[kPlainCount][2][4] = {};

 private:
  void ReleaseAllEntries();
  void ClearCounters();
  // Gives the kept shader files back to the game heap and sets every slot to -1.
  void FreeActionShaderFiles();
  void SetupCoordinators();
  // AssignEntry with what the entry shows: a unit type or a weapon type, and a variant.
  void BindEntry(CModelObj* pEntry, CActMotion* pOwner, uint8_t bKind, int8_t cChannel, uint8_t bType, uint8_t bVariant,
                 bool bHidden, bool bFaint);
  // Body, weapons and mount of one actor in one view, with the body's rules.
  void ApplyViewRules(CModelObj* pEntry, uint32_t dwView, uint8_t bClass, bool bVisible, bool bDimming,
                      bool bHighlighted, float fDistance);
  void ReleaseCoordinators();
  void* m_pScratchBlock = nullptr;
  zeb2::IMemoryAllocator* m_pAllocator = nullptr;
};

// The battle's actor manager: owns the actor world, the model and bullet worlds, the
// reserve with its afterimage trails, the carried groups, the area markers and the
// boat-sinking list, and keeps the frame step and the battle switch that every actor
// timer and rule reads. Members are laid out in the order other code relies on; the
// ones whose owners are not built yet are held as pointers that stay null.
#pragma once

#include <cstdint>

#include "actor/core/model_obj.h"

class CActWorld;
class CActReserve;
class CActModelWorld;
class CBulletWorld;
class CActResourceSet;
class CActData;
class CBattleState;
class CView;
class CActBlobShadows;
class CActTechPool;
struct S_ACTOR_CONTACTS;
struct S_ATTACK_HIT_WORK;
struct S_CLOTH_SWAY;
struct S_BOMBARD_AREA;
namespace zeb2 {
class CDX9GraphicsDevice;
class CMaterialShaderTable;
}  // namespace zeb2

// A group of actors carried by one actor (a siege engine's crew), released with it.
struct S_CARRIED_GROUP {
  CActData* apMember[4];
  int16_t nCount;
  uint8_t bInUse;
};
inline constexpr uint32_t kCarriedGroupCount = 30;
inline constexpr uint32_t kActWeaponNodeRecords = 15;

// A keep-out zone that the movement step tests.
struct S_AREA_MARKER {
  float vPos[4];
  float fAngle;
  uint8_t bId;
  uint8_t bKind;
  uint8_t bActive;
};
inline constexpr uint32_t kAreaMarkerCount = 7;

// A boat that sinks: it goes down one unit a frame for 300 frames, then is released.
struct S_BOAT_SINK {
  uint8_t bActive;
  uint8_t bBoat;  // 0xff none
  uint8_t abySpare[2];
  float fTime;  // frames
};
static_assert(sizeof(S_BOAT_SINK) == 8);
inline constexpr uint32_t kBoatSinkCount = 10;

class CActionMgr {
 public:
  // A shell: every member null, to be attached by its user (menu scenes and tests).
  CActionMgr() = default;
  // Members made by Create go back to the game heap in the reverse order; attached
  // ones are left to their owner.
  ~CActionMgr();
  CActionMgr(const CActionMgr&) = delete;
  CActionMgr& operator=(const CActionMgr&) = delete;

  // --- lifetime --------------------------------------------------------------------------
  // The battle's manager in the game heap with every member made, stored as the active
  // battle manager; the battle-state link cleared and the frame step 1.0. When the
  // manager or any member cannot be had, everything made is given back, the reason
  // goes to the debug output and the result is null (the active manager then null).
  static CActionMgr* Create();
  // Destroys a manager made by Create and returns its block; the active battle
  // manager is cleared when it was this one. Null is ignored.
  static void Delete(CActionMgr* pMgr);
  // Game-heap bytes Create takes: the manager and its members, block headers and
  // alignment included.
  static size_t GetCreateHeapBytes();
  // The model world's buffers and channels, and the contact quadtree block, from the
  // game heap's engine allocator. False when either could not be had (what was made
  // stays; ReleaseBattleBuffers gives it back).
  bool CreateBattleBuffers(bool bWorkers = true);
  // The quadtree block back to the engine allocator, then the model world's buffers.
  void ReleaseBattleBuffers();

  // --- battle lifecycle --------------------------------------------------------------------
  // Battle load (job thread): the battle switch on, the scene's resources, the
  // worlds, lists and shaders ready. Device and table may be null (no shaders loaded).
  void StartBattle(zeb2::CDX9GraphicsDevice* pDevice, zeb2::CMaterialShaderTable* pTable);
  // The battle from its start again, keeping resources, shaders, win cameras, cut-in
  // and clock.
  void RestartBattle();
  // Battle screen release (main thread).
  void EndBattle();

  // --- frame entry points, in this order --------------------------------------------------
  // The action pass: every character, the players, horses, bullets, items, sinking
  // boats, tactics, the reserve and the bombardment, then the frame clock.
  void UpdateWorldObjects();
  // Each player's camera, view distances and view matrices.
  void UpdatePlayers();
  // Cloth sway, shadows, the model world's counters and fades, culling, free entries.
  void UpdateVisibility();
  // The actor tick of the frame.
  void TickActors();
  // Step D, skeletons, the hit pass and every actor's timers.
  void UpdateHits();
  // The last flip of the frame and the camera cut-in step.
  void EndFrame();

  // Flips the model world's model-object channels that exist.
  void FlushSceneCoordinators();
  // The skeleton of the owner of each model entry on the model world's list.
  void EvaluateSkeletons();
  // The timers of every listed actor, then of every listed horse.
  void UpdateActorTimers();

  // Clears the carried groups (members, counts and in-use flags).
  void ClearCarriedGroups();
  // The action pass's removal test: true when the actor has left the update (removed
  // or vanished); *pbRemoved tells whether it also left the live list (never in a menu
  // scene, where the walk moves on).
  bool CheckActorRemoval(CActData* pActor, bool* pbRemoved);
  // Every area marker inactive.
  void ClearAreaMarkers();
  // Takes the first inactive marker for the position, angle, id and kind; nothing when
  // an active marker has the id or all seven are active.
  void AddAreaMarker(const float (&vPos)[4], float fAngle, uint8_t bId, uint8_t bKind);
  // Every active marker with the id becomes inactive.
  void RemoveAreaMarker(uint8_t bId);
  // Renders the blob shadows of the view (on stages with a near ground and without
  // shadow maps), with the view's camera.
  void Draw(uint32_t dwView);
  // Once per battle frame, even while the rest of the world update is paused: each
  // live item within its lifetime ages and moves; any other is deactivated and taken
  // off the item list.
  void UpdateItems();

  // --- visibility of the views ----------------------------------------------------------
  // Each player is shown in its own view and its models registered there; its
  // horizontal distance to its view's camera is kept.
  void RegisterPlayerModels();
  void RegisterPlayerModels(CView* const (&apViews)[2]);
  // The culling pass of both views (view 1 only with two players): the frame's plain
  // entries released, then each view's planes, characters, objects and afterimages.
  // The views are the battle view set's; nothing is culled without one.
  void CullForViews();
  void CullForViews(CView* const (&apViews)[2]);
  void CullCharactersForView(uint32_t dwView, const CView& view);
  void CullActorForView(uint32_t dwView, const CView& view, CActData* pActor);
  void CullObjectsForView(uint32_t dwView, const CView& view);
  // The end-of-battle scene's start: the living players posed on the win-camera points.
  void ResetPlayers();

  CActResourceSet* m_pResourceSet = nullptr;
  CActWorld* m_pActWorld = nullptr;
  CActModelWorld* m_pModelWorld = nullptr;
  CBulletWorld* m_pBulletWorld = nullptr;
  S_CARRIED_GROUP m_aCrewGroups[kCarriedGroupCount] = {};
  CActReserve* m_pReserve = nullptr;
  S_AREA_MARKER m_aAreaMarkers[kAreaMarkerCount] = {};
  float m_fCutInTime = 0.0f;
  uint8_t m_nCutInKind = 4;
  float m_fFrameClock = 0.0f;
  float m_afPlayerCamDist[2] = {};
  uint8_t m_bUpdating = 0;
  S_BOAT_SINK m_aBoatSink[kBoatSinkCount] = {};
  // The view being culled: six planes (a, b, c, d), unnormalised.
  float m_afFrustum[24] = {};
  CActBlobShadows* m_pBlobShadows = nullptr;
  // The loose-node records of the held weapons (cords and chains), handed out by the
  // weapon set-up; all free here.
  S_WEAPON_NODE_RECORD m_aWeaponNodes[kActWeaponNodeRecords] = {};
  // The contact record; its quadtree block comes with CreateBattleBuffers.
  S_ACTOR_CONTACTS* m_pContacts = nullptr;
  // The attack-hit pass's work record.
  S_ATTACK_HIT_WORK* m_pHitWork = nullptr;
  // The wind the cloth of every model sways by.
  S_CLOTH_SWAY* m_pClothSway = nullptr;
  // The tactic actors.
  CActTechPool* m_pTechList = nullptr;
  S_BOMBARD_AREA* m_pBombardArea = nullptr;
  // Set by Create: the members above are this manager's to free.
  uint8_t m_bOwnsMembers = 0;

 private:
  // The view distances of a non-player actor (view 1 only with two players).
  void StoreViewDistances(CActData* pActor);
  void DestroyMembers();
};

// 0 for player 0's actor (flag bit 0), 1 for player 1's (flag bit 1), else 2.
uint32_t GetActorPlayerIndex(const CActData* pActor);

// The battle's manager while one exists, else the menus' (null when neither is set).
CActionMgr* GetActiveActionMgr();
// The battle's manager (null outside a battle) and the menus' manager.
void SetBattleActionMgr(CActionMgr* pMgr);
void SetInterfaceActionMgr(CActionMgr* pMgr);

// The battle-state link: the battle's CBattleState while a battle is loaded, null in
// menu scenes. Many actor steps test it to tell a battle from a menu scene.
CBattleState* GetActBattleState();
void SetActBattleState(CBattleState* pState);

// The frame step every actor timer, clock and motion advances by (1.0).
float GetActFrameStep();
void SetActFrameStep(float fStep);

// The battle-running switch: set by the manager's battle start, cleared by a menu
// scene's start.
bool IsActBattleRunning();
void SetActBattleRunning(bool bRunning);

// The siege crew's release (ReleaseSiegeCrew, act_spawn.h) under its older name.
void ReleaseCarriedGroup(CActData* pActor);

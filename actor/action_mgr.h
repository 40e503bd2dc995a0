// The battle's actor manager: owns the actor world, the model and bullet worlds, the
// reserve with its afterimage trails, the carried groups, the area markers and the
// boat-sinking list (its members, in actor/core/action_mgr_state.h, which the parts
// below read), and runs their lifetime and the frame's entry points.
#pragma once

#include <cstdint>

#include "actor/core/action_mgr_state.h"

class CView;
namespace zeb2 {
class CDX9GraphicsDevice;
class CMaterialShaderTable;
}  // namespace zeb2

class CActionMgr : public CActionMgrState {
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

  // The action pass's removal test: true when the actor has left the update (removed
  // or vanished); *pbRemoved tells whether it also left the live list (never in a menu
  // scene, where the walk moves on).
  bool CheckActorRemoval(CActData* pActor, bool* pbRemoved);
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

 private:
  // The view distances of a non-player actor (view 1 only with two players).
  void StoreViewDistances(CActData* pActor);
  void DestroyMembers();
};

// The battle's manager while one exists, else the menus' (null when neither is set).
CActionMgr* GetActiveActionMgr();
// The battle's manager (null outside a battle) and the menus' manager.
void SetBattleActionMgr(CActionMgr* pMgr);
void SetInterfaceActionMgr(CActionMgr* pMgr);

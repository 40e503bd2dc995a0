// The view set: the per-battle owner of the 3D scene the battlefield is drawn in and
// of the cameras it is seen through. It holds two scenes, each over a block of the
// game heap with an allocator of its own: the battle scene with the two player views
// (the second drawn only on a split screen), and the small briefing scene with the
// briefing view, in which the pause menu draws its map.
//
// The battle load (and the menu scenes that show models) creates the set, sets it up
// before the stage loads and, at the battle's end, releases the battle scene before
// the set is destroyed. The pause menu sets the briefing view up each time it opens
// and releases the briefing scene when it closes.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/system/memory_allocator.h"
#include "view/core/view.h"

namespace zeb2 {
class CScene;
class CSceneContext;
}  // namespace zeb2

class CBattleViewSet {
 public:
  // Scene bytes of the battle load and of the menu scenes.
  static constexpr uint32_t kBattleSceneBytes = 99614720;
  static constexpr uint32_t kMenuSceneBytes = 31457280;
  static constexpr uint32_t kBriefingBlockBytes = 262144;
  static constexpr uint32_t kBriefingHeapBytes = 260096;
  // What the scene's work heap leaves of its block.
  static constexpr uint32_t kSceneBlockReserve = 2048;
  // The light environment: two directional lights, ten point lights, an ambient colour.
  static constexpr uint32_t kSceneContextConfig = 0x80a2;

  CBattleViewSet() = default;
  CBattleViewSet(const CBattleViewSet&) = delete;
  CBattleViewSet& operator=(const CBattleViewSet&) = delete;
  // Releases the scenes that are still held (the battle's end normally released them),
  // then the briefing view, the briefing allocator, the player views and the battle
  // allocator go in that order.
  ~CBattleViewSet();

  // Builds the battle scene over a game-heap block of dwSceneBytes (a work heap of
  // dwSceneBytes - 2048) with its light environment, and sets both player views up:
  // split, one above the other over the picture; else view 0 over the whole picture and
  // view 1 at (0, 0) with 1280 x 720. A battle scene held from before is released
  // first. False, with everything it made released, when the block, the scene or the
  // environment cannot be had.
  bool Setup(uint32_t dwSceneBytes, bool bSplit);
  // The same for the briefing scene (262,144 bytes) and the briefing view, whose far
  // plane is chosen from the draw-distance setting at the first call of the run and
  // whose rectangle follows the picture on every call.
  bool SetupBriefingView();

  // Releases the scene's light environment and scene, detaches its allocator, returns
  // its block to the game heap and clears the fields. Nothing when there is none.
  void ReleaseBattleScene();
  void ReleaseBriefingScene();

  CView* GetPlayerView(uint32_t dwPlayer) { return &m_aPlayerView[dwPlayer == 1 ? 1 : 0]; }

  void* m_pBattleBlock = nullptr;
  zeb2::CMemoryAllocator m_BattleAllocator;
  zeb2::CScene* m_pBattleScene = nullptr;
  zeb2::CSceneContext* m_pBattleContext = nullptr;
  CView m_aPlayerView[2];
  void* m_pBriefingBlock = nullptr;
  zeb2::CMemoryAllocator m_BriefingAllocator;
  zeb2::CScene* m_pBriefingScene = nullptr;
  zeb2::CSceneContext* m_pBriefingContext = nullptr;
  CView m_BriefingView;
};

// The one view set: made in the game heap (16-byte aligned) by the battle load and the
// menu scenes. Create returns the existing set when there is one, null when the heap
// has no room; Destroy runs the destructor and frees it.
CBattleViewSet* CreateBattleViewSet();
void DestroyBattleViewSet();
CBattleViewSet* GetBattleViewSet();

// Player view 1 when the player is 1, else player view 0; null without a view set.
CView* GetPlayerView(uint32_t dwPlayer);

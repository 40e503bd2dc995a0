// The life of a stage inside one battle: the stage singletons created in a fixed order,
// the stage's files loaded and the stage built on the battle-load job, the per-frame
// step, the restart in place and the teardown in a fixed order. The battle screen calls
// every entry point; nothing here runs by itself.
//
// StageInit runs on the background job during the battle load (its device work goes
// through the makers' device hand-overs); every other entry point runs on the main
// thread.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"
#include "stage/stage_build.h"
#include "view/stage_draw/stage_draw_passes.h"
#include "view/stage_draw/stage_shader_set.h"

class CStageScene;
class CStageEnvironment;
namespace zeb2 {
class CDX9GraphicsDevice;
class CDX9TexContext;
class CMaterialShaderTable;
class CScene;
class IMemoryAllocator;
}  // namespace zeb2

// Per-stage facts, indexed by stage number 0 to 22 (out of range: all zero).
constexpr int32_t kStageCount = 23;
bool StageHasWater(int32_t nStage);
bool StageHasFarGround(int32_t nStage);
bool StageAllowsWaterReflection(int32_t nStage);
bool StageAllowsShadows(int32_t nStage);
uint32_t StageBoundFactorClass(int32_t nStage);
// The stage scene's vertical bound factor of a class: 0 gives 3.7320509, 2 gives
// 2.7171774, any other 1.0.
float StageBoundFactor(uint32_t dwClass);

// Archive identifiers of a stage's files (base plus stage number).
constexpr uint32_t kStagePlacementFileBase = 457;       // "stage/obj/S00-Opl2.bin"
constexpr uint32_t kStageWaterPlacementFileBase = 480;  // "stage/obj/S00-Opl2w.bin"
constexpr uint32_t kStageEventFileBase = 878;           // "stage/action/S00-Act.bin"

// What the stage draws with, set by the battle screen before StageInit: the device,
// the battle scene, the stage shader table (owned by the battle scene's side), the
// engine allocator of the coordinators (null: the game heap's), the stage's material
// sets, the battle's stage environment, which chooses the sky objects (null: none,
// the sky's defaults), and the battle's shadow map (null: the battle draws without
// one). A null table or device makes CreateStageSingletons fail.
struct S_STAGE_RENDER {
  zeb2::CDX9GraphicsDevice* pDevice = nullptr;
  zeb2::CScene* pScene = nullptr;
  zeb2::CMaterialShaderTable* pTable = nullptr;
  zeb2::IMemoryAllocator* pAllocator = nullptr;
  zeb2::CDX9TexContext* apMaterials[2] = {};
  const CStageEnvironment* pEnvironment = nullptr;
  CBattleShadowMap* pShadowMap = nullptr;
};
void SetStageRender(const S_STAGE_RENDER& render);
const S_STAGE_RENDER& GetStageRender();
// The table slots of the stage shaders made by the last CreateStageSingletons.
const S_STAGE_SHADER_SLOTS& GetStageShaderSlots();


bool StageInit(CStageScene* pScene);
bool CreateStageSingletons(CStageScene* pScene);
bool LoadStageData(CStageScene* pScene);
bool BuildStage(CStageScene* pScene);
void StageTerm(CStageScene* pScene);
bool StageRestart(CStageScene* pScene);
// bCatchUp: this update is the last of several run in one frame to catch up.
bool StageUpdate(CStageScene* pScene, bool bCatchUp);
// The visibility grid of view 0 (and view 1 in split-screen play) for the cameras'
// eyes and targets.
void StageUpdateVisibility(CStageScene* pScene, const S_VECTOR4* pvEye, const S_VECTOR4* pvTarget);
// The view's draw lists: the grid's visible pieces into the passes; with a shadow
// mapper, the mapper focused on the view's camera (the view set's player view) and fed
// the view's casters, which drops those it refuses; the shadow caster pass when shadows
// are drawn; and the water surfaces on stages with water.
void StagePrepareDraw(CStageScene* pScene, int nView);

// The view's three stage draw steps, each in the stage's render state: the water
// reflection (with the stage's sky, sun, moon, clouds and ground in the mirror) and the
// opaque scene; the near ground and sky plane, the sun, moon and clouds, the far ground;
// the water, fading and translucent pieces with the stage's lens flare (draw's own
// reflection and lens-flare hooks are not used). The battle screen draws the actors
// between the first two.
void StageDrawScene(CStageScene* pScene, int nView, const S_STAGE_VIEW_DRAW& draw);
void StageDrawGroundAndSky(CStageScene* pScene, int nView, const S_STAGE_VIEW_DRAW& draw);
void StageDrawOverlay(CStageScene* pScene, int nView, const S_STAGE_VIEW_DRAW& draw);
// The view's shadow casters into the open shadow map's scene.
void StageDrawShadowCasters(CStageScene* pScene, int nView);

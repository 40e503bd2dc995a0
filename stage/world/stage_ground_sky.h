// Ground and sky of a stage: the near ground read from the stage's ground file (and a
// clone for the second view in split-screen play), the far ground that rings it on
// some stages, the sun or moon, the lens flare, the sky plane and the cloud backdrop.
// All hang off the stage scene; the stage build makes them on the job thread and the
// teardown releases them. A ground whose file cannot be used is never published: the
// battle goes on without it.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"
#include "view/sky/sun_moon.h"

class CStageScene;
class CStageEnvironment;
struct S_VIEW_FOG;
namespace Terrain {
class Landscape;
}
namespace zeb2 {
class CScene;
class CSceneContext;
struct S_CAMERA;
}

// Ground files by stage: near ground, far ground and the far ground's texture.
constexpr uint32_t kNearGroundFileBase = 526;  // "stage/ground/stage00.sdf" …
constexpr uint32_t kFarGroundFileBase = 549;   // "stage/ground/stage00far.sdf" …
constexpr uint32_t kFarGroundTextureBase = 618;  // "stage/ground/stage00far.g1t" …
constexpr uint32_t kGroundStageCount = 23;
// The floats of a view's plane block.
constexpr uint32_t kViewPlaneBlockFloats = 24;
// A heading change up to this many radians keeps the near ground's levels of detail.
constexpr float kGroundHeadingRedo = 0.260752201f;

// The near ground of the stage, published as g_pLandscape; view 1 gets a clone in
// split-screen play. False, with nothing published and a diagnostic naming the file,
// when the file does not load or cannot be used.
bool CreateNearGround(CStageScene* pScene, int32_t iStage);
// The far ground with its texture, placed around the near ground; the clone for view
// 1 in split-screen play. False when a file does not load or cannot be used.
bool CreateFarGround(CStageScene* pScene, int32_t iStage);
// View 1, then view 0; each tests its pointers.
void ReleaseFarGround(CStageScene* pScene);
void ReleaseNearGround(CStageScene* pScene);

// Where the far ground lies: centred on the near ground, or at (-88000, 0, -88000, 0)
// without one.
S_VECTOR4 GetFarGroundOffset(const Terrain::Landscape* pNear, const Terrain::Landscape& far);

// The heading step of the near-ground patch selection: the margin for the view
// direction (600 looking steeply up or down, else 400) and whether the heading moved
// by more than kGroundHeadingRedo since the last redo (then *pfLastHeading takes it).
bool UpdateGroundHeading(float* pfLastHeading, const S_VECTOR4& vEye, const S_VECTOR4& vTarget, float* pfMargin);

// Per view and frame: the near ground's patches culled against the view's planes (the
// view's plane block) with the heading's margin, then its levels of detail updated from
// the eye, in full when the heading moved beyond the threshold. The far ground's with
// margin 0 and never in full. Nothing for a view without its ground or planes.
void SelectNearGroundPatches(CStageScene* pScene, uint32_t dwView, const zeb2::S_CAMERA& camera);
void SelectFarGroundPatches(CStageScene* pScene, uint32_t dwView, const zeb2::S_CAMERA& camera);
// The view's near ground in its reflection variant, drawn into the battle scene.
void DrawNearGroundReflection(CStageScene* pScene, uint32_t dwView, zeb2::CScene* pBattleScene);

// The sky's draw hooks; their shaders are the scene layers the stage shader set bound.
// The sun, then the moon, placed for the view's camera and planes.
void DrawSunAndMoon(CStageScene* pScene, uint32_t dwView, zeb2::CScene* pBattleScene, const zeb2::S_CAMERA& camera);
// Only with both the sun and the flare: the flare follows the sun.
void DrawLensFlare(CStageScene* pScene, zeb2::CScene* pBattleScene);
// The sky plane for the view's camera, its lights and fog, at eye height 1000.
void DrawSkyPlane(CStageScene* pScene, zeb2::CScene* pBattleScene, const zeb2::S_CAMERA& camera,
                  const zeb2::CSceneContext* pLights, const S_VIEW_FOG* pFog);
// With its draw byte and layer word cleared.
void DrawCloudBackdrop(CStageScene* pScene, zeb2::CScene* pBattleScene);

// The environment's sky: the light direction of view 1's first light (record offset
// 0x70), the moon mode and the cloud backdrop number.
S_SKY_ENVIRONMENT GetStageSkyEnvironment(const CStageEnvironment& env);

// The sky objects, in the build's order. Each leaves its pointer null when it cannot
// be made.
void CreateSunAndMoon(CStageScene* pScene, const CStageEnvironment* pEnv);
void CreateLensFlare(CStageScene* pScene);
void CreateSkyPlane(CStageScene* pScene);
void CreateCloudBackdrop(CStageScene* pScene, const CStageEnvironment* pEnv);
// Cloud backdrop, sky plane, lens flare, moon, sun.
void ReleaseSkyObjects(CStageScene* pScene);

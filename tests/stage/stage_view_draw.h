// The view-draw record the stage draw tests hand to the stage: a 16:9 camera from an eye
// toward a target and a new scene context. The caller releases the context.
#pragma once

#include "engine/scene/camera.h"
#include "engine/scene/scene.h"
#include "view/stage_draw/stage_draw_passes.h"

namespace stage_test {

struct S_TEST_VIEW_DRAW {
  zeb2::CCamera camera;
  S_STAGE_VIEW_DRAW draw{};
};

// Sets the camera up and takes a scene context of the scene; the context is null when
// the scene gives none.
inline void SetUpTestViewDraw(S_TEST_VIEW_DRAW* pView, zeb2::CScene* pScene, const S_VECTOR4& vEye,
                              const S_VECTOR4& vTarget) {
  const S_VECTOR4 vUp{0, 1, 0, 0};
  pView->camera.Setup(&vEye, &vTarget, &vUp, 0.0f, 0.8f, 10.0f, 40000.0f, 16.0f / 9.0f, 1.0f);
  pView->draw.pCamera = &pView->camera;
  pView->draw.pContext = pScene->CreateSceneContext(0x8001);
}

}  // namespace stage_test

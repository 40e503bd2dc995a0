// The world the player camera tests run in: a standalone player view (1280 x 720, one
// player) and doubles for what the camera reads above the view library: the player's
// actor (a snapshot the test fills, and a ship that moves points by a fixed offset),
// the stage (configurable segment hits, and every camera walk asked of it), the
// crowd count and the effects (every post-effect value handed over).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "battle/core/game_mode_state.h"
#include "tests/support/doubles/view_effect_services_double.h"
#include "tests/support/doubles/view_stage_services_double.h"
#include "tests/view/view_fixture.h"
#include "view/camera/player_camera.h"
#include "view/core/view.h"
#include "view/core/view_actor_services.h"
#include "view/core/view_crowd_query.h"
#include "view/core/view_effect_services.h"
#include "view/core/view_stage_services.h"

namespace view_test {

class ActorDouble : public IViewActorServices {
 public:
  ActorDouble() {
    snapshot.vPosition = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
    snapshot.vAnchor = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
    snapshot.byShipBinding = kViewNoShip;
    snapshot.nMotion = 1;
  }
  bool GetPlayerActorSnapshot(uint32_t dwPlayer, S_VIEW_ACTOR_SNAPSHOT* pOut) override {
    if (!bPresent || dwPlayer != 0) return false;
    *pOut = snapshot;
    return true;
  }
  bool GetPositionOnShip(uint32_t /*dwPlayer*/, const S_VECTOR4& vPoint, S_VECTOR4* pvOut) override {
    if ((snapshot.byShipBinding & 63u) == kViewNoShip) return false;
    *pvOut = S_VECTOR4{vPoint.x + vShipMove.x, vPoint.y + vShipMove.y, vPoint.z + vShipMove.z, vPoint.w};
    return true;
  }
  S_VIEW_ACTOR_SNAPSHOT snapshot{};
  S_VECTOR4 vShipMove{0.0f, 0.0f, 0.0f, 0.0f};
  bool bPresent = true;
};

// A stage whose camera walks call a hook (for obstacle notes) and report a hit while
// nHitCount is above 0.
class StageDouble : public CViewStageServicesDouble {
 public:
  struct S_WALK {
    S_VECTOR4 vFrom;
    S_VECTOR4 vTo;
    bool bObstaclePass;
  };
  int32_t CameraCollideStage(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint,
                             S_VECTOR4* pvNormal) override {
    const bool bPass = g_pCurrentPlayerCamera != nullptr &&
                       (g_pCurrentPlayerCamera->m_dwStateFlags & kCameraStateObstaclePass) != 0;
    walks.push_back({vFrom, vTo, bPass});
    if (pfnWalk != nullptr) pfnWalk(this);
    if (nHitCount > 0) {
      *pvPoint = vHitPoint;
      *pvNormal = vHitNormal;
    }
    return nHitCount;
  }
  uint32_t GetStageGimmickDataWord() override { return dwGimmickWord; }
  bool GetShipMovement(uint32_t i, S_VECTOR4* pvMovement) override {
    if (i != dwShip) return false;
    *pvMovement = vShipMovement;
    return true;
  }
  std::vector<S_WALK> walks;
  void (*pfnWalk)(StageDouble*) = nullptr;
  std::vector<bool> notes;
  int32_t nHitCount = 0;
  S_VECTOR4 vHitPoint{};
  S_VECTOR4 vHitNormal{};
  uint32_t dwGimmickWord = 0;
  uint32_t dwShip = 64;
  S_VECTOR4 vShipMovement{};
};

class CrowdDouble : public IViewCrowdQuery {
 public:
  uint32_t CountSideOfficers(uint32_t dwSide, int32_t, int32_t, int32_t nRadius) override {
    EXPECT_EQ(nRadius, 5);
    return dwSide < 3 ? adwCount[dwSide] : 0;
  }
  uint32_t adwCount[3] = {0, 0, 0};
};

class EffectDouble : public CViewEffectServicesDouble {
 public:
  struct S_VALUE {
    uint32_t dwKind;
    uint32_t dwPlayer;
    float fValue;
  };
  void SetPostEffectValue(uint32_t dwKind, uint32_t dwPlayer, float fValue) override {
    values.push_back({dwKind, dwPlayer, fValue});
  }
  std::vector<S_VALUE> values;
};

class PlayerCameraTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    m_View.Setup(nullptr);
    RegisterViewActorServices(&m_Actor);
    RegisterViewStageServices(&m_Stage);
    RegisterViewEffectServices(&m_Effects);
    m_Camera.Reset(0);
    m_Camera.m_pView = &m_View;
    m_dwSavedFrame = GetGameModeState().m_dwFrame;
    GetGameModeState().m_dwFrame = 1;
  }
  void TearDown() override {
    RegisterViewActorServices(nullptr);
    RegisterViewStageServices(nullptr);
    RegisterViewEffectServices(nullptr);
    RegisterViewCrowdQuery(nullptr);
    GetGameModeState().m_dwFrame = m_dwSavedFrame;
    g_pCurrentPlayerCamera = nullptr;
    ViewTest::TearDown();
  }
  // Places the eye and the target and derives the view's angles.
  void PlaceCamera(const S_VECTOR4& vEye, const S_VECTOR4& vTarget) {
    m_View.SetEye(&vEye);
    m_View.SetTarget(&vTarget);
    m_View.SetAnglesFromTarget();
  }

  CView m_View;
  CPlayerCamera m_Camera;
  ActorDouble m_Actor;
  StageDouble m_Stage;
  EffectDouble m_Effects;
  uint32_t m_dwSavedFrame = 0;
};

}  // namespace view_test

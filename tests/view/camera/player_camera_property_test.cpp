// Long random runs of the whole camera step over the box world: stick input, buttons,
// motions and look-at jumps must never put a NaN into the eye or the target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "app/input/input_system.h"
#include "battle/core/game_mode_state.h"
#include "tests/view/camera/camera_box_world_fixture.h"
#include "view/camera/player_camera.h"

namespace view_test {
namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace player_camera_property_test {

bool Finite(const S_VECTOR4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

using PlayerCameraPropertyTest = CameraBoxWorldTest;

TEST_F(PlayerCameraPropertyTest, TenThousandRandomFramesKeepEyeAndTargetFinite) {
  // A courtyard: walls, a pillar, a low platform, a roof slab and a thin wall.
  m_World.AddBox(-2000.0f, 0.0f, 1500.0f, 2000.0f, 800.0f, 1600.0f);
  m_World.AddBox(-2000.0f, 0.0f, -1600.0f, -1500.0f, 800.0f, 1600.0f);
  m_World.AddBox(-60.0f, 0.0f, 300.0f, 60.0f, 900.0f, 420.0f);
  m_World.AddBox(400.0f, 0.0f, -400.0f, 900.0f, 150.0f, 100.0f);
  m_World.AddBox(-600.0f, 350.0f, -900.0f, 0.0f, 380.0f, -300.0f);
  m_World.AddBox(-1000.0f, 0.0f, -1210.0f, 1000.0f, 500.0f, -1200.0f);
  m_World.SetWater(true, -20.0f);

  CSnapshotActor actor;
  S_VIEW_ACTOR_SNAPSHOT& s = actor.m_Snapshot;
  s.mNode1 = S_MATRIX44{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 120, 0, 1}};

  std::mt19937 random(20261215u);
  auto Uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
  auto Chance = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random) == 0; };
  const int16_t aMotions[] = {1, 0, 11, 31, 34, 36, 64, 66, 130, 133, 357, 416, 418, 500};

  for (int nFrame = 0; nFrame < 10000; ++nFrame) {
    // Walk, with now and then a jump of the look-at point.
    if (Chance(40)) {
      s.vPosition = S_VECTOR4{Uniform(-1800.0f, 1800.0f), Uniform(0.0f, 300.0f), Uniform(-1500.0f, 1500.0f), 1.0f};
    } else {
      s.vPosition.x += Uniform(-25.0f, 25.0f);
      s.vPosition.z += Uniform(-25.0f, 25.0f);
    }
    s.vAnchor = Chance(3) ? s.vPosition : S_VECTOR4{s.vPosition.x, s.vPosition.y + 50.0f, s.vPosition.z, 1.0f};
    s.mNode1.m[12] = s.vPosition.x + Uniform(-60.0f, 60.0f);
    s.mNode1.m[13] = s.vPosition.y + Uniform(0.0f, 200.0f);
    s.mNode1.m[14] = s.vPosition.z;
    s.fGroundHeight = Uniform(-50.0f, 200.0f);
    s.vRotation = S_VECTOR4{0.0f, Uniform(-3.3f, 3.3f), 0.0f, 0.0f};
    if (Chance(20)) s.nMotion = aMotions[std::uniform_int_distribution<int>(0, 13)(random)];
    s.dwMotionFlagsA = Chance(4) ? static_cast<uint32_t>(random()) : 0u;
    s.dwMotionFlagsB = Chance(4) ? static_cast<uint32_t>(random()) : 0u;
    s.bFollowUp418 = s.nMotion == 418 ? 1 : 0;
    s.bHasMount = Chance(10) ? 1 : 0;
    s.bModelPosed = Chance(2) ? 1 : 0;
    s.bHasNode1 = s.bModelPosed;
    s.dwActorFlags = Chance(30) ? (1u << 7) : (Chance(30) ? (1u << 2) : 0u);

    S_INPUT_RECORD& input = GetInputRecord(0);
    input.cameraX = Chance(3) ? 127u : std::uniform_int_distribution<uint64_t>(0, 254)(random);
    input.cameraY = Chance(3) ? 127u : std::uniform_int_distribution<uint64_t>(0, 254)(random);
    input.pressed = Chance(60) ? InputBit(kInputBitResetCamera) : 0u;
    input.held = Chance(60) ? InputBit(kInputBitBlock) : 0u;

    m_Camera.Update();
    const S_VECTOR4& vEye = View().m_vEye;
    const S_VECTOR4& vTarget = View().m_vTarget;
    ASSERT_TRUE(Finite(vEye)) << "frame " << nFrame;
    ASSERT_TRUE(Finite(vTarget)) << "frame " << nFrame;
    ASSERT_TRUE(std::isfinite(View().GetPitch()) && std::isfinite(View().GetYaw())) << "frame " << nFrame;
    View().UpdateMatrices();
  }
  // The walls were met: the normal camera's segment tests ran every frame.
  EXPECT_GT(m_World.m_dwSegmentTests, 60000u);
}

}  // namespace player_camera_property_test
}  // namespace
}  // namespace view_test

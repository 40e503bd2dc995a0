// Fake answers for the movers' probe table: a test writes the situation into
// g_MoverFake and the fixture puts the battle's own table back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "app/core/game_random.h"
#include "ai/movers/mover_probes.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/route/ai_geometry.h"

namespace mover_test {

// Headings closer than this count as the same probe direction.
inline constexpr float kSameHeading = 1e-3f;

struct S_MOVER_FAKE {
  int32_t m_nKind = 10;
  uint32_t m_dwSide = 0;
  bool m_bRiding = false;
  bool m_bIdle = true;
  bool m_bDropAhead = false;
  bool m_bDropFromAhead = false;  // the look-ahead flag of the last drop probe
  // Every probe blocked, or the listed headings blocked on the map / on the stage.
  bool m_bAllBlocked = false;
  std::vector<float> m_NavBlocked;
  std::vector<float> m_StageBlocked;
  std::vector<float> m_NavProbes;  // headings probed on the map, in order
  float m_fLastProbeDistance = 0.0f;
  bool m_bCanApproach = true;
  bool m_bSouka = false;
  bool m_bGround = true;
  // The chains' answer.
  float m_vWaypoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t m_dwWaypointArea = 0;
  bool m_bSteer = false;
  int m_nChainCalls = 0;
  uint32_t m_dwArea = 5;   // area under any position (horses)
  uint32_t m_dwSplit = 0;  // split kind of any area cell
  float m_fPlayerToHorse = std::numeric_limits<float>::max();
  float m_fPlayerToPoint = std::numeric_limits<float>::max();
  float m_fFloor = 0.0f;
};

inline S_MOVER_FAKE g_MoverFake;

inline bool IsListed(const std::vector<float>& list, float fHeading) {
  for (float f : list) {
    if (AbsAngleDelta(f, fHeading) < kSameHeading) return true;
  }
  return false;
}

inline void InstallMoverFakes() {
  g_MoverFake = S_MOVER_FAKE{};
  S_MOVER_PROBES& p = GetMoverProbes();
  p.pfnUnitKind = [](const S_OFFICER_AI*) { return g_MoverFake.m_nKind; };
  p.pfnOfficerSide = [](const S_OFFICER_AI*) { return g_MoverFake.m_dwSide; };
  p.pfnIsRiding = [](const S_OFFICER_AI*) { return g_MoverFake.m_bRiding; };
  p.pfnIsInIdleMotion = [](const S_OFFICER_AI*) { return g_MoverFake.m_bIdle; };
  p.pfnIsDropAhead = [](const float(&)[4], float, bool bFromAhead) {
    g_MoverFake.m_bDropFromAhead = bFromAhead;
    return g_MoverFake.m_bDropAhead;
  };
  p.pfnIsNavPointAheadBlocked = [](const float(&)[4], float fYaw, float fDistance) {
    g_MoverFake.m_NavProbes.push_back(fYaw);
    g_MoverFake.m_fLastProbeDistance = fDistance;
    return g_MoverFake.m_bAllBlocked || IsListed(g_MoverFake.m_NavBlocked, fYaw);
  };
  p.pfnIsStageLineBlocked = [](const float (&vFrom)[4], const float (&vTo)[4]) {
    return g_MoverFake.m_bAllBlocked || IsListed(g_MoverFake.m_StageBlocked, GetYawTo(vFrom, vTo));
  };
  p.pfnCanApproachAlongHeading = [](const S_OFFICER_AI*, float) { return g_MoverFake.m_bCanApproach; };
  p.pfnIsCellCenterInSoukaArea = [](uint32_t, uint32_t) { return g_MoverFake.m_bSouka; };
  p.pfnValidateGroundPosition = [](const float(&)[4]) { return g_MoverFake.m_bGround; };
  p.pfnChooseMoveWaypoint = [](S_OFFICER_AI*, float (&vOut)[4], uint32_t* pdwArea, const float(&)[4], uint32_t) {
    ++g_MoverFake.m_nChainCalls;
    for (int i = 0; i < 4; ++i) vOut[i] = g_MoverFake.m_vWaypoint[i];
    *pdwArea = g_MoverFake.m_dwWaypointArea;
    return g_MoverFake.m_bSteer;
  };
  p.pfnChooseFollowWaypoint = [](S_OFFICER_AI*, const float(&)[4], uint32_t, float (&vOut)[4], uint32_t* pdwArea) {
    ++g_MoverFake.m_nChainCalls;
    for (int i = 0; i < 4; ++i) vOut[i] = g_MoverFake.m_vWaypoint[i];
    *pdwArea = g_MoverFake.m_dwWaypointArea;
  };
  p.pfnChooseHorseWaypoint = [](S_HORSE_AI*, float (&vOut)[4], uint32_t* pdwArea, const float(&)[4], uint32_t) {
    ++g_MoverFake.m_nChainCalls;
    for (int i = 0; i < 4; ++i) vOut[i] = g_MoverFake.m_vWaypoint[i];
    *pdwArea = g_MoverFake.m_dwWaypointArea;
    return g_MoverFake.m_bSteer;
  };
  p.pfnAreaIdAt = [](const float(&)[4]) { return g_MoverFake.m_dwArea; };
  p.pfnAreaCellSplit = [](const float(&)[4]) { return g_MoverFake.m_dwSplit; };
  p.pfnNearestPlayerOfficerDistance = [](const float(&)[4]) { return g_MoverFake.m_fPlayerToHorse; };
  p.pfnNearestPlayerDistance = [](const float(&)[4]) { return g_MoverFake.m_fPlayerToPoint; };
  p.pfnFloorHeightAt = [](const float(&)[4]) { return g_MoverFake.m_fFloor; };
}

// Puts the probe table and the generator back after each test.
class MoverFakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dwSavedSeed = GetRandomSeed();
    SetRandomSeed(2024);
    InstallMoverFakes();
  }
  void TearDown() override {
    RestoreMoverProbes();
    SetRandomSeed(m_dwSavedSeed);
  }
  uint32_t m_dwSavedSeed = 0;
};

// The point distance along a heading from (x, z).
inline void PointAlong(float fX, float fZ, float fHeading, float fDistance, float (&vOut)[4]) {
  vOut[0] = fX + fDistance * std::sin(fHeading);
  vOut[1] = 0.0f;
  vOut[2] = fZ + fDistance * std::cos(fHeading);
  vOut[3] = 1.0f;
}

// How many of the next n draws of a generator at this seed reach the percent p.
inline int CountDrawsAtLeast(uint32_t dwSeed, int nDraws, uint32_t dwPercent) {
  int nCount = 0;
  for (int i = 0; i < nDraws; ++i) {
    dwSeed = dwSeed * 1103515245u + 12345u;
    if ((dwSeed >> 16) % 100 >= dwPercent) ++nCount;
  }
  return nCount;
}

}  // namespace mover_test

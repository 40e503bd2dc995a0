// A writer-built stage for the gimmick tests: a placement file whose object types
// cover every gimmick kind's numbers, roles and kinds, placed objects that live in
// the stage scene, and the stage build and start (counting, allocation, registration)
// run as the stage runs them.
#pragma once

#include <cstdint>
#include <vector>

#include "stage/managers/stage_gimmick_manager.h"
#include "tests/stage/stage_fixture.h"
#include "tools/stage/placement_writer.h"

namespace gimmick_test {

// Object type numbers of the fixture's placement file; part n has type n.
enum : uint32_t {
  kTypePlain = 0,
  kTypeShipAttached = 3,    // type number 3
  kTypeVesselAttached = 4,  // type number 4
  kTypeTurret = 5,
  kTypeCartBody = 6,
  kTypeCartTurret = 7,
  kTypeCartWheels = 8,
  kTypeHazardSurface = 9,   // role 5
  kTypeVolleyLauncher = 10,
  kTypeGuardian = 11,
  kTypeGateMain = 12,       // kind 6, hittable
  kTypeGateStanding = 13,   // role 0x12
  kTypeGateFalling = 14,    // role 0x13
  kTypeGateFallen = 15,     // role 0x14
  kTypeShipHull = 16,       // role 0x0a
  kTypeShipTrigger = 17,    // role 8
  kTypeShipRamp0 = 18,      // roles 0x0b to 0x0e
  kTypeShipDeck = 22,       // role 0x29
  kTypeShipPair0 = 23,      // roles 0x15 to 0x24 (type kTypeShipPair0 + role - 0x15)
  kTypeVesselHull = 39,     // role 0x0f
  kTypeVesselPart = 40,     // role 0x2a
  kTypeMover = 41,          // kind 20 (swings open)
  kTypeMarkerMover = 42,    // kind 17
  kTypeHazardMover = 43,    // role 0x28, kind 18
  kTypeBreakable = 44,      // hittable, start state 0
  kTypeStartState1 = 45,    // start state 1
  kTypeStartState2 = 46,    // start state 2
  kTypeVariant1 = 47,       // variant number 1
  kTypeVariant2 = 48,       // variant number 2
  kTypeMarkerObject = 49,   // its part has one stage-action point
  kTypePlainKind20 = 50,    // kind 20, for a group other than 0x47
  kTypeBaseMain = 51,       // kind 19: a base's main building
  kTypeCount
};

// The fixture's placement file.
tools::COplWriter MakeGimmickOpl();

class GimmickStageTest : public stage_test::StageServicesTest {
 protected:
  static constexpr uint32_t kObjectCapacity = 512;

  void SetUp() override;
  void TearDown() override;

  // A placed object of the type (and part) with a gimmick tag (-1, -1 none), intact
  // with life 100 of 100, at the position; part of the stage scene, not registered.
  S_COLL_PIECE* Place(uint32_t dwType, int32_t nGroup, int32_t nIndex,
                      const S_VECTOR4& vPosition = {0.0f, 0.0f, 0.0f, 1.0f});
  // The stage build and start: counting, allocation for the stage, registration of
  // every placed object. Returns the gimmick manager.
  CStageGimmickManager* BuildStage(int32_t nStage);

  std::vector<uint8_t> m_File;
  // Reserved up front: the managers keep pointers into them.
  std::vector<S_STAGE_GROUP_STATE> m_aGroups;
  std::vector<S_COLL_PIECE> m_aObjects;
  CStageGimmickManager* m_pGimmicks = nullptr;
};

}  // namespace gimmick_test

/*
 * Builds a one-group stage in memory and runs the stage managers over it. SetUp binds a generated
 * placement file and points the scene at the fixture's still empty object vector. Place then
 * appends objects and raises the scene's count, and BuildStage creates the managers, allocates for
 * the objects placed so far and starts the stage, so objects have to be placed first. TearDown
 * undoes this, managers before the scene and the placement data they use.
 */
#include "tests/stage/managers/gimmick_fixture.h"

#include "stage/managers/stage_action_manager.h"
#include "stage/managers/stage_base_manager.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "stage/world/stage_scene.h"

namespace gimmick_test {

// Part t is made for type t, which lets Place use one number for both. A single instance and a
// single group member serve all placed objects.
tools::COplWriter MakeGimmickOpl() {
  tools::COplWriter writer;
  writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
  writer.aGroups.resize(1);
  writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
  for (uint32_t t = 0; t < kTypeCount; ++t) writer.aParts.push_back(tools::MakeOplPart(t));
  writer.aParts[kTypeMarkerObject].nActionCount = 1;
  writer.aTypes.resize(kTypeCount);
  auto& types = writer.aTypes;
  types[kTypeHazardSurface].role = 5;
  types[kTypeGateMain].kind = 6, types[kTypeGateMain].hitResponse = 1;
  types[kTypeGateStanding].role = 0x12;
  types[kTypeGateFalling].role = 0x13;
  types[kTypeGateFallen].role = 0x14;
  types[kTypeShipHull].role = 0x0a;
  types[kTypeShipTrigger].role = 8;
  for (int32_t i = 0; i < 4; ++i) types[kTypeShipRamp0 + i].role = 0x0b + i;
  types[kTypeShipDeck].role = 0x29;
  // Role and type advance together: i = 15 gives type 38 role 0x24, the last number before
  // kTypeVesselHull at 39.
  for (int32_t i = 0; i < 16; ++i) types[kTypeShipPair0 + i].role = 0x15 + i;
  types[kTypeVesselHull].role = 0x0f;
  types[kTypeVesselPart].role = 0x2a;
  types[kTypeMover].kind = 20;
  types[kTypeMarkerMover].kind = 17;
  types[kTypeHazardMover].role = 0x28, types[kTypeHazardMover].kind = 18;
  types[kTypeBreakable].hitResponse = 1;
  types[kTypeStartState1].startState = 1;
  types[kTypeStartState2].startState = 2;
  types[kTypeVariant1].variantNumber = 1;
  types[kTypeVariant2].variantNumber = 2;
  types[kTypePlainKind20].kind = 20;
  types[kTypeBaseMain].kind = 19;
  return writer;
}

void GimmickStageTest::SetUp() {
  StageServicesTest::SetUp();
  m_File = MakeGimmickOpl().Build();
  ASSERT_NE(COpl::Create(), nullptr);
  ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
  ASSERT_NE(CRegisterPiecesManager::Create(), nullptr);
  ASSERT_NE(CStageScene::Create(), nullptr);
  m_aObjects.clear();
  m_aGroups.clear();
  m_aObjects.reserve(kObjectCapacity);
  m_aGroups.reserve(kObjectCapacity);
  // Taken after the reserve, so the address stays valid while objects are appended, and Place only
  // has to update the count.
  CStageScene::Get()->m_pPlacedObjects = m_aObjects.data();
  CStageScene::Get()->m_dwPlacedObjectCount = 0;
}

void GimmickStageTest::TearDown() {
  CStageGimmickManager::Destroy();
  CStageBaseManager::Destroy();
  CStageActionManager::Destroy();
  // The scene can be null here, because TearDown also runs after a failed assertion in SetUp.
  if (CStageScene* pScene = CStageScene::Get()) {
    // The test owns these blocks.
    pScene->m_pPlacedObjects = nullptr, pScene->m_dwPlacedObjectCount = 0;
    pScene->m_pWaterSurfaces = nullptr;
  }
  CStageScene::Destroy();
  COplw::Destroy();
  CRegisterPiecesManager::Destroy();
  COpl::Destroy();
  StageServicesTest::TearDown();
}

S_COLL_PIECE* GimmickStageTest::Place(uint32_t dwType, int32_t nGroup, int32_t nIndex, const S_VECTOR4& vPosition) {
  // One more push_back would reallocate the vector and leave the scene and all pointers handed out
  // earlier dangling.
  if (m_aObjects.size() >= kObjectCapacity) {
    ADD_FAILURE() << "the fixture holds " << kObjectCapacity << " objects";
    return nullptr;
  }
  // Each object gets its own group state, so damage to one leaves the others at 100.
  m_aGroups.push_back(S_STAGE_GROUP_STATE{});
  S_STAGE_GROUP_STATE* pGroup = &m_aGroups.back();
  pGroup->fHitPoints = pGroup->fMaxHitPoints = 100.0f;
  pGroup->nPercent = 100;
  m_aObjects.push_back(S_COLL_PIECE{});
  S_COLL_PIECE* pObject = &m_aObjects.back();
  pObject->pInstance = COpl::Get()->GetInstance(0);
  pObject->pMember = COpl::Get()->GetGroupMember(0, 0);
  pObject->dwType = pObject->dwPart = dwType;
  pObject->pGroup = pGroup;
  pObject->afScale[0] = pObject->afScale[1] = 1.0f;
  pObject->nGimmickGroup = nGroup;
  pObject->nGimmickIndex = nIndex;
  pObject->vPosition = vPosition;
  pObject->vAltPosition = {0.0f, 0.0f, 0.0f, 1.0f};
  pObject->vModelMin = pObject->vLocalMin = {-10.0f, -10.0f, -10.0f, 1.0f};
  pObject->vModelMax = pObject->vLocalMax = {10.0f, 10.0f, 10.0f, 1.0f};
  // Both calls come after the type, box and position are filled in, as they work on the object's
  // own fields.
  ClassifyStageObject(pObject);
  UpdateMovingObjectTransform(pObject);
  CStageScene::Get()->m_dwPlacedObjectCount = static_cast<uint32_t>(m_aObjects.size());
  return pObject;
}

// The stage number is set before the allocation, which takes it too. If a manager is missing, the
// failure is recorded and the start is skipped; the result may then be null.
CStageGimmickManager* GimmickStageTest::BuildStage(int32_t nStage) {
  CStageActionManager* pActions = CStageActionManager::Create();
  m_pGimmicks = CStageGimmickManager::Create();
  if (pActions == nullptr || m_pGimmicks == nullptr) {
    ADD_FAILURE() << "the stage managers could not be made";
    return m_pGimmicks;
  }
  CStageScene::Get()->m_nStage = nStage;
  EXPECT_TRUE(AllocateStageManagers(nStage));
  pActions->StartStage();
  return m_pGimmicks;
}

}  // namespace gimmick_test

// One gate of a base standing on the stage: a one-object placement file bound to the
// placement singleton, the registered-pieces and base managers made, and the object
// registered with the base manager as post dwGate of base dwBase (a unit box at the
// origin). Tests of the base AI, the unit strategy and the HUD's questions share it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stage/managers/stage_base_manager.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "stage/world/stage_object.h"
#include "tools/stage/placement_writer.h"

namespace ai_test {

class CBaseGateStage {
 public:
  // Call inside ASSERT_NO_FATAL_FAILURE.
  void Build(uint32_t dwBase, uint32_t dwGate, float fHitPoints, float fMaxHitPoints) {
    tools::COplWriter writer;
    writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
    writer.aGroups.resize(1);
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
    writer.aParts.push_back(tools::MakeOplPart(0));
    writer.aTypes.resize(1);
    writer.aTypes[0].kind = 1, writer.aTypes[0].hitResponse = 1;
    m_File = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    ASSERT_NE(CRegisterPiecesManager::Create(), nullptr);
    CStageBaseManager* pManager = CStageBaseManager::Create();
    ASSERT_NE(pManager, nullptr);
    ASSERT_TRUE(pManager->AllocateEntries());
    m_Group.fHitPoints = fHitPoints;
    m_Group.fMaxHitPoints = fMaxHitPoints;
    m_Group.dwGroup = 1;
    m_Gate.pInstance = COpl::Get()->GetInstance(0);
    m_Gate.pMember = COpl::Get()->GetGroupMember(0, 0);
    m_Gate.dwType = m_Gate.dwPart = 0;
    m_Gate.pGroup = &m_Group;
    m_Gate.nGimmickGroup = static_cast<int32_t>(dwBase);
    m_Gate.nGimmickIndex = static_cast<int32_t>(dwGate + 1);
    m_Gate.vPosition = m_Gate.vAltPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    m_Gate.vModelMin = m_Gate.vLocalMin = {-1.0f, -1.0f, -1.0f, 1.0f};
    m_Gate.vModelMax = m_Gate.vLocalMax = {1.0f, 1.0f, 1.0f, 1.0f};
    ClassifyStageObject(&m_Gate);
    UpdateMovingObjectTransform(&m_Gate);
    pManager->RegisterObject(&m_Gate);
  }
  // The managers and the placement singleton go, in the reverse order.
  static void Destroy() {
    CStageBaseManager::Destroy();
    CRegisterPiecesManager::Destroy();
    COpl::Destroy();
  }

  std::vector<uint8_t> m_File;
  S_STAGE_GROUP_STATE m_Group{};
  S_COLL_PIECE m_Gate{};
};

}  // namespace ai_test

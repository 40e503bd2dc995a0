// The stage that the stage_gimmick_save target restores into, and the stage its seeds
// save from: a gimmick manager of one of the stages with their own additions, a record
// of every kind counted from placed objects, and placed objects for the records that
// move or switch them (gates, movers, ships and their parts, the vessel, turrets, the
// hazard, the volley launchers, the appearing object).
//
// Input of the target: byte 0 picks the stage, the rest is the gimmick image (what the
// input does not hold reads as zeros).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "stage/managers/stage_gimmick_manager.h"
#include "stage/world/opl.h"
#include "stage/world/stage_object.h"
#include "tools/stage/placement_writer.h"

namespace fuzz {

inline constexpr uint32_t kGimmickSaveStages[] = {0, 2, 4, 5, 7, 12, 13, 16};

// Types 0 plain, 1 a gate (kind 6), 2 a mover (kind 20).
inline std::vector<uint8_t> BuildGimmickSavePlacement() {
  tools::COplWriter writer;
  writer.aInstances.push_back(tools::MakeOplInstance(1, {0.0f, 0.0f, 0.0f, 1.0f}));
  writer.aGroups.resize(2);
  writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
  writer.aGroups[1].aMembers.push_back(tools::MakeOplMember(0));
  writer.aGroups[1].aMembers.back().vPosition = {10.0f, 20.0f, 30.0f, 1.0f};
  for (uint32_t t = 0; t < 3; ++t) writer.aParts.push_back(tools::MakeOplPart(t));
  writer.aTypes.resize(3);
  writer.aTypes[1].kind = 6;
  writer.aTypes[2].kind = 20;
  return writer.Build();
}

// Sets up a cleared object and its cleared group entry as a placed object of the type:
// closed and intact, life 100 of 100, side 1, member 0 of group 1 (offset (10, 20, 30)),
// at (500, 0, 700). COpl must hold a file with at least that group.
inline void InitGimmickSaveObject(S_COLL_PIECE* pObject, S_STAGE_GROUP_STATE* pGroup, uint32_t dwType) {
  pGroup->fHitPoints = pGroup->fMaxHitPoints = 100.0f;
  pGroup->dwSide = 1;
  pObject->pInstance = COpl::Get()->GetInstance(0);
  pObject->pMember = COpl::Get()->GetGroupMember(1, 0);
  pObject->dwType = pObject->dwPart = dwType;
  pObject->pGroup = pGroup;
  pObject->vPosition = {500.0f, 0.0f, 700.0f, 1.0f};
  pObject->vAltPosition = {0.0f, 0.0f, 0.0f, 1.0f};
  pObject->vModelMin = pObject->vLocalMin = {-1.0f, -1.0f, -1.0f, 1.0f};
  pObject->vModelMax = pObject->vLocalMax = {1.0f, 1.0f, 1.0f, 1.0f};
  ClassifyStageObject(pObject);
  UpdateMovingObjectTransform(pObject);
}

// The placed objects of one stage and their group entries; COpl must hold the file of
// BuildGimmickSavePlacement.
struct SGimmickSaveStage {
  static constexpr uint32_t kObjects = 160;
  S_COLL_PIECE aObjects[kObjects];
  S_STAGE_GROUP_STATE aGroups[kObjects];
  uint32_t nUsed = 0;

  S_COLL_PIECE* Make(uint32_t dwType = 0) {
    if (nUsed >= kObjects) return nullptr;
    S_COLL_PIECE* pObject = &aObjects[nUsed];
    S_STAGE_GROUP_STATE* pGroup = &aGroups[nUsed];
    ++nUsed;
    std::memset(static_cast<void*>(pObject), 0, sizeof(*pObject));
    *pGroup = S_STAGE_GROUP_STATE{};
    InitGimmickSaveObject(pObject, pGroup, dwType);
    return pObject;
  }

  // A fresh manager for the stage with every kind's records and their objects; null
  // when the heap has no room.
  CStageGimmickManager* Build(uint32_t nStage) {
    nUsed = 0;
    CStageGimmickManager::Destroy();
    CStageGimmickManager* p = CStageGimmickManager::Create();
    if (p == nullptr) return nullptr;
    S_STAGE_OBJECT_COUNTS counts{};
    counts.dwGates = 4;
    counts.dwVessels = 1;
    counts.dwGimmickShips = 4;
    counts.dwTurrets = 8;
    counts.dwCartsA = 10;
    counts.dwCartsB = 11;
    counts.dwHazards = 1;
    counts.dwAppearing = 1;
    counts.dwMovers = 5;
    counts.dwDestructibles = 9;
    counts.dwVariants = 5;
    if (!p->Allocate(nStage, counts)) return p;
    for (uint32_t i = 0; i < p->m_nGateCount; ++i) {
      S_GIMMICK_GATE& gate = p->m_pGates[i];
      gate.m_pMain = Make(1), gate.m_pFallen = Make(), gate.m_pStanding = Make(), gate.m_pFalling = Make();
    }
    for (uint32_t i = 0; i < p->m_nMoverCount; ++i) p->m_pMovers[i].m_pObject = Make(2);
    for (uint32_t s = 0; s < p->m_nShipCount; ++s) {
      S_GIMMICK_SHIP& ship = p->m_pShips[s];
      ship.m_pHull = Make(), ship.m_pTrigger = Make(), ship.m_pDeck = Make();
      for (uint32_t r = 0; r < S_GIMMICK_SHIP::kRampCount; ++r) {
        ship.m_apRamps[r] = Make();
        for (S_COLL_PIECE*& pPair : ship.m_apRampPairs[r]) pPair = Make();
        for (S_COLL_PIECE*& pPair : ship.m_apLandingPairs[r]) pPair = Make();
      }
      ship.m_apAttached[0] = Make();
      ship.m_nAttachedCount = 1;
    }
    if (p->m_pVessel != nullptr) {
      p->m_pVessel->m_pHull = Make(), p->m_pVessel->m_pPart = Make(), p->m_pVessel->m_apAttached[0] = Make();
      p->m_pVessel->m_nAttachedCount = 1;
    }
    for (uint32_t t = 0; t < p->m_nTurretCount; ++t) p->m_pTurrets[t].m_pObject = Make();
    if (p->m_pHazard != nullptr) p->m_pHazard->m_pMover = Make(2);
    if (p->m_pVolley != nullptr)
      for (S_COLL_PIECE*& pLauncher : p->m_pVolley->m_apLaunchers) pLauncher = Make();
    if (p->m_pAppear != nullptr) p->m_pAppear[0].m_pObject = Make();
    return p;
  }
};

}  // namespace fuzz

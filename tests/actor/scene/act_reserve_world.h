// An actor world and an afterimage reserve handed to the battle's action manager, with
// the model world double, for tests of the reserve.
#pragma once

#include <memory>

#include "actor/scene/act_reserve.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "tests/actor/core/model_world_double.h"

class CActReserveWorldHost {
 protected:
  void MakeReserveWorld() {
    m_pWorld = std::make_unique<CActWorld>();
    m_pReserve = std::make_unique<CActReserve>();
    m_Mgr.m_pActWorld = m_pWorld.get();
    m_Mgr.m_pReserve = m_pReserve.get();
    m_Mgr.m_pModelWorld = &m_Models;
    SetBattleActionMgr(&m_Mgr);
    m_pWorld->ResetAll();
    m_pReserve->ResetAll();
  }
  void ReleaseReserveWorld() {
    m_pReserve->ClearBlink();
    m_pWorld->DeactivateAll();
    SetBattleActionMgr(nullptr);
  }

  CModelWorldDouble m_Models;
  CActionMgr m_Mgr;
  std::unique_ptr<CActWorld> m_pWorld;
  std::unique_ptr<CActReserve> m_pReserve;
};

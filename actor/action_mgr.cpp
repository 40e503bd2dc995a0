#include "actor/action_mgr.h"

CActionMgr* GetActiveActionMgr() {
  // Every manager state is the first part of a manager (its constructor is protected).
  return static_cast<CActionMgr*>(GetActiveActionMgrState());
}
void SetBattleActionMgr(CActionMgr* pMgr) { SetBattleActionMgrState(pMgr); }
void SetInterfaceActionMgr(CActionMgr* pMgr) { SetInterfaceActionMgrState(pMgr); }

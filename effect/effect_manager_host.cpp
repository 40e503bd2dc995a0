// The host the stage's and the items' effect managers run over: the effect hub's
// instances and tables, the player views, the effect ground, and the stage's boat,
// ship and gimmick managers. Without a hub nothing plays and no instance exists.
#include "effect/stage/effect_manager_host.h"

#include <limits>

#include "app/game_flow.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "effect/effect_geometry.h"
#include "effect/effect_hub.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_ship_manager.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace Effect {

namespace {

// The ship gimmicks the first group follows: ships 1 to 3.
constexpr uint32_t kFirstFollowedShip = 1;
constexpr uint32_t kFollowedShips = 3;
// Selector passed to the gimmick manager's GetValue for the count of any group other than 0.
constexpr uint32_t kBreakableSelector = 2;

// Holds no data of its own: the hub and the stage managers are looked up again on each call, so no
// pointer kept here can outlive them. Callers hold handles, which Instance and Running turn into
// objects for the length of one call.
class CEffectHubManagerHost final : public IEffectManagerHost {
 public:
  // The kind is checked against the table's entry count before the lookup, so an out-of-range kind
  // gives kStageEffectNone, the same answer as having no hub.
  uint32_t GetStageEffectType(uint32_t dwKind) const override {
    const CEffectHub* pHub = GetEffectHub();
    return pHub != nullptr && dwKind < kStageEffectEntryCount ? pHub->GetTables().GetStageEffectType(dwKind)
                                                              : kStageEffectNone;
  }
  uint32_t GetStageEffectSound(uint32_t dwKind) const override {
    const CEffectHub* pHub = GetEffectHub();
    return pHub != nullptr && dwKind < kStageEffectEntryCount ? pHub->GetTables().GetStageEffectSound(dwKind)
                                                              : kStageEffectNone;
  }
  uint32_t GetFrameCounter() const override {
    const CEffectHub* pHub = GetEffectHub();
    return pHub != nullptr ? pHub->GetFrameCounter() : 0;
  }
  uint32_t FindInstance(uint32_t dwType) override {
    CEffectHub* pHub = GetEffectHub();
    return pHub != nullptr ? pHub->FindInstance(dwType) : kEffectHandleNone;
  }
  uint32_t TakeInstance(uint32_t dwType) override {
    CEffectHub* pHub = GetEffectHub();
    uint32_t dwHandle = kEffectHandleNone;
    // The returned pointer decides success; when it is null the handle is reported as none,
    // whatever the hub wrote to dwHandle.
    return pHub != nullptr && pHub->TakeInstance(dwType, &dwHandle) != nullptr ? dwHandle : kEffectHandleNone;
  }
  bool HasInstance(uint32_t dwHandle) override { return Instance(dwHandle) != nullptr; }
  bool IsInstanceRunning(uint32_t dwHandle) override { return IsNormalEffectPlaying(Instance(dwHandle)); }
  // True means that the handle had an instance, which is then marked running and started. What
  // Start itself did is not reported.
  bool StartInstance(uint32_t dwHandle, const S_VECTOR4& vPosition, float fScale, uint32_t dwOptions) override {
    CNormalEffectObject* pInstance = Running(dwHandle);
    if (pInstance != nullptr) pInstance->Start(vPosition, fScale, dwOptions);
    return pInstance != nullptr;
  }
  bool StartInstanceWithMatrix(uint32_t dwHandle, const S_MATRIX44& mMatrix, float fScale,
                               uint32_t dwOptions) override {
    CNormalEffectObject* pInstance = Running(dwHandle);
    if (pInstance != nullptr) pInstance->StartWithMatrix(mMatrix, fScale, dwOptions);
    return pInstance != nullptr;
  }
  bool StartInstanceAtEmitterMatrix(uint32_t dwHandle, uint32_t dwValue, const S_MATRIX44& mMatrix,
                                    uint32_t dwOptions) override {
    CNormalEffectObject* pInstance = Running(dwHandle);
    if (pInstance != nullptr) pInstance->StartAtEmitterMatrix(dwValue, mMatrix, nullptr, dwOptions);
    return pInstance != nullptr;
  }
  // Goes through Instance, not Running, so scaling or moving an effect does not mark it running;
  // an unknown handle is ignored.
  void SetInstanceScale(uint32_t dwHandle, float fScale) override {
    if (CNormalEffectObject* pInstance = Instance(dwHandle)) pInstance->SetScale(fScale);
  }
  void SetInstanceTranslation(uint32_t dwHandle, const S_VECTOR4& vPosition) override {
    if (CNormalEffectObject* pInstance = Instance(dwHandle)) pInstance->SetTranslation(vPosition);
  }
  void StopInstance(uint32_t dwHandle, bool bLetFinish) override {
    if (CEffectHub* pHub = GetEffectHub()) pHub->StopInstance(dwHandle, bLetFinish ? 1 : 0);
  }
  // The caller gets only success or failure and no handle, so an effect begun this way can't be
  // moved or stopped through this interface by what the call returns.
  bool PlayEffect(uint32_t dwType, const S_VECTOR4& vPoint, const S_VECTOR4* pSecond, uint32_t dwValue) override {
    CEffectHub* pHub = GetEffectHub();
    return pHub != nullptr && pHub->PlayEffect(dwType, vPoint, pSecond, dwValue);
  }
  bool PlayEffectMatrix(uint32_t dwType, const S_MATRIX44& mMatrix, uint32_t dwValue) override {
    CEffectHub* pHub = GetEffectHub();
    return pHub != nullptr && pHub->PlayEffectMatrix(dwType, mMatrix, dwValue);
  }

  int32_t GetStageNumber() const override {
    const CGameFlow* pFlow = GetGameFlow();
    return pFlow != nullptr ? pFlow->m_iStage : -1;
  }
  bool IsTimeStopped() const override { return GetGameModeState().TestFlags(kGameModeFlagTimeStop); }
  uint32_t GetPlayerCount() const override {
    const uint32_t dwPlayers = GetPlayerInfo().m_dwPlayerCount;
    // Capped at two players: a count of 1 stays 1, a count of 4 becomes 2.
    return dwPlayers < 2 ? dwPlayers : 2;
  }
  // The index is tested against the capped count, so player 2 is refused even in a battle of four.
  // On false neither output is written.
  bool GetPlayerCamera(uint32_t dwPlayer, S_VECTOR4* pEye, S_VECTOR4* pTarget) const override {
    const CView* pView = dwPlayer < GetPlayerCount() ? GetPlayerView(dwPlayer) : nullptr;
    if (pView == nullptr) return false;
    *pEye = pView->m_vEye;
    *pTarget = pView->m_vTarget;
    return true;
  }
  float GetNearestViewDistance(const S_VECTOR4& vPoint) const override {
    // The qualification is needed: this member hides the namespace function of the same name, and
    // an unqualified call would recurse without end.
    return Effect::GetNearestViewDistance(vPoint);
  }
  S_VECTOR4 PlaceOnGround(const S_VECTOR4& vPoint, float fOffset) const override {
    return PlaceOnEffectGround(vPoint, fOffset, false);
  }

  uint32_t GetBoatCount() const override {
    const CStageBoatManager* pBoats = CStageBoatManager::Get();
    // A stage without water reports no boats even when the manager exists. GetBoat does not repeat
    // that test, so loops should be bounded by this count.
    return pBoats != nullptr && StageHasWater() ? pBoats->m_nBoatCount : 0;
  }
  bool GetBoat(uint32_t i, S_MATRIX44* pWorld, S_VECTOR4* pVelocity) const override {
    const CStageBoatManager* pBoats = CStageBoatManager::Get();
    const CBoat* pBoat = pBoats != nullptr ? pBoats->GetBoat(i) : nullptr;
    // A boat without an object has no world matrix to give, so an index below the count can still
    // fail and the result must be checked.
    if (pBoat == nullptr || pBoat->m_pObject == nullptr) return false;
    *pWorld = pBoat->m_pObject->mWorld;
    *pVelocity = pBoat->m_vVelocity;
    return true;
  }
  uint32_t GetGimmickCount(uint32_t dwGroup) const override {
    const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
    if (pGimmicks == nullptr) return 0;
    if (dwGroup == 0) {
      const bool bShips = pGimmicks->m_pShips != nullptr && CStageShipManager::Get() != nullptr;
      // A fixed three, not the number of ships present; GetGimmick refuses those the stage lacks.
      return bShips ? kFollowedShips : 0;
    }
    return pGimmicks->GetValue(kBreakableSelector);
  }
  bool GetGimmick(uint32_t dwGroup, uint32_t i, S_MATRIX44* pWorld, uint32_t* pdwState) const override {
    const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
    if (pGimmicks == nullptr) return false;
    const S_COLL_PIECE* pObject = nullptr;
    uint32_t dwState = 0;
    if (dwGroup == 0) {
      const uint32_t dwShip = kFirstFollowedShip + i;
      // Index 0 means ship 1, so with three ships (0 to 2) indices 0 and 1 work and index 2, ship
      // 3, is refused. The test on i also catches wrap-around: 0xFFFFFFFF would give ship 0 and
      // pass the count test.
      if (pGimmicks->m_pShips == nullptr || i >= kFollowedShips || dwShip >= pGimmicks->m_nShipCount) return false;
      pObject = pGimmicks->m_pShips[dwShip].m_pHull;
      dwState = static_cast<uint32_t>(pGimmicks->m_pShips[dwShip].m_nState);
    } else {
      // Bounded by the array's own count, not by the value GetGimmickCount returns.
      if (pGimmicks->m_pBreakables == nullptr || i >= pGimmicks->m_nBreakableCount) return false;
      pObject = pGimmicks->m_pBreakables[i].m_pObject;
      dwState = pGimmicks->m_pBreakables[i].m_nState;
    }
    // Shared by both groups and made before either output is written, so a false result leaves the
    // caller's matrix and state as they were.
    if (pObject == nullptr) return false;
    *pWorld = pObject->mWorld;
    *pdwState = dwState;
    return true;
  }

 private:
  static CNormalEffectObject* Instance(uint32_t dwHandle) {
    CEffectHub* pHub = GetEffectHub();
    return pHub != nullptr ? pHub->GetNormalEffectObject(dwHandle) : nullptr;
  }
  // The instance marked running, as a start leaves it.
  static CNormalEffectObject* Running(uint32_t dwHandle) {
    CNormalEffectObject* pInstance = Instance(dwHandle);
    // Set before the caller's start call and ORed in, which keeps the instance's other flags.
    if (pInstance != nullptr) pInstance->m_dwFlags |= kNormalEffectRunning;
    return pInstance;
  }
};

CEffectHubManagerHost g_Host;

}  // namespace

// Never null, even with no hub; the object is static, so callers must not delete it.
IEffectManagerHost* GetEffectManagerHost() { return &g_Host; }

}  // namespace Effect

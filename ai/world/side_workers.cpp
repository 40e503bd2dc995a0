#include "ai/world/side_workers.h"

#include <iterator>

#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "ai/officer/officer_ai_record.h"
#include "battle/core/battle_state.h"
#include "battle/tables/param_tables.h"

namespace {

// Motion row flag bit of a work motion (repairing, building).
constexpr uint32_t kWorkMotionBit = 6;
// Member masks hold one bit per member.
constexpr uint32_t kMemberMaskBits = 32;

void ClearWorker(S_SIDE_WORKER* pWorker) { *pWorker = S_SIDE_WORKER{}; }

// Member 0 is the unit's own unit type; member m of the others is entry m of the job
// row's 30 forms (entry 0 being the none form).
int32_t MemberUnitType(const S_UNIT& unit, uint32_t dwMember) {
  if (dwMember == 0) return static_cast<int32_t>(unit.m_dwUnitType);
  const S_JOB_DATA* pJob = GetJobData(unit.m_dwJob);
  if (pJob == nullptr || dwMember > std::size(pJob->m_nForm)) return static_cast<int32_t>(kUnitTypeNone);
  return pJob->m_nForm[dwMember - 1];
}

bool IsMemberOfClass(const S_UNIT& unit, uint32_t dwMember, int32_t nClass) {
  const int32_t nType = MemberUnitType(unit, dwMember);
  if (nType < 0) return false;
  const S_UNIT_TYPE* pType = GetUnitTypeData(static_cast<uint32_t>(nType));
  return pType != nullptr && pType->m_nWord[S_UNIT_TYPE::kWordVariant] == nClass;
}

void RefreshWorkers(std::span<const S_UNIT_AI> unitAi, SideWorkers& workers, bool bPlayerNear, int32_t nClass) {
  const CBattleState* pState = GetBattleState();
  for (S_SIDE_WORKER& worker : workers) {
    const uint32_t dwUnit = worker.m_wUnit;
    if (dwUnit == kAiNoUnit) continue;
    if (pState == nullptr || dwUnit >= kUnitCount || dwUnit >= unitAi.size() ||
        (unitAi[dwUnit].m_dwFlags & kUnitAiActive) == 0) {
      ClearWorker(&worker);
      continue;
    }
    const S_UNIT& unit = pState->m_Unit[dwUnit];
    const uint32_t dwMember = worker.m_wMember;
    if (dwMember >= unit.m_dwWord7 || dwMember >= kMemberMaskBits || !IsMemberOfClass(unit, dwMember, nClass) ||
        (unit.m_dwFirstMask & (1u << dwMember)) == 0) {
      ClearWorker(&worker);
      continue;
    }
    if ((unit.m_dwSecondMask & (1u << dwMember)) != 0) continue;
    // An abstract member keeps its place while nobody watches; in a player's sight the
    // place goes to a soldier on the field.
    if (bPlayerNear) {
      ClearWorker(&worker);
    } else {
      worker.m_wOfficer = static_cast<uint16_t>(kAiNoOfficer);
    }
  }
}

// The officer's actor plays a motion whose row is marked as work.
bool IsOfficerAtWork(uint32_t dwOfficer) {
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr) return false;
  const CActData* pActor = pMgr->m_pActWorld->FindActorByNumber(static_cast<int32_t>(dwOfficer));
  if (pActor == nullptr) return false;
  const CUnitMotionData* pData = pActor->GetUnitData();
  if (pData == nullptr) return false;
  const S_MOTION_ROW* pRow = pData->GetMotionRow(pActor->m_nMotion);
  return pRow != nullptr && TestRowBit(pRow->adwFlags, kWorkMotionBit);
}

}  // namespace

void ClearSideWorkers(SideWorkers& workers) {
  for (S_SIDE_WORKER& worker : workers) ClearWorker(&worker);
}

void RefreshSlotWorkers(std::span<const S_UNIT_AI> unitAi, SideWorkers& workers, bool bPlayerNear) {
  RefreshWorkers(unitAi, workers, bPlayerNear, kSlotWorkerClass);
}

void RefreshAssignmentWorkers(std::span<const S_UNIT_AI> unitAi, SideWorkers& workers, bool bPlayerNear) {
  RefreshWorkers(unitAi, workers, bPlayerNear, kAssignmentWorkerClass);
}

bool AddSlotWorker(SideWorkers& workers, uint32_t dwCount, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer) {
  const uint32_t dwWalk = dwCount < kPostWorkerCount ? dwCount : kPostWorkerCount;
  S_SIDE_WORKER* pFree = nullptr;
  for (uint32_t i = 0; i < dwWalk; ++i) {
    S_SIDE_WORKER& worker = workers[i];
    if (worker.m_wUnit == kAiNoUnit) {
      pFree = &worker;
    } else if (worker.m_wUnit == dwUnit && worker.m_wMember == dwMember) {
      worker.m_wOfficer = static_cast<uint16_t>(dwOfficer);
      return true;
    }
  }
  if (pFree == nullptr) return false;
  pFree->m_wUnit = static_cast<uint16_t>(dwUnit);
  pFree->m_wOfficer = static_cast<uint16_t>(dwOfficer);
  pFree->m_wMember = static_cast<uint16_t>(dwMember);
  return true;
}

uint32_t CountSlotWorkers(std::span<const S_OFFICER_AI> officerAi, const SideWorkers& workers) {
  uint32_t dwCount = 0;
  for (const S_SIDE_WORKER& worker : workers) {
    if (worker.m_wUnit == kAiNoUnit) continue;
    const uint32_t dwOfficer = worker.m_wOfficer;
    // An officer index past the records is no officer: the member works in the
    // abstract.
    if (dwOfficer >= kAiNoOfficer) {
      ++dwCount;
    } else if (dwOfficer < officerAi.size() && (officerAi[dwOfficer].m_dwFlags & kOfficerAiActive) != 0 &&
               IsOfficerAtWork(dwOfficer)) {
      ++dwCount;
    }
  }
  return dwCount;
}

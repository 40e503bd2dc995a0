/*
 * Finds the base a troop is bound to, with a garrison or go-to-base order outranking its movement
 * state.
 */
#include "ai/driver/troop_base.h"

#include "ai/world/ai_records.h"

namespace {

constexpr uint32_t kTroopBaseOrderGarrison = 10;
constexpr uint32_t kTroopBaseOrderGoToBase = 11;
constexpr uint32_t kTroopBaseStateHold = 9;
constexpr uint32_t kTroopBaseStateToBase = 10;

}  // namespace

uint32_t GetTroopBoundBase(const S_TROOP_AI* pTroop) {
  if (pTroop == nullptr) return kAiNoBase;
  uint32_t dwBase = kAiNoBase;
  const uint32_t dwOrder = pTroop->m_dwTacticalOrder;
  if (dwOrder == kTroopBaseOrderGarrison || dwOrder == kTroopBaseOrderGoToBase) {
    dwBase = pTroop->m_byTacticalSpot;
  } else if (pTroop->m_dwMoveState == kTroopBaseStateHold || pTroop->m_dwMoveState == kTroopBaseStateToBase) {
    dwBase = pTroop->m_byMoveSpot;
  }
  // An order's spot that names no base ends up as kAiNoBase here; the movement spot is not tried
  // instead.
  return dwBase < kAiNoBase ? dwBase : kAiNoBase;
}

/*
 * Copies one kind's range row out of the raw AI parameter table and turns its join radius into a
 * height-corrected reach, with overloads that take the table from the AI world.
 */
#include "ai/driver/ai_kind_range.h"

#include <cstring>

#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/world/ai_world_parts.h"

namespace {

constexpr float kKindRangeMaxReach = 10000.0f;

}  // namespace

S_AI_KIND_RANGE GetAiKindRange(AiParamTable table, uint32_t dwAiKind) {
  S_AI_KIND_RANGE entry{};
  // A table too short for the whole range block gives a zeroed entry even for a low kind.
  if (dwAiKind >= kAiKindRangeCount || table.size_bytes() < kAiKindRangeBytes) return entry;
  const auto* pbyTable = reinterpret_cast<const uint8_t*>(table.data());
  std::memcpy(&entry, pbyTable + dwAiKind * sizeof(S_AI_KIND_RANGE), sizeof(S_AI_KIND_RANGE));
  return entry;
}

S_AI_KIND_RANGE GetAiKindRange(uint32_t dwAiKind) {
  const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts();
  if (pWorld == nullptr || pWorld->m_pAiParam == nullptr) return S_AI_KIND_RANGE{};
  return GetAiKindRange(AiParamTable(pWorld->m_pAiParam, pWorld->m_dwAiParamRows), dwAiKind);
}

float GetRangedReach(AiParamTable table, const S_OFFICER_AI& officer, float fTargetHeight) {
  // -1 marks a kind that isn't ranged, distinct from 0, a ranged officer with no reach left.
  if (!IsRangedKind(&officer)) return -1.0f;
  const double dJoin = GetAiKindRange(table, officer.m_nAiKind).wJoinRadius;
  // With radius 500, a target 200 higher leaves 300, one 200 lower gives 700.
  const float fReach =
      static_cast<float>(dJoin - (static_cast<double>(fTargetHeight) - static_cast<double>(officer.m_vPos[1])));
  if (fReach < 0.0f) return 0.0f;
  if (fReach >= kKindRangeMaxReach) return kKindRangeMaxReach;
  return fReach;
}

float GetRangedReach(const S_OFFICER_AI& officer, float fTargetHeight) {
  const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts();
  // Without a table the radius is 0, yet a target 50 lower still yields 50.
  const AiParamTable table = pWorld != nullptr && pWorld->m_pAiParam != nullptr
                                 ? AiParamTable(pWorld->m_pAiParam, pWorld->m_dwAiParamRows)
                                 : AiParamTable();
  return GetRangedReach(table, officer, fTargetHeight);
}

/*
 * Looks up the area cell under an officer and compares its default node with the officer's
 * recorded area.
 */
#include "ai/officer/officer_attackable.h"

#include "ai/officer/officer_ai_record.h"
#include "battle/core/area_grid.h"

bool IsOnBaseSiteCellOfOwnArea(const S_OFFICER_AI& officer) {
  const S_AREA_CELL& cell = GetAreaCell(GetAreaCellOfPosition(officer.m_vPos));
  return cell.m_byBaseSlot < kBaseSlotCount && cell.m_byDefaultNode == officer.m_nAreaId;
}

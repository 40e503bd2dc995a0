/*
 * Turns an officer entry's actor number into a position, an area and a compact save record.
 * GetOfficerActorPosition does the lookup for the other two functions, and its result tells them
 * whether the actor exists. When it fails, the area lookup stops early, while the save still
 * writes a complete record with neutral values.
 */
#include "battle/core/officer_entry.h"

#include <cmath>
#include <cstring>

#include "battle/records/area_records.h"
#include "battle/services/battle_actor_services.h"
#include "battle/core/battle_geometry.h"

bool GetOfficerActorPosition(const S_OFFICER_ENTRY& entry, float (&vPosition)[4]) {
  float vActor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // The range test comes first, so an out-of-range actor number never reaches GetActorPosition.
  const bool bFound = entry.m_dwActor < kOfficerEntryCount && GetActorPosition(entry.m_dwActor, vActor);
  vPosition[0] = bFound ? vActor[0] : 0.0f;
  vPosition[1] = bFound ? vActor[1] : 0.0f;
  vPosition[2] = bFound ? vActor[2] : 0.0f;
  vPosition[3] = 1.0f;
  return bFound;
}

uint32_t GetOfficerEntryAreaId(const S_OFFICER_ENTRY& entry) {
  float vPosition[4];
  if (!GetOfficerActorPosition(entry, vPosition)) return kAreaNodeCount;
  return GetAreaIdAt(vPosition);
}

void SaveOfficerEntry(const S_OFFICER_ENTRY& entry, S_OFFICER_SAVE* pSave) {
  float vPosition[4];
  float fYaw = 0.0f;
  float fLife = 0.0f;
  // Yaw and life start at 0, so a missing actor needs no branch of its own.
  if (GetOfficerActorPosition(entry, vPosition)) {
    GetActorYaw(entry.m_dwActor, &fYaw);
    GetActorLife(entry.m_dwActor, &fLife);
  }
  pSave->m_vPos[0] = vPosition[0];
  pSave->m_vPos[1] = vPosition[1];
  pSave->m_vPos[2] = vPosition[2];
  pSave->m_fHeading = fYaw;
  // Truncated toward zero and kept in range (NaN saves 0).
  const float fTruncated = std::trunc(fLife);
  // The range is tested before the cast, because converting an out-of-range float is undefined:
  // 99.9 saves 99, 40000.7 saves 32767.
  pSave->m_nLife = !(fTruncated == fTruncated) ? int16_t{0}
                   : fTruncated >= 32767.0f    ? int16_t{32767}
                   : fTruncated <= -32768.0f   ? int16_t{-32768}
                                               : static_cast<int16_t>(fTruncated);
  pSave->m_wActor = static_cast<uint16_t>(entry.m_dwActor);
  pSave->m_wUnitType = static_cast<uint16_t>(entry.m_dwUnitType);
  pSave->m_wUnit = static_cast<uint16_t>(entry.m_dwUnit);
  pSave->m_byMember = static_cast<uint8_t>(entry.m_dwMember);
  pSave->m_byItemKind = static_cast<uint8_t>(entry.m_dwItemKind);
  pSave->m_byFlags = entry.m_byFlags;
  pSave->m_byUnused = 0;
}

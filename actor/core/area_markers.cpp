#include <cstring>

#include "actor/core/action_mgr.h"

void CActionMgr::ClearAreaMarkers() {
  for (S_AREA_MARKER& marker : m_aAreaMarkers) marker.bActive = 0;
}

void CActionMgr::AddAreaMarker(const float (&vPos)[4], float fAngle, uint8_t bId, uint8_t bKind) {
  // One marker per id: a gimmick that places its zone again leaves the first in place.
  for (const S_AREA_MARKER& marker : m_aAreaMarkers) {
    if (marker.bActive != 0 && marker.bId == bId) return;
  }
  for (S_AREA_MARKER& marker : m_aAreaMarkers) {
    if (marker.bActive != 0) continue;
    std::memcpy(marker.vPos, vPos, sizeof(marker.vPos));
    marker.fAngle = fAngle;
    marker.bId = bId;
    marker.bKind = bKind;
    marker.bActive = 1;
    return;
  }
}

void CActionMgr::RemoveAreaMarker(uint8_t bId) {
  for (S_AREA_MARKER& marker : m_aAreaMarkers) {
    if (marker.bActive != 0 && marker.bId == bId) marker.bActive = 0;
  }
}

/*
 * Gives a new base its starting values; its side, troop, area node, base slot and own index start
 * at the size of their arrays and so name nothing.
 */
#include "battle/records/base_record.h"

#include <cstring>

S_BASE::S_BASE() {
  for (S_POST& post : m_Post) {
    ResetPosition(post.m_vPos);
    for (int32_t& nWord : post.m_nWord) nWord = 0;
    post.m_fHeading = 0.0f;
    post.m_dwState = 0;
    post.m_dwAreaNode = kAreaNodeCount;
    post.m_dwWord = 0;
  }
  m_dwIndex = kBaseCount;
  // One above the valid kinds 0 to 6, so it matches none of them.
  m_dwPlaceKind = 7;
  m_dwPlaceNode = kAreaNodeCount;
  m_dwPlaceSlot = kBaseSlotCount;
  std::memset(m_szName, 0, sizeof(m_szName));
  for (S_POINT& point : m_Point) {
    ResetPosition(point.m_vPos);
    point.m_dwWord = 0;
    point.m_dwState = 6;
  }
  // Nothing reads this field before it is written; it starts zeroed all the same.
  for (float& f : m_vUnnamed) f = 0.0f;
  m_Gauge = {0, 60};
  m_dwSide = kSideCount;
  m_nValue = kValueLimit;
  // Kinds 0 and 1 take part in the battle, so a new base stays out until its kind is set.
  m_dwKind = 2;
  m_dwTroop = kTroopCount;
  m_dwSide2 = kSideCount;
  m_dwWord = 0;
  m_Gauge2 = {0, 60};
  m_Gauge3 = {0, 30};
  m_dwWord2 = 9;
  m_dwStatus6 = 20;
  m_byFlag = 0;
  for (auto& vPosition : m_vPosition) ResetPosition(vPosition);
  for (uint32_t& dwWord : m_dwPositionWord) dwWord = 0;
  m_dwWord3 = 0;
  m_dwWordPair[0] = m_dwWordPair[1] = 9;
}

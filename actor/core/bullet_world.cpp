/*
 * Manages a fixed pool of projectile records and a pool of timed emitters, together with the bit
 * sets that remember which actors were hit. Records stay in place in m_aBullets while m_Live lists
 * the ones in use, so Reset and Clear empty the list and the active flags together.
 */
#include "actor/core/bullet_world.h"

#include <cstring>

#include "actor/core/bullet_data.h"
#include "actor/core/unit_motion_data.h"

void CBullet::ResetRecord() {
  // The index is the record's place in the pool, so it is carried over the memset that wipes
  // everything else.
  const uint8_t bIndex = m_bIndex;
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  m_vPos[3] = 1.0f;
  m_qRoll[3] = 1.0f;
  m_wType = kBulletTypeNone;
  m_bGroundKind = 0x3f;
  m_nOwner = kBulletOwnerNone;
  m_cNode = -1;
  m_bSide = 3;
  m_bFirstHit = 1;
  m_bIndex = bIndex;
}

int32_t CBullet::GetAttackLevel() const {
  // Level 3 means not set: the bullet's own level wins, then its data row, then its record.
  if (m_nAttackLevel != 3) return m_nAttackLevel;
  if (m_pData != nullptr && m_pData->attack.byAttackLevel < 3) return m_pData->attack.byAttackLevel;
  if (m_pRecord != nullptr && m_pRecord->byAttackLevel < 3) return m_pRecord->byAttackLevel;
  return 3;
}

uint32_t CBullet::GetFlags() const { return m_pData != nullptr ? m_pData->dwFlags : 0; }

CBulletWorld::CBulletWorld() {
  std::memset(static_cast<void*>(m_aEmitters), 0, sizeof(m_aEmitters));
  Reset();
}

void CBulletWorld::Reset() {
  m_Live.Clear();
  for (uint32_t i = 0; i < kBulletCount; ++i) {
    // Set before ResetRecord, which preserves the index it finds.
    m_aBullets[i].m_bIndex = static_cast<uint8_t>(i);
    m_aBullets[i].ResetRecord();
  }
  // A restart is the battle from its start again: no gimmick's emitter runs on.
  for (S_BULLET_EMITTER& e : m_aEmitters) e.m_bActive = 0;
}

void CBulletWorld::Clear() {
  m_Live.Clear();
  // Unlike Reset, only the active flags are dropped; the other fields keep their old values.
  for (CBullet& b : m_aBullets) b.m_bActive = 0;
  for (S_BULLET_EMITTER& e : m_aEmitters) e.m_bActive = 0;
}

S_BULLET_EMITTER* CBulletWorld::AddTimedRecord(const float (&vPos)[4], const float (&vDir)[4], uint32_t dwSideMask) {
  for (S_BULLET_EMITTER& e : m_aEmitters) {
    if (e.m_bActive != 0) continue;
    e.m_bActive = 1;
    e.m_nCounter = 0;
    e.m_nDuration = 30;
    std::memcpy(e.m_vPos, vPos, sizeof(e.m_vPos));
    std::memcpy(e.m_vDir, vDir, sizeof(e.m_vDir));
    e.m_dwSideMask = dwSideMask;
    return &e;
  }
  return nullptr;
}

void CBulletWorld::DetachModel(const CModelObj* pModel) {
  if (pModel == nullptr) return;
  for (CBullet* pBullet : m_Live) {
    if (pBullet->m_pModel != pModel) continue;
    pBullet->m_pModel = nullptr;
    pBullet->m_cNode = -1;
  }
}

void SetActorBit(int32_t nNumber, uint32_t (&adwSet)[5]) {
  if (nNumber < 0 || nNumber >= kBulletActorCount) return;
  // Actor 70 is bit 6 of word 2 (70 >> 5 = 2, 70 & 31 = 6).
  adwSet[nNumber >> 5] |= 1u << (nNumber & 31);
}

bool TestActorBit(int32_t nNumber, const uint32_t (&adwSet)[5]) {
  if (nNumber < 0 || nNumber >= kBulletActorCount) return false;
  return (adwSet[nNumber >> 5] & (1u << (nNumber & 31))) != 0;
}

#include "actor/core/bullet_world.h"

#include <cstring>

CBulletWorld::CBulletWorld() {
  std::memset(static_cast<void*>(m_aBullets), 0, sizeof(m_aBullets));
  for (uint32_t i = 0; i < kBulletCount; ++i) {
    CBullet& b = m_aBullets[i];
    b.m_vPos[3] = 1.0f;
    b.m_qRoll[3] = 1.0f;
    b.m_wType = 256;
    b.m_bGroundKind = 0x3f;
    b.m_nOwner = 150;
    b.m_cNode = -1;
    b.m_bSide = 3;
    b.m_bIndex = static_cast<uint8_t>(i);
  }
}

void CBulletWorld::DetachModel(const CModelObj* pModel) {
  if (pModel == nullptr) return;
  for (CBullet* pBullet : m_Live) {
    if (pBullet->m_pModel != pModel) continue;
    pBullet->m_pModel = nullptr;
    pBullet->m_cNode = -1;
  }
}

// The bullet world's records: the pool of projectiles and the list of live ones, and
// what the model world asks of it when an entry is released. Firing, flight and hits
// come with the rest of the bullet world.
#pragma once

#include <cstdint>

#include "actor/core/act_list.h"

class CModelObj;
struct S_BULLET_DATA_ROW;

// One projectile. A record is free while m_bActive is 0.
struct CBullet {
  float m_vPos[4];
  float m_vAngles[4];  // pitch, yaw, 0, 0
  float m_vPrevPos[4];
  float m_vVelocity[4];
  float m_qRoll[4];
  uint32_t m_dwHitSet[5];  // actor numbers 0-149 hit so far
  const void* m_pLastObject;
  float m_fLife;
  float m_fAge;
  const S_BULLET_DATA_ROW* m_pData;
  uint16_t m_wType;  // 256: none
  uint8_t m_bSideMask;
  uint8_t m_bGroundKind;
  int16_t m_nOwner;  // 150: none
  const void* m_pRecord;
  CModelObj* m_pModel;  // the model entry it sits on, or null
  float m_fShapeYaw;
  int32_t m_nAttackLevel;
  int8_t m_cNode;  // node on m_pModel; -1 none
  uint8_t m_bOwnerFlag;
  uint8_t m_bActive;
  uint8_t m_bRockState;
  float m_fSpin;
  uint8_t m_bSide;
  uint8_t m_bIndex;
  uint8_t m_bPierce;
  uint8_t m_bFirstHit;
  uint8_t m_abVisible[2];  // per view: inside the view this frame (the culling sets it)
};

class CBulletWorld {
 public:
  static constexpr uint32_t kBulletCount = 100;

  CBulletWorld();

  // Every live bullet that sits on the entry loses it; its node becomes -1.
  void DetachModel(const CModelObj* pModel);

  CBullet m_aBullets[kBulletCount];
  CActList<CBullet, kBulletCount> m_Live;
};

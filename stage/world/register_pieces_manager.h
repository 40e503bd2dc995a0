// The registered pieces: up to 16 requests to throw the debris models of a broken
// part (a wrecked siege engine, a shattered bullet, a destroyed placed object). Adding
// a request plays the part's break sound and effect; each view activates a request
// once, when it is in view, and the stage's model-set pass then throws one rigid body
// per debris model until they expire and the slot is freed. Main thread only.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"
#include "stage/world/stage_heap_object.h"
#include "view/core/frustum_planes.h"

struct S_REGISTERED_PIECE {
  S_VECTOR4 vPosition;
  S_VECTOR4 vRotation;  // x, y, z angles
  S_VECTOR4 vVelocity;
  uint8_t abyPending[2];  // per view: not looked at yet
  uint32_t dwPart;        // kNoPart none
  uint8_t abyActive[2];   // per view: in view, throwing its debris
  // The part's debris list entry (part, count n, n model indices); null none.
  const uint32_t* pDebrisList;
  uint32_t adwSpawnCount[2];
  float fVerticalRadius;    // margin against the top and bottom planes
  float fHorizontalRadius;  // margin against the left, right and near planes
};

class CRegisterPiecesManager : public CStageHeapObject {
 public:
  static constexpr uint32_t kSlotCount = 16;
  static constexpr uint32_t kNoPart = 0x7FFFFFFF;
  // Farthest distance beyond the near plane at which a request is taken.
  static constexpr float kFarLimit = 5000.0f;

  static CRegisterPiecesManager* Create();
  static CRegisterPiecesManager* Get();
  static void Destroy();

  // Debris of the first placement part of the type (siege engines 12 to 16, bullets
  // 17 to 19), thrown from rest. False when every slot is in use.
  bool AddPiece(uint32_t dwType, const S_VECTOR4& vPosition, const S_VECTOR4& vRotation);
  // Debris of a destroyed placed object with its own pose, velocity and radii.
  bool AddObjectPiece(uint32_t dwPart, const S_VECTOR4& vPosition, const S_VECTOR4& vRotation,
                      const S_VECTOR4& vVelocity, float fHorizontalRadius, float fVerticalRadius);
  // The view's look at its pending requests against its six frustum planes (left,
  // right, top, bottom, near, far). A request out of view is dropped for the view; one
  // whose part has no debris entry (or one without models) is freed at once.
  void ActivateForView(int nView, const S_PLANE4* pPlanes);
  // The break sound and effect of a new request.
  void PlayPieceSoundAndEffect(uint32_t dwSlot);
  // All bodies of the slot have expired: the slot is free again.
  void ReleasePiece(uint32_t dwSlot);

  bool IsSlotFree(uint32_t dwSlot) const;
  const S_REGISTERED_PIECE* GetSlot(uint32_t dwSlot) const { return dwSlot < kSlotCount ? &m_aSlot[dwSlot] : nullptr; }
  S_REGISTERED_PIECE* GetSlot(uint32_t dwSlot) { return dwSlot < kSlotCount ? &m_aSlot[dwSlot] : nullptr; }

  // The sound (1342 none) and effect (-1 none) of a part's type number and record.
  struct S_PIECE_CUE {
    uint32_t dwSound;
    int32_t nEffect;
  };
  static S_PIECE_CUE ChoosePieceCue(uint32_t dwTypeNumber, int32_t nKind, int32_t nSiegeRole, int32_t nRole);

 private:
  int32_t FindFreeSlot() const;

  S_REGISTERED_PIECE m_aSlot[kSlotCount];
};

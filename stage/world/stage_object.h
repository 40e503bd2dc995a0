// The placed stage objects: one record per member of every placed group, and what its
// object type makes of it: how it is struck and broken, how gates and other movable
// objects swing open and shut or spin, their sounds, their boxes, how a broken object
// is given back, and their part of the interim save. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"
#include "stage/world/opl_format.h"

namespace zeb2 {
class CModelData;
}

// The entry of the group table that the objects of one placed instance share.
struct S_STAGE_GROUP_STATE {
  int32_t nPercent;      // 0 to 100; a broken gate is given back at 100
  uint32_t dwRequest;    // 0 be closed, 1 open (animated), 2 close (animated), 3 be open
  uint32_t dwGroup;      // the instance's group number
  float fHitPoints;      // 100 from the build
  float fMaxHitPoints;   // 100 from the build
  uint32_t dwThird;      // set with the hit points by the siege manager
  uint32_t dwSide;       // with hitResponse 3, the side an attacker's mask must hold
  uint32_t dwUnused;
};
static_assert(sizeof(S_STAGE_GROUP_STATE) == 32);

// Motion requests of the group entry.
enum : uint32_t { kStageRequestClosed = 0, kStageRequestOpen = 1, kStageRequestClose = 2, kStageRequestBeOpen = 3 };
// Motion states.
enum : uint32_t { kStageMotionClosed = 0, kStageMotionOpening = 1, kStageMotionOpen = 2, kStageMotionClosing = 3 };
// The object's kind word: what the collision walks see of it.
enum : uint32_t { kStageKindStanding = 0, kStageKindSwinging = 1, kStageKindMoved = 2, kStageKindRemoved = 3 };
// Update classes.
enum : uint32_t { kStageClassFixed = 0, kStageClassDynamic = 1, kStageClassMovable = 3 };

// A link of an object into the collision hash.
struct S_COLL_HASH_LINK {
  const void* pPiece;
  int32_t nLevel;
  int32_t nBucket;
};

// One placed stage object (a run-time record; the visibility grid keeps its own links
// and view state in the stage's drawable pieces).
struct S_COLL_PIECE {
  S_MATRIX44 mWorld;  // row 3 is the translation
  S_VECTOR4 vModelMin, vModelMax;            // the model's box in the object's space
  S_VECTOR4 vWorldModelMin, vWorldModelMax;  // its axis-aligned box in the world
  S_VECTOR4 vWorldCentre;                    // w 1
  S_VECTOR4 vLocalMin, vLocalMax;            // the collision box in the object's space
  S_VECTOR4 vWorldMin, vWorldMax;            // its axis-aligned box in the world
  const S_OPL_INSTANCE* pInstance;
  const S_OPL_MEMBER* pMember;
  float afScale[2];  // 1.0 from the build
  uint32_t dwPart;
  int32_t nGimmickGroup;  // -1 none
  int32_t nGimmickIndex;  // -1 none
  uint32_t dwSpare0;
  S_VECTOR4 vAltPosition;   // pivot of the animated motion; absolute for manager objects
  S_VECTOR4 vAnimRotation;  // the animated x, y, z angles
  S_VECTOR4 vPosition;
  S_VECTOR4 vBaseRotation;  // member angles plus instance angles
  S_VECTOR4 vHitDirection;  // of the last hit; the debris's velocity when it breaks
  zeb2::CModelData* apModel[4];  // the part's three model slots and its collision model
  uint32_t dwType;
  uint32_t dwSpare1;
  uint32_t dwDamageState;  // 0 intact, 1 struck, 2 broken
  uint32_t dwMotionState;
  uint32_t dwKind;
  S_STAGE_GROUP_STATE* pGroup;
  uint32_t dwState;  // update class
  uint32_t dwEffectSwitch;
  uint32_t dwSoundHandle;
  uint8_t bySoundPlaying;
  const uint8_t* pMesh;  // its collision block
  S_COLL_HASH_LINK aHashLink[4];
  float fHorizontalExtent;
  float fLocalDiagonal;
  float fFlatWorldDiagonal;
  uint32_t dwQueryStamp;
  // The rotate-translate matrix of the base pose as last composed, with the pose it
  // was composed from: a moving object's base pose rarely changes, its matrix is
  // composed again only when it does.
  S_MATRIX44 mBaseCache;
  S_VECTOR4 vBaseCacheRotation;
  S_VECTOR4 vBaseCachePosition;
  uint8_t byBaseCacheValid;
};

// The object's type record from the placement data; null when it has none.
const S_OPL_TYPE* GetStageObjectType(const S_COLL_PIECE* pObject);
// Field nIndex (0 to 24) of the object's type; 0 without a type or past the fields.
int32_t GetStageObjectTypeField(const S_COLL_PIECE* pObject, uint32_t nIndex);

// A strike by an actor: HitStageObject with the fixed direction (2, 3, 1, 0).
bool HitStageObject(S_COLL_PIECE* pObject, float fDamage);
bool HitStageObjectFrom(S_COLL_PIECE* pObject, float fDamage, const S_VECTOR4& vDirection);
// Breaks the object at once.
bool BreakStageObject(S_COLL_PIECE* pObject);
// The per-frame check of a hittable object whose hit points ran out.
bool CheckStageObjectCollapse(S_COLL_PIECE* pObject);
bool BeginStageObjectMotion(S_COLL_PIECE* pObject, bool bClosing);
bool BeginStageObjectMotionQuiet(S_COLL_PIECE* pObject);
// The per-frame step of a movable object.
bool StepStageObjectMotion(S_COLL_PIECE* pObject);
bool SetStageObjectOpen(S_COLL_PIECE* pObject);
bool SetStageObjectClosed(S_COLL_PIECE* pObject);
bool RestoreStageObject(S_COLL_PIECE* pObject);
void ClassifyStageObject(S_COLL_PIECE* pObject);
bool PlayStageObjectPointSounds(const S_COLL_PIECE* pObject);

// The world box of a local box under a matrix, as the objects' world boxes are taken
// (four of the box's corners, w 1).
void TransformStageBox(const S_MATRIX44& mWorld, const S_VECTOR4& vMin, const S_VECTOR4& vMax, S_VECTOR4* pOutMin,
                       S_VECTOR4* pOutMax);
void UpdateStageObjectBounds(S_COLL_PIECE* pObject);
void UpdateStageObjectCollisionBounds(S_COLL_PIECE* pObject);
// Objects placed by a manager: the animated rotation about the alternate position.
void RefreshStageObjectTransform(S_COLL_PIECE* pObject);
// Movable objects: the animated rotation about the pivot, then the base pose.
void UpdateMovingObjectTransform(S_COLL_PIECE* pObject);

// The part's three reference points (slots 0 to 2, all four components) by the
// object's world matrix; false (nothing written) without a part.
bool TransformOplRecordPoints(const S_COLL_PIECE* pObject, S_VECTOR4* pA, S_VECTOR4* pB, S_VECTOR4* pC);

// Puts a collision-hash link into the first free of the four slots; false when all
// four are used.
bool AddHashLink(S_COLL_PIECE* pObject, const void* pPiece, int32_t nBucket, int32_t nLevel);

// The interim-save record of one hittable object.
struct S_STAGE_OBJECT_SAVE {
  uint32_t dwDamageState;
  uint32_t dwMotionState;
  uint32_t dwKind;
  int32_t nPercent;
  uint8_t abyUnused0[8];
  float fHitPoints;
  float fMaxHitPoints;
  uint32_t dwGroupWord5;
  uint32_t dwGroupWord6;
  uint8_t abyUnused1[48];
};
static_assert(sizeof(S_STAGE_OBJECT_SAVE) == 88);
static_assert(offsetof(S_STAGE_OBJECT_SAVE, fHitPoints) == 24);
static_assert(offsetof(S_STAGE_OBJECT_SAVE, dwGroupWord5) == 32);
static_assert(offsetof(S_STAGE_OBJECT_SAVE, dwGroupWord6) == 36);

// At most this many objects are kept: the records fill the stage section up to the
// stage managers' range.
inline constexpr uint32_t kStageObjectSaveCapacity = 512;
inline constexpr uint32_t kStageObjectSaveBytes = kStageObjectSaveCapacity * sizeof(S_STAGE_OBJECT_SAVE);
static_assert(kStageObjectSaveBytes == 45056);

// Writes one record per object in list order into pBytes (dwSize bytes), at most 512
// and no more than fit; returns how many were written. Bytes the records do not
// write are left alone.
uint32_t SaveStageObjects(S_COLL_PIECE* const* ppObjects, uint32_t dwCount, uint8_t* pBytes, uint32_t dwSize);
// Gives the objects their saved state back from the records (the same list); values
// out of range are clamped, a record with a non-finite hit point value is skipped.
uint32_t RestoreStageObjects(S_COLL_PIECE* const* ppObjects, uint32_t dwCount, const uint8_t* pBytes,
                             uint32_t dwSize);

// The hittable list the interim save walks, set by whoever keeps it for the battle
// (null, 0 when there is none); and the registration of the stage's interim-save
// part (the first 45,056 bytes of the stage section).
void SetStageObjectSaveList(S_COLL_PIECE* const* ppObjects, uint32_t dwCount);
bool RegisterStageObjectInterimSave();

// The bullet world: every projectile of a battle (arrows, bolts, rocks, fire, missiles
// that sit on a model node or stand on the ground) in a pool of 100 records, the list
// of live ones in firing order, and ten timed emitters that stage gimmicks start. The
// actor manager resets it at battle start, clears it at battle end and updates it once
// a frame: each bullet moves, meets the ground, the stage's objects and the actors,
// and ends, possibly into a follow-up bullet or a registered stage piece.
#pragma once

#include <cstdint>

#include "actor/core/act_base.h"
#include "actor/core/act_list.h"

class CActData;
class CModelObj;
class CModelObjUnunit;
struct S_ATTACK_ROW;
struct S_BULLET_DATA_ROW;
struct S_VECTOR4;

// Bullet types with rules of their own.
enum : uint32_t {
  kBulletTypeArrowA = 1,  // lands into 51, leaves piece 19
  kBulletTypeArrowB = 2,  // lands into 71, leaves piece 18
  kBulletTypeArrowC = 3,  // lands into 71
  kBulletTypeEmitter = 7,
  kBulletTypeDeflectSpeed = 16,  // its row's speed is that of turned-back bullets
  kBulletTypeLandedA = 51,
  kBulletTypeLandedB = 71,
  kBulletTypeShockWave = 74,
  kBulletTypeDeflected = 240,
  kBulletTypeRockSmall = 245,
  kBulletTypeRockLarge = 247,
  kBulletTypeNone = 256,
};

// Bits of a row's bullet flag word (gravity and half gravity are bullet_data.h's).
enum : uint32_t {
  kBulletOnGround = 1u << 0,
  kBulletFlat = 1u << 1,
  kBulletGrowing = 1u << 3,
  kBulletNoHits = 1u << 4,
  kBulletPiercing = 1u << 5,
  kBulletStationary = 1u << 8,
  kBulletDeflectable = 1u << 12,
  kBulletHitsObjects = 1u << 13,
  kBulletCallerSpeed = 1u << 14,
  kBulletFollowUp = 1u << 16,
  kBulletOnNode = 1u << 17,
  kBulletLaunchAttached = 1u << 18,
  kBulletNodeAngles = 1u << 19,
  kBulletFollowUpEarly = 1u << 20,
  kBulletSiegeDouble = 1u << 21,
};

// Officer actors 0-149 are the only numbers a bullet knows by bit; 150 is no owner.
inline constexpr int32_t kBulletActorCount = 150;
inline constexpr int16_t kBulletOwnerNone = 150;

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
  const S_ATTACK_ROW* m_pRecord;
  CModelObj* m_pModel;  // the model entry it sits on, or null
  float m_fShapeYaw;
  int32_t m_nAttackLevel;  // 0-2; 3: the rows decide
  int8_t m_cNode;  // node on m_pModel; -1 none
  uint8_t m_bOwnerFlag;
  uint8_t m_bActive;
  uint8_t m_bRockState;  // bit 0: rolling
  float m_fSpin;
  uint8_t m_bSide;  // 3: none
  uint8_t m_bIndex;
  uint8_t m_bPierce;  // hits left; 0 unlimited
  uint8_t m_bFirstHit;
  uint8_t m_abVisible[2];  // seen by view 0, view 1 in this frame's visibility pass
  // This frame's plain model entry (the visibility pass sets it; cleared every frame).
  CModelObjUnunit* m_pPlainEntry;

  // Every field to its default (free, type 256, owner 150, no ground kind, no node,
  // side 3, first hit); the pool index is kept.
  void ResetRecord();
  // The attack level: its own unless 3, else the row's when below 3, else the
  // record's when below 3, else 3.
  int32_t GetAttackLevel() const;
  // The bullet flag word of its row (0 without a row).
  uint32_t GetFlags() const;
  // One frame's flight; true when the bullet must end.
  bool Move();
  // The ground met a rock at the point with the normal; true when the rock must end.
  bool BounceRock(const S_VECTOR4& vHit, const S_VECTOR4& vNormal);
};

// A timed emitter: fires type 7 every ten frames while it runs.
struct S_BULLET_EMITTER {
  uint8_t m_bActive;
  int32_t m_nCounter;
  int32_t m_nDuration;  // negative: endless
  float m_vPos[4];
  float m_vDir[4];  // its length / 60 is the speed of the shots
  uint32_t m_dwSideMask;
};

// What a shot is fired with. The defaults are "none": no record, no owner, no ground
// kind, the rows' attack level, not on a model, the owner's side.
struct S_BULLET_LAUNCH {
  const S_ATTACK_ROW* pRecord = nullptr;
  int32_t nOwner = kBulletOwnerNone;
  uint32_t dwSideMask = 0;
  const uint8_t* pGroundKind = nullptr;  // null reads as 0x3f
  int32_t nAttackLevel = 3;
  CModelObj* pModel = nullptr;
  int32_t nNode = -1;
  uint8_t bOwnerFlag = 0;
  float fShapeYaw = 0.0f;
  uint32_t dwSide = 3;  // 3: the owner's side
  float vPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float vPrevPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float vDir[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  float fSpeed = 0.0f;  // used only by rows with the caller-speed flag
};

class CBulletWorld {
 public:
  static constexpr uint32_t kBulletCount = 100;
  static constexpr uint32_t kEmitterCount = 10;

  CBulletWorld();

  // Battle start and restart: the list emptied, every record to its defaults and
  // numbered 0-99, every emitter stopped.
  void Reset();
  // Battle end and restart: the list emptied and every record free, without effects,
  // follow-ups or pieces.
  void Clear();

  // The inner creation step: the first free record takes the launch with the lifetime,
  // velocity and angles already worked out and joins the list; null when all 100 are
  // in use or the type has no row.
  CBullet* CreateBullet(uint32_t dwType, const S_BULLET_LAUNCH& launch, float fLife, const float (&vVelocity)[4],
                        const float (&vAngles)[4]);

  // Once a battle frame: the emitters step, then every live bullet (and every one
  // created during the walk) moves and is tested. pFirst to pEnd is the model world's
  // chain of actor entries the actor test visits.
  void Update(CModelObj* pFirst, CModelObj* pEnd);

  // The stage and ground test; true when the bullet ended.
  bool TestStageHits(CBullet* pBullet);
  // The stage objects on the bullet's path this frame: one not hit just before is
  // damaged when the bullet may break it; the bullet flies on.
  void TestStageObjectHits(CBullet* pBullet);
  // The actor test along the chain; true when the bullet ended.
  bool TestActorHits(CBullet* pBullet, CModelObj* pFirst, CModelObj* pEnd);
  // Ends a live bullet: effects stopped, its follow-up created, its stage piece left,
  // the record freed and taken off the list.
  void EndBullet(CBullet* pBullet, bool bHit);

  // Starts the first free emitter (counter 0, 30 frames); null when all ten run.
  S_BULLET_EMITTER* AddTimedRecord(const float (&vPos)[4], const float (&vDir)[4], uint32_t dwSideMask);
  // One frame of a running emitter.
  void StepTimedRecord(S_BULLET_EMITTER* pEmitter);

  // Every live bullet that sits on the entry loses it; its node becomes -1.
  void DetachModel(const CModelObj* pModel);

  CBullet m_aBullets[kBulletCount];
  CActList<CBullet, kBulletCount> m_Live;
  S_BULLET_EMITTER m_aEmitters[kEmitterCount];

  // The actor test's view of the chain during one update: the actors of the chain that
  // carry an officer number, in chain order, and their body volumes once worked out.
  // Every bullet of the frame walks this short list instead of the whole chain; the
  // volumes are worked out again after any hit is delivered.
  static constexpr uint32_t kCandidateCount = 200;
  struct S_HIT_CANDIDATES {
    CModelObj* pFirst;
    CModelObj* pEnd;
    uint32_t dwCount;
    bool bValid;  // only while an update walks; overflowing chains are walked whole
    CActData* apActor[kCandidateCount];
    S_BODY_SHAPE aBody[kCandidateCount];
    bool abBodyKnown[kCandidateCount];
  };
  S_HIT_CANDIDATES m_Candidates{};

 private:
  // Fills the candidates of the chain for this update.
  void GatherHitCandidates(CModelObj* pFirst, CModelObj* pEnd);
};

// Fires a bullet of the type: speed, velocity, angles, lifetime and side worked out
// from its row and the launch, then created with its launch effects and sounds.
// Nothing happens when the type has no row or the pool is full.
void FireBullet(CBulletWorld* pWorld, uint32_t dwType, const S_BULLET_LAUNCH& launch);

// The small steps the launch and the flight share: an angle wrapped into (-pi, pi]
// (0 for one that is not finite), a 3D length, the pitch and yaw of a direction (0 and
// 0 for a zero direction), a row's lifetime in frames (10000 for its open end), and the
// bullet set on the highest ground under it with that ground's kind byte.
float FlightWrap(float fAngle);
float FlightLength3(const float* v);
void FlightAnglesOf(const float* v, float (&vAngles)[4]);
float FlightLife(const S_BULLET_DATA_ROW* pRow);
void FlightPutOnGround(CBullet* b);

// The bit of an officer actor number in a hit set of five words; numbers outside
// 0-149 are never set nor found.
void SetActorBit(int32_t nNumber, uint32_t (&adwSet)[5]);
bool TestActorBit(int32_t nNumber, const uint32_t (&adwSet)[5]);

// The effects that belong to the stage rather than to actors: effects placed on stage
// pieces and gimmicks (fires, smoke, splashes, each with an optional looping or random
// sound), the ambient effects a stage chooses (a far effect ahead of the first
// player's camera, effects dropped around a player's camera), wakes behind moving
// boats, effects that follow gimmicks, and the damage effects of boats and siege
// pieces. A member of the effect hub; main thread only.
//
// Every placed effect is a record of a pool of 100. A record goes from start pending
// to running (its counter counting frames) to stop pending to free.
//
// Pieces in view place records as the views are prepared for drawing, once per
// presented picture, and end them on a catch-up's last update: which records run at a
// battle frame follows how the game caught up with the wall clock. The records' random
// draws (emission chances, sound choices, the sound manager's variations) therefore come
// from a generator of the manager's own, seeded at the battle's set-up: the game
// generator, and so the battle, stays the same however the frames were drawn. The stage
// features run every battle frame and draw from the game generator.
#pragma once

#include <cstdint>

#include "effect/stage/effect_manager_host.h"
#include "engine/system/math_helpers.h"

namespace Effect {

inline constexpr uint32_t kStageEffectRecordCount = 100;
inline constexpr uint32_t kStageEffectKindCount = 64;
inline constexpr uint32_t kStageEffectKindFree = 0xFFFFFFFFu;
inline constexpr uint32_t kStageEffectOwnerNone = 0xFFFFFFFFu;
// The counter's two pending values.
inline constexpr uint32_t kStageEffectStartPending = 0xFFFFFFFEu;
inline constexpr uint32_t kStageEffectStopPending = 0xFFFFFFFFu;
inline constexpr uint32_t kStageEffectGimmickHandles = 8;

// The features word.
inline constexpr uint32_t kStageFeatureFar = 1u << 0;
inline constexpr uint32_t kStageFeatureNear1 = 1u << 1;
inline constexpr uint32_t kStageFeatureNear2 = 1u << 2;
inline constexpr uint32_t kStageFeatureFourth = 1u << 3;

struct S_STAGE_EFFECT {
  uint32_t dwKind;      // 0 to 63 in use; kStageEffectKindFree (any value of 64 or more) free
  S_VECTOR4 vPosition;
  S_VECTOR4 vAngles;    // about x, y and z; w unread
  uint32_t dwEffect;    // the instance a static kind holds; none 0xFFFFFFFF
  uint32_t dwSound;     // the sound the record holds; 0 none
  uint32_t dwOwner;     // the registering caller's identifier; none 0xFFFFFFFF
  uint32_t dwCounter;   // frames since the start, or a pending value
};

class CStageEffectManager {
 public:
  // Records free; without a host (null) the manager plays nothing.
  explicit CStageEffectManager(IEffectManagerHost* pHost = GetEffectManagerHost());
  virtual ~CStageEffectManager() = default;
  CStageEffectManager(const CStageEffectManager&) = delete;
  CStageEffectManager& operator=(const CStageEffectManager&) = delete;

  void SetHost(IEffectManagerHost* pHost) { m_pHost = pHost; }

  // The first free record takes the kind, point, angles and owner, start pending.
  // Refused for kinds of 64 or more and for 13, 19 and 26; false when all 100 are in
  // use.
  bool Register(uint32_t dwKind, const S_VECTOR4& vPosition, const S_VECTOR4& vAngles, uint32_t dwOwner);
  // The first record in use with the owner becomes stop pending; false when none.
  bool StopByOwner(uint32_t dwOwner);
  // A boat's or siege piece's value (0 to 100) falling below 100, 67 or 34: the
  // effect and sound of its siege role (1, 2 or 5) at its position.
  void PlayBoatDamageEffect(int32_t nNew, int32_t nOld, uint32_t dwRole, const S_VECTOR4& vPosition);
  // Every record free (the sounds they hold stopped) and the gimmick handles
  // cleared. Instances are left alone: the hub resets them itself.
  void Reset();
  // The features of the current stage; cooldowns 0.
  void SelectStageFeatures();
  // Seeds the records' generator from the battle's (the game generator's seed at the
  // battle's set-up), so a replay draws the same.
  void SeedRecordDraws(uint32_t dwBattleSeed);
  uint32_t GetRecordSeed() const { return m_dwRecordSeed; }

  // The frame: UpdatePending always; the other five, in this order, only while the
  // battle's time runs.
  void UpdatePending();
  void Update();
  void UpdateStageFeatures();
  void UpdateBoatWakes();
  void UpdateGimmickEffectsA();
  void UpdateGimmickEffectsB();

  void StartRecord(S_STAGE_EFFECT& record);
  void StopRecord(S_STAGE_EFFECT& record);
  void UpdateRecord(S_STAGE_EFFECT& record);
  void SpawnFromTable(uint32_t dwKind, const S_VECTOR4& vPosition, const S_VECTOR4& vAngles, uint32_t dwCounter,
                      bool bOriented);

  const S_STAGE_EFFECT& GetRecord(uint32_t i) const { return m_aRecord[i]; }
  uint32_t GetFeatures() const { return m_dwFeatures; }
  uint32_t GetCooldown(uint32_t i) const { return m_adwCooldown[i]; }
  uint32_t GetGimmickHandle(uint32_t i) const { return m_adwGimmickHandle[i]; }

  // The tables.
  // Frames between emissions and the percentage chance of one (0: the kind never
  // emits periodically).
  static uint32_t GetEmissionPeriod(uint32_t dwKind);
  static uint32_t GetEmissionChance(uint32_t dwKind);
  // Kinds started once and held by an instance.
  static bool IsStaticKind(uint32_t dwKind);
  // The kind a record of kind 14, 15 or 16 starts as on the stage; any other kind
  // unchanged.
  static uint32_t SubstituteKind(uint32_t dwKind, int32_t nStage);
  // The features word of a stage; 0 outside 0 to 22.
  static uint32_t GetStageFeatures(int32_t nStage);

 private:
  // The kind's stage sound as a sound-effect id, or -1 without a valid one.
  int32_t StageSoundId(uint32_t dwKind) const;
  void RunFarEffect();
  void RunNearEffect(uint32_t dwFeature);
  // One gimmick handle follows a point: stopped beyond reach, else moved or started.
  void FollowGimmick(uint32_t& dwHandle, const S_VECTOR4& vPoint, bool bTooFar);

  IEffectManagerHost* m_pHost;
  S_STAGE_EFFECT m_aRecord[kStageEffectRecordCount];
  uint32_t m_dwFeatures = 0;
  uint32_t m_adwCooldown[4] = {};
  uint32_t m_adwGimmickHandle[kStageEffectGimmickHandles];
  uint32_t m_dwRecordSeed = 0;
};

// Stage sounds are played as this id plus the sound number, ids 0 to 1341.
inline constexpr uint32_t kStageSoundIdBase = 260;
inline constexpr uint32_t kStageSoundIdCount = 1342;

}  // namespace Effect

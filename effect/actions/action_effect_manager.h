// The effects of what actors are doing: auras while a gauge or a special state lasts,
// glows and trails during motions, sounds that run with a motion, splashes and dust.
// Each is an action effect of one of 56 kinds, owned by one actor and held in one of
// 150 slots, driven each frame by its kind's update until that says it is over or the
// owner goes. The manager also starts effects on motion changes, turns motion events,
// hits, special states and pick-ups into effects and sounds, and rations the ambient
// effects of computer actors through eight spawn budgets. One lives in the effect hub;
// main thread only; nothing allocates after construction.
#pragma once

#include <cstdint>

#include "effect/actions/action_effect_kinds.h"
#include "effect/post/post_effect_shot_ctrl.h"
#include "engine/system/math_helpers.h"

class CActData;
struct S_ATTACK_ROW;

namespace Effect {

class IActionEffectWorld;

inline constexpr uint32_t kActionEffectSlotCount = 150;
inline constexpr uint32_t kActionEffectHandleCount = 7;
inline constexpr uint32_t kEffectBudgetCount = 8;
inline constexpr uint32_t kEffectBudgetTimerCount = 32;
// A slot whose kind is above the last kind is free; a freed slot holds this.
inline constexpr uint32_t kActionEffectKindFree = 0xFFFFFFFFu;
inline constexpr uint32_t kActionEffectHandleNone = 0xFFFFFFFFu;
// The bullet type of a hit by no bullet.
inline constexpr uint32_t kHitBulletNone = 256;
// Hit flags.
inline constexpr uint32_t kHitFlagDefeated = 1u << 0;
inline constexpr uint32_t kHitFlagGuarded = 1u << 1;
inline constexpr uint32_t kHitFlagHitStop = 1u << 2;

// The budgets.
enum : uint32_t {
  kBudgetFootDust = 0,
  kBudgetLandingDust = 1,
  kBudgetGroundBurst = 2,
  kBudgetHitSpark = 3,
  kBudgetKind20 = 4,
  kBudgetKind21 = 5,
  kBudgetKind21Extra = 6,
  kBudgetKind25 = 7,
};

// One slot.
struct S_ACTION_EFFECT {
  uint32_t m_dwKind;     // 0 to 55 while live
  CActData* m_pOwner;    // null when free
  // The owner's model when the slot's effects hang on its nodes (they are detached
  // when the slot stops); null when they stand free.
  const void* m_pAttachSource;
  uint32_t m_adwEffect[kActionEffectHandleCount];  // effect handles; -1 empty
  uint32_t m_dwAge;          // frames since the start
  uint32_t m_dwSoundHandle;  // a kept sound; 0 none

  bool IsLive() const { return m_dwKind < kActionEffectKindCount; }
};

// One spawn budget: a spawn holds a timer for the lifetime; no more than the capacity
// may run at once, and only within the distance of a player camera.
struct S_EFFECT_BUDGET {
  uint8_t m_abyTimer[kEffectBudgetTimerCount];
  uint32_t m_dwLive;      // timers still running after the last count-down
  uint32_t m_dwCapacity;  // timers in use (at most 32)
  uint32_t m_dwLifetime;  // frames a spawn counts (its low byte goes into a timer)
  float m_fDistance;

  // Whether a spawn by a computer actor at the distance from the nearest player
  // camera may happen (players always may: the caller asks only for others).
  bool MaySpawn(float fCameraDistance) const { return fCameraDistance <= m_fDistance && m_dwLive < m_dwCapacity; }
  // The first idle timer takes the lifetime; nothing when none is idle.
  void Record();
  // Once a frame: each running timer steps down and the still running ones are counted.
  void CountDown();
};

// A player's surface marker.
struct S_SURFACE_MARKER {
  uint32_t m_dwEffect;
  uint32_t m_dwSurface;  // 0 none
  S_VECTOR4 m_vLastPosition;
};

// A player's gauge aura: its link state and fifteen effects.
struct S_GAUGE_AURA {
  uint32_t m_dwLinkState;
  uint32_t m_adwEffect[15];
};

// The effect group (0 to 9) of a ground material (0 to 14); none past the materials.
inline constexpr uint32_t kGroundEffectGroupNone = 0xFFFFFFFFu;
uint32_t GetGroundEffectGroup(uint32_t dwMaterial);

// Unit types whose auras show a third larger.
bool IsLargeAuraUnit(uint32_t dwUnitType);

class CActionEffectManager {
 public:
  // Over the world and the kind table (null: the game's own table). The slots become
  // free with Reset.
  explicit CActionEffectManager(IActionEffectWorld* pWorld, const S_ACTION_EFFECT_KIND* pKinds = nullptr);
  virtual ~CActionEffectManager() = default;
  CActionEffectManager(const CActionEffectManager&) = delete;
  CActionEffectManager& operator=(const CActionEffectManager&) = delete;

  // Battle start and restart: every slot free, the per-player records and the budgets
  // to their starting values.
  void Reset();
  // Battle end and restart: every slot free without stopping what it plays.
  void Clear();
  // After an interim save's restore: the players' charge level and gauge-full state
  // taken as seen, so that the restore starts no change effect.
  void SyncPlayerState();

  // Starts the kind for the owner: false when the kind or owner is invalid, the owner
  // has no model (kinds 16 and 31 to 34 need none), the kind already lives for the
  // owner, no slot is free or the kind's start refuses.
  bool Start(uint32_t dwKind, CActData* pOwner);
  S_ACTION_EFFECT* FindFreeSlot();
  S_ACTION_EFFECT* FindLive(const CActData* pOwner, uint32_t dwKind);
  // Stops the slot's effects (detached when they hang on the owner) and its kept sound,
  // and frees it.
  void StopSlot(S_ACTION_EFFECT* pSlot, bool bFade);
  // Every live slot of the owner, at once.
  void StopOwner(const void* pOwner);

  // An actor of the battle started a new motion.
  void OnMotionChange(CActData* pActor, int32_t nPreviousMotion);
  // Once a battle frame; nothing advances while the opening fly-through runs.
  void Update();

  // A motion event (0 to 244) of the actor: its sound, and ground-dependent sounds and
  // dust for steps, landings and bursts.
  bool OnActionEvent(CActData* pActor, uint32_t dwEvent);
  // The ground material (0 to 14) under the actor; above 14 for none.
  uint32_t GetGroundMaterial(const CActData* pActor);

  // A received hit: the target's voice, spark and lasting effects and the attacking
  // player's hit focus. Class 0 to 2, flags kHitFlag*, bullet type or kHitBulletNone.
  bool OnHit(CActData* pAttacker, CActData* pTarget, const S_VECTOR4& vPosition, uint32_t dwClass,
             uint32_t dwFlags, uint32_t dwBullet, const S_ATTACK_ROW* pRecord);
  // The hit sound of the code (0 to 20) for the struck actor.
  bool PlayHitReactionSound(const CActData* pActor, uint32_t dwCode, const S_VECTOR4& vPosition);
  // The hit sound of the code (0 to 20) on a stage object, by its placement record.
  bool PlayStageHitSound(const void* pObject, uint32_t dwCode, const S_VECTOR4& vPosition);
  // The impact effect of a hit on a stage object; nothing when the flag is 0.
  bool SpawnHitImpactEffect(const void* pObject, uint32_t dwFlag, const S_VECTOR4& vPosition);
  // A character voice for an action (codes 0 to 18).
  bool PlayActionVoice(const CActData* pActor, uint32_t dwCode);
  // Entering the special state: its effects, and unless quiet its start effect and sound.
  bool OnSpecialState(CActData* pActor, bool bQuiet);
  // An item picked up: its sound; code 6 also its lasting effect.
  bool OnItemPickup(CActData* pActor, uint32_t dwCode);
  // The marker over an actor whose target stands high above it on blocked ground.
  bool SpawnEffectAboveTarget(const CActData* pActor, const CActData* pTarget);

  // --- the post effects of the kinds ----------------------------------------------------
  // Motion blur on a player's view (0 or 1) with the given envelope; nothing in split
  // screen.
  void StartScreenShot(uint32_t dwPlayer, uint32_t dwHoldEnd, uint32_t dwTotal, float fPeak);
  // The same on the view of the player whose actor it is; nothing for another actor.
  void StartActorScreenShot(const CActData* pActor, uint32_t dwHoldEnd, uint32_t dwTotal, float fPeak);
  // The post-effect control's bloom flash from its first frame.
  void StartBloomFlash();

  // --- what the kinds and the tests read ------------------------------------------------
  const CPostEffectShotCtrl& GetShotCtrl(uint32_t dwPlayer) const { return m_aShotCtrl[dwPlayer == 1 ? 1 : 0]; }
  IActionEffectWorld* GetWorld() const { return m_pWorld; }
  S_ACTION_EFFECT* GetSlot(uint32_t i) { return i < kActionEffectSlotCount ? &m_aSlot[i] : nullptr; }
  S_EFFECT_BUDGET* GetBudget(uint32_t i) { return i < kEffectBudgetCount ? &m_aBudget[i] : nullptr; }
  // Whether the actor may spawn against the budget: players always; others within its
  // distance of a player camera while it has room.
  bool MaySpawn(const CActData* pActor, uint32_t dwBudget);
  // A player's (0 or 1) long-fall counter.
  uint32_t GetFallCounter(uint32_t dwPlayer) const { return dwPlayer < 2 ? m_adwFallCounter[dwPlayer] : 0; }
  const S_SURFACE_MARKER& GetMarker(uint32_t dwPlayer) const { return m_aMarker[dwPlayer < 2 ? dwPlayer : 0]; }
  const S_GAUGE_AURA& GetAura(uint32_t dwPlayer) const { return m_aAura[dwPlayer < 2 ? dwPlayer : 0]; }
  uint32_t GetLinkEffect(uint32_t i) const { return i < 4 ? m_adwLinkEffect[i] : kActionEffectHandleNone; }
  // The kind table the manager runs (tests install their own kinds).
  void SetKinds(const S_ACTION_EFFECT_KIND* pKinds) { m_pKinds = pKinds; }

 private:
  void FreeSlot(S_ACTION_EFFECT* pSlot);
  void ResetPlayerSideRecords();
  void StartIfCondition(uint32_t dwKind, CActData* pActor);

  // Update's steps.
  void StepFallCounters();
  void StopInactiveOwners();
  void AutoStartOfficerEffects();
  void StepChargeLevelEffects();
  void StepGaugeFullSound();
  void StepSurfaceMarker(uint32_t dwPlayer);
  void StepOfficerNodeEffects();
  void StepPlayerLink();
  void StepGaugeAuras();
  void UpdateSlots();
  void StepScreenShots();
  void CountDownBudgets();
  // The screen shot a player's special motions start: motion blur held to frame 45,
  // ended at 60, peak 12.0.
  void StartScreenShot(uint32_t dwPlayer);
  // The gauge aura's fifteen effects on and off.
  void StartGaugeAura(uint32_t dwPlayer, CActData* pPlayer, bool bLinked);
  void StopGaugeAura(uint32_t dwPlayer);
  // Whether both players carry the link state bit.
  bool ArePlayersLinked();
  // Both screen shots idle, their states left as they are.
  void ResetScreenShots();

  // Ground effects.
  bool PlayStep(CActData* pActor, uint32_t dwEvent, uint32_t dwSub, const uint32_t* pdwNodes);
  bool PlayLanding(CActData* pActor, uint32_t dwEvent, uint32_t dwSub, const uint32_t* pdwNodes, uint32_t dwNodes);
  bool PlayGroundBurst(CActData* pActor, uint32_t dwEvent);
  void PlayCrowdSound();
  bool PlayGenericSound(const CActData* pActor, uint32_t dwEvent);
  uint32_t GetHitSparkType(const CActData* pTarget, uint32_t dwClass, uint32_t dwFlags, uint32_t dwBullet);

  IActionEffectWorld* m_pWorld;
  const S_ACTION_EFFECT_KIND* m_pKinds;
  S_ACTION_EFFECT m_aSlot[kActionEffectSlotCount];
  int32_t m_anLastChargeLevel[2];
  uint8_t m_abyGaugeFull[2];
  uint32_t m_adwFallCounter[2];
  S_SURFACE_MARKER m_aMarker[2];
  uint32_t m_adwLinkEffect[4];
  S_GAUGE_AURA m_aAura[2];
  // Beside each marker: the deck its last position was measured on (-1 none) and that
  // position in the deck's frame.
  uint32_t m_adwMarkerDeck[2];
  S_VECTOR4 m_avMarkerDeck[2];
  // The link beams' ends as last written (kept while the two nodes coincide).
  S_VECTOR4 m_avLinkStart[2];
  S_VECTOR4 m_avLinkEnd[2];
  S_EFFECT_BUDGET m_aBudget[kEffectBudgetCount];
  CPostEffectShotCtrl m_aShotCtrl[2];
};

}  // namespace Effect

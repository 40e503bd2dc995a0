// Officers' tactics: a timed power that either changes the officer itself (types 0
// and 1) or sets up a tactic actor that rains projectiles around the officer for a
// while: a volley of arrows (2), fire from the ground (3) or falling rocks (4). The
// tactic actors live in a pool of ten records owned by the actor manager, step once a
// battle frame and fire through the bullet world.
#pragma once

#include <cstdint>
#include <new>

#include "actor/core/act_list.h"

class CActData;

// Tactic types (an actor's m_nSpecialMode; 5 and above: none).
enum : uint32_t {
  kTacticBoost = 0,
  kTacticCharge = 1,
  kTacticVolley = 2,
  kTacticFire = 3,
  kTacticRock = 4,
  kTacticTypeCount = 5,
};

// m_bTechFlags: bit 7 the record is in use; bits 0-5 skill options.
inline constexpr uint8_t kTechInUse = 0x80;
inline constexpr uint8_t kTechOptionMask = 0x3f;
inline constexpr uint32_t kTechRecordCount = 10;

// One tactic actor. Fire is what the kinds differ in; the base fires nothing.
class CActTechBase {
 public:
  CActTechBase() = default;
  virtual ~CActTechBase() = default;
  CActTechBase(const CActTechBase&) = delete;
  CActTechBase& operator=(const CActTechBase&) = delete;

  virtual void Fire(CActData* pOwner) { (void)pOwner; }

  bool IsInUse() const { return (m_bTechFlags & kTechInUse) != 0; }

  float m_fAge = 0.0f;       // frames since the start
  float m_fDuration = 0.0f;  // frames
  float m_fNextFire = 0.0f;  // age at which the next fire is due
  float m_fInterval = 0.0f;  // frames between fires
  float m_fRadius = 0.0f;    // of the rained area
  int16_t m_nShotFactor = 0;
  int16_t m_nOwner = 150;  // actor number; 150 none
  uint8_t m_bTechFlags = 0;
  uint8_t m_bFireCount = 0;  // fires so far, wrapping at 256
  uint32_t m_hSound = 0;     // the looping sound; 0 none
};

// Arrows dropped straight down in a ring around the owner, a few per fire.
class CActTechVolley final : public CActTechBase {
 public:
  void Fire(CActData* pOwner) override;
};
// Fire rows springing from the ground at the owner's height.
class CActTechFire final : public CActTechBase {
 public:
  void Fire(CActData* pOwner) override;
};
// Rocks dropped in a ring that leaves room for the rock's own size.
class CActTechRock final : public CActTechBase {
 public:
  void Fire(CActData* pOwner) override;
};

// The pool: the live tactic actors in start order (the list, null-ended) over ten
// records of its own. A record is free while its in-use bit is clear; a start builds
// the type's class in the record in place. The manager holds it as its tactic list.
class CActTechPool : public CActList<CActTechBase, kTechRecordCount> {
 public:
  CActTechPool();
  ~CActTechPool() override;

  CActTechBase* GetRecord(uint32_t dwIndex) {
    return std::launder(reinterpret_cast<CActTechBase*>(m_aRecord[dwIndex].abyBytes));
  }
  // The first free record rebuilt as the type's class (2-4), cleared; null when all
  // ten are in use or the type makes no tactic actor.
  CActTechBase* BuildRecord(uint32_t dwType);

 private:
  struct alignas(CActTechBase) S_RECORD {
    unsigned char abyBytes[sizeof(CActTechBase)];
  };
  S_RECORD m_aRecord[kTechRecordCount];
};

// Duration in frames of the tactic type for the actor (its skills 49 and 50 lengthen
// it); 0 for a type of none.
float GetTacticDuration(CActData* pActor, uint32_t dwType);

// The action update's tactic request: starts the actor's tactic when its conditions
// hold (players: stock, no block flag, a motion that allows it; others: a human kind).
void StartTactic(CActTechPool* pPool, CActData* pActor);
// From the interim-save restore: re-creates the lasting part of a tactic with the
// frames left (nothing unless above 0).
void ResumeTactic(CActTechPool* pPool, CActData* pActor, float fRemaining);
// The actor leaves play: its tactic actor ends.
void StopTactic(CActTechPool* pPool, CActData* pActor);
// Battle start: every record cleared (owner 150, free), the list emptied.
void ResetTactics(CActTechPool* pPool);
// Battle end: the list emptied; each record in use is freed and its sound stopped.
void ClearTactics(CActTechPool* pPool);
// Once a battle frame: ages every live tactic actor, ends the finished ones and those
// whose owner is gone, fires the ones that are due.
void UpdateTactics(CActTechPool* pPool);

// Tactic type 0: the faster-run mark for the duration, afterimage trails by skill,
// and with skill 26 the same mark for the officers nearby that it does not fight.
void ApplyTacticBoost(CActData* pActor, float fDuration);
// The aura bullets a tactic start fires by skills 51-55.
void FireTacticAuras(CActData* pActor);

// The pool the action update's, the snapshot restore's and Deactivate's hooks work
// on: the one set here (the battle manager's, set at its battle start), else a pool of
// this file's own.
void SetActiveTechPool(CActTechPool* pPool);
CActTechPool* GetActiveTechPool();
// Registers StartTactic, ResumeTactic and StopTactic with the lower actor code that
// asks for them (the action update, the snapshot restore, an actor's deactivation).
void RegisterActorTacticHooks();

// The per-frame action update of every moving actor: the command hand-over, the
// bookkeeping of timers, flags and gauges, the frame's decision (attack strategy, else
// normal strategy) and the three motion-row services that follow it (turning during
// attacks, motion speed, timed effect and voice cues). The updater is built on the
// caller's stack for one frame and owns nothing; every lasting value is on the actor.
#pragma once

#include <cstdint>

class CActData;
class CActHorse;
class CActBase;

// Which strategies a kind's updater builds.
enum class EActUpdateKind : uint8_t { Human, Wolf, Tiger, MoveArms, FireArms, Horse };

// Calls into the strategies and services that sit beside the updater but are owned by
// other parts of the actor code. Each entry may be null, which means "nothing there":
// no tactic starts, no attack bonus is updated. (Bullets go through the normal
// strategy's hooks.)
struct S_ACT_UPDATE_HOOKS {
  // Asks the tactic list to start a tactic for the actor.
  void (*pfnStartTactic)(CActData* pActor) = nullptr;
  // The human's attack-bonus step after the motion-row services.
  void (*pfnUpdateAttackBonus)(CActData* pActor) = nullptr;
};

// The one set of hooks; their owners (and tests) fill it.
S_ACT_UPDATE_HOOKS& GetActUpdateHooks();

// The updater {virtual table, actor}. Kinds differ in Step and, for the horse, Update.
class CUpdateAction {
 public:
  explicit CUpdateAction(CActData* pActor) : m_pActor(pActor) {}
  virtual ~CUpdateAction() = default;
  CUpdateAction(const CUpdateAction&) = delete;
  CUpdateAction& operator=(const CUpdateAction&) = delete;

  virtual void Step() {}
  virtual void Update();

  // Commands to the mount, the tactic request, special-mode effects, the horse call.
  void PreUpdate();

  CActData* m_pActor;

 protected:
  // The shared Step of the human, wolf, tiger and fire-arms kinds.
  void StepWithAttack(EActUpdateKind eKind);
};

class CUpdateHumanAction : public CUpdateAction {
 public:
  using CUpdateAction::CUpdateAction;
  void Step() override { StepWithAttack(EActUpdateKind::Human); }
};
class CUpdateWolfAction : public CUpdateAction {
 public:
  using CUpdateAction::CUpdateAction;
  void Step() override { StepWithAttack(EActUpdateKind::Wolf); }
};
class CUpdateTigerAction : public CUpdateAction {
 public:
  using CUpdateAction::CUpdateAction;
  void Step() override { StepWithAttack(EActUpdateKind::Tiger); }
};
class CUpdateFireArmsAction : public CUpdateAction {
 public:
  using CUpdateAction::CUpdateAction;
  void Step() override { StepWithAttack(EActUpdateKind::FireArms); }
};
class CUpdateMoveArmsAction : public CUpdateAction {
 public:
  using CUpdateAction::CUpdateAction;
  void Step() override;
};
class CUpdateHorseAction : public CUpdateAction {
 public:
  using CUpdateAction::CUpdateAction;
  void Step() override;
  void Update() override;
};

// The motion-row services run after the decision.
void TurnDuringAttackMotion(CUpdateAction* pUpdate);
void AdjustMotionSpeed(CUpdateAction* pUpdate);
void TriggerMotionEffects(CUpdateAction* pUpdate);
// Starts a human's blink at the cycle's moments; also run by the menus' manager.
void StepBlink(CUpdateAction* pUpdate);

// One frame of the sequence with the given updater: PreUpdate, Update, Step,
// TurnDuringAttackMotion, AdjustMotionSpeed, TriggerMotionEffects.
void RunUpdateAction(CUpdateAction* pUpdate);

// Slot 6 (CreateUpdateAction) of the kinds' tables.
void HumanRunActionUpdate(CActBase* pActor);
void WolfRunActionUpdate(CActBase* pActor);
void TigerRunActionUpdate(CActBase* pActor);
void MoveArmsRunActionUpdate(CActBase* pActor);
void FireArmsRunActionUpdate(CActBase* pActor);
void HorseRunActionUpdate(CActBase* pActor);

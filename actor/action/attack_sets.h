// The attack strategies of the animals and siege engines. Most of their attacks are
// chosen by the officer AI through the order bits of the actor's attack-order word
// rather than by strings; the wolf and tiger strategies use the orders for one call and
// clear them, the engines leave them.
#pragma once

#include "actor/action/update_action_attack.h"

class CUpdateWolfActionAttack : public CUpdateActionAttack {
 public:
  using CUpdateActionAttack::CUpdateActionAttack;
  bool Update(bool* pbRunNormalStage) override;
  bool WolfNormalAttack();
  bool WolfPowerAttack();
};

class CUpdateTigerActionAttack : public CUpdateActionAttack {
 public:
  using CUpdateActionAttack::CUpdateActionAttack;
  bool Update(bool* pbRunNormalStage) override;
  // The chained cases queue the follow-up and still give up the frame, so the normal
  // strategy runs in the same frame.
  bool TigerNormalAttack();
  bool TigerPowerAttack();
};

// The battering ram and the tiger tank (the moving engines' Step calls the handlers
// directly).
class CUpdateTigerTankActionAttack : public CUpdateActionAttack {
 public:
  using CUpdateActionAttack::CUpdateActionAttack;
  bool Update(bool* pbRunNormalStage) override;
  bool ArmsNormalAttack();
  bool ArmsPowerAttack();
};

// The catapult, ballista and spread bow.
class CUpdateFireArmsActionAttack : public CUpdateActionAttack {
 public:
  using CUpdateActionAttack::CUpdateActionAttack;
  bool Update(bool* pbRunNormalStage) override;
};

// The actor kinds: items and weapons (the shorter tables), and the character kinds,
// which are CActData slots pointed at a kind's table. Only the players and the horses
// add fields; the other kind classes name a table and its operations.
#pragma once

#include <cstdint>

#include "actor/core/act_base.h"
#include "actor/core/pad_command.h"

struct S_WEAPON_NODE_RECORD;

class CModelObjUnunit;
class CReinsAttachment;

// An item lying on the field (the first 33 operations).
class CActItem : public CActBase {
 public:
  CActItem();

  static void ItemReset(CActBase* pActor);
  static void ItemDeactivate(CActBase* pActor);

  uint32_t m_dwItemIndex = 0;  // 0-99, set by the actor world
  uint32_t m_dwItemKind = 0;   // 0-19
  float m_fLifetime = 0.0f;
  float m_fAge = 0.0f;         // frames lived
  float m_fBaseHeight = 0.0f;  // ground or water level the item floats above
  float m_fAlpha = 1.0f;       // 0 to 1: the opacity of its model entry and blob shadow
  float m_vGroundNormal[3] = {0.0f, 1.0f, 0.0f};  // under the item (up over water)
  // This frame's plain model entry (the visibility pass sets it; cleared every frame).
  CModelObjUnunit* m_pPlainEntry = nullptr;
  // The battle's own tag of the item (the battle state's creator sets it); -1 none.
  int16_t m_nItemTag = -1;
};

// A weapon actor (the first 42 operations): two held by each character actor, others
// lying on the ground or carried by stage objects.
class CActWeapon : public CActMotion {
 public:
  CActWeapon();

  static void WeaponReset(CActBase* pActor);
  static void WeaponDeactivate(CActBase* pActor);
  // A weapon's own motion setters hand nothing on.
  static void WeaponSetMotionSpeed(CActMotion* pActor, float fSpeed);
  static void WeaponResetMotionSpeed(CActMotion* pActor);
  static void WeaponSetMotionPause(CActMotion* pActor, float fPause);
  static void WeaponClearMotionPause(CActMotion* pActor);

  // The charge pair handed on by the holder: value and mode (0 class 2, 1 other
  // classes, 2 none).
  float m_fChargeValue = 0.0f;
  uint32_t m_dwChargeMode = 2;
  uint32_t m_dwOwnWord = 0;  // first own word; a reserve copy clears it
  // Set on a reserve copy, which shares its source's loose-node record: deactivating
  // the copy leaves the record in use.
  uint8_t m_bOwnFlag = 0;
  uint8_t m_bModelMode = 0;  // chooses one of the two weapon-model evaluations
  S_WEAPON_NODE_RECORD* m_pWeaponNode = nullptr;  // loose-node record (cord or chain), or none
};

// Officers and soldiers (kinds 0-6).
class CActHuman : public CActData {
 public:
  static void HumanReset(CActBase* pActor);
  static void HumanDeactivate(CActBase* pActor);
  static void HumanGetCenterPosition(CActData* pActor, float (&vOut)[4]);
  static uint32_t HumanGetKind(CActData* pActor);
  static uint32_t HumanIsPlayerControlled(CActData* pActor);
  static uint32_t HumanGetPlayerIndex(CActData* pActor);
  static S_ACT_NODE_OVERRIDE* HumanGetKindParams(CActData* pActor, uint32_t dwIndex);

 protected:
  CActHuman() = default;
};

// The clash contest of a player actor: the opposing actor, the balance (0 to 64; 64
// the player wins, 0 the opponent), the 20-frame cycle timer, whether a clash runs
// and whether the player pressed attack in this cycle.
struct S_CLASH_RECORD {
  CActData* pOpponent = nullptr;
  float fBalance = 0.0f;
  float fCycleTimer = 0.0f;
  uint8_t bActive = 0;
  uint8_t bPressed = 0;
};

// A player without a horse of its own.
inline constexpr uint16_t kPlayerHorseNone = 100;

// The two players' actors.
class CActPlayer : public CActHuman {
 public:
  CActPlayer();

  static void PlayerReset(CActBase* pActor);

  uint8_t m_bCharacter = 0;      // 0-47 for the characters with camera sets
  uint32_t m_dwPlayerFlags = 0;  // bits 0 and 1 choose the special-attack view's effect
  // The pair link of a paired motion: the partner, two more words and two flags.
  CActData* m_pPairPartner = nullptr;
  uint32_t m_adwPairWord[2] = {};
  uint8_t m_abPairFlag[2] = {};
  // The player's own horse among the actor world's horses; kPlayerHorseNone for none.
  uint16_t m_nHorseIndex = kPlayerHorseNone;
  // Frames since the horse call last sounded.
  float m_fHorseCallTime = 0.0f;
  S_CLASH_RECORD m_Clash;
};

class CActVehicle : public CActData {
 protected:
  CActVehicle() = default;
};

// Horse parameter rows are 0-12; this one names none.
inline constexpr uint8_t kHorseRowNone = 13;

// A horse (actor numbers 150-249).
class CActHorse : public CActVehicle {
 public:
  CActHorse();

  static void HorseReset(CActBase* pActor);
  static void HorseDeactivate(CActBase* pActor);
  static uint32_t HorseGetKind(CActData* pActor);

  // Current value := current + n, clamped to 0 ... the base value.
  void AddCurrentValue(int16_t nValue);
  // Current value := the base value.
  void ResetCurrentValue();
  // Refills the stamina (current value) from its maximum, with the rider's skill 16
  // bonus, kept within 0 and the maximum.
  void ApplyRiderSkillBonus();
  // The rider has left: unless bKeepOut, the horse joins the free-horse list; its
  // commands are cleared and the reins let go of the rider. The caller clears the rider
  // and mount links and dismounts only a ridden horse.
  void Dismount(bool bKeepOut);
  // The new rider (m_pRider, already linked) takes the reins: the horse leaves the
  // free-horse list and the rein ends the rider's motion holds follow its hands.
  void TakeReins();

  CActData* m_pRider = nullptr;
  int16_t m_nHorseNumber = 467;  // 0-331 named, 465/466 the players', 467 generic
  uint8_t m_abOwner[2] = {0xff, 0xff};
  uint32_t m_adwRiderMode[2] = {};
  void* m_apModelRef[2] = {};  // the two model references of the drawn horse
  CReinsAttachment* m_pReins = nullptr;  // reins attachment (a pool's; null: none yet)
  int16_t m_nCurrentValue = 0;  // stamina: a trample lowers it
  int16_t m_nBaseValue = 0;     // the stamina's maximum
  uint8_t m_nHorseRow = kHorseRowNone;  // row of the horse parameter table
  // The horse's attack level, which sizes its trample (not its stamina): the third
  // value of its parameter row, 0 to 500.
  int16_t m_nStamina = 0;
  uint8_t m_bGrade = 0;  // trample rank 0 to 4: below 2 an officer stops the horse
  // While at least 0, a rider's skill bonus is held back in motions that ask for it.
  float m_fBonusHoldTimer = -1.0f;
};

class CActAnimal : public CActData {
 protected:
  CActAnimal() = default;
};
class CActWolf : public CActAnimal {};
class CActTiger : public CActAnimal {};
class CActArms : public CActData {
 protected:
  CActArms() = default;
};
class CActCatapult : public CActArms {};
class CActBatteringRam : public CActArms {};
class CActSpreadBow : public CActArms {};
class CActBallista : public CActArms {};
class CActTigerTank : public CActArms {};

// The tables. Items and the base have 33 slots, weapons 42, character kinds 68.
extern const S_ACT_BASE_OPS g_ActBaseOps;
extern const S_ACT_BASE_OPS g_ActItemOps;
extern const S_ACT_MOTION_OPS g_ActWeaponOps;
extern const S_ACT_DATA_OPS g_ActDataOps;
extern const S_ACT_DATA_OPS g_ActHumanOps;
extern const S_ACT_DATA_OPS g_ActPlayerOps;
extern const S_ACT_DATA_OPS g_ActHorseOps;
extern const S_ACT_DATA_OPS g_ActWolfOps;
extern const S_ACT_DATA_OPS g_ActTigerOps;
extern const S_ACT_DATA_OPS g_ActCatapultOps;
extern const S_ACT_DATA_OPS g_ActBatteringRamOps;
extern const S_ACT_DATA_OPS g_ActSpreadBowOps;
extern const S_ACT_DATA_OPS g_ActBallistaOps;
extern const S_ACT_DATA_OPS g_ActTigerTankOps;

// The table the kind factory gives an actor of kind n: humans for 0-6, the animals for
// 8 and 9, the siege engines for 10-14; null for kind 7 and above 14 (the slot is left
// as it is).
const S_ACT_DATA_OPS* GetActKindOps(int32_t nKind);

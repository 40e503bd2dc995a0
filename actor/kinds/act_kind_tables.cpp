// The operation tables of the actor kinds. They point into every layer of the actor
// code (base and character members, the motion player, the frame, the animal and
// siege-engine kinds), so they sit above all of them; the classes and the kind factory
// that hand them out only name them (actor/core/act_kinds.h).
#include <cstdint>

#include "actor/kinds/act_animal.h"
#include "actor/kinds/act_arms.h"
#include "actor/kinds/act_data_ops.h"
#include "actor/kinds/act_horse.h"
#include "actor/kinds/act_human.h"
#include "actor/kinds/act_items.h"
#include "actor/kinds/act_player.h"
#include "actor/kinds/act_weapon.h"
#include "actor/motion/act_foot_ik.h"
#include "actor/action/act_frame.h"
#include "actor/core/act_kinds.h"
#include "actor/motion/act_motion_commands.h"
#include "actor/motion/act_motion_player.h"
#include "actor/action/act_update_action.h"
#include "actor/motion/act_weapon_nodes.h"

namespace {

// Fills the slots common to every actor with harmless defaults: do nothing, answer false, or
// report zero speed. The other builders start from this table and replace single slots, so a
// change here reaches each kind that has not replaced the slot.
constexpr S_ACT_BASE_OPS MakeBaseOps() {
  // Slots left unset stay null, and calling through one would crash; a slot added to the struct
  // needs a default here.
  S_ACT_BASE_OPS t{};
  t.pfnDestroy = &CActBase::BaseDestroy;
  t.pfnReset = &CActBase::BaseReset;
  t.pfnActivate = &CActBase::BaseActivate;
  t.pfnDeactivate = &CActBase::BaseDeactivate;
  t.pfnWriteMotionCommands = &CActBase::BaseWriteMotionCommands;
  t.pfnUpdateTimers = &CActBase::BaseNothing;
  t.pfnCreateUpdateAction = &CActBase::BaseNothing;
  t.pfnMove = &CActBase::BaseMove;
  t.pfnUpdateInput = &CActBase::BaseNothing;
  t.pfnUpdateCamera = &CActBase::BaseNothing;
  t.pfnNeedsFullUpdate = &CActBase::BaseFalse;
  t.pfnUpdate = &CActBase::BaseNothing;
  t.pfnIsOccupied = &CActBase::BaseFalse;
  t.pfnNotifyRider = &CActBase::BaseNotifyRider;
  t.pfnEvaluateSkeleton = &CActBase::BaseNothing;
  t.pfnStepMotionBlend = &CActBase::BaseNothing;
  t.pfnPrepareNextMotion = &CActBase::BaseNothing;
  t.pfnProcessMotion = &CActBase::BaseNothing;
  t.pfnSwitchToNextMotion = &CActBase::BaseNothing;
  t.pfnStepPauseTimer = &CActBase::BaseNothing;
  t.pfnStepTurn = &CActBase::BaseNothing;
  t.pfnSetDisplayFlag = &CActBase::BaseSetDisplayFlag;
  t.pfnGetSpeedA = &CActBase::BaseZeroSpeed;
  t.pfnGetSpeedB = &CActBase::BaseZeroSpeed;
  t.pfnGetSpeedC = &CActBase::BaseZeroSpeed;
  t.pfnGetSpeedAScaled = &CActBase::BaseZeroSpeed;
  t.pfnGetSpeedLimitA = &CActBase::BaseZeroSpeed;
  t.pfnGetSpeedLimitB = &CActBase::BaseZeroSpeed;
  t.pfnGetSpeedBAdjusted = &CActBase::BaseZeroSpeed;
  t.pfnSetPosition = &CActBase::BaseSetPosition;
  t.pfnGetPrevPosition = &CActBase::BasePosition;
  t.pfnGetAnchorPosition = &CActBase::BasePosition;
  // Unlike the other yes-or-no defaults this one is true: an actor counts as available unless its
  // kind says otherwise, which only the horse does.
  t.pfnIsAvailable = &CActBase::BaseTrue;
  return t;
}

// UpdateItems calls two of these slots for each live item, pfnCreateUpdateAction to age it and
// then pfnMove to place it. Items keep the base versions of the rest, destroy and activate
// included.
constexpr S_ACT_BASE_OPS MakeItemOps() {
  S_ACT_BASE_OPS t = MakeBaseOps();
  t.pfnReset = &CActItem::ItemReset;
  t.pfnDeactivate = &CActItem::ItemDeactivate;
  t.pfnCreateUpdateAction = &ItemRunActionUpdate;
  t.pfnMove = &ItemMove;
  return t;
}

constexpr S_ACT_MOTION_OPS MakeWeaponOps() {
  S_ACT_MOTION_OPS t{};
  // Copies only the base part of the wider table. It has to come before the assignments below, or
  // it would overwrite the weapon's own entries with the defaults.
  static_cast<S_ACT_BASE_OPS&>(t) = MakeBaseOps();
  t.pfnReset = &CActWeapon::WeaponReset;
  t.pfnDeactivate = &CActWeapon::WeaponDeactivate;
  t.pfnWriteMotionCommands = &WeaponWriteMotionCommands;
  t.pfnUpdateTimers = &CActMotionPlayer::WeaponUpdateTimers;
  t.pfnStepMotionBlend = &CActMotionPlayer::WeaponStepMotionBlend;
  t.pfnSwitchToNextMotion = &CActMotionPlayer::WeaponSwitchToNextMotion;
  t.pfnStepPauseTimer = &WeaponStepPauseTimer;
  // From here on the slots belong to the motion part, for which the base table has no defaults, so
  // each one must be filled here.
  t.pfnStepMotionFrame = &CActMotionPlayer::WeaponStepMotionFrame;
  t.pfnSetMotionSpeed = &CActWeapon::WeaponSetMotionSpeed;
  t.pfnResetMotionSpeed = &CActWeapon::WeaponResetMotionSpeed;
  t.pfnSetMotionPause = &CActWeapon::WeaponSetMotionPause;
  t.pfnClearMotionPause = &CActWeapon::WeaponClearMotionPause;
  // The same function as the characters use, while stepping, blending and switching have versions
  // of their own. pfnPrepareNextMotion and pfnProcessMotion keep the base version that does
  // nothing.
  t.pfnSetMotionRow = &CActMotionPlayer::SetMotionRow;
  t.pfnClearSubMotion = &CActMotionPlayer::WeaponClearSubMotion;
  t.pfnGetMotionRate = &WeaponGetMotionRate;
  t.pfnClearMotionBlend = &CActMotionPlayer::WeaponClearMotionBlend;
  return t;
}

// The common ground of humans, horses, animals and siege engines, built in three layers: base,
// motion and character. It leaves pfnCreateUpdateAction, pfnUpdateInput and pfnUpdateCamera as
// do-nothing entries, so an actor on this plain table runs no action updater.
constexpr S_ACT_DATA_OPS MakeDataOps() {
  S_ACT_DATA_OPS t{};
  // As with the weapon table, the base part is copied first so that the character entries below
  // replace the defaults and not the other way round.
  static_cast<S_ACT_BASE_OPS&>(t) = MakeBaseOps();
  t.pfnDestroy = &CActData::DataDestroy;
  t.pfnReset = &CActData::DataReset;
  t.pfnDeactivate = &CActData::DataDeactivate;
  t.pfnWriteMotionCommands = &ActDataWriteMotionCommands;
  t.pfnUpdateTimers = &ActDataUpdateTimers;
  t.pfnMove = &ActDataMove;
  t.pfnNeedsFullUpdate = &ActDataNeedsFullUpdate;
  t.pfnUpdate = &ActDataUpdate;
  t.pfnEvaluateSkeleton = &ActDataEvaluateSkeleton;
  t.pfnStepMotionBlend = &CActMotionPlayer::StepMotionBlend;
  t.pfnPrepareNextMotion = &CActMotionPlayer::PrepareNextMotion;
  t.pfnProcessMotion = &CActMotionPlayer::ProcessMotion;
  t.pfnSwitchToNextMotion = &CActMotionPlayer::SwitchToNextMotion;
  t.pfnStepPauseTimer = &CActData::DataStepPauseTimer;
  t.pfnStepTurn = &ActDataStepTurn;
  t.pfnSetDisplayFlag = &CActData::DataSetDisplayFlag;
  t.pfnGetSpeedA = &CActData::DataGetSpeedA;
  t.pfnGetSpeedB = &CActData::DataGetSpeedB;
  t.pfnGetSpeedC = &CActData::DataGetSpeedC;
  t.pfnGetSpeedAScaled = &ActDataGetSpeedAScaled;
  t.pfnGetSpeedLimitA = &ActDataGetSpeedLimitA;
  t.pfnGetSpeedLimitB = &ActDataGetSpeedLimitB;
  t.pfnGetSpeedBAdjusted = &ActDataGetSpeedBAdjusted;
  t.pfnGetPrevPosition = &CActData::DataGetPrevPosition;
  t.pfnGetAnchorPosition = &CActData::DataGetAnchorPosition;
  // The motion layer.
  t.pfnStepMotionFrame = &CActMotionPlayer::StepMotionFrame;
  t.pfnSetMotionSpeed = &CActData::DataSetMotionSpeed;
  t.pfnResetMotionSpeed = &CActData::DataResetMotionSpeed;
  t.pfnSetMotionPause = &CActData::DataSetMotionPause;
  t.pfnClearMotionPause = &CActData::DataClearMotionPause;
  t.pfnSetMotionRow = &CActMotionPlayer::SetMotionRow;
  t.pfnClearSubMotion = &CActMotionPlayer::ClearSubMotion;
  t.pfnGetMotionRate = &CActMotionPlayer::GetMotionRate;
  t.pfnClearMotionBlend = &CActMotionPlayer::ClearMotionBlend;
  // The character layer.
  t.pfnSetVibration = &CActData::DataSetVibration;
  // Looks only at the actor itself. Humans put a function in front of it that sends skills from 67
  // on to the mount, and horses have their own; animals and siege engines keep this one.
  t.pfnHasSkill = &CActData::DataHasSkill;
  t.pfnQueueMotion = &CActMotionPlayer::QueueMotion;
  t.pfnWarpTo = &ActDataWarpTo;
  t.pfnIsSpecialTarget = &CActData::DataFalse;
  t.pfnHasUnitFlag13 = &ActDataHasUnitFlag13;
  t.pfnGetSideRecordValue = &CActData::DataGetSideRecordValue;
  t.pfnGetSide = &CActData::DataGetSide;
  t.pfnGetStateClass = &CActData::DataGetStateClass;
  t.pfnRegisterCollisionPieces = &CActData::DataNothing;
  t.pfnGetKindParams = &CActData::DataNoKindParams;
  t.pfnComputeAim = &CActData::DataComputeAim;
  t.pfnIsLargeBody = &CActData::DataFalse;
  t.pfnGetCenterPosition = &CActData::DataGetCenterPosition;
  // The four body sizes default to zero, so a new kind has no extent until it supplies them.
  // Humans, horses, animals and siege engines all do.
  t.pfnGetBodyParamA = &CActData::DataZeroParam;
  t.pfnGetBodyParamB = &CActData::DataZeroParamAt;
  t.pfnGetBodyParamC = &CActData::DataZeroParamAt;
  t.pfnGetBodyParamD = &CActData::DataZeroParam;
  t.pfnGetPushWeight = &CActData::DataZero;
  t.pfnGetBodyVolume = &CActData::DataGetBodyVolume;
  // The default answer is that foot IK is suppressed; humans and animals replace it with a test of
  // their own.
  t.pfnIsIKSuppressed = &CActData::DataTrue;
  t.pfnGetKind = &CActData::DataZero;
  t.pfnStepIK = &CActData::DataStepIK;
  t.pfnScaleSpeedBySlope = &ActDataScaleSpeedBySlope;
  t.pfnIsPlayerControlled = &CActData::DataZero;
  t.pfnGetPlayerIndex = &CActData::DataGetPlayerIndex;
  return t;
}

// Starts from the character table and replaces what is particular to humans. Players build on the
// result, so a change here also changes them, while animals take only the three speed entries that
// they name themselves.
constexpr S_ACT_DATA_OPS MakeHumanOps() {
  S_ACT_DATA_OPS t = MakeDataOps();
  t.pfnReset = &CActHuman::HumanReset;
  t.pfnDeactivate = &CActHuman::HumanDeactivate;
  t.pfnCreateUpdateAction = &HumanRunActionUpdate;
  t.pfnGetSpeedLimitA = &CActHumanOps::GetSpeedLimitA;
  t.pfnGetSpeedLimitB = &CActHumanOps::GetSpeedLimitB;
  t.pfnGetSpeedBAdjusted = &CActHumanOps::GetSpeedBAdjusted;
  t.pfnHasSkill = &CActHumanOps::HasSkill;
  // CActHumanOps::GetBodyVolume reads its half width and height back through the actor, so
  // replacing this slot or pfnGetBodyParamD also changes the volume.
  t.pfnGetBodyParamA = &CActHumanOps::GetBodyRadius;
  // Both angle questions get the same function because the human body is a round cylinder and its
  // radius is 50 in every direction.
  t.pfnGetBodyParamB = &CActHumanOps::GetBodyRadiusAt;
  t.pfnGetBodyParamC = &CActHumanOps::GetBodyRadiusAt;
  t.pfnGetBodyParamD = &CActHumanOps::GetBodyHeight;
  t.pfnGetPushWeight = &CActHumanOps::GetPushWeight;
  t.pfnGetBodyVolume = &CActHumanOps::GetBodyVolume;
  t.pfnIsIKSuppressed = &CActHumanOps::IsIKSuppressed;
  t.pfnGetKindParams = &CActHuman::HumanGetKindParams;
  t.pfnGetCenterPosition = &CActHuman::HumanGetCenterPosition;
  t.pfnGetKind = &CActHuman::HumanGetKind;
  t.pfnStepIK = &ActHumanStepIK;
  t.pfnIsPlayerControlled = &CActHuman::HumanIsPlayerControlled;
  t.pfnGetPlayerIndex = &CActHuman::HumanGetPlayerIndex;
  return t;
}

// A player is a human with a different reset, action updater and vibration, plus input and camera,
// which do nothing in the other tables. Speeds, skills, body and push weight stay those of any
// human.
constexpr S_ACT_DATA_OPS MakePlayerOps() {
  S_ACT_DATA_OPS t = MakeHumanOps();
  // Replacing a slot drops the earlier function altogether: nothing calls HumanReset after this
  // one unless the new function does so itself.
  t.pfnReset = &CActPlayer::PlayerReset;
  t.pfnCreateUpdateAction = &CActPlayerOps::RunActionUpdate;
  t.pfnUpdateInput = &CActPlayerOps::UpdateInput;
  t.pfnUpdateCamera = &CActPlayerOps::UpdateCamera;
  t.pfnSetVibration = &CActPlayerOps::SetVibration;
  return t;
}

// The horse: its own body, speeds and turning, and the rider answering the skill,
// side and player questions.
constexpr S_ACT_DATA_OPS MakeHorseOps() {
  S_ACT_DATA_OPS t = MakeDataOps();
  t.pfnDestroy = &CActHorseOps::Destroy;
  t.pfnReset = &CActHorseOps::Reset;
  t.pfnDeactivate = &CActHorseOps::Deactivate;
  t.pfnCreateUpdateAction = &HorseRunActionUpdate;
  // This, pfnNotifyRider and pfnIsAvailable are replaced by the horse alone; the other kinds keep
  // the base answers.
  t.pfnIsOccupied = &CActHorseOps::IsOccupied;
  t.pfnNotifyRider = &CActHorseOps::NotifyRider;
  // The character table has the motion player's function here. Humans keep it, while horses and
  // animals each put in their own.
  t.pfnProcessMotion = &CActHorseOps::ProcessMotion;
  t.pfnGetSpeedA = &CActHorseOps::GetSpeedA;
  t.pfnGetSpeedB = &CActHorseOps::GetSpeedB;
  t.pfnGetSpeedC = &CActHorseOps::GetSpeedC;
  t.pfnGetSpeedLimitA = &CActHorseOps::GetSpeedLimitA;
  t.pfnGetSpeedLimitB = &CActHorseOps::GetSpeedLimitB;
  t.pfnGetSpeedBAdjusted = &CActHorseOps::GetSpeedBAdjusted;
  t.pfnIsAvailable = &CActHorseOps::IsAvailable;
  // A rider asked for a skill numbered 67 or higher ends up in this slot through its m_pMount.
  // Anything here that asks the rider in turn must not send such a number back, or the two would
  // call each other without end.
  t.pfnHasSkill = &CActHorseOps::HasSkill;
  t.pfnHasUnitFlag13 = &CActHorseOps::HasUnitFlag13;
  t.pfnGetSideRecordValue = &CActHorseOps::GetSideRecordValue;
  t.pfnGetStateClass = &CActHorseOps::GetStateClass;
  t.pfnGetKindParams = &CActHorseOps::GetKindParams;
  t.pfnIsLargeBody = &CActHorseOps::IsLargeBody;
  t.pfnGetCenterPosition = &CActHorseOps::GetCenterPosition;
  t.pfnGetBodyParamA = &CActHorseOps::GetBodyParamA;
  // The two angle questions have separate functions here, unlike the human's, since a long body
  // does not have one radius for all directions.
  t.pfnGetBodyParamB = &CActHorseOps::GetBodyParamB;
  t.pfnGetBodyParamC = &CActHorseOps::GetBodyParamC;
  t.pfnGetBodyParamD = &CActHorseOps::GetBodyParamD;
  t.pfnGetPushWeight = &CActHorseOps::GetPushWeight;
  // Also serves the rider: a mounted human without a usable model bone takes its whole volume from
  // this slot.
  t.pfnGetBodyVolume = &CActHorseOps::GetBodyVolume;
  t.pfnGetKind = &CActHorse::HorseGetKind;
  t.pfnStepIK = &CActHorseOps::StepIK;
  t.pfnIsPlayerControlled = &CActHorseOps::IsPlayerControlled;
  t.pfnGetPlayerIndex = &CActHorseOps::GetPlayerIndex;
  return t;
}

// The animal and siege-engine kinds: the reset and deactivate of the humans, which only
// forward to the character layer's, and the humans' centre position; their own
// movement, body and aiming rules come with those kinds.
constexpr S_ACT_DATA_OPS MakeCreatureOps() {
  // Starts from the character table, not the human one, so creatures do not pick up human speeds,
  // body sizes or mount skills. Only the three entries below are shared with humans.
  S_ACT_DATA_OPS t = MakeDataOps();
  t.pfnReset = &CActHuman::HumanReset;
  t.pfnDeactivate = &CActHuman::HumanDeactivate;
  t.pfnGetCenterPosition = &CActHuman::HumanGetCenterPosition;
  return t;
}

// Wolves and tigers: the creature table with the animal body, turning and speed rules.
// CreateUpdateAction runs the kind's action updater once per frame.
constexpr S_ACT_DATA_OPS MakeAnimalOps(bool bTiger) {
  S_ACT_DATA_OPS t = MakeCreatureOps();
  // The only entry that differs between the wolf and the tiger table; everything else is the same
  // for both.
  t.pfnCreateUpdateAction = bTiger ? &TigerRunActionUpdate : &WolfRunActionUpdate;
  t.pfnGetSpeedLimitA = &CActHumanOps::GetSpeedLimitA;
  t.pfnGetSpeedLimitB = &CActHumanOps::GetSpeedLimitB;
  // This function asks the actor for GetSpeedB through the table, so it adds the speed-up bonuses
  // to the animal's own speed set below. The limits above are the human ones: 2 and 5, or 1.6 and
  // 4 while the slow timer runs.
  t.pfnGetSpeedBAdjusted = &CActHumanOps::GetSpeedBAdjusted;
  t.pfnProcessMotion = &CActAnimalOps::ProcessMotion;
  t.pfnGetSpeedA = &CActAnimalOps::GetSpeedA;
  t.pfnGetSpeedB = &CActAnimalOps::GetSpeedB;
  t.pfnGetKindParams = &CActAnimalOps::GetKindParams;
  t.pfnIsLargeBody = &CActAnimalOps::IsLargeBody;
  // Replaces the human centre that the creature table has just put in.
  t.pfnGetCenterPosition = &CActAnimalOps::GetCenterPosition;
  t.pfnGetBodyParamA = &CActAnimalOps::GetBodyParamA;
  t.pfnGetBodyParamB = &CActAnimalOps::GetBodyParamB;
  t.pfnGetBodyParamC = &CActAnimalOps::GetBodyParamC;
  t.pfnGetBodyParamD = &CActAnimalOps::GetBodyParamD;
  t.pfnGetPushWeight = &CActAnimalOps::GetPushWeight;
  t.pfnGetBodyVolume = &CActAnimalOps::GetBodyVolume;
  t.pfnIsIKSuppressed = &CActAnimalOps::IsIKSuppressed;
  return t;
}

// The siege engines: the creature table with the engine body, crew and aiming rules.
// The crewed engines place their crew after the character layer's NeedsFullUpdate and
// cue it after its QueueMotion; the tiger tank has no crew. CreateUpdateAction runs the
// moving engines' updater (battering ram, tiger tank) or the firing engines' (catapult,
// spread bow, ballista) once per frame.
constexpr S_ACT_DATA_OPS MakeArmsOps(bool bCrew, bool bLauncher, bool bFixedAim, bool bMoving) {
  // The flags choose among the engines' few differences. They are plain bools in a row, so a
  // swapped pair still compiles and gives an engine the wrong behaviour.
  S_ACT_DATA_OPS t = MakeCreatureOps();
  t.pfnCreateUpdateAction = bMoving ? &MoveArmsRunActionUpdate : &FireArmsRunActionUpdate;
  // Without a crew both slots keep the character layer's functions.
  if (bCrew) {
    t.pfnNeedsFullUpdate = &CActArmsOps::NeedsFullUpdate;
    t.pfnQueueMotion = &CActArmsOps::QueueMotion;
  }
  t.pfnRegisterCollisionPieces = &CActArmsOps::RegisterCollisionPieces;
  // With neither flag the engine keeps DataComputeAim, as the battering ram and tiger tank do. If
  // both were set the fixed aim would win, being written last; no table below asks for both.
  if (bLauncher) t.pfnComputeAim = &CActArmsOps::ComputeLaunchAim;
  if (bFixedAim) t.pfnComputeAim = &CActArmsOps::ComputeFixedAim;
  t.pfnIsLargeBody = &CActArmsOps::IsLargeBody;
  t.pfnGetBodyParamA = &CActArmsOps::GetBodyParamA;
  t.pfnGetBodyParamB = &CActArmsOps::GetBodyParamB;
  t.pfnGetBodyParamC = &CActArmsOps::GetBodyParamC;
  t.pfnGetBodyParamD = &CActArmsOps::GetBodyParamD;
  t.pfnGetPushWeight = &CActArmsOps::GetPushWeight;
  t.pfnGetBodyVolume = &CActArmsOps::GetBodyVolume;
  return t;
}

}  // namespace

// The tables are built at compile time, so they are ready before any constructor of a static
// object runs. A constexpr object has internal linkage unless it was declared extern earlier, so
// the declarations in act_kinds.h must be seen before these lines for other files to link to them.
constexpr S_ACT_BASE_OPS g_ActBaseOps = MakeBaseOps();
constexpr S_ACT_BASE_OPS g_ActItemOps = MakeItemOps();
constexpr S_ACT_MOTION_OPS g_ActWeaponOps = MakeWeaponOps();
constexpr S_ACT_DATA_OPS g_ActDataOps = MakeDataOps();
constexpr S_ACT_DATA_OPS g_ActHumanOps = MakeHumanOps();
constexpr S_ACT_DATA_OPS g_ActPlayerOps = MakePlayerOps();
constexpr S_ACT_DATA_OPS g_ActHorseOps = MakeHorseOps();
constexpr S_ACT_DATA_OPS g_ActWolfOps = MakeAnimalOps(false);
constexpr S_ACT_DATA_OPS g_ActTigerOps = MakeAnimalOps(true);
// Arguments in order: crew, launch aim, fixed aim, moving. The catapult has a crew, launch aim and
// the firing updater; the ballista below passes the same values and gets equal contents in a table
// of its own.
constexpr S_ACT_DATA_OPS g_ActCatapultOps = MakeArmsOps(true, true, false, false);
// Crewed and moving, with the character layer's aim.
constexpr S_ACT_DATA_OPS g_ActBatteringRamOps = MakeArmsOps(true, false, false, true);
// The one engine with the fixed aim; otherwise it is built like the catapult.
constexpr S_ACT_DATA_OPS g_ActSpreadBowOps = MakeArmsOps(true, false, true, false);
constexpr S_ACT_DATA_OPS g_ActBallistaOps = MakeArmsOps(true, true, false, false);
// Shares the moving updater with the battering ram but has no crew entries.
constexpr S_ACT_DATA_OPS g_ActTigerTankOps = MakeArmsOps(false, false, false, true);

/*
 * Checks how actors get their behaviour from tables of function pointers and how their state
 * passes through activation, linking and deactivation. A table is chosen by kind or set with
 * SetOps, and calls on the actor go through it, so the same fields can give different answers
 * under another table. Activate writes the reset defaults, which is why tests fill in kind, links
 * and flags after it. Deactivate then undoes the links to weapons, mount, crew, carried actor or
 * paired player. The remaining tests cover the search for unit data through carriers and the
 * effect of slopes on speed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/motion/act_motion_commands.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"

namespace {

// A slot's byte offset inside a table, measured on a live table.
template <typename TTable, typename TMember>
size_t SlotOffset(const TTable& table, const TMember& member) {
  // Both addresses are taken as char pointers, so their difference is in bytes and can be compared
  // with ActSlotOffset whatever the slot's function type is.
  return static_cast<size_t>(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&table));
}

// The data table begins with the slots of the lower layers, so a slot inserted or moved in one
// layer shifts those after it. The samples run from slot 1 to slot 67, the last of 68.
TEST(ActorTables, SlotsKeepTheirOrderAcrossTheLayers) {
  const S_ACT_DATA_OPS& t = g_ActDataOps;
  EXPECT_EQ(SlotOffset(t, t.pfnReset), ActSlotOffset(1));
  EXPECT_EQ(SlotOffset(t, t.pfnUpdateTimers), ActSlotOffset(5));
  EXPECT_EQ(SlotOffset(t, t.pfnEvaluateSkeleton), ActSlotOffset(14));
  EXPECT_EQ(SlotOffset(t, t.pfnStepTurn), ActSlotOffset(20));
  EXPECT_EQ(SlotOffset(t, t.pfnSetDisplayFlag), ActSlotOffset(21));
  EXPECT_EQ(SlotOffset(t, t.pfnGetSpeedBAdjusted), ActSlotOffset(28));
  EXPECT_EQ(SlotOffset(t, t.pfnIsAvailable), ActSlotOffset(32));
  EXPECT_EQ(SlotOffset(t, t.pfnStepMotionFrame), ActSlotOffset(33));
  EXPECT_EQ(SlotOffset(t, t.pfnClearMotionBlend), ActSlotOffset(41));
  EXPECT_EQ(SlotOffset(t, t.pfnSetVibration), ActSlotOffset(42));
  EXPECT_EQ(SlotOffset(t, t.pfnHasSkill), ActSlotOffset(43));
  EXPECT_EQ(SlotOffset(t, t.pfnQueueMotion), ActSlotOffset(44));
  EXPECT_EQ(SlotOffset(t, t.pfnGetStateClass), ActSlotOffset(50));
  EXPECT_EQ(SlotOffset(t, t.pfnComputeAim), ActSlotOffset(53));
  EXPECT_EQ(SlotOffset(t, t.pfnGetBodyParamD), ActSlotOffset(59));
  EXPECT_EQ(SlotOffset(t, t.pfnScaleSpeedBySlope), ActSlotOffset(65));
  EXPECT_EQ(SlotOffset(t, t.pfnGetPlayerIndex), ActSlotOffset(67));
}

TEST(ActorTables, EverySlotOfEveryTableIsSet) {
  // Reads a table as a plain array of function pointers, which works only while it holds nothing
  // else. The slot count must not exceed the 68 entries of the local array.
  auto CheckSlots = [](const void* pTable, size_t dwSlots, const char* pName) {
    void (*apfn[68])();
    std::memcpy(apfn, pTable, dwSlots * sizeof(apfn[0]));
    for (size_t i = 0; i < dwSlots; ++i) EXPECT_NE(apfn[i], nullptr) << pName << " slot " << i;
  };
  // The tables differ in length: base and item share the short one, a weapon adds the motion
  // slots, and the actor kinds have the full set. Each is read only up to its own count.
  CheckSlots(&g_ActBaseOps, kActBaseSlotCount, "base");
  CheckSlots(&g_ActItemOps, kActBaseSlotCount, "item");
  CheckSlots(&g_ActWeaponOps, kActMotionSlotCount, "weapon");
  for (const S_ACT_DATA_OPS* pOps : {&g_ActDataOps, &g_ActHumanOps, &g_ActPlayerOps, &g_ActHorseOps, &g_ActWolfOps,
                                     &g_ActTigerOps, &g_ActCatapultOps, &g_ActBatteringRamOps, &g_ActSpreadBowOps,
                                     &g_ActBallistaOps, &g_ActTigerTankOps}) {
    CheckSlots(pOps, kActDataSlotCount, "data");
  }
}

TEST(ActorTables, KindFactoryTablesByKind) {
  // Kinds 0 to 6 share the human table. Kind 7 and values outside 0 to 14 give null, so a caller
  // has to check before using the result.
  for (int32_t nKind = 0; nKind <= 6; ++nKind) EXPECT_EQ(GetActKindOps(nKind), &g_ActHumanOps) << nKind;
  EXPECT_EQ(GetActKindOps(7), nullptr);
  EXPECT_EQ(GetActKindOps(8), &g_ActWolfOps);
  EXPECT_EQ(GetActKindOps(9), &g_ActTigerOps);
  EXPECT_EQ(GetActKindOps(10), &g_ActCatapultOps);
  EXPECT_EQ(GetActKindOps(11), &g_ActBatteringRamOps);
  EXPECT_EQ(GetActKindOps(12), &g_ActSpreadBowOps);
  EXPECT_EQ(GetActKindOps(13), &g_ActBallistaOps);
  EXPECT_EQ(GetActKindOps(14), &g_ActTigerTankOps);
  EXPECT_EQ(GetActKindOps(15), nullptr);
  EXPECT_EQ(GetActKindOps(-1), nullptr);
}

TEST(ActorLifecycle, ActivateWritesTheResetDefaults) {
  CActData actor;
  // The fields are filled with other values first, so that the checks below see what Activate
  // writes and not what the constructor left.
  actor.m_nMotion = 77;
  actor.m_nNextMotion = 3;
  actor.m_fBlendLength = 4.0f;
  actor.m_Life.m_fLife = 1.0f;
  actor.m_fRavokGauge = 2.0f;
  actor.m_Charge.m_cCharge = 2;
  actor.m_bShipSlot = 0x45;  // a boat, index 5
  actor.Activate();
  EXPECT_EQ(actor.m_bActive, 1);
  EXPECT_EQ(actor.m_nMotion, 0);
  EXPECT_EQ(actor.m_nNextMotion, -1);
  EXPECT_EQ(actor.m_nSubMotion, -1);
  EXPECT_EQ(actor.m_nNextLayerMotion, -1);
  EXPECT_FLOAT_EQ(actor.m_fBlendLength, -1.0f);
  EXPECT_FLOAT_EQ(actor.m_Life.m_fLifeMax, 200.0f);
  EXPECT_FLOAT_EQ(actor.m_Life.m_fLife, 200.0f);
  EXPECT_FLOAT_EQ(actor.m_Life.m_fLifePrev, 200.0f);
  EXPECT_FLOAT_EQ(actor.m_fRavokGaugeMax, 500.0f);
  // The Ravok gauge starts full at its maximum of 500, while the charge gauge starts empty.
  EXPECT_FLOAT_EQ(actor.m_fRavokGauge, 500.0f);
  EXPECT_FLOAT_EQ(actor.m_Charge.m_fChargeGauge, 0.0f);
  EXPECT_EQ(actor.m_Charge.m_cCharge, 0);
  EXPECT_EQ(actor.m_Charge.m_cChargeMax, 3);
  EXPECT_EQ(actor.m_nActKind, kActKindUnset);
  EXPECT_EQ(actor.m_nOfficer, -1);
  EXPECT_EQ(actor.m_bUnitType, kTypeNone);
  // The manager bits of the ship binding stay; the index becomes none.
  EXPECT_EQ(actor.m_bShipSlot, 0x7f);
  EXPECT_FLOAT_EQ(actor.m_vPos[3], 1.0f);
  EXPECT_FLOAT_EQ(actor.m_fPresetYaw, kActTwoPi);
  EXPECT_FLOAT_EQ(actor.m_fActionAngle, kActTwoPi);
  EXPECT_EQ(actor.m_dwStateClass, 3u);
  EXPECT_EQ(actor.m_abHeldObject[1], 174);
  EXPECT_EQ(actor.m_bBlinkClass, 72);
  // The speed limit comes from the table's adjusted speed B.
  EXPECT_FLOAT_EQ(actor.m_fSpeedLimit, 8.0f);
  EXPECT_FALSE(actor.HasSkill(1));
}

// The node overrides are built by the constructor alone. Reset does not touch them, so an entry
// marked in use stays in use when the actor is reset.
TEST(ActorLifecycle, ConstructorBuildsTheNodeOverridesAndResetKeepsThem) {
  CActData actor;
  EXPECT_EQ(actor.m_aNodeOverride[0].nNode, 2);
  EXPECT_EQ(actor.m_aNodeOverride[1].nNode, 19);
  EXPECT_EQ(actor.m_aNodeOverride[2].nNode, 1);
  EXPECT_EQ(actor.m_aNodeOverride[2].byMode, 2);
  EXPECT_EQ(actor.m_dwPlayerNumber, 2u);
  actor.m_aNodeOverride[0].byInUse = 1;
  actor.Reset();
  EXPECT_EQ(actor.m_aNodeOverride[0].byInUse, 1);
}

TEST(ActorLifecycle, KindOperationsFollowTheTable) {
  CActData actor;
  actor.Activate();
  actor.m_dwActFlags = kActFlagPlayer2;
  // A plain character is no human: no player index even with a player flag.
  EXPECT_EQ(actor.GetPlayerIndex(), 2u);
  EXPECT_EQ(actor.IsPlayerControlled(), 0u);
  EXPECT_EQ(actor.GetKind(), 0u);
  // Only the table changes here. The flags stay as they were, yet the player index, the player
  // check and the kind all answer differently.
  actor.SetOps(&g_ActHumanOps);
  EXPECT_EQ(actor.GetPlayerIndex(), 1u);
  EXPECT_NE(actor.IsPlayerControlled(), 0u);
  EXPECT_EQ(actor.GetKind(), 6u);
  actor.m_dwActFlags = kActFlagPlayer1 | kActFlagPlayer2;
  // With both player flags set, the first player wins.
  EXPECT_EQ(actor.GetPlayerIndex(), 0u);
  // The human records are the kind's own, not the actor's node entries.
  EXPECT_EQ(actor.GetKindParams(1), GetHumanNodeOverrideRecord(1));
  // Record 3 is past the end and gives null.
  EXPECT_EQ(actor.GetKindParams(3), nullptr);
  float vCentre[4] = {};
  actor.m_vPos[0] = 5.0f;
  actor.GetCenterPosition(vCentre);
  EXPECT_FLOAT_EQ(vCentre[0], 5.0f);
  // The destructor slot hands the base table back.
  actor.Destroy();
  // Destroy puts the plain character table back although the actor was last a human.
  EXPECT_EQ(actor.GetOps(), &g_ActDataOps);
}

TEST(ActorLifecycle, SpeedsAndPositions) {
  CActData actor;
  actor.Activate();
  EXPECT_FLOAT_EQ(actor.GetSpeedA(), 12.5f);
  EXPECT_FLOAT_EQ(actor.GetSpeedB(), 8.0f);
  EXPECT_FLOAT_EQ(actor.GetSpeedC(), 14.5f);
  // Speed A scaled is 12.5 × 5 / 3, about 20.83.
  EXPECT_FLOAT_EQ(actor.GetSpeedAScaled(), 12.5f * 5.0f / 3.0f);
  EXPECT_FLOAT_EQ(actor.GetSpeedLimitA(), 2.0f);
  EXPECT_FLOAT_EQ(actor.GetSpeedLimitB(), 5.0f);
  const float vWarp[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  // A warp moves the previous position, the anchor and the root start along with the actor, so the
  // jump leaves no distance between them. SetPosition further down moves only the current position
  // and leaves the anchor at 1.
  actor.WarpTo(vWarp);
  EXPECT_FLOAT_EQ(actor.GetPrevPosition()[2], 3.0f);
  EXPECT_FLOAT_EQ(actor.GetAnchorPosition()[1], 2.0f);
  EXPECT_FLOAT_EQ(actor.m_vRootStart[0], 1.0f);
  actor.SetPosition(7.0f, 8.0f, 9.0f, 1.0f);
  EXPECT_FLOAT_EQ(actor.m_vPos[0], 7.0f);
  EXPECT_FLOAT_EQ(actor.m_vAnchorPos[0], 1.0f);
  CActBase base;
  base.Reset();
  EXPECT_FLOAT_EQ(base.GetSpeedA(), 0.0f);
  // The base table keeps no separate previous position: it returns the actor's own position array,
  // so the two pointers are equal.
  EXPECT_EQ(base.GetPrevPosition(), base.m_vPos);
  EXPECT_TRUE(base.IsAvailable());
  EXPECT_FALSE(base.NeedsFullUpdate());
}

// Speed, pause and display flags set on an actor are passed on to both of its weapons, which keeps
// them in step with its motion.
TEST(ActorLifecycle, MotionSettersReachTheWeapons) {
  CActData actor;
  CActWeapon weapon;
  CActWeapon weapon2;
  actor.Activate();
  weapon.Activate();
  weapon2.Activate();
  actor.m_pWeapon = &weapon;
  actor.m_pWeapon2 = &weapon2;
  actor.SetMotionSpeed(0.5f);
  actor.SetMotionPause(4.0f);
  actor.SetDisplayFlag(1, 9);
  EXPECT_FLOAT_EQ(weapon.m_fMotionSpeed, 0.5f);
  EXPECT_FLOAT_EQ(weapon2.m_fMotionPause, 4.0f);
  EXPECT_EQ(weapon.m_abDisplayFlag[1], 9);
  EXPECT_EQ(actor.m_abDisplayFlag[1], 9);
  actor.StepPauseTimer();
  // One step takes 0.5 off the pause of 4.0, the same amount as the motion speed set above.
  EXPECT_FLOAT_EQ(actor.m_fMotionPause, 3.5f);
  actor.ClearMotionPause();
  // The pause had also reached the weapons, so clearing it on the actor has to clear theirs.
  EXPECT_FLOAT_EQ(weapon.m_fMotionPause, 0.0f);
  SetActFrameStep(1.0f);
  actor.ResetMotionSpeed();
  EXPECT_FLOAT_EQ(weapon2.m_fMotionSpeed, 1.0f);
  // Out-of-range display flags are ignored.
  actor.SetDisplayFlag(2, 1);
  // The actor has two display flags, 0 and 1. Index 2 is dropped and does not spill into another
  // flag.
  EXPECT_EQ(actor.m_abDisplayFlag[0], 0);
}

// --- GetUnitData -----------------------------------------------------------------------------

TEST(ActorUnitData, CarriedActorsTakeTheirCarriersUnitData) {
  static CUnitMotionData ownUnit;
  static CUnitMotionData carrierUnit;
  static CUnitMotionData topUnit;
  CActData actor;
  CActData carrier;
  CActData top;
  for (CActData* p : {&actor, &carrier, &top}) p->Activate();
  actor.m_pUnitData = &ownUnit;
  carrier.m_pUnitData = &carrierUnit;
  top.m_pUnitData = &topUnit;

  // Not carried: its own, even with a parent.
  actor.m_pParent = &carrier;
  // The parent link alone is not enough: without the carried flag it is ignored.
  EXPECT_EQ(actor.GetUnitData(), &ownUnit);
  // Carried: the carrier's.
  actor.m_dwActFlags = kActFlagCarried;
  EXPECT_EQ(actor.GetUnitData(), &carrierUnit);
  // A carried carrier passes on its own carrier's.
  carrier.m_dwActFlags = kActFlagCarried;
  carrier.m_pParent = &top;
  // The carrier has data of its own, but being carried itself it gives way to the one above.
  EXPECT_EQ(actor.GetUnitData(), &topUnit);
  // A parent without unit data anywhere above it: the actor's own.
  carrier.m_dwActFlags = 0;
  carrier.m_pUnitData = nullptr;
  EXPECT_EQ(actor.GetUnitData(), &ownUnit);
  // Carried by a parent without data that is itself carried by one with data.
  carrier.m_dwActFlags = kActFlagCarried;
  // A carrier without data does not end the climb, so the data above it is still found.
  EXPECT_EQ(actor.GetUnitData(), &topUnit);
  // No parent: its own.
  actor.m_pParent = nullptr;
  EXPECT_EQ(actor.GetUnitData(), &ownUnit);
}

// Carrier links can form a ring, so the climb must end by itself. With two actors each gets the
// other's data, since the climb does not go on to return its own starting point.
TEST(ActorUnitData, TwoActorsCarryingEachOtherEndTheWalk) {
  static CUnitMotionData unitA;
  static CUnitMotionData unitB;
  CActData a;
  CActData b;
  a.Activate();
  b.Activate();
  a.m_pUnitData = &unitA;
  b.m_pUnitData = &unitB;
  a.m_dwActFlags = kActFlagCarried;
  b.m_dwActFlags = kActFlagCarried;
  a.m_pParent = &b;
  b.m_pParent = &a;
  EXPECT_EQ(a.GetUnitData(), &unitB);
  EXPECT_EQ(b.GetUnitData(), &unitA);
  // A three-actor ring ends as well, and an actor carried by itself.
  CActData c;
  c.Activate();
  c.m_dwActFlags = kActFlagCarried;
  b.m_pParent = &c;
  c.m_pParent = &a;
  // Only the end of the climb and a result other than null are required here; c has no data, but a
  // and b have.
  EXPECT_NE(a.GetUnitData(), nullptr);
  c.m_pParent = &c;
  // An actor carried by itself falls back to its own data, which is null here, so GetUnitData can
  // return null.
  EXPECT_EQ(c.GetUnitData(), nullptr);
}

TEST(ActorUnitData, UnitFlag13ReadsTheCurrentRow) {
  static CUnitMotionData unit;
  // The flag is bit 13 of the second flag word, set for motion 12 only, so motion 11 reads false.
  unit.m_aMotionRows[12].adwFlags[1] = 1u << 13;
  CActData actor;
  actor.Activate();
  actor.m_pUnitData = &unit;
  actor.m_nMotion = 12;
  EXPECT_TRUE(actor.HasUnitFlag13());
  actor.m_nMotion = 11;
  EXPECT_FALSE(actor.HasUnitFlag13());
  // Motion −1 has no row and answers false instead of reading before the array.
  actor.m_nMotion = -1;
  EXPECT_FALSE(actor.HasUnitFlag13());
}

// --- Deactivate ------------------------------------------------------------------------------

class CRecordingModelWorld final : public CActModelWorld {
 public:
  void ReleaseActorModel(CActData* pActor) override { ++m_dwReleased, m_pLast = pActor; }
  void ReleaseModelObject(CModelObj*) override {}
  void DrawActorCopy(CActData*, uint32_t, float, uint32_t, uint32_t, uint32_t) override {}
  uint32_t m_dwReleased = 0;
  CActData* m_pLast = nullptr;
};

// Deactivating an engine takes its weapon, mount and crew with it, clears its pointers to weapon
// and crew, and returns the crew group to the manager as unused and empty.
TEST(ActorLifecycle, DeactivateReleasesWeaponsMountAndCrew) {
  CActionMgr mgr;
  CRecordingModelWorld models;
  mgr.m_pModelWorld = &models;
  // The battle's manager is a global pointer and is given a local object here. It has to be set
  // back to null before the test returns, or it would point at a destroyed manager.
  SetBattleActionMgr(&mgr);

  CActData engine;
  CActWeapon weapon;
  CActHorse horse;
  CActData crew[2];
  // The table is set before Activate, so that activation already runs through the catapult's
  // slots.
  engine.SetOps(&g_ActCatapultOps);
  // The casts give the list a single element type, since engine, weapon and horse are different
  // classes.
  for (CActBase* p : {static_cast<CActBase*>(&engine), static_cast<CActBase*>(&weapon),
                      static_cast<CActBase*>(&horse), static_cast<CActBase*>(&crew[0]),
                      static_cast<CActBase*>(&crew[1])}) {
    p->Activate();
  }
  engine.m_pWeapon2 = &weapon;
  engine.m_pMount = &horse;
  S_CARRIED_GROUP& group = mgr.m_aCrewGroups[3];
  group.apMember[0] = &crew[0];
  group.apMember[1] = &crew[1];
  group.nCount = 2;
  group.bInUse = 1;
  engine.m_pCrew = &group;

  engine.Deactivate();
  EXPECT_EQ(engine.m_bActive, 0);
  EXPECT_EQ(weapon.m_bActive, 0);
  EXPECT_EQ(engine.m_pWeapon2, nullptr);
  EXPECT_EQ(horse.m_bActive, 0);
  EXPECT_EQ(crew[0].m_bActive, 0);
  EXPECT_EQ(crew[1].m_bActive, 0);
  // The crew's entries are detached (they linger as free entries), not released.
  EXPECT_EQ(models.m_dwReleased, 0u);
  // The group is cleared as well as the engine's pointer, so its place in the manager can be used
  // again.
  EXPECT_EQ(group.bInUse, 0);
  EXPECT_EQ(group.nCount, 0);
  EXPECT_EQ(engine.m_pCrew, nullptr);
  SetBattleActionMgr(nullptr);
}

// When a rider goes, the actor it carried is freed: its carried flag, link bit 6 and parent are
// cleared, so that it does not point at an inactive rider.
TEST(ActorLifecycle, DeactivatingARiderFreesItsCarrier) {
  CActData rider;
  CActData carried;
  rider.Activate();
  carried.Activate();
  rider.m_dwActFlags = kActFlagRider;
  rider.m_pParent = &carried;
  carried.m_dwActFlags = kActFlagCarried | kActFlagLinkBit6 | kActFlagStuckDetection;
  carried.m_pParent = &rider;
  rider.Deactivate();
  // Only the link bits are removed; a flag that has nothing to do with the link survives.
  EXPECT_EQ(carried.m_dwActFlags, kActFlagStuckDetection);
  EXPECT_EQ(carried.m_pParent, nullptr);

  // A reserve copy leaves its links alone.
  rider.Activate();
  // The kind is set after Activate, which would put it back to unset.
  rider.m_nActKind = kActKindReserveCopy;
  rider.m_dwActFlags = kActFlagRider;
  rider.m_pParent = &carried;
  carried.m_dwActFlags = kActFlagCarried;
  carried.m_pParent = &rider;
  rider.Deactivate();
  // The kind alone makes the difference: the links are the same as above, yet the carried actor
  // keeps its parent.
  EXPECT_EQ(carried.m_pParent, &rider);
}

// A partner in motion 416 whose parent is the player ends the pair when it is deactivated: the
// player's partner pointer and pair flag are cleared from the partner's side.
TEST(ActorLifecycle, PairedMotionEndsForThePlayerAndItsPartner) {
  CActPlayer player;
  CActData partner;
  player.Activate();
  partner.Activate();
  player.m_dwActFlags = kActFlagPlayer1;
  player.m_pPairPartner = &partner;
  player.m_abPairFlag[1] = 1;
  partner.m_nMotion = 416;
  partner.m_pParent = &player;
  partner.Deactivate();
  EXPECT_EQ(player.m_pPairPartner, nullptr);
  EXPECT_EQ(player.m_abPairFlag[1], 0);

  // Without a player flag the pair link is left alone.
  partner.Activate();
  // Without a player flag the same deactivation leaves m_pPairPartner alone.
  player.m_dwActFlags = 0;
  player.m_pPairPartner = &partner;
  // The partner was activated again, which set its motion back to 0, so the pair's motion and link
  // are set up a second time.
  partner.m_nMotion = 416;
  partner.m_pParent = &player;
  partner.Deactivate();
  EXPECT_EQ(player.m_pPairPartner, &partner);
}

TEST(ActorLifecycle, ItemsAndWeaponsRunTheirShortTables) {
  CActItem item;
  // Set before Activate on purpose: the item index must survive activation.
  item.m_dwItemIndex = 42;
  item.Activate();
  EXPECT_EQ(item.m_bActive, 1);
  EXPECT_EQ(item.m_dwItemIndex, 42u);
  item.Deactivate();
  EXPECT_EQ(item.m_bActive, 0);

  CActWeapon weapon;
  weapon.Activate();
  EXPECT_EQ(weapon.m_nMotion, 0);
  EXPECT_EQ(weapon.m_dwChargeMode, 2u);
  weapon.SetMotionSpeed(2.0f);
  EXPECT_FLOAT_EQ(weapon.m_fMotionSpeed, 2.0f);
  weapon.SetMotionPause(3.0f);
  weapon.ClearMotionPause();
  EXPECT_FLOAT_EQ(weapon.m_fMotionPause, 0.0f);
}

TEST(ActorLifecycle, HorseNumberSurvivesActivation) {
  CActHorse horse;
  // Number and owner are also written first, because a horse keeps them through activation, unlike
  // the officer number of a character, which goes back to −1.
  horse.m_nHorseNumber = 465;
  horse.m_abOwner[0] = 3;
  horse.Activate();
  EXPECT_EQ(horse.m_nHorseNumber, 465);
  EXPECT_EQ(horse.m_abOwner[0], 3);
  EXPECT_EQ(horse.GetKind(), 12u);
  EXPECT_EQ(horse.m_pRider, nullptr);
}

}  // namespace

namespace {

// The speed depends on the slope's angle and on how the actor's yaw lies to the fall line. With
// yaw 0 the slope direction is itself the angle between them: 0 is downhill, π uphill and π/2
// across.
TEST(ActorSpeeds, SlopesSpeedUpDownhillAndSlowUphill) {
  CActData actor;
  actor.Activate();
  actor.m_fYaw = 0.0f;
  // Flat ground or no speed: unchanged.
  EXPECT_FLOAT_EQ(actor.ScaleSpeedBySlope(10.0f), 10.0f);
  actor.m_fSlopeAngle = 0.5f;
  EXPECT_FLOAT_EQ(actor.ScaleSpeedBySlope(0.0f), 0.0f);
  // cos 0.5 is about 0.878 and its square about 0.770. A speed of 10 therefore becomes about 11.4
  // downhill and 7.7 uphill, so the two changes do not cancel out.
  const float fCos2 = std::cos(0.5f) * std::cos(0.5f);
  // Along the fall line: faster by 1 / cos t.
  actor.m_fSlopeDirection = 0.0f;
  EXPECT_NEAR(actor.ScaleSpeedBySlope(10.0f), 10.0f / std::sqrt(fCos2), 1e-4f);
  // Against it: slower by cos^2 t.
  actor.m_fSlopeDirection = 3.14159265f;
  EXPECT_NEAR(actor.ScaleSpeedBySlope(10.0f), 10.0f * fCos2, 1e-4f);
  // Across it: unchanged.
  actor.m_fSlopeDirection = 1.57079632f;
  EXPECT_NEAR(actor.ScaleSpeedBySlope(10.0f), 10.0f, 1e-4f);
}

}  // namespace

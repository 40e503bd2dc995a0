// The normal strategy: the half of an actor's action update that picks the next motion
// once the current one has ended or may be left. It reads the actor's situation
// (ground, water, slope, riding, ladders), its command word and its current motion row,
// writes one choice (and optionally an overlay motion) into its own small record, and
// hands that choice to the actor through StartChosenMotion. The action updater builds
// one on the stack for a single decision and throws it away: nothing here outlives the
// frame, every lasting state is on the actor.
//
// Stage 1 settles what the body is doing regardless of commands (flight, landing,
// water, slopes, ledges, ladders that went away); stage 2 turns commands into actions;
// stage 3 continues the current motion (walks, guard, swimming on).
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

class CActData;
class CActHorse;
struct S_COLL_PIECE;

// Actor flag bits the normal strategy reads or writes.
enum : uint32_t {
  kNormalFlagGuardKept = 1u << 2,
  kNormalFlagHeld = 1u << 5,
  kNormalFlagSliding = 1u << 8,
  kNormalFlagFallBegun = 1u << 17,
  kNormalFlagSuspended = 1u << 28,
};

// The facing offset of a directional motion (row bits 28 to 30): 0, pi, +pi/2 or -pi/2.
float GetRowFacingOffset(uint32_t dwRowWordA);
// The direction class of a relative angle: 0 front, 1 back, 2 right, 3 left.
int32_t GetDirectionClass(float fAngle);

// What FindContextTarget reports.
enum : int32_t {
  kContextNone = 0,
  kContextHorse = 1,
  kContextLadder = 2,
  kContextBoat = 3,
};

class CUpdateActionNormal {
 public:
  // With the reset values for the actor (which may be null: then nothing is decided).
  explicit CUpdateActionNormal(CActData* pActor);
  virtual ~CUpdateActionNormal() = default;
  CUpdateActionNormal(const CUpdateActionNormal&) = delete;
  CUpdateActionNormal& operator=(const CUpdateActionNormal&) = delete;

  // --- the 23 slots ----------------------------------------------------------------------
  // Reset, then stages 1, 2 and 3 until one returns true.
  virtual bool Run();
  virtual void Reset();
  virtual bool DecideStage1();
  virtual bool DecideStage2();
  // Continuation by the current motion: stand, walk, run, guard, ladder, swimming on.
  virtual bool DecideStage3();
  // Hands the overlay (if any) and the chosen motion to the actor; false when no main
  // motion was chosen.
  virtual bool StartChosenMotion();
  virtual bool TestJumpCommand();
  virtual bool TryGuardCommand();
  virtual bool TryStanceCommand();
  virtual bool TryStartSlide();
  virtual bool ContinueSlide();
  virtual void ChooseStand();
  virtual void ChooseGuardHold();
  virtual void ChooseGuardStart();
  virtual void ChooseGuardEnd();
  virtual void ChooseGuardMove(float fRelativeAngle);
  virtual void ChooseStanceStart();
  virtual void ChooseStanceEnd();
  virtual void ChooseSurface();
  virtual void ChooseChargeStart();
  virtual void ChooseChargeEnd();
  // Turns the yaw by the angle clamped to +-step (step <= 0: 10 degrees a frame, 2 for
  // a tiger; otherwise step per frame); returns the amount turned.
  virtual float TurnToward(float fAngle, float fStep);

  // --- the physical situations and commanded actions -------------------------------------
  // While flying knocked, called with the normal of the wall that stopped this frame's
  // move: true when the actor bounced off the wall.
  bool TryWallBounce(const S_VECTOR4& vWallNormal);
  // What the context action would reach: kContextLadder with the ladder end's grab point,
  // kContextHorse with the horse's position, kContextBoat with the boat landing point,
  // kContextNone; searched in that order.
  int32_t FindContextTarget(S_VECTOR4* pvPoint);

  // Finders. The ladder: the object and whether the lower end was found, with its point.
  bool FindLadder(S_COLL_PIECE** ppLadder, bool* pbLower, S_VECTOR4* pvPoint);
  CActHorse* FindMountableHorse();
  // The boat landing point, the facing yaw and the boat's slot.
  bool FindBoatLanding(S_VECTOR4* pvPoint, float* pfYaw, uint8_t* pbySlot);

  bool TryGrabLadder();
  bool TestLeaveLadderCommand();
  bool TestLadderGuardCommand();
  bool TryFallFromLedge();
  bool TryEnterDeepWater();
  bool TrySinkInDeepWater();
  bool TryAction56();
  bool TryMountHorse();
  bool TestDismountCommand();
  bool TryAimStance();
  bool TryKindAction();
  bool TryJumpToBoat();
  bool TryStartCharge();
  void ChooseLadderExit();
  void ChooseBounceHigh();
  void ChooseBounceLow();
  void ChooseBounceSteep();

  // --- queries the stages share ----------------------------------------------------------
  // Command bit n (0-63) of the actor's command word.
  bool HasCommand(uint32_t dwBit) const;
  // Both command halves 0.
  bool HasNoCommand() const;
  // The move direction is set (not 2 pi).
  bool IsStickActive() const;
  float GetMoveDirection() const;
  // Row bit n (0-63) of the current motion's row; false without one.
  bool HasRowBit(uint32_t dwBit) const;
  bool IsRiding() const;
  // Water height minus ground height at least 150.
  bool IsDeepWater() const;
  bool IsOnSteepSlope() const;
  // The actor's life below 1.0.
  bool IsLowLife() const;

  // --- fields ------------------------------------------------------------------------------
  CActData* m_pActor;
  float m_fEndFrame;
  float m_fStartFrame;
  float m_fBlendFrames;
  int16_t m_nChosenMotion;
  uint8_t m_nSwitchFlags;
  uint8_t m_bStartNow;
  uint8_t m_bOverlayNow;
  int16_t m_nOverlayMotion;
  float m_fOverlayFrame;

 protected:
  // The airborne branch of stage 1.
  bool DecideAirborne();
  // The knocked-flying landing on flat ground, a slope or a steep slope.
  void LandKnocked();
  // Starts an action effect of the kind on the actor unless one is alive already.
  void StartEffectOnce(uint32_t dwKind);
  // The landing that is not a knocked flight's.
  void LandOnFeet();
  // The jump from the ground (slot 7 true): flight direction and speeds.
  void StartJump();
  // The flight speeds.
  float& KnockYaw();
  float& KnockSpeed();
  float& KnockRise();
  // Clears the yaw and pitch turn targets.
  void ClearTurnTargets();
};

// Chooses motion nTo at the same phase as nFrom: the strategy's end frame scaled by the
// two motions' lengths (0 while blending in or when nFrom has no length), with the blend
// and the phase-kept switch.
void ChoosePhaseKept(CUpdateActionNormal* pNormal, int16_t nFrom, int16_t nTo, float fBlend);

// Humans and players. Same slots as the base; kept as its own class so that the
// human-only behaviour has a home.
class CUpdateHumanActionNormal : public CUpdateActionNormal {
 public:
  using CUpdateActionNormal::CUpdateActionNormal;
};

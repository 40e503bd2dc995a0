// The stage gimmicks: stage-specific machinery built from placed stage objects
// (toppling gates, ferrying ships and the large vessel, turrets, carts on fixed
// routes, a rising water level, switchable object groups, the stage hazard). Each
// kind is numbered 0x40 to 0x4d; the number is both the gimmick group that ties
// placed objects to the kind and the stage event command that drives it. Commands
// below 0x14 switch bases through the base manager.
//
// The kinds' records live in memory only (the interim save copies their fields one
// by one), so they are laid out for 64 bits; their sizes on the original 32-bit
// layout are noted beside them. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"
#include "stage/managers/stage_action_manager.h"
#include "stage/world/stage_object.h"

class CTexAnimationObject;

// Gimmick kinds (= gimmick groups = stage event commands).
enum : uint32_t {
  kGimmickGate = 0x40,
  kGimmickMarker = 0x41,
  kGimmickBreakable = 0x42,
  kGimmickWaterLevel = 0x43,
  kGimmickGroupSwitch = 0x44,
  kGimmickVessel = 0x45,
  kGimmickShip = 0x46,
  kGimmickMover = 0x47,
  kGimmickAppear = 0x48,
  kGimmickTurret = 0x49,
  kGimmickCartA = 0x4a,
  kGimmickCartB = 0x4b,
  kGimmickHazard = 0x4c,
  kGimmickVariant = 0x4d,
  kGimmickFirst = kGimmickGate,
  kGimmickLast = kGimmickVariant,
  // Commands below this are base switches with the command as base index.
  kGimmickBaseSwitchLimit = 0x14,
};

// Destructible objects, movers and appearing objects. 8 bytes on 32 bits.
struct S_GIMMICK_SWITCH {
  S_COLL_PIECE* m_pObject;
  uint32_t m_nState;  // meaning per kind
};

// A toppling gate, indexed by its gimmick index (at most 4). 44 bytes on 32 bits.
struct S_GIMMICK_GATE {
  S_VECTOR4 m_vAngles;     // given to the main object; x is the lean
  S_COLL_PIECE* m_pMain;     // type kind 6; its life drives the gate
  S_COLL_PIECE* m_pFallen;   // type role 0x14; shown when the fall is over
  S_COLL_PIECE* m_pStanding; // type role 0x12; shown from the start until the fall
  S_COLL_PIECE* m_pFalling;  // type role 0x13; shown while falling
  uint32_t m_nState;         // 0 waiting, 1 standing, 2 leaning, 3 falling, 4 fallen
};

// A marked mover: puts an area marker and a stage effect down while raised. 24 bytes
// on 32 bits.
struct S_GIMMICK_MARKER {
  S_COLL_PIECE* m_pObject;  // the group object whose part has stage-action points
  S_COLL_PIECE* m_pMover;   // the group object of type kind 17
  uint32_t m_nState;        // 0 down, 1 raise requested, 2 raised, 3 lower requested, 4 lowered
  uint32_t m_nIndex;        // the record's number
};

// The large vessel. 152 bytes on 32 bits.
struct S_GIMMICK_VESSEL {
  static constexpr uint32_t kAttachedCapacity = 6;

  S_MATRIX44 m_mtxWorld;  // the hull's world matrix before the last move
  S_VECTOR4 m_vPosition;
  S_VECTOR4 m_vAngles;
  S_VECTOR4 m_vVelocity;  // position change of the last step; (0, 0, 0, 1) at rest
  S_COLL_PIECE* m_pHull;  // type role 0x0f
  S_COLL_PIECE* m_apAttached[kAttachedCapacity];  // objects of type 4
  S_COLL_PIECE* m_pPart;  // type role 0x2a
  uint32_t m_nState;      // 0 to place, 1 waiting, 2 sailing, 3 arrived, 5 removed
  uint32_t m_nAttachedCount;
};

// One of the four ships. 328 bytes on 32 bits.
struct S_GIMMICK_SHIP {
  static constexpr uint32_t kRampCount = 4;
  static constexpr uint32_t kAttachedCapacity = 8;

  S_MATRIX44 m_mtxWorld;  // the hull's world matrix before the last move
  S_VECTOR4 m_vPosition;
  S_VECTOR4 m_vAngles;    // y is the yaw the ramps are placed by
  S_VECTOR4 m_vVelocity;  // position change of the last step; (0, 0, 0, 1) at rest
  S_VECTOR4 m_avRampAngles[kRampCount];  // x is the ramp's tilt, 0 or pi/2 at rest
  S_COLL_PIECE* m_pHull;     // type role 0x0a
  S_COLL_PIECE* m_pTrigger;  // type role 8; being hit sets ships 1-3 off
  S_COLL_PIECE* m_apRamps[kRampCount];  // type roles 0x0b to 0x0e
  S_COLL_PIECE* m_apAttached[kAttachedCapacity];  // other objects of type 3, in registration order
  S_COLL_PIECE* m_pDeck;  // type role 0x29
  S_COLL_PIECE* m_apRampPairs[kRampCount][2];     // ramp i: A_i (role 0x15 + 4i), D_i (0x18 + 4i)
  S_COLL_PIECE* m_apLandingPairs[kRampCount][2];  // ramp i: B_i (0x16 + 4i), C_i (0x17 + 4i)
  int32_t m_nState;  // 0-8
  uint32_t m_nAttachedCount;
  uint32_t m_ahRampSound[kRampCount];  // the ramps' moving sounds
  uint8_t m_abRampSound[kRampCount];   // 1 while that sound plays
};

// A fixed turret, indexed by its object's gimmick index. 56 bytes on 32 bits.
struct S_GIMMICK_TURRET {
  S_VECTOR4 m_vTarget;       // position of the chosen target
  S_VECTOR4 m_vAngles;       // y is the current yaw
  S_COLL_PIECE* m_pObject;   // type 5
  int32_t m_nState;          // 0-6
  int32_t m_nTimer;          // frames to wait
  float m_fTargetYaw;
  uint32_t m_hSound;         // turning sound
  uint8_t m_bSound;          // 1 while the turning sound plays
};

// A turret cart, indexed by its body's gimmick index. 120 bytes on 32 bits.
struct S_GIMMICK_CART {
  S_VECTOR4 m_vTarget;        // position of the chosen target
  S_VECTOR4 m_vPosition;      // cart position on its route
  S_VECTOR4 m_vTurretAngles;  // y is the yaw
  S_VECTOR4 m_vWheelAngles;   // x and z turn while driving
  S_VECTOR4 m_vVelocity;      // position change of the last step
  S_COLL_PIECE* m_pTurret;    // type 7
  S_COLL_PIECE* m_pBody;      // type 6; its life and side are the cart's
  S_COLL_PIECE* m_pWheels;    // type 8
  uint32_t m_nState;          // 0-8
  int32_t m_nTimer;
  uint32_t m_nRouteIndex;     // current leg, 0-31
  float m_fTargetYaw;
  int32_t m_nStopWait;        // frames still to stand at the last route point
  uint32_t m_hSound;          // driving sound
  uint8_t m_bSound;           // 1 while the driving sound plays
};

// The stage hazard (one record is used). 56 bytes on 32 bits.
struct S_GIMMICK_HAZARD {
  CTexAnimationObject* m_pTexAnim;  // the surface's texture animation, made at registration
  S_COLL_PIECE* m_pSurface;         // type 9
  S_COLL_PIECE* m_pMover;           // type role 0x28 with type kind 18; may be missing
  uint32_t m_nState;                // 0-10
  uint32_t m_nPrevState;            // state chosen last time
  uint32_t m_nLevel;                // 0-3, from the guardian's life
  float m_fAmplitude;               // current strength
  float m_fDriftAmplitude;          // previous strength; recomputed by the drift query
  uint32_t m_nCounter;              // frames in the current state
  uint32_t m_anSaved[2];            // kept by the interim save only
  uint32_t m_hSound;
  uint8_t m_bSound;
};

// A variant selector. 12 bytes on 32 bits.
struct S_GIMMICK_VARIANT {
  S_COLL_PIECE* m_pObject;
  uint32_t m_nState;  // 0 idle, 1 chosen, 2 applied
  int32_t m_nVariant; // the variant chosen by the last command
};

// A base switch.
struct S_GIMMICK_BASE_SWITCH {
  uint32_t m_nState;  // 0 idle, 1 enable requested, 2 enabled, 3 disable requested, 4 disabled
  uint32_t m_nBase;   // base index
};
static_assert(sizeof(S_GIMMICK_BASE_SWITCH) == 8);

// The six volley launchers of the stage hazard (stage 16).
struct S_GIMMICK_VOLLEY {
  static constexpr uint32_t kLauncherCount = 6;

  S_COLL_PIECE* m_apLaunchers[kLauncherCount];  // objects of type 10, in registration order
  S_VECTOR4 m_avPosition[kLauncherCount];       // launch positions
  S_VECTOR4 m_avDirection[kLauncherCount];      // launch directions
  uint32_t m_nState;  // 0 tracking, 1 idle, 2 firing
  uint32_t m_nCounter;
  float m_fSweep;     // yaw added to the launchers
};

class CStageGimmickManager : public CStageAction {
 public:
  static constexpr uint32_t kShipCount = 4;
  static constexpr uint32_t kGateCapacity = 4;
  static constexpr uint32_t kCartBlockCount = 2;
  static constexpr float kShipSpeed = 5.0f;

  static CStageGimmickManager* Create();
  static CStageGimmickManager* Get();
  // Frees every block and returns the manager to the heap.
  static void Destroy();

  // ---- The manager (stage_gimmick_manager.cpp) ----

  CStageGimmickManager();
  ~CStageGimmickManager() override;

  // At the stage build, after the counting pass: a zeroed block per nonzero count,
  // then the stage's own additions (marked movers, water level, group and base
  // switches, the volley block). False when a block could not be had.
  bool Allocate(uint32_t nStage, const S_STAGE_OBJECT_COUNTS& counts);
  // Once per placed object at the stage start, after the base and siege managers.
  // Objects outside their kind's room are refused with a diagnostic.
  void RegisterObject(S_COLL_PIECE* pObject);
  // The frame; always true.
  bool Update();
  // Frees every block and nulls its pointer; counts are left as they are.
  void Release();
  // The stage restart: every mover's state back to 0.
  void ResetMovers();
  // The interim save's gimmick image (stage_gimmick_save.cpp): pBytes is its range of
  // the save (dwSize bytes, at least the image). Save copies the kept fields of the
  // records that exist and changes nothing here; Restore, once after the stage start of
  // a resumed battle, copies them back and re-applies their effects. Saved states out
  // of range, bad base indices and non-finite values leave that record as built.
  void SaveInterim(uint8_t* pBytes, uint32_t dwSize) const;
  void RestoreInterim(const uint8_t* pBytes, uint32_t dwSize);

  // The count of kind 0x40 + selector (0 to 13); 0 for any other selector.
  uint32_t GetValue(uint32_t nSelector) const;

  // Life, maximum life and side of record nIndex's life-bearing object (0x40 the
  // gate's main object, 0x42 and 0x47 the record's object, 0x4a and 0x4b the cart
  // body, 0x4c the guardian whatever the index, 0x49 the turret's object for the
  // side only). False when the kind has no records or is not one of those.
  bool GetGimmickLife(uint32_t nKind, uint32_t nIndex, float* pfLife) const;
  bool GetGimmickMaxLife(uint32_t nKind, uint32_t nIndex, float* pfMaxLife) const;
  bool GetGimmickSide(uint32_t nKind, uint32_t nIndex, int32_t* pnSide) const;
  // The same value for every object of the kind; false only for a kind not listed.
  bool SetGimmickLife(uint32_t nKind, float fValue);
  bool SetGimmickMaxLife(uint32_t nKind, float fValue);
  bool SetGimmickWord5(uint32_t nKind, float fValue);
  // 0x4c also gives the side to the six volley launchers.
  bool SetGimmickSide(uint32_t nKind, int32_t nSide);

  // The first ship trigger or cart body (not removed) the segment enters, with its
  // box's top raised by 50; false when none.
  bool TestAttackLine(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_COLL_PIECE** ppObject) const;
  // Objects in a ship's or the vessel's attached list; 0 without them.
  uint32_t GetShipAttachedCount(uint32_t nShip) const;
  uint32_t GetVesselAttachedCount() const;

  // The stage event commands (a and b are the event's two argument bytes). Commands
  // 0x40 to 0x4d go to their kind, commands below 0x14 are base switches; any other
  // command does nothing (false).
  bool RunCommand(uint32_t nCommand, uint32_t a, uint32_t b);
  // False when the kind has no records (but for 0x4d). A base switch has no condition
  // of its own and answers true; any other command false.
  bool TestCommand(uint32_t nCommand, uint32_t a, uint32_t b) const;

  // ---- Switches and water level (stage_gimmick_switches.cpp) ----

  // Frame steps.
  void StepMovers();
  void StepBreakables();
  void StepWaterLevel();
  void StepGroupSwitches();
  void StepBaseSwitches();
  void StepVariants();
  // Commands 0x42, 0x43, 0x44, 0x47, 0x48, 0x4d and below 0x14.
  bool RunBreakable(uint32_t a, uint32_t b);
  bool TestBreakable(uint32_t a, uint32_t b) const;
  bool RunWaterLevel(uint32_t b);
  bool TestWaterLevel(uint32_t b) const;
  bool RunGroupSwitch(uint32_t a, uint32_t b);
  bool TestGroupSwitch(uint32_t a, uint32_t b) const;
  bool RunMover(uint32_t a, uint32_t b);
  bool TestMover(uint32_t a, uint32_t b) const;
  bool RunAppear(uint32_t a, uint32_t b);
  bool TestAppear(uint32_t a, uint32_t b) const;
  bool RunVariant(uint32_t a, uint32_t b);
  bool TestVariant(uint32_t a, uint32_t b) const;
  bool RunBaseSwitch(uint32_t nBase, uint32_t b);
  // The base-switch record a base index uses on this stage; null off stages 4, 7, 13.
  S_GIMMICK_BASE_SWITCH* FindBaseSwitch(uint32_t nBase) const;
  // Whether the cell maps should read their high-water variants.
  bool IsHighWater() const { return m_bWaterLevel != 0 && m_nWaterMode == 2; }
  // Gives the cell maps the water level and mode.
  void PublishWaterLevel() const;

  // ---- Gates, marked movers, stage hazard, volley (stage_gimmick_gates.cpp) ----

  // Registration: a gate object by its type's role or kind (false: no slot for it),
  // a marked mover's object or mover, the hazard's surface (makes its texture
  // animation) and moving part, a volley launcher (false: no block or no free slot).
  bool RegisterGateObject(S_COLL_PIECE* pObject, uint32_t nGate);
  bool RegisterMarkerObject(S_COLL_PIECE* pObject, uint32_t nMarker);
  bool RegisterHazardSurface(S_COLL_PIECE* pObject);
  bool RegisterHazardMover(S_COLL_PIECE* pObject);
  bool RegisterVolleyLauncher(S_COLL_PIECE* pObject);
  // Frame steps.
  void StepGate(uint32_t nGate);
  void StepMarkers();
  void StepHazard();
  void StepVolley();
  // Commands 0x40, 0x41, 0x4c.
  bool RunGate(uint32_t a, uint32_t b);
  bool TestGate(uint32_t a, uint32_t b) const;
  bool RunMarker(uint32_t a, uint32_t b);
  bool TestMarker(uint32_t a, uint32_t b) const;
  bool RunHazard(uint32_t b);
  bool TestHazard(uint32_t b) const;
  // The hazard's drift of a position standing on its surface; false (nothing
  // written) off the surface, without drift or without a surface.
  bool ApplyHazardDrift(const S_VECTOR4& vPosition, S_VECTOR4* pvOut);

  // ---- Ships and large vessel (stage_gimmick_ships.cpp) ----

  // Registration: an object of ship nShip by its type's role, else into its attached
  // list (false: attached list full); the vessel's attached objects, hull and part.
  bool RegisterShipObject(S_COLL_PIECE* pObject, uint32_t nShip);
  bool RegisterVesselAttached(S_COLL_PIECE* pObject);
  bool RegisterVesselHull(S_COLL_PIECE* pObject);
  bool RegisterVesselPart(S_COLL_PIECE* pObject);
  // Placing (also used when a saved battle resumes): a ship at its start landing with
  // its ramps as they rest there (state 1); the trigger (not ship 0's), deck, ramps,
  // attached objects and ramp pairs at the ship's position; the vessel at its hull's
  // built pose (state 1); the vessel's part and attached objects at its position.
  void PlaceShipAtStart(uint32_t nShip);
  void PlaceShipObjects(uint32_t nShip);
  void PlaceVesselAtStart();
  void PlaceVesselObjects();
  // Frame steps.
  void StepShip(uint32_t nShip, float fSpeed);
  void StepVessel();
  // Commands 0x45, 0x46.
  bool RunVessel(uint32_t b);
  bool TestVessel(uint32_t b) const;
  bool RunShip(uint32_t a, uint32_t b);
  bool TestShip(uint32_t a, uint32_t b) const;
  // Progress of ship n (n < ship count) or the vessel along its route: the answer is
  // 5 without ships (ratio not written).
  uint32_t GetGimmickProgress(uint32_t n, float* pfRatio) const;
  // The same ratio for any position against ship n's start point (n < 4), else the
  // vessel's.
  bool GetRouteRatio(const S_VECTOR4& vPosition, uint32_t n, float* pfRatio) const;
  // The floor of the first ship (0-3) or the vessel (4) under a position whose cell
  // has flag bit 3: the highest ground its objects offer there; false when none.
  bool GetFloorHeight(const S_VECTOR4& vPosition, float* pfHeight, uint32_t* pnGimmick) const;

  // ---- Turrets and carts (stage_gimmick_turrets.cpp) ----

  // Registration: turret nTurret's object; cart nCart's body (sets its route start),
  // turret or wheels of block nBlock (false: no room).
  bool RegisterTurretObject(S_COLL_PIECE* pObject, uint32_t nTurret);
  bool RegisterCartObject(S_COLL_PIECE* pObject, uint32_t nBlock, uint32_t nCart);
  // Frame steps.
  void StepTurret(uint32_t nTurret);
  void StepCart(uint32_t nBlock, uint32_t nCart, float fSpeed);
  // Commands 0x49, 0x4a and 0x4b.
  bool RunTurrets(uint32_t b);
  bool TestTurrets(uint32_t b) const;
  bool RunCarts(uint32_t nBlock, uint32_t b);
  bool TestCarts(uint32_t nBlock, uint32_t b) const;

  // ---- Fields, in the manager's order ----

  uint32_t m_nGateCount = 0;
  S_GIMMICK_GATE* m_pGates = nullptr;
  uint32_t m_nVesselCount = 0;
  S_GIMMICK_VESSEL* m_pVessel = nullptr;
  uint32_t m_nShipCount = 0;
  S_GIMMICK_SHIP* m_pShips = nullptr;
  uint32_t m_nTurretCount = 0;
  S_GIMMICK_TURRET* m_pTurrets = nullptr;
  uint32_t m_anCartCount[kCartBlockCount] = {};
  S_GIMMICK_CART* m_apCarts[kCartBlockCount] = {};
  float m_fCartSpeed = 2.0f;
  uint32_t m_nHazardCount = 0;
  S_GIMMICK_HAZARD* m_pHazard = nullptr;
  uint32_t m_nAppearCount = 0;
  S_GIMMICK_SWITCH* m_pAppear = nullptr;
  uint32_t m_nMoverCount = 0;
  S_GIMMICK_SWITCH* m_pMovers = nullptr;
  uint32_t m_nBreakableCount = 0;
  S_GIMMICK_SWITCH* m_pBreakables = nullptr;
  uint32_t m_nMarkerCount = 0;
  S_GIMMICK_MARKER* m_pMarkers = nullptr;
  uint32_t m_nGroupSwitchCount = 0;
  uint32_t* m_pGroupSwitches = nullptr;
  uint32_t m_nBaseSwitchCount = 0;
  S_GIMMICK_BASE_SWITCH* m_pBaseSwitches = nullptr;
  uint8_t m_bWaterLevel = 0;
  uint32_t m_nWaterMode = 0;  // 0 low, 1 rising, 2 high, 3 falling
  float m_fWaterShift = 0.0f;
  S_COLL_PIECE* m_pGuardian = nullptr;
  S_GIMMICK_VOLLEY* m_pVolley = nullptr;
  uint32_t m_nVariantCount = 0;
  uint32_t m_nVariantUsed = 0;
  S_GIMMICK_VARIANT* m_pVariants = nullptr;
  uint32_t m_nStage = 0;
};

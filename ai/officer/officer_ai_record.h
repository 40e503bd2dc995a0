// The action record of one officer: its current action, its view of itself and the
// battle, its targets and linked opponent, and the pad commands (buttons and a facing
// wish) the officer action AI hands to its actor every frame. The battle world holds
// 150 of them, record i for the officer with actor number i.
//
// The records never reach a file or save image: laid out for 64 bits.
#pragma once

#include <cstdint>

#include "battle/records/battle_limits.h"

struct S_UNIT_AI;

// Records, one per officer id.
inline constexpr uint32_t kOfficerAiCount = kOfficerEntryCount;
// Action ids 0..144; 145 names no choice (choosing operations return it) and no
// follow-up action.
inline constexpr int32_t kOfficerActionCount = 145;
inline constexpr int32_t ACT_KEEP = 145;
// Sentinels of the record's fields.
inline constexpr int32_t kOfficerAiNoTarget = -1;
inline constexpr int32_t kOfficerAiNoOfficer = 150;
inline constexpr uint8_t kOfficerAiNoHorse = 100;
inline constexpr uint8_t kOfficerAiNoPlanSide = 3;
inline constexpr uint8_t kOfficerAiUnclaimed = 80;
// Area id under no node.
inline constexpr uint8_t kOfficerAiNoArea = 128;

// Bits of m_dwFlags.
enum : uint32_t {
  kOfficerAiActive = 1u << 0,
  kOfficerAiLinked = 1u << 1,
  kOfficerAiThinkNow = 1u << 2,
  kOfficerAiStoredAreaCell = 1u << 3,
  kOfficerAiStoredNavCell = 1u << 4,
  kOfficerAiSteered = 1u << 5,
  kOfficerAiNoRoute = 1u << 6,
  kOfficerAiCutOff = 1u << 7,
  kOfficerAiKeepFacing = 1u << 9,
  kOfficerAiKeepMovement = 1u << 10,
  kOfficerAiDone = 1u << 11,
  kOfficerAiActionState1 = 1u << 12,
  kOfficerAiActionState2 = 1u << 13,
  kOfficerAiPlanHome = 1u << 14,
  kOfficerAiRallyEffect = 1u << 15,
  kOfficerAiOnGimmickFloor = 1u << 16,
  kOfficerAiInWater = 1u << 17,
  kOfficerAiStanding = 1u << 18,
  kOfficerAiParameterSetB = 1u << 19,
  kOfficerAiLinedUp = 1u << 20,
  kOfficerAiAwayFromAlertPoint = 1u << 21,
  kOfficerAiTroopTargetBlocked = 1u << 22,
  kOfficerAiRouteBlocked1 = 1u << 23,
  kOfficerAiRouteBlocked2 = 1u << 24,
  kOfficerAiSpotByRoute = 1u << 25,
  kOfficerAiPlaceOnSpot = 1u << 26,
  kOfficerAiPlayerUnit = 1u << 27,
};

struct S_OFFICER_AI {
  float m_vPos[4];             // the actor's position, each component clamped to 0..95999
  float m_vPrevPos[4];         // position at the movement check's previous run
  uint32_t m_dwButtons[2];     // button set, low word first: button b pressed bit b, held bit b + 19
  float m_fFacing;             // the actor's facing (radians)
  float m_fWaterHeading;       // heading given by the water underfoot; 2 pi = none
  uint32_t m_nStoredCell[2];   // pending cell x, z: area cell (flag bit 3) or navigation cell (bit 4)
  uint32_t m_nId;              // officer id 0..149, the record's index and actor number
  S_UNIT_AI* m_pUnitAi;        // the officer's unit's AI record
  int32_t m_nAction;           // current action 0..144
  int32_t m_nNextAction;       // follow-up action once the current one is done; 145 = none
  S_OFFICER_AI* m_pLinked;     // the opponent this officer is linked to; null = none
  S_OFFICER_AI* m_pRemembered; // an opponent kept for the link search to offer again; null = none
  int32_t m_nTarget[3];        // spots, base gates, side-plan slots; -1 = none
  int32_t m_nOfficer[3];       // escorted officer, target officer, nearest player's officer; 150 = none
  uint32_t m_dwActionFrame;    // battle-world frame of the last action change
  int32_t m_nActionParam;      // action parameter (the hold value)
  uint32_t m_dwActionTimer;    // per-action countdown, lowered by the battle world once a frame
  uint32_t m_dwThinkTimer;     // frames to the next think
  float m_fWantFacing;         // facing wish handed to the actor; 2 pi = no wish
  float m_fFacingRef;          // facing the movement check watches; 2 pi = none
  uint32_t m_dwFlags;          // kOfficerAi... bits
  uint8_t m_nAreaId = kOfficerAiNoArea;  // area node under the position; 128 and above = none
  uint8_t m_nAiKind;           // row group of the AI parameter table, 0..43
  uint8_t m_nRole;             // 0 soldier, 1 officer, 2.. other characters
  uint8_t m_nStance;           // 0..4 (the value byte)
  uint8_t m_nGroupClass;       // 0..10 (the duty byte)
  uint8_t m_nLevel;            // AI level 0..31
  uint8_t m_nActionCount;      // seconds the boost override grants the boost actions
  uint8_t m_nHorse;            // the officer's own horse in the horse pool; 100 = none
  uint8_t m_nPlanSide;         // side whose side plan gave this officer a task; 3 = none
  uint8_t m_nClaimTroop;       // troop of the close-combat officer that claimed this one; 80 = unclaimed
  uint8_t m_nSeconds;          // seconds counter, up to 255
};

// Puts the record in its inactive start state (flags 0) for officer id. The area id is
// left as it was (a new record has none): starting the record sets it.
void InitOfficerAiRecord(S_OFFICER_AI* pRecord, uint32_t dwId);

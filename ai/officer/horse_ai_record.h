// The action record of a horse that no player rides, and the horse action-group
// object. The battle world holds 100 records, record i for the horse with pool index i
// (actor number 150 + i). Laid out for 64 bits: no file or save image holds them.
#pragma once

#include <cstdint>

// Records, one per horse of the pool; horse actor numbers start after the officers'.
inline constexpr uint32_t kHorseAiCount = 100;
inline constexpr uint32_t kFirstHorseActorNumber = 150;
// Horse action ids 0..14; 15 names no choice.
inline constexpr int32_t kHorseActionCount = 15;
inline constexpr int32_t kHorseActKeep = 15;
// Owner of a horse nobody owns.
inline constexpr uint32_t kHorseAiNoOwner = 150;

// Bits of m_dwFlags.
enum : uint32_t {
  kHorseAiPendingAreaCell = 1u << 0,
  kHorseAiPendingNavCell = 1u << 1,
  kHorseAiRemove = 1u << 2,
  kHorseAiKeepFacing = 1u << 3,
  kHorseAiKeepMovement = 1u << 4,
  kHorseAiDone = 1u << 5,
  kHorseAiActionState = 1u << 6,
  kHorseAiStanding = 1u << 7,
  kHorseAiRequestGoToOwner = 1u << 8,
  kHorseAiRequestStepAside = 1u << 9,
  kHorseAiNotToBeFetched = 1u << 10,
  kHorseAiOnGimmickFloor = 1u << 11,
  kHorseAiNoRoute = 1u << 12,
  kHorseAiWarp = 1u << 13,
  kHorseAiOwnerIsPlayerLatch = 1u << 14,
};

struct S_HORSE_AI {
  float m_vPos[4];               // horse position, each component clamped to 0..95999
  float m_vPrevPos[4];           // position at the previous movement check
  float m_vGoal[4];              // goal of the horse actions; the warp point while bit 13 is set
  uint32_t m_dwButtons[2];       // button set handed to the horse actor, low word first
  float m_fFacing;               // the horse actor's facing
  float m_fGimmickHeading;       // heading given by the water of a closed area; 2 pi = none
  uint32_t m_nPendingCellX;      // pending waypoint cell: area cell (bit 0) or navigation cell (bit 1)
  uint32_t m_nPendingCellZ;
  uint32_t m_nHorseIndex;        // pool index 0..99
  uint32_t m_nOwner;             // owner officer id; 150 = none
  uint32_t m_dwActionFrame;      // battle-world frame of the last horse action change
  int32_t m_nAction;             // horse action 0..14
  uint32_t m_dwThinkTimer;       // frames to the next think
  float m_fWantFacing;           // facing wish handed to the horse actor; 2 pi = none
  float m_fFacingRef;            // facing the movement check watches; 2 pi = none
  uint32_t m_dwFlags;            // kHorseAi... bits
  uint8_t m_nPlayerNearSeconds;  // seconds the nearest player has stayed within 300 units
};

// Puts the record in its start state for pool index dwIndex (thinks spread over six
// frames by the index).
void InitHorseAiRecord(S_HORSE_AI* pRecord, uint32_t dwIndex);

// The horse action group: its decision and execution handlers work on the record being
// thought about.
class CHorseActions {
 public:
  S_HORSE_AI* m_pCurrent = nullptr;
};

// The side AI's frame: each side keeps a post at every present target of its side plan,
// turns the work of the soldiers at a post into the completion value and progress of the
// matching part of the plan's siege object, opens and closes the posts as their targets
// change, hands out plan roles to the side's units, keeps the plan's watched members
// filled and notices when the defending side has left the plan rectangle.
//
// The plan of a side AI is S_SIDE_PLAN m_byPlan of the battle state: m_nSide its
// attacking side (3 unused), m_nAttacker its defending side (3 none yet), m_nTroop the
// role troops 0-5, m_nValue the seven watched member numbers (10 none). The world's
// records are handed in as spans indexed like the battle state's units and officers.
#pragma once

#include <cstdint>
#include <span>

#include "ai/officer/officer_ai_record.h"
#include "ai/world/ai_records.h"
#include "ai/world/side_workers.h"

struct S_SIDE_PLAN;

// A post's handle: side * 65536 + kind * 256 + index.
int32_t MakeSidePostHandle(uint32_t dwSide, uint32_t dwKind, uint32_t dwIndex);

// Seconds a reopened post stays shut to new workers.
inline constexpr uint8_t kSidePostReopenCooldown = 5;
// Frames a gathered crew waits before its kind-5 post fires; the idle countdown.
inline constexpr uint8_t kKind5FireDelay = 150;
inline constexpr uint8_t kKind5FireIdle = 255;
// Watched member number of none.
inline constexpr int32_t kNoWatchedMember = 10;

// A post of either form: a slot (kinds 0-4) or an assignment (kind 5). Both null: none.
struct S_SIDE_POST {
  S_SIDE_AI_SLOT* pSlot = nullptr;
  S_SIDE_AI_ASSIGNMENT* pAssignment = nullptr;

  explicit operator bool() const { return pSlot != nullptr || pAssignment != nullptr; }
  SideWorkers& Workers() const { return pSlot != nullptr ? pSlot->m_Worker : pAssignment->m_Worker; }
  uint8_t& Kind() const { return pSlot != nullptr ? pSlot->m_byKind : pAssignment->m_byKind; }
  uint8_t& Plan() const { return pSlot != nullptr ? pSlot->m_byPlan : pAssignment->m_byPlan; }
  uint8_t& Target() const { return pSlot != nullptr ? pSlot->m_byTarget : pAssignment->m_byTarget; }
  uint8_t& Flags() const { return pSlot != nullptr ? pSlot->m_byFlags : pAssignment->m_byFlags; }
  uint8_t& Cooldown() const { return pSlot != nullptr ? pSlot->m_byCooldown : pAssignment->m_byCooldown; }
};

// The post of kind 0-5 and index (kind 4 ignores the index); none for a kind above 5 or
// an index past its kind's posts.
S_SIDE_POST GetSideAiSlot(S_SIDE_AI* pSide, uint32_t dwKind, uint32_t dwIndex);
// The post a handle names (its side part is not read); a kind above 5 gives the kind-4
// slot; a negative handle, or an index past its kind's posts, none.
S_SIDE_POST GetSideAiSlotByHandle(S_SIDE_AI* pSide, int32_t nHandle);

// The world's records a side AI frame reads and the frame counter.
struct S_SIDE_AI_STEP {
  std::span<S_UNIT_AI> unitAi;
  std::span<const S_OFFICER_AI> officerAi;
  uint32_t dwFrame = 0;
};

// Once a frame for each side: nothing unless the record is active and its plan is in
// state 1 or 2; the first such frame only starts it; after that the kind-1, kind-2,
// kind-3 and kind-5 posts' steps, the role hand-out, the watched members and the
// defenders' presence.
void UpdateSideAi(S_SIDE_AI* pSide, const S_SIDE_AI_STEP& step);

// The steps UpdateSideAi runs, open for the callers and tests that need one alone.
void UpdateKind1Slot(S_SIDE_AI_SLOT* pSlot, const S_SIDE_AI_STEP& step);
void UpdateKind2Slot(S_SIDE_AI_SLOT* pSlot, const S_SIDE_AI_STEP& step);
void UpdateKind3Slot(S_SIDE_AI_SLOT* pSlot, const S_SIDE_AI_STEP& step);
void UpdateKind5Assignment(S_SIDE_AI_ASSIGNMENT* pAssignment, const S_SIDE_AI_STEP& step);
// Once a second: one random active unit of the side without a plan role gets one:
// attackers 0, 2, 4 or 5 (at most four of them), defenders 1.
void AssignSideRoles(S_SIDE_AI* pSide, const S_SIDE_AI_STEP& step);
// Every 1800 frames while the plan is in state 2: the watched member numbers checked
// and one filled.
void UpdateWatchedMembers(S_SIDE_AI* pSide, const S_SIDE_AI_STEP& step);
// Once a second: with no troop of the defending side left in the plan rectangle the
// workers of the kind 1-3 posts are cleared once and the side's absent flag set.
void CheckDefenderPresence(S_SIDE_AI* pSide, const S_SIDE_AI_STEP& step);

// The work of a slot's soldiers on the slot's frame of the second (frame mod 60 =
// target mod 60): the completion value to add (the workers at work, three each at a
// kind-3 post, at most 100) and the progress to add (1000 for the first work on a
// destroyed part). False when there is nothing to add.
struct S_SLOT_WORK {
  int32_t nCount = 0;
  float fBoost = 0.0f;
};
bool MeasureSlotWork(const S_SIDE_AI_SLOT& slot, const S_SIDE_AI_STEP& step, S_SLOT_WORK* pWork);

// Reopen: the post takes workers again after its cooldown. Close: it takes none.
void ReopenSidePost(S_SIDE_POST post);
void CloseSidePost(S_SIDE_POST post);
// Fires a kind-5 post: closed, workers cleared, countdown idle, its part restored and
// its action cleared.
void FireKind5Assignment(S_SIDE_AI_ASSIGNMENT* pAssignment);
// The officers near the point 250 behind a kind-5 target in actions 127, 128 and 3.
void CountOfficersAtKind5Target(S_SIDE_AI_ASSIGNMENT* pAssignment, const S_SIDE_AI_STEP& step);
// Workers at a kind-5 post whose soldier is on the field under another officer, or
// with none, are dropped.
void DropStrayKind5Workers(S_SIDE_AI_ASSIGNMENT* pAssignment, const S_SIDE_AI_STEP& step);

// The battle world's part of the interim save as a resumed battle reads it: the input
// is the saved section, restored into a battle world and captured again. A restored
// world captures only in-range indices, and restoring that capture gives it back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "ai/battle_world.h"
#include "ai/battle_world_snapshot.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

void RequireIndicesInRange(const S_BATTLE_WORLD_SNAPSHOT& image) {
  for (const S_TROOP_AI_IMAGE& t : image.m_Troop) {
    fuzz::Require(t.m_dwContact <= kAiNoTroop && t.m_dwCampaignTroop <= kAiNoTroop, "a troop index out of range");
    fuzz::Require(t.m_bySidePlan <= kAiNoSide && t.m_byStepNode <= kAiNoNode, "a troop side plan or node out of range");
  }
  for (const S_UNIT_AI_IMAGE& u : image.m_Unit) {
    fuzz::Require(u.m_dwTarget <= kAiNoUnit && u.m_dwMode < kUnitModeCount, "a unit target or mode out of range");
    fuzz::Require(u.m_byPlanRole <= kUnitNoPlanRole, "a unit plan role out of range");
  }
  for (const S_SIDE_EVENT& e : image.m_SideEvent) {
    fuzz::Require(e.m_bySide < kSideCount && e.m_byKind >= 1 && e.m_byKind <= kAiNoSideEvent, "a side event out of range");
  }
  for (const S_AREA_PRESENCE& c : image.m_Census) fuzz::Require(c.m_byNode <= kAiNoNode, "a census node out of range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const auto pWorld = std::make_unique<CBattleWorld>();
  const bool bRestored = CBattleSnapshot::Restore(*pWorld, pData, static_cast<uint32_t>(nSize));
  fuzz::Require(bRestored == (nSize >= CBattleSnapshot::kImageSize), "a restore refused or taken by its length");
  if (!bRestored) return 0;
  auto pImage = std::make_unique<S_BATTLE_WORLD_SNAPSHOT>();
  CBattleSnapshot::Capture(*pWorld, pImage.get());
  RequireIndicesInRange(*pImage);

  const auto pAgain = std::make_unique<CBattleWorld>();
  CBattleSnapshot::Restore(*pAgain, *pImage);
  auto pAgainImage = std::make_unique<S_BATTLE_WORLD_SNAPSHOT>();
  CBattleSnapshot::Capture(*pAgain, pAgainImage.get());
  fuzz::Require(std::memcmp(pImage.get(), pAgainImage.get(), sizeof(S_BATTLE_WORLD_SNAPSHOT)) == 0,
                "a restored world does not capture the same again");
  return 0;
}

#include "actor/scene/act_near_list.h"

#include <algorithm>
#include <iterator>
#include <utility>

void S_ACT_NEAR_LIST::Clear() {
  dwCount = 0;
  std::fill(std::begin(aPairs), std::end(aPairs), S_PAIR{});
}

void S_ACT_NEAR_LIST::Insert(float fDistance, const CModelObj* pEntry, uint32_t dwCapacity) {
  const uint32_t dwLimit = std::min(dwCapacity, kCapacity);
  if (dwLimit == 0) return;
  // A count left above a smaller capacity (the setting changed) is brought back to it.
  dwCount = std::min(dwCount, dwLimit);
  if (dwCount < dwLimit) {
    aPairs[dwCount++] = S_PAIR{fDistance, pEntry};
  } else {
    aPairs[dwLimit - 1] = S_PAIR{fDistance, pEntry};
  }
  // Exchange passes from the back: the new pair moves forward to its place.
  for (uint32_t i = dwCount - 1; i > 0 && aPairs[i].fDistance < aPairs[i - 1].fDistance; --i) {
    std::swap(aPairs[i], aPairs[i - 1]);
  }
}

bool S_ACT_NEAR_LIST::Contains(const CModelObj* pEntry) const {
  for (uint32_t i = 0; i < dwCount && i < kCapacity; ++i) {
    if (aPairs[i].pEntry == pEntry) return true;
  }
  return false;
}

uint32_t GetNearListCapacity(int32_t iCrowdLimit) {
  if (iCrowdLimit <= 0) return 0;
  return iCrowdLimit == 1 ? 36u : 24u;
}

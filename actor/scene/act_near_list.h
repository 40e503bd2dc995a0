// A view's near list: the bodies nearest the view's camera this frame, which alone are
// drawn (with their weapons) while the crowd limit of the settings is on. Emptied at
// the start of each frame's visibility pass and filled by it; read by the draw pass.
#pragma once

#include <cstdint>

class CModelObj;

struct S_ACT_NEAR_LIST {
  static constexpr uint32_t kCapacity = 36;
  struct S_PAIR {
    float fDistance;
    const CModelObj* pEntry;
  };

  // Count 0 and every pair cleared.
  void Clear();
  // Appends {d, e} while fewer than dwCapacity (at most kCapacity) are held, else
  // overwrites the last (farthest) pair; then sorts by ascending distance, so the list
  // keeps the nearest bodies. Nothing with a capacity of 0.
  void Insert(float fDistance, const CModelObj* pEntry, uint32_t dwCapacity);
  bool Contains(const CModelObj* pEntry) const;

  uint32_t dwCount = 0;
  S_PAIR aPairs[kCapacity] = {};
};

// The list's capacity for the crowd-limit setting: 0 off, 36 for 1, 24 for 2 or more.
uint32_t GetNearListCapacity(int32_t iCrowdLimit);

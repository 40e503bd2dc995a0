// The battle AI's answer to the view's crowd question: the officer spatial hash of the
// battle's world counts the officers of a side near a cell. No world: nobody.
#pragma once

#include <atomic>
#include <cstdint>

#include "view/core/view_crowd_query.h"

class CViewCrowdQuery final : public IViewCrowdQuery {
 public:
  // The hash's window query; 0 without a world or for a cell or radius below 0.
  uint32_t CountSideOfficers(uint32_t dwSide, int32_t nCellX, int32_t nCellZ, int32_t nRadius) override;

 private:
  std::atomic<bool> m_bSaidNoWorld{false};
};

// How many officers of a side stand near a point: the battle AI's officer hash answers
// it. The AI sits above this library, so it implements this interface and registers it
// when the battle starts; until then GetViewCrowdQuery() is null and no officer is
// counted.
#pragma once

#include <cstdint>

class IViewCrowdQuery {
 public:
  virtual ~IViewCrowdQuery() = default;

  // The officers of the side in the square window of the given radius (in 250-unit
  // cells) round cell (nCellX, nCellZ).
  virtual uint32_t CountSideOfficers(uint32_t dwSide, int32_t nCellX, int32_t nCellZ, int32_t nRadius) = 0;
};

void RegisterViewCrowdQuery(IViewCrowdQuery* pQuery);
IViewCrowdQuery* GetViewCrowdQuery();

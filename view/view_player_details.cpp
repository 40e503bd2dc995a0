/*
 * Forwards requests to one registered callback and returns a fresh default record on failure,
 * dropping anything the callback had partly written.
 */
#include "view/view_player_details.h"

namespace {

PFN_VIEW_PLAYER_DETAILS g_pfnDetails = nullptr;

}  // namespace

void RegisterViewPlayerDetailsSource(PFN_VIEW_PLAYER_DETAILS pfnSource) { g_pfnDetails = pfnSource; }

S_VIEW_PLAYER_DETAILS GetViewPlayerDetails(uint32_t dwPlayer) {
  S_VIEW_PLAYER_DETAILS details;
  if (dwPlayer > 1 || g_pfnDetails == nullptr || !g_pfnDetails(dwPlayer, &details)) return S_VIEW_PLAYER_DETAILS{};
  return details;
}

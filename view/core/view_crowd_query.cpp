/*
 * Keeps the registered officer query without owning it; registering again replaces it.
 */
#include "view/core/view_crowd_query.h"

namespace {
IViewCrowdQuery* g_pViewCrowdQuery = nullptr;
}  // namespace

void RegisterViewCrowdQuery(IViewCrowdQuery* pQuery) { g_pViewCrowdQuery = pQuery; }
IViewCrowdQuery* GetViewCrowdQuery() { return g_pViewCrowdQuery; }

/*
 * Keeps the registered effect interface without owning it; registering null turns it off again.
 */
#include "view/core/view_effect_services.h"

namespace {
IViewEffectServices* g_pViewEffectServices = nullptr;
}  // namespace

void RegisterViewEffectServices(IViewEffectServices* pServices) { g_pViewEffectServices = pServices; }
IViewEffectServices* GetViewEffectServices() { return g_pViewEffectServices; }

/*
 * Forwards the trails' requests to the effect hub, which Hub() looks up again on every call, and
 * answers with null, none or false when there is no hub. An attached instance is known to the
 * caller only by its handle. Later colour and stop calls resolve that handle anew and do nothing
 * when it yields no instance. Device work is bracketed by a begin and an end call that apply the
 * same flag test.
 */
#include "effect/trail_hub_services_impl.h"

#include "app/core/background_job.h"
#include "effect/effect_geometry.h"
#include "effect/effect_hub.h"
#include "effect/effect_object_ops.h"
#include "effect/shaders/effect_draw_resources.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/scene/material_shader_table.h"

namespace {

// Device work runs with the job's hand-over except while the hub starts up or restarts
// (the hub's own rule for its loaders).
bool TrailWorkNeedsHandOver(const CEffectHub* pHub) {
  // Either flag alone rules out the hand-over. Begin and End each ask separately, so the hub's
  // flags have to stay the same between the two for the calls to pair up.
  return pHub != nullptr && (pHub->GetFlags() & (kEffectHubRestarting | kEffectHubStartup)) == 0;
}

}  // namespace

CEffectHub* CTrailHubServices::Hub() const { return m_pHub != nullptr ? m_pHub : GetEffectHub(); }

void CTrailHubServices::BeginDeviceWork() {
  if (TrailWorkNeedsHandOver(Hub())) BeginJobDeviceAccess();
}

void CTrailHubServices::EndDeviceWork() {
  if (TrailWorkNeedsHandOver(Hub())) EndJobDeviceAccess();
}

const zeb2::S_DX9_GD_TEX_CTX* CTrailHubServices::GetEffectTexture(uint32_t dwNumber) {
  CEffectHub* pHub = Hub();
  zeb2::CDX9TexContext* pSet = pHub != nullptr ? pHub->GetTextureSet(0) : nullptr;
  return pSet != nullptr ? pSet->GetEntry(dwNumber) : nullptr;
}

uint32_t CTrailHubServices::ApplyStageTint(uint32_t dwColour) { return Effect::ApplyStageTint(dwColour); }

// The slot number comes from the hub and the shader from the table in its draw resources, so a
// missing table gives null before any slot is looked up.
zeb2::CShader* CTrailHubServices::GetTrailShader() {
  CEffectHub* pHub = Hub();
  if (pHub == nullptr) return nullptr;
  const Effect::S_EFFECT_DRAW_RESOURCES resources = pHub->GetDrawResources();
  if (resources.pShaderTable == nullptr) return nullptr;
  return resources.pShaderTable->GetShader(pHub->GetShaderSlot(kTrailShaderItem));
}

// TakeInstance supplies both the instance and its handle. The handle is returned only once the
// instance is attached; a refused take returns the none value.
uint32_t CTrailHubServices::AttachEffectInstance(uint32_t dwType, zeb2::IModelAttachment* pOwner, uint32_t dwNode,
                                                 const S_VECTOR4& vLocal, float fScale) {
  CEffectHub* pHub = Hub();
  uint32_t dwHandle = Effect::kTrailHandleNone;
  Effect::CNormalEffectObject* pInstance = pHub != nullptr ? pHub->TakeInstance(dwType, &dwHandle) : nullptr;
  if (pInstance == nullptr) return Effect::kTrailHandleNone;
  pInstance->AttachToNode(pOwner, dwNode, &vLocal, fScale, 0);
  return dwHandle;
}

void CTrailHubServices::SetEffectInstanceColour(uint32_t dwHandle, const S_VECTOR4& vColour) {
  CEffectHub* pHub = Hub();
  if (Effect::CNormalEffectObject* pInstance = pHub != nullptr ? pHub->GetNormalEffectObject(dwHandle) : nullptr) {
    pInstance->SetColour(vColour);
  }
}

// Stops in one of two ways: a posted instance is left untouched and queued with the operate
// manager, any other is stopped here at once.
void CTrailHubServices::StopEffectInstance(uint32_t dwHandle) {
  CEffectHub* pHub = Hub();
  Effect::CNormalEffectObject* pInstance = pHub != nullptr ? pHub->GetNormalEffectObject(dwHandle) : nullptr;
  if (pInstance == nullptr) return;
  if ((pInstance->m_dwFlags & Effect::kNormalEffectPosted) != 0) {
    // A worker holds it this frame: detached, letting it finish, once the frame is done.
    pHub->GetOperateManager()->QueueDetach(pInstance, true);
    return;
  }
  if (pInstance->m_pObject == nullptr) return;
  Effect::StopEffectObject(pInstance->m_pObject);
  pInstance->m_dwFlags |= Effect::kNormalEffectInactiveWhenDone | Effect::kNormalEffectDetachWhenDone;
}

// Goes through instance 0 of the type instead of taking one, so repeated calls share that instance
// and the caller gets no handle to stop.
bool CTrailHubServices::EmitParticles(uint32_t dwType, const S_VECTOR4& vPosition) {
  CEffectHub* pHub = Hub();
  if (pHub == nullptr || pHub->GetInstanceCount(dwType) == 0) return false;
  Effect::CNormalEffectObject* pInstance = pHub->GetNormalEffectObject(MakeEffectHandle(dwType, 0));
  if (pInstance == nullptr) return false;
  pInstance->StartAtEmitter(1, vPosition, nullptr, 0);
  pInstance->m_dwFlags |= Effect::kNormalEffectRunning;
  return true;
}

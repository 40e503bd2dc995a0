// The hub's calls into its effect managers: one place per manager step, each run in the
// order the battle's set-up, restart, end, update and draw give. A manager's own issue
// fills its places; each place reports its name to the step observer first.
#include "effect/effect_hub.h"

#include <cstring>

#include "app/core/game_random.h"
#include "app/game_systems.h"
#include "battle/core/game_mode_state.h"
#include "effect/effect_services_impl.h"
#include "effect/shaders/game_effect_shaders.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/scene/material_shader_table.h"

namespace {

// The effect shader pack's item the weather draws with (a standard shader).
constexpr uint32_t kWeatherShaderItem = 8;
// What the weather reads of the battle and the hub.
CWeatherWorld s_HubWeatherWorld;

}  // namespace

Effect::S_EFFECT_DRAW_RESOURCES CEffectHub::GetDrawResources() {
  Effect::S_EFFECT_DRAW_RESOURCES resources;
  resources.pShaderTable = m_pShaderTable;
  for (uint32_t k = 0; k < Effect::kEffectShaderCount; ++k) resources.adwShaderSlot[k] = m_adwShaderSlot[k];
  resources.pEffectTextures = m_apTextureSet[0];
  resources.pHeap = GetHeap();
  resources.pModelDraw = &m_ClothDraw;
  return resources;
}

// --- set-up, restart and end ---------------------------------------------------------

// The 100 projectile records empty (-1, 0, -1).
void CEffectHub::ResetProjectileRecords() {
  Step("ResetProjectileRecords");
  m_Projectiles.Reset();
}

// The 60 item records empty.
void CEffectHub::ResetItemRecords() {
  Step("ResetItemRecords");
  m_ItemEffects.Reset();
}

// The trail manager's battle set-up.
void CEffectHub::SetupTrails() {
  Step("SetupTrails");
  m_Trails.Initialize();
}

// The trail manager's battle end.
void CEffectHub::EndTrails() {
  Step("EndTrails");
  m_Trails.Release();
}

// The action-effect manager's reset.
void CEffectHub::ResetActionEffects() {
  Step("ResetActionEffects");
  m_ActionEffects.Reset();
}

// The action-effect manager's battle end.
void CEffectHub::EndActionEffects() {
  Step("EndActionEffects");
  m_ActionEffects.Clear();
}

// The stage effect manager's reset, its eight handle words none, and the stage's
// ambient features chosen.
void CEffectHub::ResetStageEffects() {
  Step("ResetStageEffects");
  m_StageEffects.Reset();
  m_StageEffects.SelectStageFeatures();
  // Read, not drawn: the battle's generator goes on as before.
  m_StageEffects.SeedRecordDraws(GetRandomSeed());
}

// The weather manager's load (the caller holds the device hand-over).
void CEffectHub::LoadWeather() {
  Step("LoadWeather");
  const uint32_t dwSlot = m_adwShaderSlot[kWeatherShaderItem];
  m_Weather.Setup(&s_HubWeatherWorld, m_pShaderTable != nullptr ? m_pShaderTable->GetShader(dwSlot) : nullptr);
}

// The weather manager's release.
void CEffectHub::ReleaseWeather() {
  Step("ReleaseWeather");
  m_Weather.Release();
}

// The effect render target's creation.
void CEffectHub::CreateEffectRenderTarget() {
  Step("CreateEffectRenderTarget");
  m_RenderTarget.Load((m_dwFlags & (kEffectHubRestarting | kEffectHubStartup)) == 0);
}

// The effect render target's release.
void CEffectHub::ReleaseEffectRenderTarget() {
  Step("ReleaseEffectRenderTarget");
  m_RenderTarget.Release();
}

// The custom particle manager's battle set-up.
void CEffectHub::SetupCustomParticles() {
  Step("SetupCustomParticles");
  // Its lists' streams are device resources.
  BeginDeviceWork();
  m_CustomParticles.BattleSetUp(GetDrawResources());
  EndDeviceWork();
}

// The custom particle manager's battle end.
void CEffectHub::EndCustomParticles() {
  Step("EndCustomParticles");
  m_CustomParticles.BattleEnd();
}

// The billboard objects, made on entering the playing phases.
void CEffectHub::CreateBillboards() {
  Step("CreateBillboards");
  m_Billboards.CreateObjects(GetDrawResources());
}

// The cloth-model draw pass's coordinator and scratch list, made with the battle.
void CEffectHub::CreateClothDraw() {
  Step("CreateClothDraw");
  m_ClothDraw.Create();
}

// Their release at the battle's end.
void CEffectHub::ReleaseClothDraw() {
  Step("ReleaseClothDraw");
  m_ClothDraw.Release();
}

// --- the frame's update --------------------------------------------------------------

// The trail manager's update.
void CEffectHub::UpdateTrails() {
  Step("UpdateTrails");
  m_Trails.Update();
}

// The action-effect manager's update.
void CEffectHub::UpdateActionEffects() {
  Step("UpdateActionEffects");
  m_ActionEffects.Update();
}

// The stage effect manager's update and, unless the battle's time is stopped, its five
// further steps.
void CEffectHub::UpdateStageEffects() {
  Step("UpdateStageEffects");
  m_StageEffects.UpdatePending();
  if (GetGameModeState().TestFlags(kGameModeFlagTimeStop)) return;
  m_StageEffects.Update();
  m_StageEffects.UpdateStageFeatures();
  m_StageEffects.UpdateBoatWakes();
  m_StageEffects.UpdateGimmickEffectsA();
  m_StageEffects.UpdateGimmickEffectsB();
}

// The weather manager's update.
void CEffectHub::UpdateWeather() {
  Step("UpdateWeather");
  m_Weather.Update();
}

// The projectile records' update.
void CEffectHub::UpdateProjectiles() {
  Step("UpdateProjectiles");
  m_Projectiles.Update();
}

// The item effect manager's update.
void CEffectHub::UpdateItemEffects() {
  Step("UpdateItemEffects");
  m_ItemEffects.Update();
}

// The frame counter of each active link effect of the custom particle manager.
void CEffectHub::AdvanceLinkEffects() {
  Step("AdvanceLinkEffects");
  for (uint32_t i = 0; i < Effect::CCustomParticleManager::kLinkCount; ++i) m_CustomParticles.GetLink(i)->CountFrame();
}

// The shimmer constants into slot 4's parameter block, when slot 4 holds the shimmer
// shader.
void CEffectHub::WriteShimmerConstants() {
  Step("WriteShimmerConstants");
  const uint32_t dwSlot = m_adwShaderSlot[kShimmerShaderItem];
  auto* pShimmer = m_pShaderTable != nullptr && dwSlot < zeb2::CMaterialShaderTable::kSlotCount
                       ? dynamic_cast<Effect::CPTShimmerEffectShader*>(m_pShaderTable->GetShader(dwSlot))
                       : nullptr;
  if (pShimmer == nullptr) return;
  static_assert(kShimmerConstantCount == Effect::CPTShimmerEffectShader::kFieldCount);
  std::memcpy(pShimmer->GetFields(), m_afShimmer, sizeof m_afShimmer);
}

// --- the view's draw -------------------------------------------------------------------

// Whether the effect render target is ready to draw stage 1's weather through: its
// depth copy from the capture targets' depth texture (the sixth slot, which the battle
// leaves empty) succeeded, and the target is current until its output is drawn.
bool CEffectHub::IsEffectRenderTargetReady() {
  Step("IsEffectRenderTargetReady");
  const S_SCENE_TARGETS* pTargets = GetSceneTargets();
  zeb2::CDX9Texture* pDepth = pTargets != nullptr ? pTargets->apTarget[5] : nullptr;
  return m_RenderTarget.CopyDepth(pDepth != nullptr ? pDepth->GetEntry() : nullptr);
}

// The view's weather and its current weather set.
void CEffectHub::DrawWeather(uint32_t dwView) {
  Step("DrawWeather", dwView);
  m_Weather.Draw(dwView);
  m_Weather.DrawList(dwView);
}

// The effect render target's output.
void CEffectHub::DrawEffectRenderTarget(uint32_t dwView) {
  Step("DrawEffectRenderTarget", dwView);
  m_RenderTarget.Compose();
}

// The view's trails.
void CEffectHub::DrawTrails(uint32_t dwView) {
  Step("DrawTrails", dwView);
  m_Trails.Draw();
}

// Each of the view's two custom particle display lists that holds anything.
void CEffectHub::DrawCustomParticles(uint32_t dwView) {
  Step("DrawCustomParticles", dwView);
  m_CustomParticles.DrawView(dwView);
}

// --- what the battle services call -----------------------------------------------------

// The trail manager's submission for the view.
void CEffectHub::SubmitTrails(uint32_t dwView) {
  Step("SubmitTrails", dwView);
  m_Trails.BuildVertices();
}

// The custom particle manager's submission for the view.
void CEffectHub::SubmitCustomParticles(uint32_t dwView) {
  Step("SubmitCustomParticles", dwView);
  m_CustomParticles.SubmitView(dwView);
}

// The billboard objects' release, on leaving the playing phases.
void CEffectHub::ReleaseBillboards() {
  Step("ReleaseBillboards");
  m_Billboards.ReleaseObjects();
}

// The second member's resources, made with the channels. The weather's lists and the
// effect render target come with the battle set-up, so nothing is made here.
void CEffectHub::CreateSecondMemberResources() { Step("CreateSecondMemberResources"); }

// The hub's target objects on the capture target, and their release. The one effect
// render target is the hub's own member, made with the battle set-up: none here.
void CEffectHub::SetupEffectTargets(void*) { Step("SetupEffectTargets"); }
void CEffectHub::ReleaseEffectTargets() { Step("ReleaseEffectTargets"); }

// The device resources released and made again after a device reset.
void CEffectHub::ReleaseDeviceResources() {
  Step("ReleaseDeviceResources");
  m_RenderTarget.Release();
}
void CEffectHub::RestoreDeviceResources() {
  Step("RestoreDeviceResources");
  m_RenderTarget.Load(false);
}

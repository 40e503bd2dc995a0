/*
 * Chooses, places, steps and draws the weather for up to two views. Each view owns one instance of
 * each set, and a set groups one or two effects at fixed heights above a common position. Setup
 * must come first; after that Update moves and steps the sets, starts ground splashes while it
 * rains and reacts to marked areas. PickWeather and SetWeatherSet only start sets or let them
 * fade, through SwitchSet. Draw gathers the active effects into the view's display list, and
 * DrawList submits that list.
 */
#include "effect/weather/weather_manager.h"

#include <cmath>

#include "app/core/game_random.h"
#include "battle/core/game_mode_state.h"
#include "effect/weather/weather_world.h"
#include "engine/render/camera_record.h"

namespace Effect {

namespace {

constexpr float kSplashTwoPi = 6.28318530717958647692f;
constexpr float kWeatherAhead = 1000.0f;       // the sets' centre ahead of the camera in the opening views
constexpr float kWeatherBeyond = 300.0f;       // the sets' centre beyond the player
constexpr float kSplashReach = 1000.0f;  // the splashes' circle ahead of the player, and its radius
constexpr int32_t kWeatherStageCount = 23;
constexpr int kWeatherRespawnSteps = 100;

// Unit (x, z) of the vector into *pOut; *pOut kept when the length is zero.
void KeepHorizontalDirection(S_VECTOR4* pOut, float x, float z) {
  // Callers pass a remembered direction, so when camera and player coincide horizontally the last
  // usable one stays in force.
  const float fLength = std::sqrt(x * x + z * z);
  if (fLength > 0.0f && std::isfinite(fLength)) *pOut = S_VECTOR4{x / fLength, 0.0f, z / fLength, 0.0f};
}

}  // namespace

uint32_t GetStageWeatherSet(int32_t iStage) {
  // Stages without a case have no weather. Sparks are not chosen here: UpdateAreaEffects switches
  // them by the player's position.
  switch (iStage) {
    case 0: return kWeatherSetSandStormWeak;
    case 1: return kWeatherSetSnowStorm;
    case 2: return kWeatherSetMistDense;
    case 8: return kWeatherSetMistWeak;
    case 9: return kWeatherSetRain;
    case 12: return kWeatherSetRainHeavy;
    case 16: return kWeatherSetMistWeak;
    default: return kWeatherSetNone;
  }
}

// --- the sets ----------------------------------------------------------------------

void CWeatherEffectSet::AddEntry(CWeatherBaseEffect* pEffect, float fOffsetY) {
  // A set holds at most two effects; a further one is silently ignored.
  if (m_dwEntryCount < 2) m_aEntry[m_dwEntryCount++] = {pEffect, S_VECTOR4{0.0f, fOffsetY, 0.0f, 0.0f}};
}

void CWeatherEffectSet::SetPosition(const S_VECTOR4& v) {
  m_vPosition = v;
  // Writes straight into the effects' centres, which their next Step uses for spawning and for the
  // box. A rain entry with offset 1000 over a position at height 50 is centred at 1050.
  for (uint32_t i = 0; i < m_dwEntryCount; ++i) {
    const S_VECTOR4& o = m_aEntry[i].vOffset;
    m_aEntry[i].pEffect->m_vCentre = S_VECTOR4{v.x + o.x, v.y + o.y, v.z + o.z, v.w + o.w};
  }
}

void CWeatherEffectSet::Start() {
  for (uint32_t i = 0; i < m_dwEntryCount; ++i) m_aEntry[i].pEffect->Start();
}

bool CWeatherEffectSet::IsActive() const {
  // One running effect is enough, so a set of two counts as active until the slower one has
  // finished fading.
  for (uint32_t i = 0; i < m_dwEntryCount; ++i)
    if (m_aEntry[i].pEffect->IsActive()) return true;
  return false;
}

bool CWeatherEffectSet::IsStopping() const {
  for (uint32_t i = 0; i < m_dwEntryCount; ++i)
    if (m_aEntry[i].pEffect->IsStopping()) return true;
  return false;
}

void CWeatherEffectSet::Release() {
  for (uint32_t i = 0; i < m_dwEntryCount; ++i) m_aEntry[i].pEffect->Release();
}

void CWeatherEffectSet_Rain::SetupEffects(IWeatherWorld* pWorld) {
  // The entry count is reset in each SetupEffects, so that a repeated Setup replaces the entries
  // instead of running into the limit of two.
  m_dwEntryCount = 0;
  m_Rain.SetupKind(0, pWorld);
  AddEntry(&m_Rain, 1000.0f);
}

void CWeatherEffectSet_RainHeavy::SetupEffects(IWeatherWorld* pWorld) {
  m_dwEntryCount = 0;
  m_Rain.SetupKind(1, pWorld);
  // Variant 2 is the faster of the two thin mists, moving at 3 units a frame, and hangs near the
  // ground while the rain starts 1000 above it.
  m_Mist.SetupKind(2, pWorld);
  AddEntry(&m_Rain, 1000.0f);
  AddEntry(&m_Mist, 80.0f);
}

void CWeatherEffectSet_Snow::SetupEffects(IWeatherWorld* pWorld) {
  m_dwEntryCount = 0;
  m_Snow.SetupKind(0, pWorld);
  AddEntry(&m_Snow, 1000.0f);
}

void CWeatherEffectSet_SnowStorm::SetupEffects(IWeatherWorld* pWorld) {
  m_dwEntryCount = 0;
  m_Snow.SetupKind(1, pWorld);
  m_Mist.SetupKind(3, pWorld);
  AddEntry(&m_Snow, 1000.0f);
  AddEntry(&m_Mist, 80.0f);
}

void CWeatherEffectSet_Spark::SetupEffects(IWeatherWorld* pWorld) {
  m_dwEntryCount = 0;
  m_Spark.SetupKind(pWorld);
  AddEntry(&m_Spark, 80.0f);
}

void CWeatherEffectSet_MistWeak::SetupEffects(IWeatherWorld* pWorld) {
  m_dwEntryCount = 0;
  m_Mist.SetupKind(0, pWorld);
  AddEntry(&m_Mist, 80.0f);
}

void CWeatherEffectSet_MistDense::SetupEffects(IWeatherWorld* pWorld) {
  m_dwEntryCount = 0;
  // This variant spawns in a box 200 high, so around the offset of 80 it covers -20 to 180
  // relative to the set's position.
  m_Mist.SetupKind(1, pWorld);
  AddEntry(&m_Mist, 80.0f);
}

void CWeatherEffectSet_SandStormWeak::SetupEffects(IWeatherWorld* pWorld) {
  m_dwEntryCount = 0;
  m_Smoke.SetupKind(pWorld);
  m_Dust.SetupKind(pWorld);
  AddEntry(&m_Smoke, 80.0f);
  AddEntry(&m_Dust, 80.0f);
}

void CWeatherEffectSet_SnowSmoke::SetupEffects(IWeatherWorld* pWorld) {
  m_dwEntryCount = 0;
  // The same fast, dense mist as in the snow storm, but without the flakes.
  m_Mist.SetupKind(3, pWorld);
  AddEntry(&m_Mist, 80.0f);
}

// --- the manager -------------------------------------------------------------------

CWeatherEffectManager::CWeatherEffectManager() = default;

CWeatherEffectManager::~CWeatherEffectManager() { Release(); }

void CWeatherEffectManager::Setup(IWeatherWorld* pWorld, zeb2::CShader* pShader) {
  m_pWorld = pWorld;
  for (uint32_t v = 0; v < 2; ++v) {
    // A list that cannot be made stays empty: its view's weather is not drawn.
    m_aList[2 * v].Create(kListCapacity, pShader);
    m_aList[2 * v + 1].Create(kListCapacity, pShader);
    // The order has to match the kWeatherSet constants, because SwitchSet and EmitSplashes use
    // those as indices into m_apSet. The sets are members of the manager, so the pointers own
    // nothing.
    CWeatherEffectSet* const apSets[kWeatherSetCount] = {&m_aRain[v],      &m_aRainHeavy[v], &m_aSnow[v],
                                                         &m_aSnowStorm[v], &m_aSpark[v],     &m_aMistWeak[v],
                                                         &m_aMistDense[v], &m_aSandStormWeak[v], &m_aSnowSmoke[v]};
    for (uint32_t i = 0; i < kWeatherSetCount; ++i) {
      apSets[i]->SetupEffects(pWorld);
      m_apSet[v][i] = apSets[i];
    }
    m_anPost[v] = 0;
    // Zero directions mean that, until a first usable one is found, the weather centres on the
    // focus itself with no lead.
    m_avLead[v] = m_avLook[v] = m_avSplash[v] = S_VECTOR4{};
  }
  m_dwToggle = 0;
}

void CWeatherEffectManager::Release() {
  for (uint32_t v = 0; v < 2; ++v) {
    for (uint32_t i = 0; i < kWeatherSetCount; ++i) {
      // All pointers of a view are cleared together, so testing one of them tells whether the view
      // is set up.
      if (m_apSet[v][i] != nullptr) m_apSet[v][i]->Release();
      m_apSet[v][i] = nullptr;
    }
  }
  for (CWeatherDisplayList& list : m_aList) list.Release();
}

bool CWeatherEffectManager::GetPlayer(uint32_t dwView, S_VECTOR4* pvPlayer) const {
  // Also covers the missing world: once this returns true, callers use m_pWorld without testing it
  // again.
  return m_pWorld != nullptr && dwView < 2 && m_pWorld->GetPlayerPosition(dwView, pvPlayer);
}

void CWeatherEffectManager::Update() {
  for (uint32_t v = 0; v < 2; ++v) {
    UpdateView(v);
    EmitSplashes(v);
    UpdateAreaEffects(v);
  }
  // Alternates between 0 and 1: 0 - 1 wraps to all ones and is masked to 1, and 1 - 1 is 0.
  m_dwToggle = (m_dwToggle - 1) & 1;
}

void CWeatherEffectManager::UpdateView(uint32_t dwView) {
  S_VECTOR4 vPlayer;
  // A view without a player or camera is skipped whole, so its particles stand still rather than
  // ageing.
  if (!GetPlayer(dwView, &vPlayer)) return;
  const zeb2::S_CAMERA* pCamera = m_pWorld->GetViewCamera(dwView);
  if (pCamera == nullptr) return;
  const S_VECTOR4& vEye = pCamera->m_vEye;
  S_VECTOR4 vFocus = vPlayer;
  float fLead = kWeatherBeyond;
  // In these modes the weather follows the camera's line of sight instead of the player: its
  // centre lies 1000 from the eye towards the target, and no further lead is added.
  if ((m_pWorld->GetGameModeFlags() & (kGameModeFlagFlyThrough | kGameModeFlagOpeningCamera)) != 0) {
    const S_VECTOR4& t = pCamera->m_vTarget;
    const float dx = t.x - vEye.x, dy = t.y - vEye.y, dz = t.z - vEye.z;
    const float fLength = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (fLength > 0.0f && std::isfinite(fLength))
      m_avLook[dwView] = S_VECTOR4{dx / fLength, dy / fLength, dz / fLength, 0.0f};
    const S_VECTOR4& l = m_avLook[dwView];
    vFocus = S_VECTOR4{vEye.x + kWeatherAhead * l.x, vEye.y + kWeatherAhead * l.y, vEye.z + kWeatherAhead * l.z,
                       vEye.w + kWeatherAhead * (t.w - vEye.w)};
    fLead = 0.0f;
  }
  const float dx = vFocus.x - vEye.x, dy = vFocus.y - vEye.y, dz = vFocus.z - vEye.z, dw = vFocus.w - vEye.w;
  const float fLength = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The height is dropped only after dividing by the full length, so a steep camera shortens the
  // lead. With the eye 400 above and 300 behind the player the factor is 300 / 500 = 0.6, which
  // puts the centre 180 beyond the player instead of 300.
  if (fLength > 0.0f && std::isfinite(fLength)) m_avLead[dwView] = S_VECTOR4{dx / fLength, 0.0f, dz / fLength, 0.0f};
  const S_VECTOR4 vCentre{vFocus.x + fLead * m_avLead[dwView].x, vFocus.y, vFocus.z + fLead * m_avLead[dwView].z,
                          vFocus.w + fLead * dw};
  for (CWeatherEffectSet* pSet : m_apSet[dwView]) {
    if (pSet == nullptr) continue;
    // The position must be set before the steps, because Step spawns and bounds particles around
    // the current centre. Inactive effects are moved too and return from Step at once.
    pSet->SetPosition(vCentre);
    for (uint32_t i = 0; i < pSet->GetEntryCount(); ++i) pSet->GetEffect(i)->Step();
  }
}

void CWeatherEffectManager::EmitSplashes(uint32_t dwView) {
  S_VECTOR4 vPlayer;
  // Testing the rain set alone is enough for the heavy one as well, since Setup fills and Release
  // clears both.
  if (!GetPlayer(dwView, &vPlayer) || m_apSet[dwView][kWeatherSetRain] == nullptr) return;
  uint32_t n = 0;
  // A fading set still counts as active, so splashes go on until the last drops are gone.
  if (m_apSet[dwView][kWeatherSetRainHeavy]->IsActive()) {
    n = 5;
  } else if (m_apSet[dwView][kWeatherSetRain]->IsActive()) {
    n = 2;
  } else {
    return;
  }
  if ((m_pWorld->GetGameModeFlags() & kGameModeFlagTwoPlayers) != 0) n = 1;
  if (const zeb2::S_CAMERA* pCamera = m_pWorld->GetViewCamera(dwView)) {
    KeepHorizontalDirection(&m_avSplash[dwView], vPlayer.x - pCamera->m_vEye.x, vPlayer.z - pCamera->m_vEye.z);
  }
  const float x0 = vPlayer.x + m_avSplash[dwView].x * kSplashReach;
  const float z0 = vPlayer.z + m_avSplash[dwView].z * kSplashReach;
  for (uint32_t k = 0; k < n; ++k) {
    const float fAngle = static_cast<float>(DrawRandom()) / 65536.0f * kSplashTwoPi;
    // The radius is drawn evenly, not by area, so splashes gather towards the middle of the
    // circle. The circle is centred 1000 past the player, seen from the camera, and so reaches
    // from the player to 2000 ahead.
    const float fRadius = static_cast<float>(DrawRandom()) / 65536.0f * kSplashReach;
    S_VECTOR4 vAt{x0 + fRadius * std::sin(fAngle), 0.0f, z0 + fRadius * std::cos(fAngle), 1.0f};
    float fGround = 0.0f;
    // Raised 5 above the ground found; where there is none the splash still starts, at height 0.
    vAt.y = m_pWorld->GetGroundHeight(vAt, &fGround) ? fGround + 5.0f : 0.0f;
    m_pWorld->StartSplash(vAt);
  }
}

void CWeatherEffectManager::UpdateAreaEffects(uint32_t dwView) {
  S_VECTOR4 vPlayer;
  if (!GetPlayer(dwView, &vPlayer)) return;
  const bool bMarked = m_pWorld->IsInMarkedArea(vPlayer);
  // Called in each update, which works because SwitchSet ignores requests that change nothing.
  SetWeatherSet(kWeatherSetSpark, dwView, bMarked);
  if ((m_pWorld->GetGameModeFlags() & kGameModeFlagTwoPlayers) != 0) return;
  int32_t& nValue = m_anPost[dwView];
  // The filter strength moves by a fixed step per update and is clamped to 0 to kPostMax, so
  // crossing the area's edge blends the colour instead of switching it. With two players the
  // method has already returned and the filter is left alone.
  nValue += bMarked ? kPostRise : -kPostFall;
  nValue = nValue < 0 ? 0 : nValue > kPostMax ? kPostMax : nValue;
  m_pWorld->SetColorFilter(dwView, GetPostValue(dwView));
}

void CWeatherEffectManager::SwitchSet(uint32_t dwView, uint32_t dwIndex, bool bOn) {
  CWeatherEffectSet* pSet = m_apSet[dwView][dwIndex];
  if (pSet == nullptr) return;
  if (bOn) {
    // Start kills all particles, so an active set must be left alone or repeated requests would
    // keep emptying it.
    if (!pSet->IsActive()) pSet->Start();
    return;
  }
  // A set already fading is not stopped again, as Stop would reset its fade to the beginning each
  // time.
  if (!pSet->IsActive() || pSet->IsStopping()) return;
  for (uint32_t i = 0; i < pSet->GetEntryCount(); ++i) {
    CWeatherBaseEffect* pEffect = pSet->GetEffect(i);
    // Stopping an idle effect would leave its stopping flag set, because Step returns before it
    // could clear it.
    if (pEffect->IsActive()) pEffect->Stop(kWeatherStopSeconds);
  }
}

void CWeatherEffectManager::SetWeatherSet(uint32_t dwIndex, uint32_t dwView, bool bOn) {
  if (dwIndex >= kWeatherSetCount) return;
  for (uint32_t v = 0; v < 2; ++v) {
    S_VECTOR4 vPlayer;
    // A dwView of 2 addresses both views; a view without a player is passed over.
    if ((dwView == v || dwView == 2) && GetPlayer(v, &vPlayer)) SwitchSet(v, dwIndex, bOn);
  }
}

void CWeatherEffectManager::PickWeather(uint32_t dwView) {
  S_VECTOR4 vPlayer;
  if (!GetPlayer(dwView, &vPlayer)) return;
  // The sets are stopped, not released, so the old weather fades over kWeatherStopSeconds.
  for (uint32_t i = 0; i < kWeatherSetCount; ++i) SwitchSet(dwView, i, false);
  const int32_t iStage = m_pWorld->GetStage();
  const uint32_t dwSet = iStage >= 0 && iStage < kWeatherStageCount ? GetStageWeatherSet(iStage) : kWeatherSetNone;
  if (dwSet != kWeatherSetNone) SwitchSet(dwView, dwSet, true);
}

void CWeatherEffectManager::RespawnAllParticles() {
  for (uint32_t v = 0; v < 2; ++v) {
    // Runs the particles ahead so that weather is already spread out when first seen: at one spawn
    // a step, up to 100 particles exist afterwards. Going through UpdateView instead of Update
    // avoids 100 rounds of splashes and filter changes.
    for (int k = 0; k < kWeatherRespawnSteps; ++k) UpdateView(v);
  }
}

void CWeatherEffectManager::Draw(uint32_t dwView) {
  if (dwView >= 2) return;
  CWeatherDisplayList& list = GetCurrentList(dwView);
  if (!list.BeginFill()) return;
  const zeb2::S_CAMERA* pCamera = m_pWorld != nullptr ? m_pWorld->GetViewCamera(dwView) : nullptr;
  for (CWeatherEffectSet* pSet : m_apSet[dwView]) {
    // Without a camera nothing is added, but the loop still runs through to EndFill, so each
    // successful BeginFill is closed.
    if (pSet == nullptr || pCamera == nullptr) continue;
    for (uint32_t i = 0; i < pSet->GetEntryCount(); ++i) {
      const CWeatherBaseEffect* pEffect = pSet->GetEffect(i);
      if (!list.HasBatchRoom() || !pEffect->IsActive()) continue;
      // The quads are written directly into the list's buffer, limited by the room left. Each
      // effect becomes its own batch because texture and blend mode can differ between effects.
      const uint32_t n = pEffect->BuildQuads(*pCamera, list.GetNextQuad(), list.GetRoom());
      list.AddBatch(pEffect->GetTextureEntry(), pEffect->m_dwBlendMode, n);
    }
  }
  list.EndFill();
}

void CWeatherEffectManager::DrawList(uint32_t dwView) {
  if (dwView < 2) GetCurrentList(dwView).Draw();
}

}  // namespace Effect

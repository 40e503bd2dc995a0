/*
 * Connects the view, battle and actor code to the effect system, and gives the weather its view of
 * the game world. A service call looks up the effect hub or the post-effect manager afresh,
 * converts its arguments and forwards them, and where the lookup gives null it does nothing or
 * returns a neutral result. CWeatherWorld runs the other way: the weather asks it for cameras,
 * player positions, ground and textures. The one piece of state kept between calls is m_bBuilt,
 * set by StartBattleEffects and cleared by EndBattleEffects, which decides whether device
 * resources may be rebuilt.
 */
#include "effect/effect_services_impl.h"

#include "actor/action_mgr.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/combat/calc_damage.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "app/game_flow.h"
#include "battle/core/game_mode_state.h"
#include "battle/records/area_records.h"
#include "effect/effect_geometry.h"
#include "effect/effect_hub.h"
#include "effect/post/custom_post_effect_manager.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/debug_print.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_object.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace {

// Indexed by player: 0 limits an effect to view 0, 1 to view 1.
constexpr uint32_t kPlayerViewOption[2] = {Effect::kEffectOptionView0Only, Effect::kEffectOptionView1Only};

// Looked up on every call and not cached, so callers have to expect null whenever there is no hub.
Effect::CStageEffectManager* StageEffects() {
  CEffectHub* pHub = GetEffectHub();
  return pHub != nullptr ? pHub->GetStageEffectManager() : nullptr;
}

Effect::CItemEffectManager* ItemEffects() {
  CEffectHub* pHub = GetEffectHub();
  return pHub != nullptr ? pHub->GetItemEffectManager() : nullptr;
}

}  // namespace

// --- the view ---------------------------------------------------------------------

bool CViewEffectServices::StartBaseFlagEffect(const S_VECTOR4&, uint32_t, uint32_t, uint32_t, uint32_t) {
  // Static, so the message is printed on the first call only, however many flags ask for an
  // effect; every call still reports that nothing started.
  static bool s_bSaid = false;
  if (!s_bSaid) {
    s_bSaid = true;
    zeb2::DebugPrintf("StartBaseFlagEffect: base flags have no effect types; no effect starts\n");
  }
  return false;
}
void CViewEffectServices::EndBaseFlagEffect(uint32_t, uint32_t) {}

bool CViewEffectServices::StartStageEffect(const S_VECTOR4& vPoint, uint32_t dwMaterial, uint32_t dwSlot) {
  Effect::CStageEffectManager* pStage = StageEffects();
  // The slot is stored as the owner key, the same value UnbindStageEffect later passes to
  // StopByOwner. There is no second vector for these effects, so an empty one is given.
  return pStage != nullptr && pStage->Register(dwMaterial, vPoint, {}, dwSlot);
}

void CViewEffectServices::UnbindStageEffect(uint32_t dwSlot) {
  // The slot's record stops: one left running would hold a record each time its piece
  // came back into view.
  if (Effect::CStageEffectManager* pStage = StageEffects()) pStage->StopByOwner(dwSlot);
}

uint32_t CViewEffectServices::AcquireEffect(uint32_t dwType) {
  CEffectHub* pHub = GetEffectHub();
  if (pHub == nullptr) return kEffectHandleNone;
  const uint32_t dwHandle = pHub->FindInstance(dwType);
  // The handle found is resolved once before it is handed out, so a type without a usable instance
  // gives kEffectHandleNone and not a handle that leads nowhere.
  return pHub->GetNormalEffectObject(dwHandle) != nullptr ? dwHandle : kEffectHandleNone;
}

// The handle is resolved again here because the instance may have gone since AcquireEffect; in
// that case the call does nothing. Options of 0 leave out the single-view restriction that the
// player version below sets.
void CViewEffectServices::StartAcquiredEffect(uint32_t dwHandle, const S_VECTOR4& vPosition, float fScale) {
  CEffectHub* pHub = GetEffectHub();
  Effect::CNormalEffectObject* pInstance = pHub != nullptr ? pHub->GetNormalEffectObject(dwHandle) : nullptr;
  if (pInstance == nullptr) return;
  pInstance->m_dwFlags |= Effect::kNormalEffectRunning;
  pInstance->Start(vPosition, fScale, 0);
}

void CViewEffectServices::StartAcquiredEffectForPlayer(uint32_t dwHandle, float fScale, uint32_t dwPlayer) {
  CEffectHub* pHub = GetEffectHub();
  Effect::CNormalEffectObject* pInstance = pHub != nullptr ? pHub->GetNormalEffectObject(dwHandle) : nullptr;
  if (pInstance == nullptr) return;
  pInstance->m_dwFlags |= Effect::kNormalEffectRunning;
  // A screen effect of the player's view: it is placed at the origin.
  pInstance->Start({0.0f, 0.0f, 0.0f, 1.0f}, fScale, kPlayerViewOption[dwPlayer == 1 ? 1 : 0]);
}

uint32_t CViewEffectServices::PlayEffect(uint32_t dwType, const S_VECTOR4& vPosition, float fScale,
                                         uint32_t dwVariant) {
  CEffectHub* pHub = GetEffectHub();
  uint32_t dwHandle = kEffectHandleNone;
  // A failed start returns kEffectHandleNone whatever the hub may have written to the handle.
  if (pHub == nullptr || !pHub->PlayEffectInstance(dwType, vPosition, fScale, dwVariant, &dwHandle))
    return kEffectHandleNone;
  return dwHandle;
}

void CViewEffectServices::StopEffect(uint32_t dwHandle) {
  if (CEffectHub* pHub = GetEffectHub()) pHub->StopInstance(dwHandle, 0);
}

void CViewEffectServices::RespawnWeatherParticles() {
  if (CEffectHub* pHub = GetEffectHub()) pHub->GetWeather()->RespawnAllParticles();
}

// --- the battle state -------------------------------------------------------------

void CBattleEffectServices::PlayItemEffect(uint32_t dwItem) {
  Effect::CItemEffectManager* pItems = ItemEffects();
  const CActionMgr* pMgr = GetActiveActionMgr();
  if (pItems == nullptr || pMgr == nullptr || pMgr->m_pActWorld == nullptr) return;
  // Only the first active item with this index gets the effect; the search ends there even if
  // another item shares the index. Inactive slots are passed over because they can still carry an
  // old index.
  for (const CActItem& item : pMgr->m_pActWorld->m_aItem) {
    if (item.m_bActive != 0 && item.m_dwItemIndex == dwItem) {
      pItems->PlayItemEffect(&item);
      return;
    }
  }
}

void CBattleEffectServices::PlaySiegeStageEffect(const S_COLL_PIECE* pObject, int32_t nOldPercent,
                                                 int32_t nNewPercent) {
  Effect::CStageEffectManager* pStage = StageEffects();
  const S_OPL_TYPE* pType = pObject != nullptr ? GetStageObjectType(pObject) : nullptr;
  // A negative siege role means the object takes no part in these effects. The test also protects
  // the unsigned cast below, where -1 would become 4294967295.
  if (pStage == nullptr || pType == nullptr || pType->siegeRole < 0) return;
  // Elements 12 to 14 are the translation of the piece's world matrix; w is set to 1 to make it a
  // point.
  const S_VECTOR4 vAt{pObject->mWorld.m[12], pObject->mWorld.m[13], pObject->mWorld.m[14], 1.0f};
  // The new percentage goes first here, the reverse of this method's own parameter order.
  pStage->PlayBoatDamageEffect(nNewPercent, nOldPercent, static_cast<uint32_t>(pType->siegeRole), vAt);
}

// All four components of both vectors are passed on, including w. dwEffect serves as the owner
// key, so EndStageEffectEntry must be given the same value to stop the entry. The last argument is
// not used.
bool CBattleEffectServices::AddStageEffectEntry(uint32_t dwKind, const float (&vPoint)[4], const float (&vSecond)[4],
                                                uint32_t dwEffect, int32_t) {
  Effect::CStageEffectManager* pStage = StageEffects();
  return pStage != nullptr && pStage->Register(dwKind, {vPoint[0], vPoint[1], vPoint[2], vPoint[3]},
                                               {vSecond[0], vSecond[1], vSecond[2], vSecond[3]}, dwEffect);
}

bool CBattleEffectServices::EndStageEffectEntry(uint32_t dwEffect) {
  Effect::CStageEffectManager* pStage = StageEffects();
  return pStage != nullptr && pStage->StopByOwner(dwEffect);
}

bool CBattleEffectServices::PlayEffect(uint32_t dwType, const float (&vPosition)[4]) {
  CEffectHub* pHub = GetEffectHub();
  const S_VECTOR4 vAt{vPosition[0], vPosition[1], vPosition[2], vPosition[3]};
  return pHub != nullptr && pHub->PlayEffect(dwType, vAt, nullptr, 1);
}

void CBattleEffectServices::StartBattleEffects() {
  CEffectHub* pHub = GetEffectHub();
  if (pHub == nullptr) return;
  // The result is remembered because RebuildEffectDeviceResources must not touch a hub whose
  // battle setup failed. The channels flag is raised only on success, for the same reason.
  m_bBuilt = pHub->BeginBattle(GetStageRender().pTable);
  if (m_bBuilt) pHub->SetFlags(pHub->GetFlags() | kEffectHubChannels);
}

void CBattleEffectServices::BeginBattleEffectSteps() {
  CEffectHub* pHub = GetEffectHub();
  if (pHub == nullptr) return;
  pHub->BeginPlay();
  // Each view's weather for the stage.
  pHub->GetWeather()->PickWeather(0);
  pHub->GetWeather()->PickWeather(1);
}

void CBattleEffectServices::RestartBattleEffects() {
  if (CEffectHub* pHub = GetEffectHub()) pHub->RestartBattle();
}

void CBattleEffectServices::EndBattleEffects() {
  // Cleared before the hub is looked up, so a device rebuild after the battle does nothing even if
  // the hub is already gone.
  m_bBuilt = false;
  if (CEffectHub* pHub = GetEffectHub()) pHub->EndBattle();
}

void CBattleEffectServices::SetEffectFrameShown(bool bShown) {
  CEffectHub* pHub = GetEffectHub();
  if (pHub == nullptr) return;
  const uint32_t dwFlags = pHub->GetFlags();
  // Changes one bit and keeps the others. It is the same bit StartBattleEffects raises, so hiding
  // the frame undoes that part of the battle start until it is shown again.
  pHub->SetFlags(bShown ? dwFlags | kEffectHubChannels : dwFlags & ~kEffectHubChannels);
}

void CBattleEffectServices::CreateEffectChannels() {
  CEffectHub* pHub = GetEffectHub();
  if (pHub == nullptr) return;
  pHub->CreateChannels();
  pHub->CreateSecondMemberResources();
}

void CBattleEffectServices::ReleaseEffectChannels() {
  CEffectHub* pHub = GetEffectHub();
  if (pHub == nullptr) return;
  pHub->ReleaseBillboards();
  pHub->ReleaseChannels();
}

void CBattleEffectServices::SetupEffectTargets(void* pCaptureTarget) {
  if (CEffectHub* pHub = GetEffectHub()) pHub->SetupEffectTargets(pCaptureTarget);
}

void CBattleEffectServices::ReleaseEffectTargets() {
  if (CEffectHub* pHub = GetEffectHub()) pHub->ReleaseEffectTargets();
}

void CBattleEffectServices::RebuildEffectDeviceResources() {
  CEffectHub* pHub = GetEffectHub();
  // Without a successful StartBattleEffects there is nothing to rebuild.
  if (pHub == nullptr || !m_bBuilt) return;
  // The restarting flag stays up across both the release and the restore, so hub code running in
  // between can tell a rebuild from a real shutdown.
  pHub->SetFlags(pHub->GetFlags() | kEffectHubRestarting);
  pHub->ReleaseDeviceResources();
  pHub->RestoreDeviceResources();
  // The flags are read again, so changes the two calls made to other bits are kept.
  pHub->SetFlags(pHub->GetFlags() & ~kEffectHubRestarting);
}

void CBattleEffectServices::UpdateEffectHub() {
  if (CEffectHub* pHub = GetEffectHub()) pHub->Update();
}

void CBattleEffectServices::StepEffectView(int32_t nView) {
  CEffectHub* pHub = GetEffectHub();
  // Both ends are tested while the view is still signed; after the cast, -1 would be 4294967295.
  if (pHub == nullptr || nView < 0 || nView >= static_cast<int32_t>(kEffectViewCount)) return;
  const auto dwView = static_cast<uint32_t>(nView);
  // One view's work is submitted in a fixed order: the effects, then the trails, then the custom
  // particles.
  pHub->SubmitView(dwView);
  pHub->SubmitTrails(dwView);
  pHub->SubmitCustomParticles(dwView);
}

void CBattleEffectServices::DrawEffects(int32_t nView) {
  CEffectHub* pHub = GetEffectHub();
  if (pHub != nullptr && nView >= 0) pHub->DrawView(static_cast<uint32_t>(nView));
}

// --- the post-effect control ---------------------------------------------------------

void CViewEffectServices::SetPostEffectValue(uint32_t dwKind, uint32_t dwPlayer, float fValue) {
  // The value is both the strength and the switch: 0.5 turns the effect on at 0.5, while 0 or a
  // negative value turns it off. Player and kind change places in the forwarded call.
  if (Effect::CCustomPostEffectManager* pManager = Effect::GetCustomPostEffectManager())
    pManager->ApplyControlStrength(dwPlayer, dwKind, fValue > 0.0f, fValue);
}

bool CBattleEffectServices::SetPostEffectTint(const float (&vColour)[4], uint8_t byFlag0, uint8_t byFlag1,
                                              bool bEntriesOn) {
  Effect::CCustomPostEffectManager* pManager = Effect::GetCustomPostEffectManager();
  if (pManager == nullptr) return false;
  zeb2::S_BLOOM_STAR_PARAM& bloom = pManager->GetBloomParam();
  // The four colour components are not used as a colour: they fill the bright scale, the bright
  // threshold, the bloom scale and the star scale in that order. They are written even when
  // bEntriesOn is false, so they are in place when the effect is next switched on.
  bloom.fBrightScale = vColour[0];
  bloom.fBrightThreshold = vColour[1];
  bloom.fBloomScale = vColour[2];
  bloom.fStarScale = vColour[3];
  bloom.bBloomOn = byFlag0;
  bloom.bStarOn = byFlag1;
  // kViewCount is passed where a view index would go; valid indices end one below it.
  pManager->SetEffectState(Effect::CCustomPostEffectManager::kViewCount, Effect::kPostEffectBloomStar, bEntriesOn,
                           1.0f);
  return true;
}

void CBattleEffectServices::CreateEnginePostEffects(int32_t nViewMode) {
  Effect::CCustomPostEffectManager* pManager = Effect::GetCustomPostEffectManager();
  if (pManager == nullptr) return;
  CEffectHub* pHub = GetEffectHub();
  // Without a hub the manager still creates its effects, but with an empty set of draw resources.
  pManager->CreateEngineEffects(static_cast<uint32_t>(nViewMode),
                                pHub != nullptr ? pHub->GetDrawResources() : Effect::S_EFFECT_DRAW_RESOURCES{});
}

void CBattleEffectServices::ReleaseEnginePostEffects() {
  if (Effect::CCustomPostEffectManager* pManager = Effect::GetCustomPostEffectManager())
    pManager->ReleaseEngineEffects();
}

int32_t CBattleEffectServices::GetEnginePostEffectViewMode() {
  const Effect::CCustomPostEffectManager* pManager = Effect::GetCustomPostEffectManager();
  // No manager reads the same as a manager with no layout, so the caller needs no separate test.
  return static_cast<int32_t>(pManager != nullptr ? pManager->GetLayout() : Effect::kPostLayoutNone);
}

// Called only in frames that are shown, and every writer's request is untimed, so one
// frame is counted whatever the frames caught up.
void CBattleEffectServices::StepPostEffectControl() {
  if (Effect::CCustomPostEffectManager* pManager = Effect::GetCustomPostEffectManager())
    pManager->UpdateEffectStates(1);
}

void CBattleEffectServices::BeginPostEffectView(int32_t nView) {
  Effect::CCustomPostEffectManager* pManager = Effect::GetCustomPostEffectManager();
  if (pManager != nullptr && nView >= 0) pManager->UpdateFocus(static_cast<uint32_t>(nView));
}

void CBattleEffectServices::SetPostEffectViewFactor(int32_t nView, float fFactor) {
  Effect::CCustomPostEffectManager* pManager = Effect::GetCustomPostEffectManager();
  if (pManager != nullptr && nView >= 0) pManager->BeginCapture(fFactor, static_cast<uint32_t>(nView));
}

void CBattleEffectServices::ApplyPostEffectView(int32_t nView) {
  Effect::CCustomPostEffectManager* pManager = Effect::GetCustomPostEffectManager();
  // The range is checked before GetPlayerView, so only views 0 and 1 reach the renderer.
  if (pManager == nullptr || nView < 0 || nView > 1) return;
  pManager->Render(GetPlayerView(static_cast<uint32_t>(nView)));
}

// --- the actors -------------------------------------------------------------------

namespace {

Effect::CActionEffectManager* ActionEffects() {
  CEffectHub* pHub = GetEffectHub();
  return pHub != nullptr ? pHub->GetActionEffects() : nullptr;
}

// The fourth float is dropped and w set to 1, so callers need not fill it. AddStageEffectEntry
// differs: it keeps the caller's w.
S_VECTOR4 PointOf(const float (&vPoint)[4]) { return {vPoint[0], vPoint[1], vPoint[2], 1.0f}; }

// Attack kinds up to this one are bullet types, but the level and special hits.
constexpr int32_t kAttackKindLastBullet = 255;

}  // namespace

bool CActorEffectServices::HasActionEffect(const CActData* pActor, uint32_t dwKind) {
  Effect::CActionEffectManager* pEffects = ActionEffects();
  // Asks for a live effect of this kind on this actor, so a finished one counts as absent.
  return pEffects != nullptr && pActor != nullptr && pEffects->FindLive(pActor, dwKind) != nullptr;
}

bool CActorEffectServices::StartActionEffect(CActData* pActor, uint32_t dwKind) {
  Effect::CActionEffectManager* pEffects = ActionEffects();
  return pEffects != nullptr && pEffects->Start(dwKind, pActor);
}

void CActorEffectServices::NotifyMotionChange(CActData* pActor, int16_t nOldMotion) {
  if (Effect::CActionEffectManager* pEffects = ActionEffects()) pEffects->OnMotionChange(pActor, nOldMotion);
}

void CActorEffectServices::OnActionEvent(CActData* pActor, uint32_t dwEvent) {
  if (Effect::CActionEffectManager* pEffects = ActionEffects()) pEffects->OnActionEvent(pActor, dwEvent);
}

void CActorEffectServices::PlayHitFeedback(const S_ATTACK_ROW* pRow, CActData* pAttacker, CActData* pTarget,
                                           const float (&vPoint)[4], int32_t nAttackLevel, uint32_t dwFlags,
                                           int32_t nAttackKind) {
  Effect::CActionEffectManager* pEffects = ActionEffects();
  if (pEffects == nullptr) return;
  // One number carries both bullet types and other attack kinds, so it is sorted here. A kind of
  // 256 or -1 lies outside the bullet range and is sent as kHitBulletNone. The level and special
  // hits are excluded by name because they may fall inside the range.
  const bool bBullet = nAttackKind >= 0 && nAttackKind <= kAttackKindLastBullet &&
                       nAttackKind != kAttackKindLevelHit && nAttackKind != kAttackKindSpecialHit;
  pEffects->OnHit(pAttacker, pTarget, PointOf(vPoint), static_cast<uint32_t>(nAttackLevel), dwFlags,
                  bBullet ? static_cast<uint32_t>(nAttackKind) : Effect::kHitBulletNone, pRow);
}

// Despite the name, the request ends in the manager's hit reaction sound call; target and kind
// swap places on the way.
void CActorEffectServices::SpawnHitSpark(uint32_t dwKind, CActData* pTarget, const float (&vPoint)[4]) {
  if (Effect::CActionEffectManager* pEffects = ActionEffects())
    pEffects->PlayHitReactionSound(pTarget, dwKind, PointOf(vPoint));
}

void CActorEffectServices::PlayStageObjectSpark(const void* pObject, uint32_t dwSpark, const float (&vPoint)[4]) {
  if (Effect::CActionEffectManager* pEffects = ActionEffects())
    pEffects->PlayStageHitSound(pObject, dwSpark, PointOf(vPoint));
}

void CActorEffectServices::SpawnHitImpactEffect(const void* pObject, uint32_t dwRecord, const float (&vPoint)[4]) {
  if (Effect::CActionEffectManager* pEffects = ActionEffects())
    pEffects->SpawnHitImpactEffect(pObject, dwRecord, PointOf(vPoint));
}

void CActorEffectServices::PlayAttackVoice(CActData* pActor, uint32_t dwKind) {
  if (Effect::CActionEffectManager* pEffects = ActionEffects()) pEffects->PlayActionVoice(pActor, dwKind);
}

void CActorEffectServices::StartSpecialModeEffects(CActData* pActor, bool bStartSound) {
  // The flag is inverted: the manager takes true to mean no start sound. A caller passing
  // bStartSound true therefore sends false, which is exactly the call PlayTacticStartEffect makes.
  if (Effect::CActionEffectManager* pEffects = ActionEffects()) pEffects->OnSpecialState(pActor, !bStartSound);
}

void CActorEffectServices::PlayItemPickupEffect(CActData* pActor, uint32_t dwKind) {
  if (Effect::CActionEffectManager* pEffects = ActionEffects()) pEffects->OnItemPickup(pActor, dwKind);
}

void CActorEffectServices::ShowShotWarning(CActData* pShooter, CActData* pTarget) {
  if (Effect::CActionEffectManager* pEffects = ActionEffects()) pEffects->SpawnEffectAboveTarget(pShooter, pTarget);
}

namespace {

Effect::CBulletEffectManager* Projectiles() {
  CEffectHub* pHub = GetEffectHub();
  return pHub != nullptr ? pHub->GetProjectiles() : nullptr;
}

// The bullet type the timed emitters fire.
constexpr uint32_t kEmitterBulletType = 7;
// Launch effect bytes below this play; the effect type is the byte plus the base.
constexpr uint32_t kLaunchEffectLimit = 167;
// A launch byte of 10 gives effect type 134, and the highest accepted byte, 166, gives 290.
constexpr uint32_t kLaunchEffectBase = 124;
// Divides the direction to get the offset of the launch point, so the effect appears one sixtieth
// of the direction ahead of the emitter.
constexpr float kEmitterFrames = 60.0f;

}  // namespace

void CActorEffectServices::StartBulletTrail(const CBullet* pBullet) {
  if (Effect::CBulletEffectManager* pProjectiles = Projectiles()) pProjectiles->StartProjectileEffects(pBullet);
}

void CActorEffectServices::PlayBulletLaunchEffect(const CBullet* pBullet, uint32_t dwEffect, float fScale,
                                                  bool bAttached) {
  Effect::CBulletEffectManager* pProjectiles = Projectiles();
  if (pProjectiles == nullptr || pBullet == nullptr) return;
  // An attached effect is started with the bullet itself, so the manager can tie it to that bullet
  // and StopBulletEffects can name it later. Otherwise only the bullet's present position is
  // handed over, and the effect has no link to it.
  if (bAttached) {
    pProjectiles->StartEffect(pBullet, dwEffect, fScale, nullptr);
  } else {
    pProjectiles->PlayImpact(dwEffect, PointOf(pBullet->m_vPos), fScale);
  }
}

void CActorEffectServices::UpdateBulletEffect(const CBullet* pBullet) {
  if (Effect::CBulletEffectManager* pProjectiles = Projectiles()) pProjectiles->EmitGroundDust(pBullet);
}

void CActorEffectServices::StopBulletEffects(const CBullet* pBullet) {
  if (Effect::CBulletEffectManager* pProjectiles = Projectiles()) pProjectiles->StopProjectile(pBullet);
}

// An emitter has no bullet to read from, so effect and scale come from the data row of the fixed
// bullet type. With a position x of 10 and a direction x of 30 the effect is placed at 10.5.
void CActorEffectServices::PlayEmitterEffect(const float (&vPos)[4], const float (&vDir)[4]) {
  Effect::CBulletEffectManager* pProjectiles = Projectiles();
  const S_BULLET_DATA_ROW* pRow = GetBulletData(kEmitterBulletType);
  if (pProjectiles == nullptr || pRow == nullptr || pRow->byLaunchEffect >= kLaunchEffectLimit) return;
  const S_VECTOR4 vAt{vPos[0] + vDir[0] / kEmitterFrames, vPos[1] + vDir[1] / kEmitterFrames,
                      vPos[2] + vDir[2] / kEmitterFrames, 1.0f};
  // The scale byte counts tenths: 15 plays the effect at 1.5.
  pProjectiles->PlayImpact(pRow->byLaunchEffect + kLaunchEffectBase, vAt, pRow->byLaunchEffectScale * 0.1f);
}

void CActorEffectServices::PlayTacticStartEffect(CActData* pActor) {
  if (Effect::CActionEffectManager* pEffects = ActionEffects()) pEffects->OnSpecialState(pActor, false);
}

void CActorEffectServices::StopEffectsOfOwner(const void* pOwner) {
  // Goes to the hub and not to a single manager, because the owner is only an untyped pointer here
  // and may be any kind of object.
  if (CEffectHub* pHub = GetEffectHub()) pHub->StopEffectsOfOwner(pOwner);
}

void CActorEffectServices::PlayItemEffect(const CActItem* pItem) {
  if (Effect::CItemEffectManager* pItems = ItemEffects()) pItems->PlayItemEffect(pItem);
}

void CActorEffectServices::StopItemEffect(const CActItem* pItem) {
  if (Effect::CItemEffectManager* pItems = ItemEffects()) pItems->StopItemEffect(pItem);
}

bool CActorEffectServices::GetStageTint(float (&vColour)[4]) {
  // The hub is only tested for presence; the tint itself comes from a free function. On false the
  // caller's array is left as it was.
  if (GetEffectHub() == nullptr) return false;
  const S_VECTOR4 vTint = Effect::GetStageTint();
  vColour[0] = vTint.x, vColour[1] = vTint.y, vColour[2] = vTint.z, vColour[3] = vTint.w;
  return true;
}

// --- the weather ------------------------------------------------------------------

uint32_t CWeatherWorld::GetGameModeFlags() { return GetGameModeState().GetFlags(); }

int32_t CWeatherWorld::GetStage() {
  const CGameFlow* pFlow = GetGameFlow();
  // Stage 23 is the answer when there is no game flow to ask.
  return pFlow != nullptr ? pFlow->m_iStage : 23;
}

const zeb2::S_CAMERA* CWeatherWorld::GetViewCamera(uint32_t dwView) {
  CBattleViewSet* pSet = GetBattleViewSet();
  // The view is checked against 2 before it is used, so a larger number gives null and not a
  // lookup.
  return pSet != nullptr && dwView < 2 ? pSet->GetPlayerView(dwView) : nullptr;
}

bool CWeatherWorld::GetPlayerPosition(uint32_t dwView, S_VECTOR4* pvPosition) {
  CActionMgr* pMgr = GetActiveActionMgr();
  // The view number doubles as the player index, so the bound has to hold before m_aPlayer is
  // read.
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr || dwView >= 2) return false;
  const CActPlayer& player = pMgr->m_pActWorld->m_aPlayer[dwView];
  // An inactive player still has a position in its slot, but it is not reported; the output stays
  // untouched on every false return.
  if (player.m_bActive == 0) return false;
  *pvPosition = S_VECTOR4{player.m_vPos[0], player.m_vPos[1], player.m_vPos[2], player.m_vPos[3]};
  return true;
}

bool CWeatherWorld::IsInMarkedArea(const S_VECTOR4& vPosition) {
  const S_AREA_NODE* pNode = Effect::GetAreaCellCenter(vPosition);
  if (pNode == nullptr) return false;
  // One byte below 3 is enough: bytes of 7 and 2 mark the area, while 7 and 3 do not. A position
  // without an area node counts as unmarked.
  for (uint8_t byLevel : pNode->m_bySideByte)
    if (byLevel < 3) return true;
  return false;
}

bool CWeatherWorld::GetGroundHeight(const S_VECTOR4& vPosition, float* pfHeight) {
  return Effect::GetEffectGroundHeight(vPosition, pfHeight, nullptr, false);
}

void CWeatherWorld::StartSplash(const S_VECTOR4& vPosition) {
  CEffectHub* pHub = GetEffectHub();
  // The count is tested first because entry 0 is read straight after. All splashes share that
  // first instance; no new one is requested per splash.
  if (pHub == nullptr || pHub->GetInstanceCount(kSplashType) == 0) return;
  Effect::CNormalEffectObject* pInstance = pHub->GetInstances(kSplashType)[0];
  if (pInstance == nullptr) return;
  // Each splash is a start at the given point with value 1 and no second point, so the one
  // instance can serve many places.
  pInstance->StartAtEmitter(1, vPosition, nullptr, 0);
  pInstance->m_dwFlags |= Effect::kNormalEffectRunning;
}

uint32_t CWeatherWorld::ApplyStageTint(uint32_t dwColour) { return Effect::ApplyStageTint(dwColour); }

zeb2::S_DX9_GD_TEX_CTX* CWeatherWorld::GetTextureEntry(uint32_t dwEntry) {
  CEffectHub* pHub = GetEffectHub();
  // Texture entries for the weather come from set 0 of the hub; a missing hub or set gives null.
  zeb2::CDX9TexContext* pSet = pHub != nullptr ? pHub->GetTextureSet(0) : nullptr;
  return pSet != nullptr ? pSet->GetEntry(dwEntry) : nullptr;
}

zeb2::IMemoryAllocator* CWeatherWorld::GetAllocator() {
  CEffectHub* pHub = GetEffectHub();
  return pHub != nullptr ? pHub->GetHeap() : nullptr;
}

void CWeatherWorld::SetColorFilter(uint32_t dwView, float fValue) {
  if (Effect::CCustomPostEffectManager* pManager = Effect::GetCustomPostEffectManager())
    pManager->SetColorFilter(dwView, fValue);
}

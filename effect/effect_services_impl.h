// The effect services the lower layers declare, given by the effect hub: the view's
// cameras and event views, the battle state (the stage's breaks, the AI's calls) and
// the actors. Each forwards to the hub's play and stop operations; without a hub they
// start nothing.
#pragma once

#include <cstdint>

#include "actor/services/actor_effect_services.h"
#include "battle/services/battle_effect_services.h"
#include "effect/weather/weather_world.h"
#include "view/core/view_effect_services.h"

class CViewEffectServices final : public IViewEffectServices {
 public:
  // A camera's display control of a post effect for the player's view: the strength is
  // requested while above 0 (depth of field also takes it as the view's focus
  // strength); under the reduced option only monotone and sepia.
  void SetPostEffectValue(uint32_t dwKind, uint32_t dwPlayer, float fValue) override;
  // Base-flag effects have no effect types: none starts (said once in the debug
  // output).
  bool StartBaseFlagEffect(const S_VECTOR4& vPosition, uint32_t dwVariant, uint32_t dwOwnerState, uint32_t dwView,
                           uint32_t dwSlot) override;
  void EndBaseFlagEffect(uint32_t dwView, uint32_t dwSlot) override;
  // A stage piece's effect point: a stage effect of the piece's material, unturned,
  // owned by the view's slot; unbinding the slot stops it.
  bool StartStageEffect(const S_VECTOR4& vPoint, uint32_t dwMaterial, uint32_t dwSlot) override;
  void UnbindStageEffect(uint32_t dwSlot) override;

  // The hub's FindInstance; -1 when the type has no instance.
  uint32_t AcquireEffect(uint32_t dwType) override;
  void StartAcquiredEffect(uint32_t dwHandle, const S_VECTOR4& vPosition, float fScale) override;
  // Drawn in the player's view only (options 8 for player 0, 16 for player 1).
  void StartAcquiredEffectForPlayer(uint32_t dwHandle, float fScale, uint32_t dwPlayer) override;
  // PlayEffectInstance with the variant as the options word.
  uint32_t PlayEffect(uint32_t dwType, const S_VECTOR4& vPosition, float fScale, uint32_t dwVariant) override;
  // Stops without fading.
  void StopEffect(uint32_t dwHandle) override;
  // The weather manager's particles spread round both views' new cameras.
  void RespawnWeatherParticles() override;
};

class CBattleEffectServices final : public IBattleEffectServices {
 public:
  // The item effect of the item actor the number names (the number CreateItem gave).
  void PlayItemEffect(uint32_t dwItem) override;
  // A burst of one on the type's first instance.
  bool PlayEffect(uint32_t dwType, const float (&vPosition)[4]) override;
  // The damage effect of the piece's siege role; a piece without a type plays nothing.
  void PlaySiegeStageEffect(const S_COLL_PIECE* pObject, int32_t nOldPercent, int32_t nNewPercent) override;
  // A gimmick's stage effect, the second vector as its angles and the effect number as
  // its owner; every lifetime runs until ended by number.
  bool AddStageEffectEntry(uint32_t dwKind, const float (&vPoint)[4], const float (&vSecond)[4], uint32_t dwEffect,
                           int32_t nLifetime) override;
  bool EndStageEffectEntry(uint32_t dwEffect) override;

  // The battle screen's use of the hub; each does nothing without a hub.
  // BeginBattle on the load job with the battle's shader table; on success the
  // resources are marked built and the frame-shown bit (1) set.
  void StartBattleEffects() override;
  // BeginPlay, then each view's weather picked for the stage.
  void BeginBattleEffectSteps() override;
  void RestartBattleEffects() override;
  void EndBattleEffects() override;
  void SetEffectFrameShown(bool bShown) override;
  void CreateEffectChannels() override;
  // The billboards, then the channels.
  void ReleaseEffectChannels() override;
  void SetupEffectTargets(void* pCaptureTarget) override;
  void ReleaseEffectTargets() override;
  void RebuildEffectDeviceResources() override;
  void UpdateEffectHub() override;
  // The hub's submission, the trails' and the custom particles' for the view.
  void StepEffectView(int32_t nView) override;
  void DrawEffects(int32_t nView) override;

  // The post-effect control's share; each does nothing (false, layout none) without it.
  // The stage's bloom: the first four bloom values and both bytes, and both views'
  // bloom star requested as passed (value 1.0).
  bool SetPostEffectTint(const float (&vColour)[4], uint8_t byFlag0, uint8_t byFlag1, bool bEntriesOn) override;
  // The engine post effects for a layout, the colour filter drawing with the hub's
  // shaders; their release; the layout held (2 none).
  void CreateEnginePostEffects(int32_t nViewMode) override;
  void ReleaseEnginePostEffects() override;
  int32_t GetEnginePostEffectViewMode() override;
  // The states' step of one frame.
  void StepPostEffectControl() override;
  // A view's focus, its capture (depth 1.0) and its render.
  void BeginPostEffectView(int32_t nView) override;
  void SetPostEffectViewFactor(int32_t nView, float fFactor) override;
  void ApplyPostEffectView(int32_t nView) override;

  bool AreBattleResourcesBuilt() const { return m_bBuilt; }

 private:
  bool m_bBuilt = false;
};

class CActorEffectServices final : public IActorEffectServices {
 public:
  // The hub's action-effect manager answers the action effects, motion events, hits and
  // requests; without a hub nothing is found, started or played.
  bool HasActionEffect(const CActData* pActor, uint32_t dwKind) override;
  bool StartActionEffect(CActData* pActor, uint32_t dwKind) override;
  void NotifyMotionChange(CActData* pActor, int16_t nOldMotion) override;
  void OnActionEvent(CActData* pActor, uint32_t dwEvent) override;
  // The hit's class is its attack level; its bullet type the attack kind when that names
  // a bullet (0 to 255 but the two special kinds), else none.
  void PlayHitFeedback(const S_ATTACK_ROW* pRow, CActData* pAttacker, CActData* pTarget, const float (&vPoint)[4],
                       int32_t nAttackLevel, uint32_t dwFlags, int32_t nAttackKind) override;
  // The hit sound of the kind on the target.
  void SpawnHitSpark(uint32_t dwKind, CActData* pTarget, const float (&vPoint)[4]) override;
  void PlayStageObjectSpark(const void* pObject, uint32_t dwSpark, const float (&vPoint)[4]) override;
  // The record is the impact's flag; no stage object comes with it.
  void SpawnHitImpactEffect(const void* pObject, uint32_t dwRecord, const float (&vPoint)[4]) override;
  void PlayAttackVoice(CActData* pActor, uint32_t dwKind) override;
  void StartSpecialModeEffects(CActData* pActor, bool bStartSound) override;
  void PlayItemPickupEffect(CActData* pActor, uint32_t dwKind) override;
  void ShowShotWarning(CActData* pShooter, CActData* pTarget) override;
  // The projectile effects: the trail at launch; the launch effect kept on the bullet
  // when attached, else a one-shot at it; the rolling dust; every effect stopped.
  void StartBulletTrail(const CBullet* pBullet) override;
  void PlayBulletLaunchEffect(const CBullet* pBullet, uint32_t dwEffect, float fScale, bool bAttached) override;
  void UpdateBulletEffect(const CBullet* pBullet) override;
  void StopBulletEffects(const CBullet* pBullet) override;
  // The launch effect of the emitters' bullet type at the point its shot reaches in
  // one frame along the direction (the direction's length is 60 frames' flight).
  void PlayEmitterEffect(const float (&vPos)[4], const float (&vDir)[4]) override;
  // The special state's start: its effect, action sound 29 and its lasting kinds.
  void PlayTacticStartEffect(CActData* pActor) override;
  void StopEffectsOfOwner(const void* pOwner) override;
  // The stage tint; false without a hub.
  bool GetStageTint(float (&vColour)[4]) override;
  // The item effect manager's sparkles on an item.
  void PlayItemEffect(const CActItem* pItem) override;
  void StopItemEffect(const CActItem* pItem) override;
};

// What the weather reads of the battle (the game-mode flags, the stage, the player views'
// cameras and players, the area marks, the effect ground) and asks of the hub (the
// splash type's first instance, the stage tint, the effect texture set, the hub heap).
class CWeatherWorld final : public Effect::IWeatherWorld {
 public:
  // The effect type of a rain splash.
  static constexpr uint32_t kSplashType = 117;

  uint32_t GetGameModeFlags() override;
  int32_t GetStage() override;
  // The battle runs at a fixed step.
  float GetFrameStep() override { return 1.0f; }
  const zeb2::S_CAMERA* GetViewCamera(uint32_t dwView) override;
  bool GetPlayerPosition(uint32_t dwView, S_VECTOR4* pvPosition) override;
  bool IsInMarkedArea(const S_VECTOR4& vPosition) override;
  bool GetGroundHeight(const S_VECTOR4& vPosition, float* pfHeight) override;
  void StartSplash(const S_VECTOR4& vPosition) override;
  uint32_t ApplyStageTint(uint32_t dwColour) override;
  zeb2::S_DX9_GD_TEX_CTX* GetTextureEntry(uint32_t dwEntry) override;
  zeb2::IMemoryAllocator* GetAllocator() override;
  // The view's colour filter of the post-effect control (nothing without it).
  void SetColorFilter(uint32_t dwView, float fValue) override;
};

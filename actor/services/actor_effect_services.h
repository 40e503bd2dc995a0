// What the actor core asks of the game effects: the action-effect slots attached to
// actors. The effects sit above the actors, so they implement this interface and
// register it at start-up; until then GetActorEffectServices() is null and no action
// effect is found or started.
#pragma once

#include <cstdint>

class CActData;
class CActItem;
struct S_ATTACK_ROW;
struct CBullet;

class IActorEffectServices {
 public:
  virtual ~IActorEffectServices() = default;

  // Whether an action effect of the kind is attached to the actor.
  virtual bool HasActionEffect(const CActData* pActor, uint32_t dwKind) = 0;
  // Starts a free action-effect slot as the kind on the actor; false when no slot is
  // free or the start fails.
  virtual bool StartActionEffect(CActData* pActor, uint32_t dwKind) = 0;
  // The notice of a motion change during a battle (owner actor, old motion).
  virtual void NotifyMotionChange(CActData* pActor, int16_t nOldMotion) = 0;
  // Stops every effect whose owner is the object (a model entry being released).
  virtual void StopEffectsOfOwner(const void* pOwner) { (void)pOwner; }
  // The stage's tint colour, which the actors' fade colours are made from; false
  // (white is used) while the effects have none.
  virtual bool GetStageTint(float (&vColour)[4]) {
    (void)vColour;
    return false;
  }
  // The item effect manager: the glow of an item on the field, started when it is
  // dropped and stopped when it goes.
  virtual void PlayItemEffect(const CActItem* pItem) { (void)pItem; }
  virtual void StopItemEffect(const CActItem* pItem) { (void)pItem; }
  // The pick-up effect of the item kind on the actor that took it.
  virtual void PlayItemPickupEffect(CActData* pActor, uint32_t dwKind) { (void)pActor, (void)dwKind; }
  // A motion's timed action event for the actor.
  virtual void OnActionEvent(CActData* pActor, uint32_t dwEvent) { (void)pActor, (void)dwEvent; }
  // The attack voice of the kind (0 to 18) for the actor.
  virtual void PlayAttackVoice(CActData* pActor, uint32_t dwKind) { (void)pActor, (void)dwKind; }
  // The special-mode effects of the actor, with or without their start sound.
  virtual void StartSpecialModeEffects(CActData* pActor, bool bStartSound) { (void)pActor, (void)bStartSound; }
  // Hit effects: the spark of the kind at the point on the target (kinds below 21); the
  // hit manager's sound and effects of a hit (flags: 1 defeated, 2 guarded, 4 hit stop);
  // the normal impact effect at a hit.
  virtual void SpawnHitSpark(uint32_t dwKind, CActData* pTarget, const float (&vPoint)[4]) {
    (void)dwKind, (void)pTarget, (void)vPoint;
  }
  virtual void PlayHitFeedback(const S_ATTACK_ROW* pRow, CActData* pAttacker, CActData* pTarget,
                               const float (&vPoint)[4], int32_t nAttackLevel, uint32_t dwFlags,
                               int32_t nAttackKind) {
    (void)pRow, (void)pAttacker, (void)pTarget, (void)vPoint, (void)nAttackLevel, (void)dwFlags, (void)nAttackKind;
  }
  // The impact effect of a hit on a stage object (the struck collision piece, whose
  // placement picks the effect), with the hit's record number.
  virtual void SpawnHitImpactEffect(const void* pObject, uint32_t dwRecord, const float (&vPoint)[4]) {
    (void)pObject, (void)dwRecord, (void)vPoint;
  }
  // The bullet effect manager (bullet world): a bullet's trail started at its launch,
  // its launch effect (effect number and scale, attached to it or at its position), a
  // rolling rock's effect updated each ground step, every effect of it stopped when it
  // ends; a hit's spark on a stage object (selector 0-20); an emitter's effect along
  // its direction.
  virtual void StartBulletTrail(const CBullet* pBullet) { (void)pBullet; }
  virtual void PlayBulletLaunchEffect(const CBullet* pBullet, uint32_t dwEffect, float fScale, bool bAttached) {
    (void)pBullet, (void)dwEffect, (void)fScale, (void)bAttached;
  }
  virtual void UpdateBulletEffect(const CBullet* pBullet) { (void)pBullet; }
  virtual void StopBulletEffects(const CBullet* pBullet) { (void)pBullet; }
  virtual void PlayStageObjectSpark(const void* pObject, uint32_t dwSpark, const float (&vPoint)[4]) {
    (void)pObject, (void)dwSpark, (void)vPoint;
  }
  virtual void PlayEmitterEffect(const float (&vPos)[4], const float (&vDir)[4]) { (void)vPos, (void)vDir; }
  // The effect hub's tactic-start effect on the actor, with its action sound (29).
  virtual void PlayTacticStartEffect(CActData* pActor) { (void)pActor; }
  // The warning over a target player's officer that a raised shooter is about to fire
  // at; the effects decide whether it shows.
  virtual void ShowShotWarning(CActData* pShooter, CActData* pTarget) { (void)pShooter, (void)pTarget; }
};

void RegisterActorEffectServices(IActorEffectServices* pServices);
IActorEffectServices* GetActorEffectServices();

// What the battle state uses of the game's effects: the effect of an item dropped on
// the field and the effects of the stage's breaks. The effects sit above the battle state, so they implement this
// interface and register it at start-up; until then GetBattleEffectServices() is null
// and the call below does nothing and says so in the debug output.
#pragma once

#include <cstdint>

struct S_COLL_PIECE;

class IBattleEffectServices {
 public:
  virtual ~IBattleEffectServices() = default;

  // Starts a dropped item's effect and plays its sounds.
  virtual void PlayItemEffect(uint32_t dwItem) = 0;
  // Starts the first instance of an effect type (0 to 290) at a position, as the
  // stage's breaks and debris do; false when the type has no instance. Effects that do
  // not provide it start nothing.
  virtual bool PlayEffect(uint32_t dwType, const float (&vPosition)[4]) {
    (void)dwType, (void)vPosition;
    return false;
  }
  // The stage sound (280 or 281) and the effect by the object's siege role when a
  // siege part's percentage crosses 34, 67 or 100 on its way from nOld to nNew.
  // Effects that do not provide it play nothing.
  virtual void PlaySiegeStageEffect(const S_COLL_PIECE* pObject, int32_t nOldPercent, int32_t nNewPercent) {
    (void)pObject, (void)nOldPercent, (void)nNewPercent;
  }
  // The stage effect manager's 100 entries that the stage gimmicks place: the first
  // free entry takes the kind word, the point, the second vector, the effect number and
  // the lifetime (kStageEffectUntilEnded runs until ended); false when none is free.
  // Ending sets the lifetime of the entry with the effect number to kStageEffectEnded;
  // false when there is none. Effects that do not provide them place nothing.
  virtual bool AddStageEffectEntry(uint32_t dwKind, const float (&vPoint)[4], const float (&vSecond)[4],
                                   uint32_t dwEffect, int32_t nLifetime) {
    (void)dwKind, (void)vPoint, (void)vSecond, (void)dwEffect, (void)nLifetime;
    return false;
  }
  virtual bool EndStageEffectEntry(uint32_t dwEffect) {
    (void)dwEffect;
    return false;
  }
  // The post-effect manager's tint: its colour and two flags, and its two tint
  // entries reset to (on or off, -1, 1.0) as bEntriesOn says; false when there is no
  // post-effect manager. Effects that do not provide it tint nothing.
  virtual bool SetPostEffectTint(const float (&vColour)[4], uint8_t byFlag0, uint8_t byFlag1, bool bEntriesOn) {
    (void)vColour, (void)byFlag0, (void)byFlag1, (void)bEntriesOn;
    return false;
  }

  // The battle screen's use of the effect hub and the post-effect manager. Effects
  // that do not provide them build, update and draw nothing.
  //
  // The hub's battle resources built at the end of the battle load (and marked built),
  // its frame-shown bit (bit 1) set; the two per-battle steps at the battle start; the
  // restart; the battle end.
  virtual void StartBattleEffects() {}
  virtual void BeginBattleEffectSteps() {}
  virtual void RestartBattleEffects() {}
  virtual void EndBattleEffects() {}
  // The hub's bit 1: this battle frame will be shown.
  virtual void SetEffectFrameShown(bool bShown) { (void)bShown; }
  // The hub's channels and its second member's resources, made with the frame
  // resources and released with them.
  virtual void CreateEffectChannels() {}
  virtual void ReleaseEffectChannels() {}
  // The hub's target objects set up on the capture target (a texture of the scene
  // targets, or null) and released (up to 15).
  virtual void SetupEffectTargets(void* pCaptureTarget) { (void)pCaptureTarget; }
  virtual void ReleaseEffectTargets() {}
  // After a device reset: when the hub exists and its battle resources were built, it
  // is marked rebuilding, rebuilds its device resources in two steps and is unmarked.
  virtual void RebuildEffectDeviceResources() {}
  // The post-effect manager's engine effects for one view (mode 0) or two (mode 1);
  // the recorded mode is 2 when none are held.
  virtual void CreateEnginePostEffects(int32_t nViewMode) { (void)nViewMode; }
  virtual void ReleaseEnginePostEffects() {}
  virtual int32_t GetEnginePostEffectViewMode() { return 2; }
  // The battle frame's effect steps: the hub's update; the post-effect control's step;
  // per view the hub's view set-up, its effect slots and its view channel step.
  virtual void UpdateEffectHub() {}
  virtual void StepPostEffectControl() {}
  virtual void StepEffectView(int32_t nView) { (void)nView; }
  // The battle draw's post-effect steps of a view (begin, the second step with its
  // factor, apply) and the hub's draw of the view.
  virtual void BeginPostEffectView(int32_t nView) { (void)nView; }
  virtual void SetPostEffectViewFactor(int32_t nView, float fFactor) { (void)nView, (void)fFactor; }
  virtual void ApplyPostEffectView(int32_t nView) { (void)nView; }
  virtual void DrawEffects(int32_t nView) { (void)nView; }
};

// Lifetimes of a stage effect entry.
inline constexpr int32_t kStageEffectUntilEnded = -2;
inline constexpr int32_t kStageEffectEnded = -1;

void RegisterBattleEffectServices(IBattleEffectServices* pServices);
IBattleEffectServices* GetBattleEffectServices();

// Calls through the registered services; without them no effect plays and the debug
// output says so.
void PlayItemEffect(uint32_t dwItem);
bool PlayEffect(uint32_t dwType, const float (&vPosition)[4]);
void PlaySiegeStageEffect(const S_COLL_PIECE* pObject, int32_t nOldPercent, int32_t nNewPercent);
bool AddStageEffectEntry(uint32_t dwKind, const float (&vPoint)[4], const float (&vSecond)[4], uint32_t dwEffect,
                         int32_t nLifetime);
bool EndStageEffectEntry(uint32_t dwEffect);

#include "effect/effect_hub_startup.h"

#include "effect/effect_hub.h"

void CreateEffectHub() {
  CEffectHub* pHub = CEffectHub::Create();
  if (pHub == nullptr) return;
  // The loading runs on the main thread with no job to hand the device over to.
  pHub->SetFlags(pHub->GetFlags() | kEffectHubStartup);
  // The chain stops at the first step that fails: the tables and definitions need the
  // heap and the effect system.
  if (pHub->LoadEffectTextures() && pHub->CreateHeap() && pHub->CreateEffectSystem() && pHub->LoadEffectTables()) {
    pHub->LoadEffectDefinitions();
  }
  // Cleared whatever failed: later loads on the job thread must take the hand-over.
  pHub->SetFlags(pHub->GetFlags() & ~kEffectHubStartup);
}

void ReleaseEffectHub() { CEffectHub::Destroy(); }

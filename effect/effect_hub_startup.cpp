#include "effect/effect_hub_startup.h"

#include <cstdio>

#include "effect/effect_hub.h"

namespace {

// A start-up step that failed: the battles play without what it would have loaded.
bool Told(bool bOk, const char* pszStep) {
  if (!bOk) {
    std::fprintf(stderr, "effect hub: %s failed; battles play without the effects that need them\n", pszStep);
    std::fflush(stderr);
  }
  return bOk;
}

}  // namespace

void CreateEffectHub() {
  CEffectHub* pHub = CEffectHub::Create();
  if (!Told(pHub != nullptr, "making the hub")) return;
  // The loading runs on the main thread with no job to hand the device over to.
  pHub->SetFlags(pHub->GetFlags() | kEffectHubStartup);
  // The chain stops at the first step that fails: the tables and definitions need the
  // heap and the effect system.
  (void)(Told(pHub->LoadEffectTextures(), "loading the effect textures") &&
         Told(pHub->CreateHeap(), "making the effect heap") &&
         Told(pHub->CreateEffectSystem(), "making the effect system") &&
         Told(pHub->LoadEffectTables(), "loading the effect tables") &&
         Told(pHub->LoadEffectDefinitions(), "loading the effect definitions"));
  // Cleared whatever failed: later loads on the job thread must take the hand-over.
  pHub->SetFlags(pHub->GetFlags() & ~kEffectHubStartup);
}

void ReleaseEffectHub() { CEffectHub::Destroy(); }

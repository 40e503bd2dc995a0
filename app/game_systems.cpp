/*
 * Starts the game's subsystems step by step and stops them again in a separate, fixed order. Parts
 * register a start and a shutdown function under a step before InitGameSystems runs the steps in
 * number order; deferred parts are only queued there and start in StartDeferredGameSystems. What
 * has started is recorded per step, so ShutdownGameSystems undoes just that. Three steps are built
 * in and take no registrations: the two archive mode switches and the scene target record, which
 * lives in the game heap and needs its region laid first.
 */
#include "app/game_systems.h"

#include <cstdio>
#include <new>

#include "app/application.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"

namespace {

// The name is kept as a pointer, so the text must outlive the registry. Either function may be
// null.
struct S_PART {
  const char* pszName;
  PFN_GAME_SYSTEM pfnStart;
  PFN_GAME_SYSTEM pfnShutdown;
  bool bDeferred;
};

struct S_REGISTRY {
  std::vector<S_PART> aParts[kGameSystemStepCount];
  // Parts started by the last InitGameSystems (or later, deferred) and not yet shut
  // down, per step, in the order they started.
  std::vector<S_PART> aStarted[kGameSystemStepCount];
  // Deferred parts recorded by InitGameSystems that have not started yet, per step.
  std::vector<S_PART> aPending[kGameSystemStepCount];
  bool bSceneTargetsStarted = false;
  bool bStarted = false;  // InitGameSystems ran and ShutdownGameSystems has not yet
  std::vector<std::string> log;
  void (*pfnSink)(const char*) = nullptr;
};

// Built on first use, so a registration made during static initialisation finds a finished
// registry.
S_REGISTRY& Registry() {
  static S_REGISTRY s;
  return s;
}

S_SCENE_TARGETS* g_pSceneTargets = nullptr;

// Indexed by step number, so the order must match the step constants.
constexpr const char* kStepNames[kGameSystemStepCount] = {
    "archive start-up mode on", "sound managers",       "scene render targets", "2D layer",
    "message box and button guide", "parameter tables and player records", "message table",
    "movie player",             "gimmick packs",        "post-effect control",  "skill-tree data",
    "actor resources",          "view control",         "effect hub",           "archive start-up mode off",
};

bool IsBuiltIn(int32_t iStep) {
  return iStep == kGameSystemArchiveStartupOn || iStep == kGameSystemArchiveStartupOff ||
         iStep == kGameSystemSceneTargets;
}

// Cuts the line to 255 characters. The sink gets a local buffer and must copy the text if it keeps
// it.
void Log(const char* pszVerb, int32_t iStep, const char* pszPart) {
  char line[256];
  std::snprintf(line, sizeof(line), "%s %s: %s", pszVerb, GetGameSystemStepName(iStep), pszPart);
  S_REGISTRY& r = Registry();
  r.log.emplace_back(line);
  if (r.pfnSink) r.pfnSink(line);
}

void StartRegisteredParts(int32_t iStep) {
  S_REGISTRY& r = Registry();
  if (r.aParts[iStep].empty()) {
    Log("start", iStep, "not built");
    return;
  }
  // A start function must not register a part for its own step, as growing the vector would
  // invalidate this loop.
  for (const S_PART& part : r.aParts[iStep]) {
    if (part.bDeferred) {
      Log("defer", iStep, part.pszName);
      r.aPending[iStep].push_back(part);
      continue;
    }
    // Logged before the call, so if a start function never returns, its name is already in the
    // log.
    Log("start", iStep, part.pszName);
    if (part.pfnStart) part.pfnStart();
    r.aStarted[iStep].push_back(part);
  }
}

bool Register(int32_t iStep, const char* pszPart, PFN_GAME_SYSTEM pfnStart, PFN_GAME_SYSTEM pfnShutdown,
              bool bDeferred) {
  if (iStep < 0 || iStep >= kGameSystemStepCount || IsBuiltIn(iStep)) return false;
  std::vector<S_PART>& parts = Registry().aParts[iStep];
  for (const S_PART& part : parts) {
    // Registering the same pair of functions again under a step succeeds without adding anything;
    // the first name and deferred flag stay.
    if (part.pfnStart == pfnStart && part.pfnShutdown == pfnShutdown) return true;
  }
  parts.push_back({pszPart ? pszPart : "?", pfnStart, pfnShutdown, bDeferred});
  return true;
}

void StopStartedParts(int32_t iStep) {
  S_REGISTRY& r = Registry();
  std::vector<S_PART>& started = r.aStarted[iStep];
  if (started.empty()) {
    // Nothing is logged for a step whose parts are registered but never started, such as deferred
    // ones.
    if (r.aParts[iStep].empty()) Log("stop", iStep, "not built");
    return;
  }
  // Last started, first stopped, so a part can rely on those started before it until its own
  // shutdown is done.
  for (auto it = started.rbegin(); it != started.rend(); ++it) {
    Log("stop", iStep, it->pszName);
    if (it->pfnShutdown) it->pfnShutdown();
  }
  started.clear();
}

}  // namespace

const char* GetGameSystemStepName(int32_t iStep) {
  return iStep >= 0 && iStep < kGameSystemStepCount ? kStepNames[iStep] : "?";
}

bool RegisterGameSystem(int32_t iStep, const char* pszPart, PFN_GAME_SYSTEM pfnStart, PFN_GAME_SYSTEM pfnShutdown) {
  return Register(iStep, pszPart, pfnStart, pfnShutdown, false);
}

bool RegisterDeferredGameSystem(int32_t iStep, const char* pszPart, PFN_GAME_SYSTEM pfnStart,
                                PFN_GAME_SYSTEM pfnShutdown) {
  return Register(iStep, pszPart, pfnStart, pfnShutdown, true);
}

// Forgets the parts without calling their shutdown functions. The log, the sink and the started
// flags stay.
void ClearGameSystemRegistry() {
  S_REGISTRY& r = Registry();
  for (auto& parts : r.aParts) parts.clear();
  for (auto& started : r.aStarted) started.clear();
  for (auto& pending : r.aPending) pending.clear();
}

bool IsGameSystemStepPresent(int32_t iStep) {
  if (iStep < 0 || iStep >= kGameSystemStepCount) return false;
  return IsBuiltIn(iStep) || !Registry().aParts[iStep].empty();
}

void InitGameSystems() {
  S_REGISTRY& r = Registry();
  r.bStarted = true;
  for (auto& pending : r.aPending) pending.clear();
  for (int32_t iStep = 0; iStep < kGameSystemStepCount; ++iStep) {
    switch (iStep) {
      case kGameSystemArchiveStartupOn:
        Log("start", iStep, "archive");
        SetLinkDataStartupMode(true);
        break;
      case kGameSystemSceneTargets:
        Log("start", iStep, "scene target record");
        CreateSceneTargets();
        // Set even when the allocation failed and GetSceneTargets returns null; the shutdown tests
        // the pointer separately.
        r.bSceneTargetsStarted = true;
        break;
      case kGameSystemMessageBox:
        // Made only while the program is not already leaving.
        if (GetApplication()->m_bQuit) {
          Log("start", iStep, "skipped: quitting");
          break;
        }
        StartRegisteredParts(iStep);
        break;
      case kGameSystemArchiveStartupOff:
        Log("start", iStep, "archive");
        SetLinkDataStartupMode(false);
        break;
      default:
        StartRegisteredParts(iStep);
        break;
    }
  }
}

// False before InitGameSystems and after ShutdownGameSystems, whatever is registered.
bool HasDeferredGameSystems() {
  const S_REGISTRY& r = Registry();
  if (!r.bStarted) return false;
  for (const auto& pending : r.aPending) {
    if (!pending.empty()) return true;
  }
  return false;
}

void StartDeferredGameSystems() {
  if (!HasDeferredGameSystems()) return;
  S_REGISTRY& r = Registry();
  // Deferred parts start in the archive's start-up mode, like those started between the two
  // switches; the caller's mode is put back at the end.
  const bool bStartupMode = GetLinkDataStartupMode();
  SetLinkDataStartupMode(true);
  for (int32_t iStep = 0; iStep < kGameSystemStepCount; ++iStep) {
    std::vector<S_PART>& pending = r.aPending[iStep];
    if (pending.empty()) continue;
    if (iStep == kGameSystemMessageBox && GetApplication()->m_bQuit) {
      Log("start", iStep, "skipped: quitting");
      // Dropped rather than kept, so HasDeferredGameSystems does not go on reporting parts that
      // will not start.
      pending.clear();
      continue;
    }
    for (const S_PART& part : pending) {
      Log("start", iStep, part.pszName);
      if (part.pfnStart) part.pfnStart();
      // Appended behind the step's ordinary parts, so deferred parts are shut down before them.
      r.aStarted[iStep].push_back(part);
    }
    pending.clear();
  }
  SetLinkDataStartupMode(bStartupMode);
}

void ShutdownGameSystems() {
  S_REGISTRY& r = Registry();
  if (!r.bStarted) return;
  // Cleared before any shutdown function runs, so a nested or second call returns at once.
  r.bStarted = false;
  // Deferred parts that never started have nothing to undo.
  for (auto& pending : r.aPending) pending.clear();
  // Follows its own table, not the reverse of the start order; a step missing from the table would
  // not be stopped.
  for (EGameSystemStep eStep : kGameSystemShutdownOrder) {
    if (eStep == kGameSystemSceneTargets) {
      if (!r.bSceneTargetsStarted) continue;
      Log("stop", eStep, "scene target record");
      if (g_pSceneTargets) {
        // Only the memory is given back; no destructor is called.
        GetGameHeap().Free(g_pSceneTargets);
        g_pSceneTargets = nullptr;
      }
      r.bSceneTargetsStarted = false;
      continue;
    }
    StopStartedParts(eStep);
  }
}

// A reference to the live log, which grows with later steps and outlasts a shutdown until it is
// cleared.
const std::vector<std::string>& GetGameSystemStepLog() { return Registry().log; }
void ClearGameSystemStepLog() { Registry().log.clear(); }
void SetGameSystemStepSink(void (*pfnSink)(const char*)) { Registry().pfnSink = pfnSink; }

S_SCENE_TARGETS* CreateSceneTargets() {
  void* pBlock = GameHeapAlloc(16, sizeof(S_SCENE_TARGETS));
  if (!pBlock) {
    g_pSceneTargets = nullptr;
    return nullptr;
  }
  // The braces zero the whole record first; only the layout then gets its "none" value.
  auto* pTargets = new (pBlock) S_SCENE_TARGETS{};
  pTargets->dwLayout = kSceneTargetLayoutNone;
  g_pSceneTargets = pTargets;
  return pTargets;
}

S_SCENE_TARGETS* GetSceneTargets() { return g_pSceneTargets; }

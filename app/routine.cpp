/*
 * Makes one screen object at a time from a table of registered constructors, runs it and destroys
 * it. RunRoutineOfKind drives a visit: create, Init, Run, Release, a log line and deletion, with
 * the object living in a game-heap block. The shared Run loop updates the screen, waits, presents
 * the picture drawn in the previous pass, polls input and messages, and only then draws the next
 * picture. The registry, the current routine, the host, the sound step and the last failure are
 * globals without a lock.
 */
#include "app/routine.h"

#include <cstdio>

#include "app/application.h"
#include "app/core/background_job.h"
#include "app/frame_timer.h"
#include "app/game_systems.h"
#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "app/input/input_system.h"
#include "engine/render/dx9_graphics_device.h"
#include "platform/headless/headless_script.h"
#include "platform/gfx.h"
#include "platform/os.h"

namespace {

// Indexed by kind, so the order must follow ERoutineKind: entry 6, for example, is the story
// movie. A name left out would still compile and leave a null pointer at the end.
constexpr const char* kRoutineClassNames[kRoutineKindCount] = {
    "CSimpleMovieRoutine", "CTitleRoutine",         "CCamSelRoutine",     "CCharaSelRoutine",
    "CSnSelRoutine",       "CNarrationRoutine",     "CImsMovieRoutine",   "CGameoverRoutine",
    "CCamEndRoutine",      "CRavokSaveLoadRoutine", "COptionRoutine",     "CResultRoutine",
    "CMainRoutine",        "CSysUtilRoutine",       "CCourseSelRoutine",  "CCampRoutine",
    "CDictionaryRoutine",  "CChallengeResultRoutine", "CStaffRoutine",    "CDisplayBgRoutine",
};

constexpr size_t kRoutineAlignment = 16;

struct S_ROUTINE_REGISTRATION {
  size_t nSize = 0;
  PFN_CONSTRUCT_ROUTINE pfnConstruct = nullptr;
};

S_ROUTINE_REGISTRATION g_aRegistry[kRoutineKindCount];
IRoutine* g_pCurrentRoutine = nullptr;
IRoutineHost* g_pHost = nullptr;
IRoutineSoundStep* g_pSoundStep = nullptr;

// The last failure stays here until ClearFailedRoutine; a later routine that is made successfully
// does not erase it.
int32_t g_iFailedKind = -1;
char g_szFailedReason[160] = {};

bool IsValidKind(int32_t iKind) { return iKind >= 0 && iKind < kRoutineKindCount; }

void RecordFailure(int32_t iKind, const char* pszWhy) {
  g_iFailedKind = iKind;
  std::snprintf(g_szFailedReason, sizeof(g_szFailedReason), "routine kind %d (%s): %s", static_cast<int>(iKind),
                GetRoutineClassName(iKind), pszWhy);
  // Two bytes larger than the reason: a text cut at 159 characters, the line feed and the
  // terminator take 161 of the 162.
  char szLine[sizeof(g_szFailedReason) + 2];
  std::snprintf(szLine, sizeof(szLine), "%s\n", g_szFailedReason);
  plat::OutputDebugStringA(szLine);
}

bool IsQuitSet() { return g_pHost != nullptr && g_pHost->IsQuitRequested(); }

// Input as every frame loop reads it outside battle: menu bits for both players.
void PollMenuInput() {
  int32_t* piBattleMode = GetBattleMode();
  for (uint32_t p = 0; p < kPlayerCount; ++p) piBattleMode[p] = 0;
  UpdateInput();
}

}  // namespace

const char* GetRoutineClassName(int32_t iKind) { return IsValidKind(iKind) ? kRoutineClassNames[iKind] : "?"; }

// The virtual destructor makes a delete through an IRoutine pointer pass the start of the complete
// object, which is the address the heap handed out.
void IRoutine::operator delete(void* pBlock) { GetGameHeap().Free(pBlock); }

// --- registration ---------------------------------------------------------------------

bool RegisterRoutine(int32_t iKind, size_t nSize, PFN_CONSTRUCT_ROUTINE pfnConstruct) {
  if (!IsValidKind(iKind)) return false;
  // Removal is handled before the size check, so a null constructor is accepted with a size of 0.
  if (pfnConstruct == nullptr) {
    g_aRegistry[iKind] = {};
    return true;
  }
  if (nSize == 0) return false;
  g_aRegistry[iKind] = {nSize, pfnConstruct};
  return true;
}

bool IsRoutineRegistered(int32_t iKind) { return IsValidKind(iKind) && g_aRegistry[iKind].pfnConstruct != nullptr; }

void ClearRoutineRegistry() {
  for (S_ROUTINE_REGISTRATION& entry : g_aRegistry) entry = {};
}

// --- factory ----------------------------------------------------------------------------

IRoutine* CreateRoutine(int32_t iKind) {
  // The old routine goes first, so its block is free again before the new one is requested. A
  // failure further down therefore leaves no current routine at all.
  DeleteCurrentRoutine();
  if (!IsValidKind(iKind)) {
    RecordFailure(iKind, "no such routine kind");
    return nullptr;
  }
  const S_ROUTINE_REGISTRATION& entry = g_aRegistry[iKind];
  if (entry.pfnConstruct == nullptr) {
    RecordFailure(iKind, "its screen is not built into this program");
    return nullptr;
  }
  void* pBlock = GetGameHeap().AllocAligned(entry.nSize, kRoutineAlignment);
  if (pBlock == nullptr) {
    RecordFailure(iKind, "the block heap has no room for it");
    return nullptr;
  }
  IRoutine* pRoutine = entry.pfnConstruct(pBlock);
  // The kind is still -1 while the constructor runs, so a screen can read it from Init onwards but
  // not earlier.
  pRoutine->m_iKind = iKind;
  // A scripted headless run times its keys from the start of each visit.
  plat::NotifyHeadlessRoutineVisit(iKind);
  g_pCurrentRoutine = pRoutine;
  return pRoutine;
}

IRoutine* GetCurrentRoutine() { return g_pCurrentRoutine; }

void DeleteCurrentRoutine() {
  IRoutine* pRoutine = g_pCurrentRoutine;
  // Cleared before the delete, so a destructor that asks for the current routine gets null instead
  // of a half-destroyed object. With no routine the delete does nothing.
  g_pCurrentRoutine = nullptr;
  delete pRoutine;
}

int32_t RunRoutineOfKind(int32_t iKind, void* pArgs) {
  // The attract loop's movies show only the movie picture; any other screen may use the
  // UI sheet, the fonts, the message box or the effects, whose loading the start-up
  // leaves until here so that the first movie comes sooner.
  if (iKind != kRoutineSimpleMovie) StartDeferredGameSystems();
  IRoutine* pRoutine = CreateRoutine(iKind);
  if (pRoutine == nullptr) return kRoutineResultQuit;
  pRoutine->Init(pArgs);
  const int32_t iResult = pRoutine->Run();
  pRoutine->Release();
  char szVisit[64];
  // Called after Release and before the delete, so a description may use only what Release leaves
  // intact. The text "movie 192" gives "routine kind 6 (CImsMovieRoutine): movie 192, result 0".
  pRoutine->DescribeVisit(szVisit, sizeof(szVisit));
  DeleteCurrentRoutine();
  char szLine[160];
  std::snprintf(szLine, sizeof(szLine), "routine kind %d (%s): %s%sresult %d", static_cast<int>(iKind),
                GetRoutineClassName(iKind), szVisit, szVisit[0] != '\0' ? ", " : "", static_cast<int>(iResult));
  LogApplicationStep(szLine);
  return iResult;
}

int32_t GetFailedRoutineKind() { return g_iFailedKind; }
const char* GetFailedRoutineReason() { return g_szFailedReason; }

void ClearFailedRoutine() {
  g_iFailedKind = -1;
  g_szFailedReason[0] = '\0';
}

// --- hosts ------------------------------------------------------------------------------

void SetRoutineHost(IRoutineHost* pHost) { g_pHost = pHost; }
IRoutineHost* GetRoutineHost() { return g_pHost; }
void SetRoutineSoundStep(IRoutineSoundStep* pStep) { g_pSoundStep = pStep; }
IRoutineSoundStep* GetRoutineSoundStep() { return g_pSoundStep; }

void PresentFrame() {
  if (g_pHost != nullptr) g_pHost->ServiceSoundDevice();
  if (zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance()) pDevice->Present();
}

void PresentBlackFrame() {
  if (zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance()) {
    if (pDevice->BeginScene(kRoutineClearColor, 1.0f)) pDevice->EndScene();
    pDevice->Present();
  }
  ResetFrameTimerPerFrame(&GetFrameTimer());
}

// --- the shared frame loop ----------------------------------------------------------------

int32_t IRoutine::Run() {
  // Leaves before the first update and without the black frames; the caller still runs Release.
  if (IsQuitSet()) return kRoutineResultQuit;

  CFrameTimer* pTimer = &GetFrameTimer();
  ClearInputState();
  ResetFrameTimerPerFrame(pTimer);
  // The first Update comes before the loop's own poll, so it needs this one to see current input.
  PollMenuInput();

  for (;;) {
    Update();

    IRoutineSoundStep* pSound = g_pSoundStep;
    if (pSound != nullptr) pSound->UpdateFrame();

    // The picture presented now is the one drawn in the frame before; the wait lies
    // between that drawing and its present.
    if (pSound != nullptr && pSound->IsMovieOpen()) {
      plat::Sleep(1);
      WaitForNextFrame(pTimer, false);
    } else {
      WaitForNextFrame(pTimer, true);
    }
    ResetFrameTimerPerFrame(pTimer);
    PresentFrame();

    PollMenuInput();
    if (g_pHost != nullptr) g_pHost->PumpMessages();
    // A background job's question to the player is asked here, on the window's thread.
    ServeBackgroundJobMainThreadCall();
    // Tested after the message pump and the job's question, since either can lead to a quit. The
    // quit result replaces whatever result the screen had set.
    if (IsQuitSet()) {
      m_iResult = kRoutineResultQuit;
      break;
    }
    // The update that finished the screen is not drawn; the present above showed the last picture.
    if (IsFinished()) break;

    zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
    // Without a device or a scene only the drawing is skipped: updates, waits, input and the quit
    // test go on in the next pass.
    if (pDevice == nullptr || !pDevice->BeginScene(kRoutineClearColor, 1.0f)) continue;

    // The screen draws into the 16:9 picture.
    plat::D3DVIEWPORT9 saved{};
    plat::IGfxDevice* pD3DDevice = pDevice->GetD3DDevice();
    const bool bSaved = pD3DDevice != nullptr && plat::GfxSucceeded(pD3DDevice->GetViewport(&saved));
    int32_t nPictureX = 0;
    int32_t nPictureY = 0;
    if (g_pHost != nullptr) g_pHost->GetPictureOrigin(&nPictureX, &nPictureY);
    const CGameData* pData = GetGameData();
    pDevice->SetViewport(pData->GetResolutionWidth(), pData->GetResolutionHeight(), nPictureX, nPictureY, 0.0f, 1.0f);

    Draw();

    // Direct3D 9 confines a clear to the viewport, so the earlier one is put back to let the next
    // frame's clear reach beyond the picture. It is restored only if it could be read.
    if (bSaved) {
      pDevice->SetViewport(static_cast<int32_t>(saved.Width), static_cast<int32_t>(saved.Height),
                           static_cast<int32_t>(saved.X), static_cast<int32_t>(saved.Y), saved.MinZ, saved.MaxZ);
    }
    pDevice->EndScene();
  }

  // Every screen leaves three black frames behind.
  ResetFrameTimerPerFrame(pTimer);
  for (int i = 0; i < 3; ++i) PresentBlackFrame();
  return m_iResult;
}

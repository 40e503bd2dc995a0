/*
 * Starts and ends the sound managers, applies the volume settings to them and keeps the 3D
 * listener. Init gives the listener its resting pose and factors; after that UpdateListener
 * derives position, velocity and direction from a player's actor and view and hands them to the
 * device through SetListener. The common sound file is published before the other managers are
 * created, and withdrawn after they are destroyed but before its block is freed, so that order in
 * InitSound and ShutdownSound must be kept.
 */
#include "sound/sound_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "actor/action/act_lookups.h"
#include "actor/core/act_kinds.h"
#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "app/save/game_data.h"
#include "engine/sound/objects/sound_device.h"
#include "engine/sound/objects/sound_players.h"
#include "sound/effects/se_manager.h"
#include "sound/effects/sound_common_file.h"
#include "sound/music/bgm_manager.h"
#include "sound/voices/voice_manager.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace {

CSoundManager* g_pSoundManager = nullptr;
constexpr uint32_t kCommonSoundFile = 0;
constexpr uint32_t kListenerAll = 127;
constexpr uint32_t kListenerVectors = 15;

XolVector ToVector(const float (&v)[4]) { return XolVector{v[0], v[1], v[2], v[3]}; }

// Returns raw memory with no object in it; the caller has to construct one there with placement
// new.
template <class T>
T* MakeInGameHeap() {
  CGameHeap& heap = GetGameHeap();
  if (heap.GetFreeBytes() < sizeof(T)) return nullptr;
  void* pBlock = heap.AllocAligned(sizeof(T), 16);
  return pBlock ? static_cast<T*>(pBlock) : nullptr;
}

}  // namespace

CSoundManager* GetSoundManager() { return g_pSoundManager; }

CSoundManager::~CSoundManager() = default;

CSoundManager* CSoundManager::Create() {
  void* pBlock = MakeInGameHeap<CSoundManager>();
  if (!pBlock) return nullptr;
  g_pSoundManager = new (pBlock) CSoundManager();
  return g_pSoundManager;
}

bool CSoundManager::Init() {
  m_Listener.position = {0.0f, 0.0f, 0.0f, 1.0f};
  m_Listener.velocity = {0.0f, 0.0f, 0.0f, 0.0f};
  m_Listener.front = {0.0f, 0.0f, 1.0f, 0.0f};
  m_Listener.top = {0.0f, 1.0f, 0.0f, 0.0f};
  m_Listener.fDistanceFactor = 0.01f;  // world units are centimetres
  m_Listener.fRolloffFactor = 1.0f;
  m_Listener.fDopplerFactor = 1.0f;
  if (zeb2::CSoundDevice* pDevice = GetSoundManagersDevice()) {
    XolDeviceSetListener(pDevice->GetLibraryDevice(), kListenerAll, &m_Listener);
  }
  CLoadedFile common;
  // The block stays in use until ShutdownSound frees it. When loading fails, null and size 0 are
  // published and Init returns false, with the listener already set.
  m_pbyCommon = common.Load(kCommonSoundFile);
  m_dwCommonSize = m_pbyCommon ? GetLinkDataFileSize(kCommonSoundFile) : 0;
  SetCommonSoundFile(m_pbyCommon, m_dwCommonSize);
  return m_pbyCommon != nullptr;
}

void CSoundManager::SetListener(const float (&vPosition)[4], const float (&vVelocity)[4], const float (&vFront)[4],
                                const float (&vTop)[4]) {
  m_Listener.position = ToVector(vPosition);
  m_Listener.velocity = ToVector(vVelocity);
  m_Listener.front = ToVector(vFront);
  m_Listener.top = ToVector(vTop);
  if (zeb2::CSoundDevice* pDevice = GetSoundManagersDevice()) {
    // Just the four vectors have changed; the distance, rolloff and Doppler factors stay as Init
    // passed them.
    XolDeviceSetListener(pDevice->GetLibraryDevice(), kListenerVectors, &m_Listener);
  }
}

// For a player other than 0 or 1, or one without an actor, the listener keeps its last pose.
void CSoundManager::UpdateListener(int32_t nPlayer) {
  if (nPlayer != 0 && nPlayer != 1) return;
  CActPlayer* pActor = GetPlayerActor(static_cast<uint32_t>(nPlayer));
  if (!pActor) return;
  const float* pPos = pActor->m_vPos;
  const float* pPrev = pActor->GetPrevPosition();
  float vPosition[4] = {pPos[0], pPos[1], pPos[2], pPos[3]};
  // The way moved since the previous position, not divided by a time: from x 100 to x 130 gives
  // 30.
  float vVelocity[4] = {pPos[0] - pPrev[0], pPos[1] - pPrev[1], pPos[2] - pPrev[2], 0.0f};
  // Front (0, 0, 1) and top (0, 1, 0) turned by the view: about Y by minus its yaw,
  // then about Z by its roll, then about X by its pitch, each pre-multiplied.
  const CView* pView = GetPlayerView(static_cast<uint32_t>(nPlayer));
  // Without a view the angles are 0, the matrix stays the identity, and the listener looks along
  // +Z.
  const float fYaw = pView ? -pView->GetYaw() : 0.0f;
  const float fRoll = pView ? pView->GetRoll() : 0.0f;
  const float fPitch = pView ? pView->GetPitch() : 0.0f;
  float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Computes m x r, so with row vectors the new turn acts after those already in m. The result
  // goes through a separate array because m is still being read while it is formed.
  auto preMultiply = [&m](const float (&r)[3][3]) {
    float out[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) out[i][j] = m[i][0] * r[0][j] + m[i][1] * r[1][j] + m[i][2] * r[2][j];
    }
    std::memcpy(m, out, sizeof out);
  };
  // Row-vector rotations (v' = v x R).
  const float cy = std::cos(fYaw), sy = std::sin(fYaw);
  const float cz = std::cos(fRoll), sz = std::sin(fRoll);
  const float cx = std::cos(fPitch), sx = std::sin(fPitch);
  // With a view yaw of 90 degrees and no roll or pitch, fYaw is -90 degrees, cy is 0 and sy is -1,
  // so the front becomes (-1, 0, 0).
  const float rotY[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
  const float rotZ[3][3] = {{cz, sz, 0}, {-sz, cz, 0}, {0, 0, 1}};
  const float rotX[3][3] = {{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}};
  preMultiply(rotY);
  preMultiply(rotZ);
  preMultiply(rotX);
  // Rows 2 and 1 of the matrix are what (0, 0, 1) and (0, 1, 0) turn into, so no further
  // multiplication is needed.
  float vFront[4] = {m[2][0], m[2][1], m[2][2], 0.0f};
  float vTop[4] = {m[1][0], m[1][1], m[1][2], 0.0f};
  SetListener(vPosition, vVelocity, vFront, vTop);
}

// Maps the steps 0 to 15 onto 0 to 0.78: step 8 gives 0.416, and a setting of 20 is treated as 15.
float SoundSettingVolume(int32_t iSetting) {
  return static_cast<float>(std::clamp(iSetting, 0, 15)) / 15.0f * 0.78f;
}

// A manager that does not exist is skipped, so this also works when part of the sound failed to
// start.
void ApplySoundVolumes() {
  const S_GAME_SETTINGS& settings = GetGameData()->m_Settings;
  if (CSEManager* pSE = GetSEManager()) pSE->SetMasterVolume(SoundSettingVolume(settings.m_iEffectVolume));
  if (CBGMManager* pBGM = GetBGMManager()) pBGM->SetVolume(SoundSettingVolume(settings.m_iMusicVolume), 1);
  if (CVoiceManager* pVoice = GetVoiceManager()) pVoice->SetVolume(SoundSettingVolume(settings.m_iVoiceVolume));
}

void InitSound() {
  // The results of the Init calls are not looked at: a manager that fails does not keep the next
  // ones from starting. The volumes come last because they are applied through the managers'
  // getters.
  if (CSoundManager* pManager = CSoundManager::Create()) pManager->Init();
  if (CBGMManager* pBGM = CBGMManager::Create()) pBGM->Init();
  if (CSEManager* pSE = CSEManager::Create()) pSE->Init();
  if (CVoiceManager* pVoice = CVoiceManager::Create()) pVoice->Init();
  ApplySoundVolumes();
}

void ShutdownSound() {
  DestroySEManager();
  DestroyBGMManager();
  DestroyVoiceManager();
  SetCommonSoundFile(nullptr, 0);
  if (g_pSoundManager) {
    // The destructor does not free the common file, so it is given back here while the manager
    // that holds its pointer still exists.
    if (g_pSoundManager->m_pbyCommon) GetGameHeap().Free(g_pSoundManager->m_pbyCommon);
    g_pSoundManager->~CSoundManager();
    GetGameHeap().Free(g_pSoundManager);
    g_pSoundManager = nullptr;
  }
}

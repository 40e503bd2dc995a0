/*
 * Pairs calls into the sound library with reference counts on the engine resources it reads, so
 * that a bank or stream set stays alive while it is bound or kept by a player. A new reference is
 * taken before the old one is dropped, so passing the same resource again cannot bring its count
 * to zero in between. Each Destroy ends the library object, runs the destructor by hand and
 * returns the memory to the device's pool, with the device pointer copied first because members
 * are gone after the destructor.
 */
#include "engine/sound/objects/sound_players.h"

#include "engine/sound/objects/sound_containers.h"
#include "engine/sound/objects/sound_device.h"
#include "engine/system/dx9_system.h"

namespace zeb2 {

namespace {

void AddRef(CResource* pObject) {
  if (pObject) CDX9System::AddRefResource(pObject);
}

void Drop(CResource* pObject) {
  if (pObject) CDX9System::ReleaseResource(pObject);
}

}  // namespace

// --- sound-effect manager -------------------------------------------------------------

bool CSoundEffectManager::SetBank(uint32_t nPort, uint32_t nSlot, CSoundBankHeaderData* pHeader,
                                  CSoundBankData* pData) {
  if (!pHeader || !pData) return false;
  // The old pair is read before the bind replaces it. It holds payload pointers, which FromPayload
  // turns back into the resources to drop.
  XolSeBankPair old{};
  if (XolSeGetBank(m_hManager, nPort, nSlot, &old) != XOL_OK) return false;
  AddRef(pHeader);
  AddRef(pData);
  const XolSeBankPair pair{pHeader->GetPayload(), pData->GetPayload(), pHeader->GetPayloadSize(),
                           pData->GetPayloadSize()};
  if (XolSeBindBank(m_hManager, nPort, nSlot, &pair) != XOL_OK) {
    Drop(pHeader);
    Drop(pData);
    return false;
  }
  Drop(CSoundBankHeaderData::FromPayload(old.lpHD));
  Drop(CSoundBankData::FromPayload(old.lpBD));
  return true;
}

bool CSoundEffectManager::ClearBank(uint32_t nPort, uint32_t nSlot) {
  XolSeBankPair old{};
  if (XolSeGetBank(m_hManager, nPort, nSlot, &old) != XOL_OK) return true;
  // The unbind comes before the drops, so the library no longer points into the payloads when
  // their references go.
  XolSeUnbindBank(m_hManager, nPort, nSlot);
  Drop(CSoundBankHeaderData::FromPayload(old.lpHD));
  Drop(CSoundBankData::FromPayload(old.lpBD));
  return true;
}

void CSoundEffectManager::ClearAllBanks() {
  for (uint32_t nPort = 0; nPort < m_Param.nNumPort; ++nPort) {
    for (uint32_t nSlot = 0; nSlot < m_Param.nNumBank; ++nSlot) ClearBank(nPort, nSlot);
  }
}

void CSoundEffectManager::Destroy() {
  CSoundDevice* pDevice = m_pDevice;
  ClearAllBanks();
  XolSeDestroy(m_hManager);
  this->~CSoundEffectManager();
  pDevice->FreeToPool(this);
}

// --- stream player ----------------------------------------------------------------------

bool CSoundStreamPlayer::Play(CSoundStreamset* pSet, uint32_t nIndex, const XolStrPlayParam& param) {
  m_pDevice->CollectStreamsets();
  uint32_t dwEntry = 0;
  if (!pSet || !pSet->GetEntryOffset(nIndex, &dwEntry)) return false;
  // The reference is taken only once the library has accepted the play, so a refusal has nothing
  // to undo here, unlike in SetBank.
  if (XolStrPlay(m_hPlayer, pSet->GetFile(), dwEntry, &param) != XOL_OK) return false;
  AddRef(pSet);
  Drop(m_pSet);
  m_pSet = pSet;
  return true;
}

void CSoundStreamPlayer::Destroy() {
  CSoundDevice* pDevice = m_pDevice;
  // The pool block begins with the ring, not with this object, so its address must be saved from
  // the member before the destructor runs.
  void* pBlock = m_pBlock;
  XolStrStop(m_hPlayer, 0);
  // The library player goes first: its threads stop reading the set's file.
  XolStrDestroy(m_hPlayer);
  Drop(m_pSet);
  m_pSet = nullptr;
  this->~CSoundStreamPlayer();
  pDevice->FreeToPool(pBlock);
  pDevice->CollectStreamsets();
}

// --- in-memory stream player ------------------------------------------------------------

uint32_t CSoundInMemoryStreamPlayer::Tracks(uint32_t dwMask) const {
  // 0x13 gives 0x3, while 0x10 has no low bit set and gives 0xF. Dropped tests single bits, so it
  // needs "all" spelled out.
  const uint32_t dwLow = dwMask & 0xF;
  return dwLow == 0 ? 0xFu : dwLow;
}

bool CSoundInMemoryStreamPlayer::Keep(CSoundStreamset* pSet, int32_t nResult, uint32_t dwHandle,
                                      uint32_t* pHandle) {
  if (nResult != XOL_OK) return false;
  if (pHandle) *pHandle = dwHandle;
  // The library picks the track and names it in the handle's low byte: 0x502 is track 2. A set
  // whose stream ends by itself stays kept until its track is played again or stopped, or the
  // player is destroyed.
  const uint32_t nTrack = dwHandle & 0xFF;
  if (nTrack < 4) {
    AddRef(pSet);
    Drop(m_apSets[nTrack]);
    m_apSets[nTrack] = pSet;
  }
  return true;
}

bool CSoundInMemoryStreamPlayer::Play(CSoundStreamset* pSet, uint32_t dwMask, const XolImsPlayParam& param,
                                      uint32_t* pHandle) {
  m_pDevice->CollectStreamsets();
  uint32_t dwEntry = 0;
  if (!pSet || !pSet->GetEntryOffset(0, &dwEntry)) return false;
  uint32_t dwHandle = 0;
  // A masked value of 0 goes through unchanged, since the library itself reads 0 as all tracks.
  const int32_t nResult = XolImsPlay(m_hPlayer, dwMask & 0xF, pSet->GetFile(), dwEntry, &param, &dwHandle);
  return Keep(pSet, nResult, dwHandle, pHandle);
}

bool CSoundInMemoryStreamPlayer::PlayEx(CSoundStreamset* pSet, uint32_t dwMask, const XolImsPlayExParam& param,
                                        uint32_t* pHandle) {
  m_pDevice->CollectStreamsets();
  uint32_t dwEntry = 0;
  if (!pSet || !pSet->GetEntryOffset(0, &dwEntry)) return false;
  uint32_t dwHandle = 0;
  const int32_t nResult = XolImsPlayEx(m_hPlayer, dwMask & 0xF, pSet->GetFile(), dwEntry, &param, &dwHandle);
  return Keep(pSet, nResult, dwHandle, pHandle);
}

bool CSoundInMemoryStreamPlayer::Stop(uint32_t dwMask, uint32_t nFadeTime) {
  const uint32_t dwTracks = Tracks(dwMask);
  return Dropped(dwTracks, XolImsStop(m_hPlayer, dwTracks, nFadeTime));
}

bool CSoundInMemoryStreamPlayer::StopAtOnce(uint32_t dwMask) {
  const uint32_t dwTracks = Tracks(dwMask);
  return Dropped(dwTracks, XolImsStopAtOnce(m_hPlayer, dwTracks));
}

bool CSoundInMemoryStreamPlayer::Dropped(uint32_t dwTracks, int32_t nResult) {
  for (uint32_t i = 0; i < 4; ++i) {
    if (!(dwTracks & (1u << i))) continue;
    Drop(m_apSets[i]);
    m_apSets[i] = nullptr;
  }
  m_pDevice->CollectStreamsets();
  return nResult == XOL_OK;
}

void CSoundInMemoryStreamPlayer::Destroy() {
  CSoundDevice* pDevice = m_pDevice;
  // This stop is only recorded; XolImsDestroy closes the track drivers, and the sets are dropped
  // after that.
  XolImsStop(m_hPlayer, 0, 0);
  XolImsDestroy(m_hPlayer);
  for (CSoundStreamset*& pSet : m_apSets) {
    Drop(pSet);
    pSet = nullptr;
  }
  this->~CSoundInMemoryStreamPlayer();
  pDevice->FreeToPool(this);
  pDevice->CollectStreamsets();
}

}  // namespace zeb2

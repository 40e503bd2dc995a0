// The engine's sound players, made by the sound device in its pool: the sound-effect
// manager with its bound wave banks, the stream player for music (one stream set at a
// time) and the in-memory stream player for voices (a stream set per track). Each keeps
// a reference to what it plays, so that a set outlives its manager's reference while a
// player or a track keeps it.
#pragma once

#include <cstdint>

#include "engine/sound/player/xol_ims_player.h"
#include "engine/sound/player/xol_str_player.h"
#include "engine/sound/effects/xol_se_manager_core.h"
#include "engine/system/resource.h"

namespace zeb2 {

class CSoundDevice;
class CSoundBankHeaderData;
class CSoundBankData;
class CSoundStreamset;

class CSoundEffectManager final : public CResource {
 public:
  // Binds the pair at (port, bank slot) with a reference to each, dropping the pair
  // bound before; false (and no reference kept) when the library refuses the pair.
  bool SetBank(uint32_t nPort, uint32_t nSlot, CSoundBankHeaderData* pHeader, CSoundBankData* pData);
  // Always true.
  bool ClearBank(uint32_t nPort, uint32_t nSlot);
  void ClearAllBanks();
  XolSeManager GetHandle() const { return m_hManager; }
  const XolSeInitParam& GetParam() const { return m_Param; }
  // Clears the banks, destroys the library manager and returns the memory to the pool.
  void Destroy() override;

 private:
  friend class CSoundDevice;
  explicit CSoundEffectManager(CSoundDevice* pDevice) : m_pDevice(pDevice) {}
  ~CSoundEffectManager() override = default;

  CSoundDevice* m_pDevice;
  XolSeManager m_hManager = nullptr;
  XolSeInitParam m_Param{};
};

class CSoundStreamPlayer final : public CResource {
 public:
  // Starts stream nIndex of the set. False for an index not below the set's count, a
  // stream whose header the set cannot hold, or a play the library refuses; the set
  // kept before then stays.
  bool Play(CSoundStreamset* pSet, uint32_t nIndex, const XolStrPlayParam& param);
  XolStream GetHandle() const { return m_hPlayer; }
  CSoundStreamset* GetStreamset() const { return m_pSet; }
  void Destroy() override;

 private:
  friend class CSoundDevice;
  CSoundStreamPlayer(CSoundDevice* pDevice, void* pBlock) : m_pDevice(pDevice), m_pBlock(pBlock) {}
  ~CSoundStreamPlayer() override = default;

  CSoundDevice* m_pDevice;
  XolStream m_hPlayer = nullptr;
  void* m_pBlock;  // the ring, then this object and the library's work memory
  CSoundStreamset* m_pSet = nullptr;
};

class CSoundInMemoryStreamPlayer final : public CResource {
 public:
  // Starts the set's first stream on a track of the mask (its low four bits; 0 means
  // all) and keeps the set for that track. False when the set has no stream or the
  // library refuses.
  bool Play(CSoundStreamset* pSet, uint32_t dwMask, const XolImsPlayParam& param, uint32_t* pHandle);
  bool PlayEx(CSoundStreamset* pSet, uint32_t dwMask, const XolImsPlayExParam& param, uint32_t* pHandle);
  // Stops the tracks of the mask (0 means all) and drops the sets they keep.
  bool Stop(uint32_t dwMask, uint32_t nFadeTime);
  // The same without a fade, returning once the tracks' stream threads have let go of
  // their files: the memory they played may be written at once.
  bool StopAtOnce(uint32_t dwMask);
  XolIms GetHandle() const { return m_hPlayer; }
  CSoundStreamset* GetStreamset(uint32_t nTrack) const { return nTrack < 4 ? m_apSets[nTrack] : nullptr; }
  void Destroy() override;

 private:
  friend class CSoundDevice;
  explicit CSoundInMemoryStreamPlayer(CSoundDevice* pDevice) : m_pDevice(pDevice) {}
  ~CSoundInMemoryStreamPlayer() override = default;
  bool Keep(CSoundStreamset* pSet, int32_t nResult, uint32_t dwHandle, uint32_t* pHandle);
  uint32_t Tracks(uint32_t dwMask) const;
  // After a stop of the tracks: drops the sets they kept; true when the stop succeeded.
  bool Dropped(uint32_t dwTracks, int32_t nResult);

  CSoundDevice* m_pDevice;
  XolIms m_hPlayer = nullptr;
  CSoundStreamset* m_apSets[4] = {};
};

}  // namespace zeb2

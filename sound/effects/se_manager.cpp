/*
 * Plays sound effects by id and follows each one until it ends. A request passes CanPlay, is
 * turned by ResolveId into port, slot and program, is started through the Xol library and is
 * entered in m_aPlaying, the table that fades, muting and stops work on. An urgent request that
 * has to evict another sound is parked in m_aPending and played again later. m_anBank records
 * which bank sits in which place and decides whether an id can sound at all. Create and Init come
 * first, then UpdateSoundEffects once per frame, and DestroySEManager last.
 */
#include "sound/effects/se_manager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "battle/core/game_mode_state.h"
#include "engine/sound/objects/sound_containers.h"
#include "engine/sound/objects/sound_device.h"
#include "engine/sound/objects/sound_players.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/byte_reader.h"
#include "engine/system/debug_print.h"
#include "sound/effects/sound_common_file.h"

namespace {

using zeb2::ByteReader;

CSEManager* g_pSEManager = nullptr;

constexpr uint32_t kSeIndexFile = 1;
constexpr uint32_t kSeDataFile = 2;
// The index file is a head of 8 bytes followed by one 16-byte record per bank: offset and size of
// the bank's header part, then offset and size of its data part.
constexpr uint32_t kSeIndexHead = 8;
constexpr uint32_t kSeIndexRecord = 16;
// Counted in UpdatePending calls, not in time.
constexpr uint32_t kPendingFrames = 10;
// Only characters 47 to 53 have cooldown slots for their cries: 7 x 19 = 133 slots after the 316
// plain ids, which gives the 449 entries of m_abyCooldown.
constexpr uint32_t kCryCooldownFirstCharacter = 47;
constexpr float kDefaultMinDistance = 200.0f;

// Banks 0 to 12 at their fixed places.
constexpr S_SE_BANK_PLACE kBankPlaces[] = {
    {0, 1, 0, 9},     {0, 2, 10, 15},   {0, 3, 16, 16},   {1, 0, 17, 97},   {1, 1, 98, 99},
    {2, 0, 100, 166}, {2, 1, 167, 198}, {2, 2, 199, 230}, {2, 3, 231, 258}, {2, 4, 259, 259},
    {3, 0, 260, 285}, {3, 1, 286, 298}, {3, 2, 299, 315},
};
constexpr uint32_t kFixedBankCount = sizeof kBankPlaces / sizeof kBankPlaces[0];

bool IsCry(uint32_t dwId) { return dwId >= kSeCryFirst && dwId < kSeIdCount; }

}  // namespace

// Id 1226 is 910 past the first cry; 910 / 19 gives character 47 and the remainder gives situation
// 17.
uint32_t GetCryCharacter(uint32_t dwId) { return IsCry(dwId) ? (dwId - kSeCryFirst) / kSeCrySituations : 54; }
uint32_t GetCrySituation(uint32_t dwId) { return IsCry(dwId) ? (dwId - kSeCryFirst) % kSeCrySituations : 19; }

// Play and FadeOutEntry keep these lengths in single bytes, so a value here must not pass 255.
void GetSEFadeFrames(uint32_t dwId, uint32_t* pdwFadeIn, uint32_t* pdwFadeOut) {
  uint32_t dwIn = 0, dwOut = 0;
  switch (dwId) {
    case 260: case 262: case 265: case 273: case 275: case 277:
      dwOut = 60;
      break;
    default:
      if ((dwId >= 287 && dwId <= 291) || (dwId >= 299 && dwId <= 315)) {
        dwIn = 90;
        dwOut = 180;
      }
      break;
  }
  // Either pointer may be null when the caller wants only one of the lengths.
  if (pdwFadeIn) *pdwFadeIn = dwIn;
  if (pdwFadeOut) *pdwFadeOut = dwOut;
}

// Judged by the fade-out alone: ids such as 260 start at full volume but still count as fading.
bool IsSEFading(uint32_t dwId) {
  uint32_t dwOut = 0;
  GetSEFadeFrames(dwId, nullptr, &dwOut);
  return dwOut != 0;
}

bool IsLoopSE(uint32_t dwId) {
  switch (dwId) {
    case 4: case 67: case 68: case 237: case 242: case 243: case 247:
      return true;
    // Every fading id is also treated as a loop; the cases above are loops that stop without a
    // fade.
    default:
      return IsSEFading(dwId);
  }
}

bool GetSEBankPlace(uint32_t dwBank, S_SE_BANK_PLACE* pPlace) {
  if (dwBank >= kFixedBankCount) return false;
  if (pPlace) *pPlace = kBankPlaces[dwBank];
  return true;
}

CSEManager* GetSEManager() { return g_pSEManager; }

// Table entries must be marked free here because the arrays have no initializers of their own.
CSEManager::CSEManager() {
  for (auto& port : m_anBank) std::fill(std::begin(port), std::end(port), -1);
  for (S_PLAYING& entry : m_aPlaying) FreeEntry(entry);
  std::memset(m_aPending, 0, sizeof m_aPending);
  std::memset(m_abyCooldown, 0, sizeof m_abyCooldown);
}

CSEManager::~CSEManager() = default;

// The object is built by placement new in a game heap block, so it has to be taken down by
// DestroySEManager and not by delete.
CSEManager* CSEManager::Create() {
  CGameHeap& heap = GetGameHeap();
  if (heap.GetFreeBytes() < sizeof(CSEManager)) return nullptr;
  void* pBlock = heap.AllocAligned(sizeof(CSEManager), 16);
  if (!pBlock) return nullptr;
  g_pSEManager = new (pBlock) CSEManager();
  return g_pSEManager;
}

// Returns false only when the device or the engine manager is missing; m_pEngine then stays null
// and ResolveId refuses every request. A missing index file does not fail Init, but every LoadBank
// does.
bool CSEManager::Init() {
  m_pDevice = GetSoundManagersDevice();
  if (!m_pDevice) return false;
  XolSeInitParam param{};
  param.dwReserved = 0;
  param.nNumPort = kSePorts;
  param.nNumBank = kSeBankSlots;
  param.nNumVoice = 128;
  param.nNum2DProg = 100;
  param.nNum3DProg = 128;
  m_pEngine = m_pDevice->CreateSoundEffectManager(param);
  if (!m_pEngine) return false;
  // The tables are reset again although the constructor did it, so Init after a Release starts
  // from a clean state.
  for (auto& port : m_anBank) std::fill(std::begin(port), std::end(port), -1);
  CLoadedFile index;
  m_pIndex = index.Load(kSeIndexFile);
  m_dwIndexSize = m_pIndex ? GetLinkDataFileSize(kSeIndexFile) : 0;
  for (S_PLAYING& entry : m_aPlaying) FreeEntry(entry);
  std::memset(m_aPending, 0, sizeof m_aPending);
  std::memset(m_abyCooldown, 0, sizeof m_abyCooldown);
  m_dwMuted = 0;
  // Last, because LoadBank needs the engine, the device and the index set above.
  BindInitialBanks();
  return true;
}

void CSEManager::Release() {
  if (m_pEngine) {
    // The places are cleared while the engine manager still exists, since ClearBankPlace calls
    // into it.
    for (uint32_t p = 0; p < kSePorts; ++p) ReleasePortBanks(p);
    m_pEngine->Release();
    m_pEngine = nullptr;
  }
  if (m_pIndex) GetGameHeap().Free(m_pIndex);
  m_pIndex = nullptr;
  m_dwIndexSize = 0;
  for (S_PLAYING& entry : m_aPlaying) FreeEntry(entry);
  std::memset(m_aPending, 0, sizeof m_aPending);
}

// Loads fixed banks 0 to 11 and ten cry banks, 22 in all. Bank 12 is not among them, so ids 299 to
// 315 do not resolve until LoadBank binds it.
void CSEManager::BindInitialBanks() {
  // A bank that cannot be loaded leaves its sounds silent; the game goes on without them.
  uint32_t dwFailed = 0;
  for (uint32_t b = 0; b < 12; ++b) dwFailed += LoadBank(kBankPlaces[b].byPort, kBankPlaces[b].bySlot, b) ? 0 : 1;
  // Characters 41 to 50 are banks 54 to 63, which BindCharacterBank puts on port 5.
  for (uint32_t c = 41; c <= 50; ++c) dwFailed += BindCharacterBank(13 + c) ? 0 : 1;
  // Banks refused because the game quits are not missing: nothing is said of them.
  if (dwFailed != 0 && !IsLinkDataLoadRefused()) {
    zeb2::DebugPrintf("sound effects: %u of the 22 start-up banks could not be loaded; their sounds do not play\n",
                      dwFailed);
  }
}

// Reads both parts of a bank and binds them to a place. The old bank is cleared only after both
// parts are read, so a failed read leaves it bound; if SetBank itself fails, the place ends up
// empty.
bool CSEManager::LoadBank(uint32_t dwPort, uint32_t dwSlot, uint32_t dwBank) {
  if (dwPort >= kSePorts || dwSlot >= kSeBankSlots || dwBank >= kSeBankCount || !m_pEngine || !m_pDevice) return false;
  // Bank 3 has its record at 8 + 16 x 3 = 56. The sum is done in 64 bits and its end is checked
  // against the index size before anything is read.
  const uint64_t qwRecord = kSeIndexHead + uint64_t{kSeIndexRecord} * dwBank;
  if (!m_pIndex || qwRecord + kSeIndexRecord > m_dwIndexSize) return false;
  const uint8_t* pRecord = m_pIndex + qwRecord;
  const uint32_t dwDataSize = GetLinkDataFileSize(kSeDataFile);
  zeb2::CSoundBankHeaderData* pHeader = nullptr;
  zeb2::CSoundBankData* pData = nullptr;
  for (uint32_t part = 0; part < 2; ++part) {
    const uint32_t dwOffset = ByteReader::LoadU32(pRecord + 8 * part);
    const uint32_t dwSize = ByteReader::LoadU32(pRecord + 8 * part + 4);
    // The archive reads from 0 for an offset past the entry and to its end for a
    // length past it, so the record is held to the file here.
    if (dwSize < zeb2::kSoundBankHeadSize || dwOffset >= dwDataSize || dwSize > dwDataSize - dwOffset) break;
    uint8_t* pBytes = LoadLinkDataFile(kSeDataFile, nullptr, dwOffset, dwSize);
    if (!pBytes) break;
    zeb2::CByteArrayInputStream stream;
    stream.Open(pBytes, 0, dwSize);
    if (part == 0) {
      pHeader = m_pDevice->ReadBankHeader(&stream);
    } else {
      pData = m_pDevice->ReadBankData(&stream);
    }
    // Freed before the check below, so the raw bytes are returned on success and on failure alike.
    GetGameHeap().Free(pBytes);
    if (part == 0 ? pHeader == nullptr : pData == nullptr) break;
  }
  bool bOk = false;
  if (pHeader && pData) {
    if (m_anBank[dwPort][dwSlot] >= 0) ClearBankPlace(dwPort, dwSlot);
    bOk = m_pEngine->SetBank(dwPort, dwSlot, pHeader, pData);
  }
  // A part may have been read even when the other failed, so each is released on its own.
  if (pHeader) pHeader->Release();
  if (pData) pData->Release();
  if (bOk) m_anBank[dwPort][dwSlot] = static_cast<int32_t>(dwBank);
  return bOk;
}

// Marks the place empty even without an engine, keeping m_anBank usable during teardown.
void CSEManager::ClearBankPlace(uint32_t dwPort, uint32_t dwSlot) {
  if (dwPort >= kSePorts || dwSlot >= kSeBankSlots) return;
  if (m_pEngine) m_pEngine->ClearBank(dwPort, dwSlot);
  m_anBank[dwPort][dwSlot] = -1;
}

// Binds a cry bank to any free slot of its port: banks 13 to 53 on port 4, 54 and up on port 5. A
// bank already bound counts as success. With all 16 slots held it returns false and displaces
// nothing, so the caller has to release one first.
bool CSEManager::BindCharacterBank(uint32_t dwBank) {
  if (dwBank < 13 || dwBank >= kSeBankCount) return false;
  const uint32_t dwPort = dwBank < 54 ? 4 : 5;
  for (uint32_t s = 0; s < kSeBankSlots; ++s) {
    if (m_anBank[dwPort][s] == static_cast<int32_t>(dwBank)) return true;
  }
  for (uint32_t s = 0; s < kSeBankSlots; ++s) {
    const int32_t nHeld = m_anBank[dwPort][s];
    if (nHeld < 0 || nHeld >= static_cast<int32_t>(kSeBankCount)) return LoadBank(dwPort, s, dwBank);
  }
  return false;
}

// Searches by bank number because a cry bank's slot depends on what was free when it was bound.
bool CSEManager::ReleaseCharacterBank(uint32_t dwBank) {
  if (dwBank >= kSeBankCount) return false;
  const uint32_t dwPort = dwBank >= 13 && dwBank < 54 ? 4 : 5;
  for (uint32_t s = 0; s < kSeBankSlots; ++s) {
    if (m_anBank[dwPort][s] == static_cast<int32_t>(dwBank)) {
      ClearBankPlace(dwPort, s);
      return true;
    }
  }
  return false;
}

void CSEManager::ReleasePortBanks(uint32_t dwPort) {
  if (dwPort >= kSePorts) return;
  for (uint32_t s = 0; s < kSeBankSlots; ++s) {
    if (m_anBank[dwPort][s] >= 0) ClearBankPlace(dwPort, s);
  }
}

int32_t CSEManager::GetBankAt(uint32_t dwPort, uint32_t dwSlot) const {
  return dwPort < kSePorts && dwSlot < kSeBankSlots ? m_anBank[dwPort][dwSlot] : -1;
}

// Maps an id to its slot in m_abyCooldown, or -1 when it has none. Plain ids map to themselves;
// cries of characters 47 and up are packed behind them, so id 1226 (character 47, situation 17)
// gets 316 + 0 + 17 = 333.
int32_t CSEManager::CooldownIndex(uint32_t dwId) const {
  if (dwId < kSeCryFirst) return static_cast<int32_t>(dwId);
  if (!IsCry(dwId)) return -1;
  const uint32_t dwCharacter = GetCryCharacter(dwId);
  if (dwCharacter < kCryCooldownFirstCharacter) return -1;
  return static_cast<int32_t>(kSeCryFirst + (dwCharacter - kCryCooldownFirstCharacter) * kSeCrySituations +
                              GetCrySituation(dwId));
}

// An id without a slot reports 0 and so is never held back by a cooldown.
uint8_t CSEManager::GetCooldown(uint32_t dwId) const {
  const int32_t n = CooldownIndex(dwId);
  return n < 0 ? 0 : m_abyCooldown[n];
}

void CSEManager::StartCooldown(uint32_t dwId) {
  const int32_t n = CooldownIndex(dwId);
  if (n < 0) return;
  const uint32_t dwSituation = GetCrySituation(dwId);
  // Situations 17 and 18 wait 30 ticks, everything else 2. UpdateSoundEffects ticks once per call,
  // so a plain id started between two updates is free again after the second.
  m_abyCooldown[n] = IsCry(dwId) && (dwSituation == 17 || dwSituation == 18) ? 30 : 2;
}

void CSEManager::TickCooldowns() {
  for (uint8_t& by : m_abyCooldown) {
    if (by) --by;
  }
}

// Sounds that are fading out still count, because their entries stay until the fade ends.
uint32_t CSEManager::CountPlaying(uint32_t dwId) const {
  uint32_t n = 0;
  for (const S_PLAYING& entry : m_aPlaying) {
    if (entry.dwHandle && (entry.wIdMarks & kIdMask) == dwId) ++n;
  }
  return n;
}

// The battle-over gate comes first and holds even for urgent requests: only ids 0 to 16 and cries
// pass it. Urgent requests then skip both the count and the cooldown, while kSeFlagIgnoreCooldown
// skips only the cooldown.
bool CSEManager::CanPlay(uint32_t dwId, uint32_t dwFlags) const {
  if (GetGameModeState().TestFlags(kGameModeFlagBattleOver) && dwId > 16 && !IsCry(dwId)) return false;
  if (!(dwFlags & kSeFlagUrgent)) {
    // Cries of characters below 47 have no cooldown slot, so the limit of one sounding copy is
    // what holds back their repeats.
    const uint32_t dwLimit = IsCry(dwId) && GetCryCharacter(dwId) < kCryCooldownFirstCharacter ? 1 : 10;
    if (CountPlaying(dwId) >= dwLimit) return false;
  }
  if (dwFlags & (kSeFlagUrgent | kSeFlagIgnoreCooldown)) return true;
  return GetCooldown(dwId) == 0;
}

// The outputs are written only on success. The null engine check here is what lets Play and Play3D
// use m_pEngine afterwards without testing it.
bool CSEManager::ResolveId(uint32_t dwId, uint32_t* pdwPort, uint32_t* pdwSlot, uint32_t* pdwProgram) const {
  if (dwId >= kSeIdCount || !m_pEngine) return false;
  uint32_t dwPort = 0, dwSlot = 0, dwProgram = 0;
  if (IsCry(dwId)) {
    const uint32_t dwCharacter = GetCryCharacter(dwId);
    dwPort = dwCharacter < 41 ? 4 : 5;
    const int32_t nBank = static_cast<int32_t>(13 + dwCharacter);
    // kSeBankSlots stands for not found; the search is needed because cry banks have no fixed
    // slot.
    dwSlot = kSeBankSlots;
    for (uint32_t s = 0; s < kSeBankSlots; ++s) {
      if (m_anBank[dwPort][s] == nBank) {
        dwSlot = s;
        break;
      }
    }
    if (dwSlot == kSeBankSlots) return false;
    dwProgram = GetCrySituation(dwId);
  } else {
    // The first row whose last id is not below dwId is the right one, which relies on kBankPlaces
    // being in ascending order without gaps. Id 120 stops at the row for 100 to 166: port 2, slot
    // 0, program 20.
    uint32_t b = 0;
    while (b < kFixedBankCount && dwId > kBankPlaces[b].wLastId) ++b;
    if (b == kFixedBankCount) return false;
    dwPort = kBankPlaces[b].byPort;
    dwSlot = kBankPlaces[b].bySlot;
    dwProgram = dwId - kBankPlaces[b].wFirstId;
  }
  // A fixed place may be empty because its bank failed to load or was released.
  if (m_anBank[dwPort][dwSlot] < 0) return false;
  if (pdwPort) *pdwPort = dwPort;
  if (pdwSlot) *pdwSlot = dwSlot;
  if (pdwProgram) *pdwProgram = dwProgram;
  return true;
}

// The maximum is the same for every id; only the minimum varies. Cries take it from their
// situation, other ids from the common sound table when that holds a positive distance, and the
// default of 200 covers the rest.
void CSEManager::GetSE3DDistances(uint32_t dwId, float* pfMin, float* pfMax) const {
  float fMin = kDefaultMinDistance;
  if (IsCry(dwId)) {
    const uint32_t dwSituation = GetCrySituation(dwId);
    if (dwSituation == 12 || dwSituation == 13) fMin = 3000.0f;
    if (dwSituation == 17 || dwSituation == 18) fMin = 500.0f;
  } else if (dwId < kSeIdCount) {
    int32_t nDistance = 0;
    if (GetCommonSoundDistance(dwId, &nDistance) && nDistance > 0) {
      // A stored distance past the maximum would put the minimum above it.
      fMin = std::min(static_cast<float>(nDistance), kSeMaxDistance);
    }
  }
  if (pfMin) *pfMin = fMin;
  if (pfMax) *pfMax = kSeMaxDistance;
}

// Id 0 is a real sound, so a free entry carries kSeIdNone instead of a zeroed id.
void CSEManager::FreeEntry(S_PLAYING& entry) {
  entry = S_PLAYING{};
  entry.wIdMarks = static_cast<uint16_t>(kSeIdNone);
}

// Handle 0 marks free entries, so searching for it would match one of them.
int32_t CSEManager::FindEntry(uint32_t dwHandle) const {
  if (dwHandle == 0) return -1;
  for (uint32_t i = 0; i < kSePlayingEntries; ++i) {
    if (m_aPlaying[i].dwHandle == dwHandle) return static_cast<int32_t>(i);
  }
  return -1;
}

void CSEManager::SetEntryVolume(const S_PLAYING& entry, float fVolume) {
  if (m_pEngine) XolSeSetVolume(m_pEngine->GetHandle(), entry.dwHandle, std::clamp(fVolume, 0.0f, 1.0f));
}

// The entry is given up whatever the library answers, so callers must not use it after this call.
void CSEManager::StopEntryNow(S_PLAYING& entry) {
  if (m_pEngine && XolSeStop(m_pEngine->GetHandle(), entry.dwHandle) == 0) {
    XolSeRelease(m_pEngine->GetHandle(), entry.dwHandle);
  }
  FreeEntry(entry);
}

// Only arms the fade; UpdatePlaying lowers the volume and stops the sound at the end. The clamp to
// 255 keeps the length within its byte, and the length stays fixed as the divisor while byFadeOut
// counts down.
void CSEManager::FadeOutEntry(S_PLAYING& entry, uint32_t dwFrames) {
  const auto by = static_cast<uint8_t>(std::min<uint32_t>(dwFrames, 255));
  entry.byFadeOut = by;
  entry.byFadeOutLength = by;
}

// Makes room for an urgent request, returning true only when a sound was given up. It acts when
// all 128 entries are used or the request's own kind has reached its limit; from Play that is 100
// plain sounds.
bool CSEManager::Evict(uint32_t dwPlainLimit, uint32_t dwPositionalLimit, bool bPositional) {
  uint32_t nUsed = 0, nOfKind = 0;
  for (const S_PLAYING& entry : m_aPlaying) {
    if (!entry.dwHandle) continue;
    ++nUsed;
    if (((entry.wIdMarks & kMarkPositional) != 0) == bPositional) ++nOfKind;
  }
  const uint32_t dwLimit = bPositional ? dwPositionalLimit : dwPlainLimit;
  if (nUsed < kSePlayingEntries && nOfKind < dwLimit) return false;
  // The victim is the first unprotected entry in table order, of either kind. If all are protected
  // nothing is evicted and the caller tries to play anyway.
  for (S_PLAYING& entry : m_aPlaying) {
    if (!entry.dwHandle || (entry.wIdMarks & kMarkProtected)) continue;
    // A soft stop of a fading sound only starts its fade; since the entry is given up
    // here, a fading (looping) sound would be left playing untracked, so it stops now.
    if (IsSEFading(entry.wIdMarks & kIdMask)) {
      StopEntryNow(entry);
    } else {
      Stop(entry.dwHandle, false);
      FreeEntry(entry);
    }
    return true;
  }
  return false;
}

// Copies the request, since the caller's own does not outlive the call. nSize must be the size of
// the struct that byKind names, because the copy goes straight into the union.
bool CSEManager::StorePending(uint8_t byKind, const void* pRequest, size_t nSize) {
  for (S_PENDING& pending : m_aPending) {
    if (pending.dwCountdown) continue;
    pending.dwCountdown = kPendingFrames;
    pending.byKind = byKind;
    std::memcpy(&pending.request, pRequest, nSize);
    // The caller already has 0 and may be gone by the time the request plays.
    if (byKind == 0) {
      pending.request.plain.pdwHandle = nullptr;
    } else {
      pending.request.positional.pdwHandle = nullptr;
    }
    return true;
  }
  return false;
}

// Takes the first free entry and returns its index, or -1 when the table is full. Assigning a
// blank entry first clears fade counters left by an earlier sound.
int32_t CSEManager::Enter(uint32_t dwHandle, uint32_t dwId, uint16_t wMarks, float fVolume) {
  for (uint32_t i = 0; i < kSePlayingEntries; ++i) {
    S_PLAYING& entry = m_aPlaying[i];
    if (entry.dwHandle) continue;
    entry = S_PLAYING{};
    entry.dwHandle = dwHandle;
    entry.wIdMarks = static_cast<uint16_t>((dwId & kIdMask) | wMarks);
    entry.fBaseVolume = fVolume;
    return static_cast<int32_t>(i);
  }
  // The library started the sound but nothing could follow it: it stops at once.
  XolSeStop(m_pEngine->GetHandle(), dwHandle);
  XolSeRelease(m_pEngine->GetHandle(), dwHandle);
  return -1;
}

bool CSEManager::Play(const S_SE_REQUEST& request) {
  if (request.pdwHandle) *request.pdwHandle = 0;
  // A request held back by the rules is not an error: the result is true and the handle stays 0.
  // False means that the id could not be resolved or the sound could not be started or followed.
  if (!CanPlay(request.dwId, request.dwFlags)) return true;
  uint32_t dwPort = 0, dwSlot = 0, dwProgram = 0;
  if (!ResolveId(request.dwId, &dwPort, &dwSlot, &dwProgram)) return false;
  // After an eviction the request is parked for UpdatePending instead of starting now, so the
  // caller gets true with handle 0 and cannot follow the later sound.
  if ((request.dwFlags & kSeFlagUrgent) && Evict(100, kSePlayingEntries, false)) {
    StorePending(0, &request, sizeof request);
    return true;
  }
  XolSePlayParam param{};
  param.byPort = static_cast<uint8_t>(dwPort);
  param.bySlot = static_cast<uint8_t>(dwSlot);
  param.byProgram = static_cast<uint8_t>(dwProgram);
  param.byUser = request.byUser;
  param.fVolume = request.fVolume;
  param.fPitch = request.fPitch;
  param.fPan = request.fPan;
  uint32_t dwHandle = 0;
  if (XolSePlay(m_pEngine->GetHandle(), &param, &dwHandle) != 0 || dwHandle == 0) return false;
  const int32_t n = Enter(dwHandle, request.dwId, 0, request.fVolume);
  if (n < 0) return false;
  if (request.pdwHandle) *request.pdwHandle = dwHandle;
  // The counter set here makes UpdatePlaying raise the volume step by step; Play3D sets no
  // fade-in.
  uint32_t dwFadeIn = 0;
  GetSEFadeFrames(request.dwId, &dwFadeIn, nullptr);
  if (dwFadeIn) {
    m_aPlaying[n].byFadeIn = static_cast<uint8_t>(dwFadeIn);
    m_aPlaying[n].byFadeInLength = static_cast<uint8_t>(dwFadeIn);
  }
  // Started only once the sound is really playing, so a failed attempt does not block the next
  // one.
  StartCooldown(request.dwId);
  return true;
}

bool CSEManager::Play3D(const S_SE_REQUEST_3D& request) {
  if (request.pdwHandle) *request.pdwHandle = 0;
  if (!CanPlay(request.dwId, request.dwFlags)) return true;
  uint32_t dwPort = 0, dwSlot = 0, dwProgram = 0;
  if (!ResolveId(request.dwId, &dwPort, &dwSlot, &dwProgram)) return false;
  // Both limits are the table size, so a positional request evicts only when all entries are in
  // use.
  if ((request.dwFlags & kSeFlagUrgent) && Evict(kSePlayingEntries, kSePlayingEntries, true)) {
    StorePending(1, &request, sizeof request);
    return true;
  }
  XolSePlay3DParam param{};
  param.byPort = static_cast<uint8_t>(dwPort);
  param.bySlot = static_cast<uint8_t>(dwSlot);
  param.byProgram = static_cast<uint8_t>(dwProgram);
  param.byUser = request.byUser;
  param.fVolume = request.fVolume;
  param.fPitch = request.fPitch;
  param.vPosition = {request.vPosition[0], request.vPosition[1], request.vPosition[2], request.vPosition[3]};
  param.vVelocity = {request.vVelocity[0], request.vVelocity[1], request.vVelocity[2], request.vVelocity[3]};
  GetSE3DDistances(request.dwId, &param.fMinDistance, &param.fMaxDistance);
  uint32_t dwHandle = 0;
  if (XolSePlay3D(m_pEngine->GetHandle(), &param, &dwHandle) != 0 || dwHandle == 0) return false;
  // An urgent positional sound is marked protected, which makes Evict pass over it for later
  // requests.
  const uint16_t wMarks = kMarkPositional | ((request.dwFlags & kSeFlagUrgent) ? kMarkProtected : 0);
  if (Enter(dwHandle, request.dwId, wMarks, request.fVolume) < 0) return false;
  if (request.pdwHandle) *request.pdwHandle = dwHandle;
  StartCooldown(request.dwId);
  return true;
}

void CSEManager::UpdatePending() {
  for (S_PENDING& pending : m_aPending) {
    // Skips free slots and those still counting; the request plays on the tenth call after it was
    // stored.
    if (!pending.dwCountdown || --pending.dwCountdown) continue;
    if (pending.byKind == 0) {
      // Copied out because this slot already counts as free: if Play evicts again, StorePending
      // may write over it. It takes the first free slot, at this index or before, so the loop does
      // not meet the new request in the same pass.
      const S_SE_REQUEST request = pending.request.plain;
      Play(request);
    } else {
      const S_SE_REQUEST_3D request = pending.request.positional;
      Play3D(request);
    }
  }
}

// A soft stop of a fading id only arms its fade and returns true while the sound is still heard.
// Anything else stops at once, including a handle that is not in the table.
bool CSEManager::Stop(uint32_t dwHandle, bool bImmediate) {
  if (!m_pEngine || dwHandle == 0) return false;
  const int32_t n = FindEntry(dwHandle);
  if (!bImmediate && n >= 0) {
    uint32_t dwFadeOut = 0;
    GetSEFadeFrames(m_aPlaying[n].wIdMarks & kIdMask, nullptr, &dwFadeOut);
    if (dwFadeOut) {
      FadeOutEntry(m_aPlaying[n], dwFadeOut);
      return true;
    }
  }
  // The table entry is not freed here; UpdatePlaying drops it when the library no longer reports
  // the sound as playing.
  if (XolSeStop(m_pEngine->GetHandle(), dwHandle) != 0) return false;
  return XolSeRelease(m_pEngine->GetHandle(), dwHandle) == 0;
}

bool CSEManager::SetParam(const float (&vPosition)[4], uint32_t dwHandle) {
  if (!m_pEngine) return false;
  return XolSeSetParam(m_pEngine->GetHandle(), dwHandle, vPosition[0], vPosition[1], vPosition[2]) == 0;
}

// Per-frame step for each used entry: fade-out, then fade-in, then the check for sounds that have
// ended.
void CSEManager::UpdatePlaying() {
  if (!m_pEngine) return;
  for (S_PLAYING& entry : m_aPlaying) {
    if (!entry.dwHandle) continue;
    if (entry.byFadeOut) {
      // The volume is set before the count drops, so a fade of 30 from volume 0.8 begins at 0.8,
      // passes 0.4 at count 15 and stops the sound right after the step at 1/30.
      SetEntryVolume(entry, entry.fBaseVolume * entry.byFadeOut / entry.byFadeOutLength);
      if (--entry.byFadeOut == 0) {
        StopEntryNow(entry);
        // The entry is already free, so the steps below must not touch its handle.
        continue;
      }
    }
    // The fade-in waits while game sounds are muted, as each step would make the sound audible
    // again.
    if (entry.byFadeIn && !m_dwMuted) {
      // With length 90 the first step gives 1 - 90/90 = 0, and the volume climbs by 1/90 of the
      // base each frame.
      SetEntryVolume(entry, entry.fBaseVolume * (1.0f - static_cast<float>(entry.byFadeIn) / entry.byFadeInLength));
      --entry.byFadeIn;
    }
    uint32_t dwStatus = 0;
    // A failed status query is treated like an ended sound, so a handle the library no longer
    // knows cannot hold an entry forever.
    if (XolSeGetStatus(m_pEngine->GetHandle(), entry.dwHandle, &dwStatus) != 0 || !(dwStatus & XOL_SE_PLAYING)) {
      XolSeRelease(m_pEngine->GetHandle(), entry.dwHandle);
      FreeEntry(entry);
    }
  }
}

// Leaves fBaseVolume alone, which is what UnmuteGameSounds restores from.
void CSEManager::MuteGameSounds() {
  for (S_PLAYING& entry : m_aPlaying) {
    if (entry.dwHandle && (entry.wIdMarks & kIdMask) > 16) SetEntryVolume(entry, 0.0f);
  }
  m_dwMuted = 1;
}

void CSEManager::UnmuteGameSounds() {
  for (S_PLAYING& entry : m_aPlaying) {
    if (entry.dwHandle && (entry.wIdMarks & kIdMask) > 16) SetEntryVolume(entry, entry.fBaseVolume);
  }
  m_dwMuted = 0;
}

// Clears the mute mark too, so fade-ins of sounds started afterwards are not held.
void CSEManager::StopGameSounds() {
  for (S_PLAYING& entry : m_aPlaying) {
    if (entry.dwHandle && (entry.wIdMarks & kIdMask) > 16) StopEntryNow(entry);
  }
  m_dwMuted = 0;
}

void CSEManager::FadeOutGameSounds() {
  for (S_PLAYING& entry : m_aPlaying) {
    const uint32_t dwId = entry.wIdMarks & kIdMask;
    // Cries are left to finish, unlike in the mute and stop above, which include them.
    if (entry.dwHandle && dwId > 16 && !IsCry(dwId)) FadeOutEntry(entry, 30);
  }
}

bool CSEManager::SetVolume(uint32_t dwHandle, float fVolume) {
  const int32_t n = FindEntry(dwHandle);
  if (n < 0) return false;
  // The base is stored as well, so later fade steps and an unmute work from the new volume.
  m_aPlaying[n].fBaseVolume = fVolume;
  SetEntryVolume(m_aPlaying[n], fVolume);
  return true;
}

// Asks the library rather than the table, so a sound that ended since the last update already
// reads as stopped.
bool CSEManager::IsPlaying(uint32_t dwHandle) const {
  if (!m_pEngine || dwHandle == 0) return false;
  uint32_t dwStatus = 0;
  return XolSeGetStatus(m_pEngine->GetHandle(), dwHandle, &dwStatus) == 0 && (dwStatus & XOL_SE_PLAYING);
}

// Works on whole ports, so ids 0 to 16 stop too. The table is not touched; UpdatePlaying clears
// the entries when it finds the sounds ended.
void CSEManager::StopAll() {
  if (!m_pEngine) return;
  for (uint32_t p = 0; p < kSePorts; ++p) XolSeStopPort(m_pEngine->GetHandle(), p);
}

void CSEManager::SetMasterVolume(float fVolume) {
  if (m_pEngine) XolSeSetMasterVolume(m_pEngine->GetHandle(), std::clamp(fVolume, 0.0f, 1.0f));
}

bool PlaySE(uint32_t dwId, float fVolume, uint32_t dwFlags, uint32_t* pdwHandle, float fPan, float fPitch) {
  // Cleared here as well as in Play, so the caller reads 0 even when there is no manager.
  if (pdwHandle) *pdwHandle = 0;
  CSEManager* pManager = GetSEManager();
  if (!pManager) return false;
  S_SE_REQUEST request{};
  request.dwId = dwId;
  request.fVolume = fVolume;
  request.byUser = kSeUserByte;
  request.fPitch = fPitch;
  request.dwFlags = dwFlags;
  request.pdwHandle = pdwHandle;
  request.fPan = fPan;
  return pManager->Play(request);
}

bool PlaySEPositional(const float (&vPosition)[4], uint32_t dwId, uint32_t dwFlags, uint32_t* pdwHandle,
                      float fVolume, float fPitch) {
  if (pdwHandle) *pdwHandle = 0;
  CSEManager* pManager = GetSEManager();
  if (!pManager) return false;
  // The braces zero the whole request, and the velocity is not set afterwards, so the sound plays
  // as if standing still.
  S_SE_REQUEST_3D request{};
  request.dwId = dwId;
  request.fVolume = fVolume;
  request.byUser = kSeUserByte;
  request.fPitch = fPitch;
  request.dwFlags = dwFlags;
  request.pdwHandle = pdwHandle;
  for (int i = 0; i < 4; ++i) request.vPosition[i] = vPosition[i];
  return pManager->Play3D(request);
}

bool SetSEVolume(uint32_t dwHandle, float fVolume) {
  CSEManager* pManager = GetSEManager();
  return pManager && pManager->SetVolume(dwHandle, fVolume);
}

bool IsSEHandlePlaying(uint32_t dwHandle) {
  CSEManager* pManager = GetSEManager();
  return pManager && pManager->IsPlaying(dwHandle);
}

void StopAllSE() {
  if (CSEManager* pManager = GetSEManager()) pManager->StopAll();
}

void UpdateSoundEffects() {
  CSEManager* pManager = GetSEManager();
  if (!pManager) return;
  // Ended sounds are dropped first so that pending requests find their entries free. Cooldowns
  // tick last, so one started by a pending request already loses its first tick in this frame.
  pManager->UpdatePlaying();
  pManager->UpdatePending();
  pManager->TickCooldowns();
}

void DestroySEManager() {
  if (!g_pSEManager) return;
  // Release must come before the destructor, which is defaulted and would free neither the index
  // image nor the engine manager.
  g_pSEManager->Release();
  g_pSEManager->~CSEManager();
  GetGameHeap().Free(g_pSEManager);
  g_pSEManager = nullptr;
}

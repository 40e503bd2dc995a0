/*
 * Plays and maintains the sounds of a battle: area ambience, a crowd bed, chance-driven point
 * sounds, one assault sound, officer cries, and the ducking of music and effects under a voice.
 * CreateBattleSound places the single manager in the sound device's pool, Update advances its
 * timers and running sounds, and DestroyBattleSound undoes it all. With two players, positions
 * nearer the second player are carried into the first player's surroundings;
 * UpdateTwoPlayerMapping refreshes that matrix and has to be called separately from Update. The
 * free functions turn action, table and cry codes into sound ids and choose between plain and
 * positional play.
 */
#include "sound/battle/battle_sound_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "app/archive/link_data_archive.h"
#include "app/core/game_random.h"
#include "app/save/game_data.h"
#include "engine/sound/objects/sound_device.h"
#include "engine/system/debug_print.h"
#include "sound/battle/battle_sound_world.h"
#include "sound/effects/se_manager.h"
#include "sound/effects/sound_common_file.h"
#include "sound/music/bgm_manager.h"
#include "sound/voices/voice_manager.h"

namespace {

// Null until CreateBattleSound has built the manager and again after DestroyBattleSound. The
// object lives in a sound pool block, so it is ended by an explicit destructor call and the pool's
// Free, not by delete.
CBattleSoundManager* g_pBattleSound = nullptr;

constexpr uint32_t kBattleBank = 12;
constexpr uint32_t kBattleBankPort = 3;
constexpr uint32_t kBattleBankSlot = 2;
constexpr uint32_t kCryBankPort = 4;
constexpr uint32_t kFirstCryBank = 13;
constexpr uint32_t kMaxBattleCharacters = 24;
constexpr uint32_t kLastCryBankCharacter = 50;
// A longer fade is not shortened: ApplyVolumes then leaves the music volume as it was.
constexpr uint32_t kMaxFadeMs = 30000;
constexpr uint32_t kCrowdPeriod = 10;
constexpr uint32_t kPointPeriod = 60;
constexpr uint32_t kCrowdCellSize = 250;
constexpr uint32_t kCrowdWindow = 10;
// Compared with officers per player divided by 100, so an average of 10 stays silent and 11 is
// heard.
constexpr float kCrowdThreshold = 0.1f;
// The situation, 15 or 16, is added undiminished: character 0 uses voices 3677 and 3678, character
// 1 uses 3679 and 3680.
constexpr uint32_t kSpokenCryBase = 3662;
constexpr uint32_t kSpokenCryLastCharacter = 46;
constexpr uint32_t kLastVoice = 4015;
constexpr uint32_t kAmbienceBattle = 13;
constexpr uint32_t kAmbienceOwnTrack = 12;
constexpr uint32_t kAmbienceSidesBase = 10;
constexpr uint32_t kAmbienceSidesField = 9;
constexpr uint32_t kAmbienceMarker = 3;
constexpr uint32_t kOfficerKindLast = 6;
constexpr uint32_t kHorseKind = 15;

// A volume setting 0-15 as a library volume, as the common sound manager makes it.
float SettingVolume(int32_t iSetting) { return static_cast<float>(std::clamp(iSetting, 0, 15)) / 15.0f * 0.78f; }

// Copies the bytes because offsets taken from the table need not be aligned for a 32-bit read. The
// word is taken in the machine's own byte order.
uint32_t ReadStageWord(const uint8_t* p) {
  uint32_t dw;
  std::memcpy(&dw, p, 4);
  return dw;
}

// The action sound table by runs of codes: [first, last] -> first id; kSeIdNone none.
struct S_ACTION_RUN {
  uint16_t wFirst;
  uint16_t wLast;
  uint16_t wId;
};
// The runs cover codes 0 to 244 in ascending order without gaps or overlaps, silent codes
// included. GetActionSoundId takes the first run that matches, so an overlapping entry would be
// hidden by the one before it.
constexpr S_ACTION_RUN kActionRuns[] = {
    {0, 9, 17},       {10, 32, 44},     {33, 100, 98},    {101, 165, 167}, {166, 166, kSeIdNone},
    {167, 167, 233},  {168, 168, kSeIdNone}, {169, 171, 235}, {172, 172, kSeIdNone}, {173, 186, 239},
    {187, 187, kSeIdNone}, {188, 188, 254}, {189, 189, 259}, {190, 191, 69}, {192, 193, 67},
    {194, 209, 71},   {210, 228, kSeIdNone}, {229, 230, 87}, {231, 231, 166}, {232, 233, 255},
    {234, 236, 89},   {237, 238, 257},  {239, 244, 92},
};

// Cry codes bypass the action table: the code less kActionCryFirst is the situation, and the actor
// decides the character.
bool IsCryCode(uint32_t dwCode) { return dwCode >= kActionCryFirst && dwCode <= kActionCryLast; }

uint32_t PlayerCount(IBattleSoundWorld* pWorld) {
  return (pWorld->GetModeFlags() & kBattleSoundModeTwoPlayers) ? 2u : 1u;
}

// Ignores the fourth component and leaves out the square root; callers compare the result with
// another squared distance or with a squared range.
float DistanceSquared(const float (&a)[4], const float (&b)[4]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

void Identity(float (&m)[4][4]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
  }
}

// For row vectors the product applies a first and b second. The result is built in a local matrix
// so that out may be one of the inputs, as in Multiply(m, step, m).
void Multiply(const float (&a)[4][4], const float (&b)[4][4], float (&out)[4][4]) {
  float m[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      m[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
    }
  }
  std::memcpy(out, m, sizeof m);
}

// The offset sits in the fourth row because vectors are rows. It only takes effect on a vector
// whose fourth component is 1, which is why positions built in this code end in 1.0f.
void Translation(float x, float y, float z, float (&m)[4][4]) {
  Identity(m);
  m[3][0] = x;
  m[3][1] = y;
  m[3][2] = z;
}

// Rotation about Y for row vectors (v' = v M).
void RotationY(float fAngle, float (&m)[4][4]) {
  Identity(m);
  const float c = std::cos(fAngle), s = std::sin(fAngle);
  m[0][0] = c;
  m[0][2] = -s;
  m[2][0] = s;
  m[2][2] = c;
}

// Works through a local copy so that out may be the same array as v.
void Transform(const float (&v)[4], const float (&m)[4][4], float (&out)[4]) {
  float r[4];
  for (int c = 0; c < 4; ++c) r[c] = v[0] * m[0][c] + v[1] * m[1][c] + v[2] * m[2][c] + v[3] * m[3][c];
  std::memcpy(out, r, sizeof r);
}

// The manager's own world comes first, since CreateBattleSound can be given one other than the
// registered world. The result can be null when there is no manager.
IBattleSoundWorld* World() { return g_pBattleSound ? g_pBattleSound->GetWorld() : GetBattleSoundWorld(); }

// Negative actor numbers are refused before the world is asked. Callers use the actor data only
// when this returns true or after clearing it themselves.
bool GetActorInfo(int32_t nActor, S_BATTLE_SOUND_ACTOR* pActor) {
  IBattleSoundWorld* pWorld = World();
  return pWorld != nullptr && nActor >= 0 && pWorld->GetActor(nActor, pActor);
}

// The character whose cries an actor gives: 41 unless a battle is loaded and the actor
// is an officer, then its unit type's character (which may lie outside 0 to 53).
int32_t CryCharacter(int32_t nActor, S_BATTLE_SOUND_ACTOR* pInfo, bool* pbFound) {
  *pbFound = GetActorInfo(nActor, pInfo);
  // Dereferenced only behind *pbFound, which is true only if World() returned a world.
  IBattleSoundWorld* pWorld = World();
  if (*pbFound && pWorld->IsBattleLoaded() && pInfo->dwKind <= kOfficerKindLast) return pInfo->nCharacter;
  return kDefaultCryCharacter;
}

bool IsPlayerActor(const S_BATTLE_SOUND_ACTOR& actor, bool bFound) { return bFound && actor.nPlayer >= 0; }

// Plain for a player's actor and for a horse a player rides.
bool IsHeardPlain(int32_t nActor) {
  S_BATTLE_SOUND_ACTOR actor{};
  // An actor that cannot be found is not plain, so its sounds take the positional path.
  if (!GetActorInfo(nActor, &actor)) return false;
  return actor.nPlayer >= 0 || (actor.dwKind == kHorseKind && actor.nRiderPlayer >= 0);
}

// Lets the free functions work without a manager: the position then passes through unchanged.
void MapPosition(const float (&vPosition)[4], float (&vOut)[4]) {
  if (g_pBattleSound) {
    g_pBattleSound->MapToListenerSpace(vPosition, vOut);
  } else {
    std::memcpy(vOut, vPosition, sizeof vOut);
  }
}

// Takes the unmapped position, because the tracker applies the mapping afresh at each update.
// One-shot sounds and handle 0 are left out.
void TrackLooping(uint32_t dwId, uint32_t dwHandle, const float (&vPosition)[4]) {
  if (g_pBattleSound && dwHandle != 0 && IsLoopSE(dwId)) g_pBattleSound->TrackSound(dwId, dwHandle, vPosition);
}

}  // namespace

CBattleSoundManager* GetBattleSound() { return g_pBattleSound; }

// Sets up empty slots only; CreateBattleSound does the work that can fail. The identity mapping
// leaves positions unchanged until UpdateTwoPlayerMapping first runs.
CBattleSoundManager::CBattleSoundManager(IBattleSoundWorld* pWorld) : m_pWorld(pWorld) {
  std::fill(std::begin(m_adwAmbience), std::end(m_adwAmbience), 0u);
  for (S_POINT_SLOT& slot : m_aPoint) slot = {kBattleSoundNoRecord, 0};
  for (S_DELAYED_CRY& cry : m_aDelayed) cry = {0, 0, 0.0f, -1};
  for (S_TRACKED& tracked : m_aTracked) tracked = {kSeIdNone, 0, {0.0f, 0.0f, 0.0f, 1.0f}};
  Identity(m_mMapping);
}

// Does not give the stage table back to the pool; DestroyBattleSound calls FreeStageTable first.
CBattleSoundManager::~CBattleSoundManager() = default;

// Forgets the ambience handles, so UpdateAmbience starts each wanted ambience anew. A bank that
// fails to load is only reported, and creation carries on without its sounds.
void CBattleSoundManager::BindBattleBank() {
  std::fill(std::begin(m_adwAmbience), std::end(m_adwAmbience), 0u);
  CSEManager* pSE = GetSEManager();
  if (pSE && !pSE->LoadBank(kBattleBankPort, kBattleBankSlot, kBattleBank)) {
    zeb2::DebugPrintf("battle sound: the battle bank could not be loaded; its sounds do not play\n");
  }
}

// Stops at the first character whose bank cannot be bound, leaving the later ones unbound.
// Characters above 50 are skipped without counting as a failure, and a battle with no characters
// succeeds.
bool CBattleSoundManager::BindOfficerBanks() {
  CSEManager* pSE = GetSEManager();
  uint32_t adwCharacters[kMaxBattleCharacters];
  // The count is limited again here so that the loop stays inside the array even if the world
  // reports more characters than it was given room for.
  const uint32_t nCount = std::min(m_pWorld->CollectCharacters(adwCharacters, kMaxBattleCharacters),
                                   kMaxBattleCharacters);
  for (uint32_t i = 0; i < nCount; ++i) {
    if (adwCharacters[i] > kLastCryBankCharacter) continue;
    if (!pSE || !pSE->BindCharacterBank(kFirstCryBank + adwCharacters[i])) {
      zeb2::DebugPrintf("battle sound: the cry bank of character %u could not be bound\n", adwCharacters[i]);
      return false;
    }
  }
  return true;
}

// A stage out of range, a missing device or an empty file returns before the old table is
// released, so that table stays in use. Once FreeStageTable has run, a failed allocation or read
// leaves no table at all.
bool CBattleSoundManager::LoadStageTable(uint32_t dwStage) {
  if (dwStage >= kStageSoundStages) {
    zeb2::DebugPrintf("battle sound: stage %u has no sound table\n", dwStage);
    return false;
  }
  zeb2::CSoundDevice* pDevice = GetSoundManagersDevice();
  const uint32_t dwFile = kStageSoundFirstFile + dwStage;
  const uint32_t dwSize = GetLinkDataFileSize(dwFile);
  if (!pDevice || dwSize == 0) {
    zeb2::DebugPrintf("battle sound: the sound table of stage %u is missing\n", dwStage);
    return false;
  }
  FreeStageTable();
  m_pbyStage = static_cast<uint8_t*>(pDevice->GetPool()->AllocAligned(dwSize, 16));
  if (!m_pbyStage) {
    zeb2::DebugPrintf("battle sound: no sound pool room for the sound table of stage %u\n", dwStage);
    return false;
  }
  if (!LoadLinkDataFile(dwFile, m_pbyStage, 0, dwSize)) {
    zeb2::DebugPrintf("battle sound: the sound table of stage %u could not be read\n", dwStage);
    FreeStageTable();
    return false;
  }
  // The record pointers will point into m_pbyStage, so the block has to stay allocated for as long
  // as records are read. It is kept even when the image is rejected, and FreeStageTable releases
  // it later.
  return SetStageTable(m_pbyStage, dwSize);
}

// The word at offset 4 locates a directory; 4 bytes into that lie two pairs of start and byte
// size, one pair per variant, with starts counted from the directory. With the directory at 16 and
// a start of 24, the records begin at byte 40. The image is neither copied nor owned, so the
// caller must keep it alive.
bool CBattleSoundManager::SetStageTable(const uint8_t* pbyImage, uint32_t dwSize) {
  for (uint32_t v = 0; v < 2; ++v) {
    m_pbyRecords[v] = nullptr;
    m_adwRecordCount[v] = 0;
  }
  if (!pbyImage || dwSize < 8) {
    zeb2::DebugPrintf("battle sound: the stage sound table is shorter than its head; no point sounds\n");
    return false;
  }
  const uint64_t qwDirectory = ReadStageWord(pbyImage + 4);
  // The directory needs 20 bytes: 4 skipped and two pairs of 8. The sum is made in 64 bits so that
  // an offset near the 32-bit limit cannot wrap round and pass the test.
  if (qwDirectory + 4 + 2 * 8 > dwSize) {
    zeb2::DebugPrintf("battle sound: the stage sound table's directory lies outside it; no point sounds\n");
    return false;
  }
  for (uint32_t v = 0; v < 2; ++v) {
    const uint64_t qwStart = qwDirectory + ReadStageWord(pbyImage + qwDirectory + 4 + 8 * v);
    const uint64_t qwBytes = ReadStageWord(pbyImage + qwDirectory + 8 + 8 * v);
    // Such a variant keeps zero records while the other one is still read, and the table as a
    // whole counts as accepted.
    if (qwStart >= dwSize) {
      if (qwBytes != 0) zeb2::DebugPrintf("battle sound: stage sound variant %u starts outside the table\n", v);
      continue;
    }
    // Limits the variant to the bytes that are present, so a table cut short still yields the
    // records before the cut.
    const uint64_t qwHeld = std::min<uint64_t>(qwBytes, dwSize - qwStart);
    if (qwBytes % sizeof(S_STAGE_SOUND_RECORD) != 0 || qwHeld < qwBytes) {
      zeb2::DebugPrintf("battle sound: stage sound variant %u holds partial or missing records; whole ones kept\n",
                        v);
    }
    m_pbyRecords[v] = pbyImage + qwStart;
    // The division drops a trailing partial record.
    m_adwRecordCount[v] = static_cast<uint32_t>(qwHeld / sizeof(S_STAGE_SOUND_RECORD));
  }
  return true;
}

// A variant other than 0 or 1 has no records, which also keeps GetStageRecord from indexing the
// arrays with it.
uint32_t CBattleSoundManager::GetStageRecordCount(uint32_t dwVariant) const {
  return dwVariant < 2 ? m_adwRecordCount[dwVariant] : 0;
}

// Returns a copy because records in the image need not be aligned. An index out of range gives a
// zeroed record, whose kind 0 passes the kind test in UpdatePointSounds, so callers have to bound
// the index themselves.
S_STAGE_SOUND_RECORD CBattleSoundManager::GetStageRecord(uint32_t dwVariant, uint32_t dwIndex) const {
  S_STAGE_SOUND_RECORD record{};
  if (dwIndex < GetStageRecordCount(dwVariant)) {
    std::memcpy(&record, m_pbyRecords[dwVariant] + sizeof record * dwIndex, sizeof record);
  }
  return record;
}

// Clears the record pointers together with the block they may point into. An image handed straight
// to SetStageTable is only forgotten, not freed, and a repeated call does nothing further.
void CBattleSoundManager::FreeStageTable() {
  for (uint32_t v = 0; v < 2; ++v) {
    m_pbyRecords[v] = nullptr;
    m_adwRecordCount[v] = 0;
  }
  if (m_pbyStage) {
    if (zeb2::CSoundDevice* pDevice = GetSoundManagersDevice()) pDevice->GetPool()->Free(m_pbyStage);
  }
  m_pbyStage = nullptr;
}

// Computes each volume from the saved settings and the current factors, so repeated calls do not
// accumulate. A setting of 15 gives 0.78 and 5 gives 0.26 before the factors. Only the music takes
// the fade time.
void CBattleSoundManager::ApplyVolumes(uint32_t dwFadeMs) {
  const S_GAME_SETTINGS& settings = GetGameData()->m_Settings;
  if (CSEManager* pSE = GetSEManager()) {
    pSE->SetMasterVolume(SettingVolume(settings.m_iEffectVolume) * m_fEffectsFactor);
  }
  const float fMusic = SettingVolume(settings.m_iMusicVolume) * m_fDuckFactor * m_fMenuFactor;
  // A fade of 0 becomes 1 ms, so the music manager is not given a zero length.
  const uint32_t dwFade = std::max(dwFadeMs, 1u);
  if (CBGMManager* pBGM = GetBGMManager(); pBGM && fMusic >= 0.0f && fMusic <= 1.0f && dwFade <= kMaxFadeMs) {
    pBGM->SetVolume(fMusic, dwFade);
  }
  if (CVoiceManager* pVoice = GetVoiceManager()) pVoice->SetVolume(SettingVolume(settings.m_iVoiceVolume));
}

// The factors are assigned, not multiplied, so a second voice during a duck does not lower the
// volumes further. The channel stored last is the one EndDuck waits for.
void CBattleSoundManager::DuckForVoice(int32_t nChannel) {
  m_fEffectsFactor = kDuckEffectsFactor;
  m_fDuckFactor = kDuckMusicFactor;
  ApplyVolumes(kDuckFadeMs);
  m_nDuckChannel = nChannel;
}

// Restores both factors once the remembered channel is idle; a channel of -1 means no duck is
// active.
void CBattleSoundManager::EndDuck() {
  if (m_nDuckChannel < 0) return;
  const uint32_t dwChannel = static_cast<uint32_t>(m_nDuckChannel) & 1;
  CVoiceManager* pVoice = GetVoiceManager();
  // A channel flagged as waiting may not be playing yet. Testing only for playback would lift the
  // duck before the voice is heard.
  const bool bWaiting = pVoice && (pVoice->GetChannel(dwChannel).dwFlags & kVoiceWaiting);
  if (bWaiting || IsVoiceTrackPlaying(dwChannel)) return;
  m_fEffectsFactor = 1.0f;
  m_fDuckFactor = 1.0f;
  ApplyVolumes(kDuckEndFadeMs);
  m_nDuckChannel = -1;
}

// Cry delays and cooldowns count calls, so this is meant to run once per battle frame. EndDuck
// comes before the quiet test so that a duck can still end in quiet mode; everything after the
// test stands still there.
void CBattleSoundManager::Update() {
  EndDuck();
  if (m_pWorld->GetModeFlags() & kBattleSoundModeQuiet) return;
  UpdateAmbience();
  UpdateCrowd();
  UpdateDelayedCries();
  // Runs after the delayed cries, so a cooldown set by one of them already loses its first frame
  // in the same call.
  for (uint32_t& dwCooldown : m_adwCryCooldown) {
    if (dwCooldown) --dwCooldown;
  }
  UpdateTrackedSounds();
  UpdateAssaultSound();
  // Set just before UpdatePointSounds, which picks its record list by this value.
  m_dwVariant = m_pWorld->UsesSecondStageVariant() ? 1 : 0;
  UpdatePointSounds();
}

// Collects what every player's surroundings call for, then brings the running sounds into line
// with it. Two players in the same area therefore share one instance instead of starting it twice.
void CBattleSoundManager::UpdateAmbience() {
  bool abWanted[kBattleAmbienceCount] = {};
  const uint32_t dwStage = m_pWorld->GetStage();
  const uint32_t nPlayers = PlayerCount(m_pWorld);
  for (uint32_t p = 0; p < nPlayers; ++p) {
    float vPosition[4];
    if (!m_pWorld->GetPlayerPosition(p, vPosition)) continue;
    S_BATTLE_SOUND_AREA area{};
    if (m_pWorld->GetAreaAt(vPosition, &area)) {
      if (area.byAmbience < kBattleAmbienceCount) {
        abWanted[area.byAmbience] = true;
        // Ambience 12 replaces the general battle track, while others play along with it: ambience
        // 5 asks for 5 and 13, ambience 12 only for itself.
        abWanted[area.byAmbience == kAmbienceOwnTrack ? kAmbienceOwnTrack : kAmbienceBattle] = true;
      }
      // One side level below 3 is enough to add a further layer, and the area's base index decides
      // which of the two it is.
      if (area.abySideLevel[0] < 3 || area.abySideLevel[1] < 3 || area.abySideLevel[2] < 3) {
        abWanted[area.byBaseIndex < 0x80 ? kAmbienceSidesBase : kAmbienceSidesField] = true;
      }
    }
    if (dwStage == 0 && m_pWorld->IsInActiveAreaMarker(vPosition)) abWanted[kAmbienceMarker] = true;
  }
  // Stages 9 and 12 add their track wherever the players are, even if no position is available.
  if (dwStage == 9) abWanted[1] = true;
  if (dwStage == 12) abWanted[2] = true;
  CSEManager* pSE = GetSEManager();
  for (uint32_t i = 0; i < kBattleAmbienceCount; ++i) {
    // Taken by reference because stopping and starting below both have to change the stored
    // handle.
    uint32_t& dwHandle = m_adwAmbience[i];
    if (!abWanted[i]) {
      if (dwHandle != 0) {
        if (pSE) pSE->Stop(dwHandle, false);
        dwHandle = 0;
      }
    } else if (dwHandle == 0 || !IsSEHandlePlaying(dwHandle)) {
      // Also reached when a stored handle has stopped playing, so an ambience that is still wanted
      // starts again.
      PlaySE(kBattleAmbienceFirstId + i, 1.0f, kSeFlagUrgent, &dwHandle);
    }
  }
}

// Averages the officer counts around the players that have a position: 30 near one and 50 near the
// other give 40, a level of 0.4. Between counts the running sound keeps its last level.
void CBattleSoundManager::UpdateCrowd() {
  if (m_pWorld->GetBattleFrame() % kCrowdPeriod != 0) return;
  const uint32_t nPlayers = PlayerCount(m_pWorld);
  uint32_t dwTotal = 0, nCounted = 0;
  for (uint32_t p = 0; p < nPlayers; ++p) {
    float vPosition[4];
    if (!m_pWorld->GetPlayerPosition(p, vPosition)) continue;
    // Cells of the navigation grid; a position off the grid counts from its edge.
    const auto Cell = [](float f) {
      // 1234 falls into cell 4. Negative values go to cell 0, and the upper limit keeps the
      // conversion to an integer within range.
      const float fCell = std::floor(f / static_cast<float>(kCrowdCellSize));
      return fCell > 0.0f ? static_cast<uint32_t>(std::min(fCell, 65535.0f)) : 0u;
    };
    const uint32_t x = Cell(vPosition[0]), z = Cell(vPosition[2]);
    for (uint32_t side = 0; side < 3; ++side) dwTotal += m_pWorld->CountOfficers(x, z, kCrowdWindow, side);
    ++nCounted;
  }
  const float fLevel = nCounted ? static_cast<float>(dwTotal) / static_cast<float>(nCounted) / 100.0f : 0.0f;
  if (fLevel > kCrowdThreshold) {
    if (m_dwCrowd != 0 && IsSEHandlePlaying(m_dwCrowd)) {
      // A running crowd sound only changes volume; starting it again at each count would break it
      // up.
      SetSEVolume(m_dwCrowd, fLevel);
    } else {
      PlaySE(kBattleCrowdId, fLevel, kSeFlagUrgent, &m_dwCrowd);
    }
  } else if (m_dwCrowd != 0) {
    if (CSEManager* pSE = GetSEManager()) pSE->Stop(m_dwCrowd, false);
    m_dwCrowd = 0;
  }
}

void CBattleSoundManager::UpdateDelayedCries() {
  for (S_DELAYED_CRY& cry : m_aDelayed) {
    // A countdown of 0 marks a free slot. One that reaches 0 here is free again and plays in the
    // same call, so a countdown of 3 sounds on the third update.
    if (cry.dwCountdown == 0 || --cry.dwCountdown != 0) continue;
    // The actor is looked up now, not when the cry was queued, so the cry comes from where the
    // actor is at this moment. A player's cooldown can still suppress it.
    PlayCharacterVoice(cry.nActor, cry.dwSituation, cry.fVolume);
  }
}

// Moves looping sounds as the players move: the stored position is the original one, mapped anew
// each time. Entries whose sound has ended are emptied for TrackSound to reuse.
void CBattleSoundManager::UpdateTrackedSounds() {
  CSEManager* pSE = GetSEManager();
  for (S_TRACKED& tracked : m_aTracked) {
    if (tracked.dwId == kSeIdNone) continue;
    if (!IsSEHandlePlaying(tracked.dwHandle)) {
      tracked = {kSeIdNone, 0, {0.0f, 0.0f, 0.0f, 1.0f}};
      continue;
    }
    float vMapped[4];
    MapToListenerSpace(tracked.vPosition, vMapped);
    if (pSE) pSE->SetParam(vMapped, tracked.dwHandle);
  }
}

// Every 60 battle frames, rolls a chance for each idle record near a player, then starts the
// chosen ones in free slots. Choosing and starting are separate passes, so the chosen count may
// exceed the slots that are free.
void CBattleSoundManager::UpdatePointSounds() {
  if (m_pWorld->GetBattleFrame() % kPointPeriod != 0) return;
  if (m_pWorld->GetModeFlags() & kBattleSoundModeNoPointSounds) return;
  for (S_POINT_SLOT& slot : m_aPoint) {
    // Ended sounds give up their slots first, which makes their records eligible again in this
    // same pass.
    if (slot.dwRecord != kBattleSoundNoRecord && !IsSEHandlePlaying(slot.dwHandle)) slot = {kBattleSoundNoRecord, 0};
  }
  // Any value but 0 or 1, such as the one set at creation, reads the first variant.
  const uint32_t dwVariant = m_dwVariant < 2 ? m_dwVariant : 0;
  float avPlayer[2][4];
  bool abPlayer[2] = {false, false};
  const uint32_t nPlayers = PlayerCount(m_pWorld);
  for (uint32_t p = 0; p < nPlayers; ++p) abPlayer[p] = m_pWorld->GetPlayerPosition(p, avPlayer[p]);
  uint32_t adwChosen[kBattlePointSlots];
  uint32_t nChosen = 0;
  const uint32_t nRecords = GetStageRecordCount(dwVariant);
  // Table order matters: once the choice is full, later records are not rolled in this pass.
  for (uint32_t r = 0; r < nRecords && nChosen < kBattlePointSlots; ++r) {
    bool bPlaying = false;
    for (const S_POINT_SLOT& slot : m_aPoint) bPlaying = bPlaying || slot.dwRecord == r;
    if (bPlaying) continue;
    const S_STAGE_SOUND_RECORD record = GetStageRecord(dwVariant, r);
    if (record.nKind < 0 || record.nKind >= static_cast<int32_t>(kStageSoundKinds)) continue;
    // Kinds 27 to 29 are not started from here, though they are valid in the table.
    if (record.nKind >= 27 && record.nKind <= 29) continue;
    const float vPosition[4] = {static_cast<float>(record.x), static_cast<float>(record.y),
                                static_cast<float>(record.z), 1.0f};
    float fNearest = -1.0f;
    for (uint32_t p = 0; p < 2; ++p) {
      if (!abPlayer[p]) continue;
      const float fDistance = DistanceSquared(vPosition, avPlayer[p]);
      if (fNearest < 0.0f || fDistance < fNearest) fNearest = fDistance;
    }
    // The nearest distance stays at -1 when no player has a position, and the record is then
    // passed over.
    if (fNearest < 0.0f || fNearest >= kPointSoundRange * kPointSoundRange) continue;
    // Chances in percent per pass. At 10, a record in range starts after ten passes on average, or
    // 600 battle frames.
    const uint32_t dwChance = record.nKind == 34 ? 3u : record.nKind == 37 ? 20u : 10u;
    // A linear congruential step that relies on unsigned wrap-around. The roll uses the upper half
    // because the low bits of such a generator repeat after short periods.
    m_dwPointSeed = m_dwPointSeed * 1103515245u + 12345u;
    if ((m_dwPointSeed >> 16) % 100 < dwChance) adwChosen[nChosen++] = r;
  }
  for (uint32_t i = 0; i < nChosen; ++i) {
    S_POINT_SLOT* pSlot = nullptr;
    for (S_POINT_SLOT& slot : m_aPoint) {
      if (slot.dwRecord == kBattleSoundNoRecord) {
        pSlot = &slot;
        break;
      }
    }
    if (!pSlot) break;
    const S_STAGE_SOUND_RECORD record = GetStageRecord(dwVariant, adwChosen[i]);
    const float vPosition[4] = {static_cast<float>(record.x), static_cast<float>(record.y),
                                static_cast<float>(record.z), 1.0f};
    const uint32_t dwId = kStageSoundFirstId + static_cast<uint32_t>(record.nKind);
    float vMapped[4];
    MapToListenerSpace(vPosition, vMapped);
    uint32_t dwHandle = 0;
    PlaySEPositional(vMapped, dwId, 0, &dwHandle, 1.0f, 0.0f);
    *pSlot = {adwChosen[i], dwHandle};
    // Tracks the original position, not vMapped, since the tracker does its own mapping.
    if (dwHandle != 0 && IsLoopSE(dwId)) TrackSound(dwId, dwHandle, vPosition);
  }
}

// Moves the second player to the origin, swaps that player's view direction for the first
// player's, and moves the result to the first player. With equal yaws and players at x 100 and x
// 10, a sound at x 103 lands at x 13, still 3 units off. Without two positions the mapping is the
// identity; the listener is updated in either case.
void CBattleSoundManager::UpdateTwoPlayerMapping() {
  float vFirst[4], vSecond[4];
  if ((m_pWorld->GetModeFlags() & kBattleSoundModeTwoPlayers) && m_pWorld->GetPlayerPosition(0, vFirst) &&
      m_pWorld->GetPlayerPosition(1, vSecond)) {
    float m[4][4], step[4][4];
    Translation(-vSecond[0], -vSecond[1], -vSecond[2], m);
    RotationY(m_pWorld->GetViewYaw(1), step);
    Multiply(m, step, m);
    RotationY(-m_pWorld->GetViewYaw(0), step);
    Multiply(m, step, m);
    Translation(vFirst[0], vFirst[1], vFirst[2], step);
    Multiply(m, step, m_mMapping);
  } else {
    Identity(m_mMapping);
  }
  m_pWorld->UpdateListener();
}

// Maps only positions strictly nearer to the second player; a tie stays with the first. Distances
// use the current positions, while the matrix dates from the last UpdateTwoPlayerMapping call.
void CBattleSoundManager::MapToListenerSpace(const float (&vPosition)[4], float (&vOut)[4]) const {
  float vFirst[4], vSecond[4];
  if ((m_pWorld->GetModeFlags() & kBattleSoundModeTwoPlayers) && m_pWorld->GetPlayerPosition(0, vFirst) &&
      m_pWorld->GetPlayerPosition(1, vSecond) &&
      DistanceSquared(vPosition, vSecond) < DistanceSquared(vPosition, vFirst)) {
    Transform(vPosition, m_mMapping, vOut);
    return;
  }
  std::memcpy(vOut, vPosition, sizeof vOut);
}

// Refuses outside two-player mode, where positions are not mapped, and when all slots are taken.
// The sound then still plays, but its position is not updated from here.
bool CBattleSoundManager::TrackSound(uint32_t dwId, uint32_t dwHandle, const float (&vPosition)[4]) {
  if (!(m_pWorld->GetModeFlags() & kBattleSoundModeTwoPlayers)) return false;
  for (S_TRACKED& tracked : m_aTracked) {
    if (tracked.dwId != kSeIdNone) continue;
    tracked.dwId = dwId;
    tracked.dwHandle = dwHandle;
    std::memcpy(tracked.vPosition, vPosition, sizeof tracked.vPosition);
    return true;
  }
  return false;
}

// Plays at the mapped position but tracks the original. The caller's handle is written even when
// nothing was started.
bool CBattleSoundManager::PlaySEAt(const float (&vPosition)[4], uint32_t* pdwHandle, float fVolume, float fPitch,
                                   uint32_t dwId, uint32_t dwFlags) {
  float vMapped[4];
  MapToListenerSpace(vPosition, vMapped);
  uint32_t dwHandle = 0;
  const bool bPlayed = PlaySEPositional(vMapped, dwId, dwFlags, &dwHandle, fVolume, fPitch);
  if (pdwHandle) *pdwHandle = dwHandle;
  TrackLooping(dwId, dwHandle, vPosition);
  return bPlayed;
}

void CBattleSoundManager::StartAssaultSound(float fRange, const float (&vStart)[4], const float (&vTarget)[4],
                                            uint32_t dwSide, uint32_t dwHostileMask) {
  // The AI passes 300 as the range, shorter than one second of the sound's travel; what
  // decides whether a player hears it is the positional range the point sounds use.
  (void)fRange, (void)vTarget;
  if (m_dwAssault != 0) {
    if (CSEManager* pSE = GetSEManager()) pSE->Stop(m_dwAssault, false);
    m_dwAssault = 0;
  }
  // A run counts as heard if its own side or a side in the hostile mask belongs to a player. Mask
  // 5, for example, names sides 0 and 2.
  bool bHeard = m_pWorld->IsPlayerSide(dwSide);
  for (uint32_t side = 0; side < 3 && !bHeard; ++side) {
    bHeard = (dwHostileMask >> side & 1u) != 0 && m_pWorld->IsPlayerSide(side);
  }
  // Only arms the sound; UpdateAssaultSound starts it once a player is near enough. A run that
  // concerns no player also disarms the one before it.
  m_bAssault = bHeard;
  std::copy(std::begin(vStart), std::end(vStart), m_vAssault);
  m_dwAssaultMoved = m_pWorld->GetBattleFrame();
}

// Records the frame along with the point, because UpdateAssaultSound ends a run that has not moved
// for more than one frame.
void CBattleSoundManager::MoveAssaultSound(const float (&vPoint)[4]) {
  if (!m_bAssault) return;
  std::copy(std::begin(vPoint), std::end(vPoint), m_vAssault);
  m_dwAssaultMoved = m_pWorld->GetBattleFrame();
}

void CBattleSoundManager::UpdateAssaultSound() {
  CSEManager* pSE = GetSEManager();
  const auto Stop = [&]() {
    if (m_dwAssault != 0 && pSE) pSE->Stop(m_dwAssault, false);
    m_dwAssault = 0;
  };
  // The AI moves the sound in every frame of its run; a frame without a move ends it.
  if (m_bAssault && m_pWorld->GetBattleFrame() - m_dwAssaultMoved > 1) m_bAssault = false;
  if (!m_bAssault) {
    Stop();
    return;
  }
  float fNearest = -1.0f;
  const uint32_t nPlayers = PlayerCount(m_pWorld);
  for (uint32_t p = 0; p < nPlayers; ++p) {
    float vPlayer[4];
    if (!m_pWorld->GetPlayerPosition(p, vPlayer)) continue;
    const float fDistance = DistanceSquared(m_vAssault, vPlayer);
    if (fNearest < 0.0f || fDistance < fNearest) fNearest = fDistance;
  }
  // Leaving the range stops the sound but keeps the run armed, so it starts again when a player
  // comes back within range.
  if (fNearest < 0.0f || fNearest >= kPointSoundRange * kPointSoundRange) {
    Stop();
    return;
  }
  float vMapped[4];
  MapToListenerSpace(m_vAssault, vMapped);
  if (m_dwAssault != 0 && IsSEHandlePlaying(m_dwAssault)) {
    if (pSE) pSE->SetParam(vMapped, m_dwAssault);
    return;
  }
  // The old handle no longer plays; clearing it lets the call below start a fresh instance while
  // the run lasts.
  m_dwAssault = 0;
  // One instance, kept by this manager: the id's cooldown would only delay a return into range.
  PlaySEPositional(vMapped, kBattleAssaultId, kSeFlagIgnoreCooldown, &m_dwAssault, 1.0f, 0.0f);
}

// Varies volume and pitch and maps the position before PlayActorActionSound chooses plain or
// positional play. Cry codes skip the table test and the variation, passing on the given volume
// with pitch offset 0.
bool CBattleSoundManager::PlayActionSound(uint32_t dwCode, const float (&vPosition)[4], int32_t nActor,
                                          float fVolume, uint32_t* pdwHandle) {
  // Cleared first so that the early returns leave the caller with handle 0.
  if (pdwHandle) *pdwHandle = 0;
  if (dwCode >= kActionSoundCodes) return false;
  float fPitch = 0.0f;
  const uint32_t dwId = GetActionSoundId(dwCode);
  if (!IsCryCode(dwCode)) {
    if (dwId == kSeIdNone) return false;
    fVolume = RandomVolume(static_cast<int32_t>(dwId), fVolume);
    fPitch = RandomPitchOffset(static_cast<int32_t>(dwId));
  }
  float vMapped[4];
  MapToListenerSpace(vPosition, vMapped);
  uint32_t dwHandle = 0;
  const bool bPlayed = PlayActorActionSound(dwCode, nActor, vMapped, fVolume, fPitch, &dwHandle);
  if (pdwHandle) *pdwHandle = dwHandle;
  // The cry path hands back no handle, so there is nothing to track for it.
  if (!IsCryCode(dwCode)) TrackLooping(dwId, dwHandle, vPosition);
  return bPlayed;
}

void CBattleSoundManager::PlayCharacterVoice(int32_t nActor, uint32_t dwSituation, float fVolume) {
  S_BATTLE_SOUND_ACTOR actor{};
  bool bFound = false;
  const int32_t nCharacter = CryCharacter(nActor, &actor, &bFound);
  // Situations 4 to 6 share one cooldown per player, so a player's actor cannot repeat them in
  // quick succession. Other actors and situations are not held back.
  if (IsPlayerActor(actor, bFound) && dwSituation >= 4 && dwSituation <= 6) {
    uint32_t& dwCooldown = m_adwCryCooldown[actor.nPlayer & 1];
    if (dwCooldown != 0) return;
    dwCooldown = kCryCooldownFrames;
  }
  if (nCharacter < 0 || nCharacter >= static_cast<int32_t>(kSeCryCharacters)) return;
  if (dwSituation >= kSeCrySituations) return;
  // This id only decides whether volume and pitch vary; PlayActorCry works out the character again
  // and picks the sound itself.
  const int32_t nId = static_cast<int32_t>(kSeCryFirst + kSeCrySituations * static_cast<uint32_t>(nCharacter) +
                                           dwSituation);
  const float fCryVolume = RandomVolume(nId, fVolume);
  const float fPitch = RandomPitchOffset(nId);
  const float vOrigin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float vMapped[4];
  // An actor that cannot be found still cries, with the default character's voice at the world
  // origin.
  MapToListenerSpace(bFound ? actor.vPosition : vOrigin, vMapped);
  PlayActorCry(nActor, dwSituation, vMapped, fCryVolume, fPitch);
}

// With every slot in use the cry plays at once instead of being lost.
void CBattleSoundManager::QueueCharacterVoice(int32_t nActor, uint32_t dwSituation, float fVolume) {
  for (S_DELAYED_CRY& cry : m_aDelayed) {
    if (cry.dwCountdown != 0) continue;
    cry = {kDelayedCryFrames, dwSituation, fVolume, nActor};
    return;
  }
  PlayCharacterVoice(nActor, dwSituation, fVolume);
}

// False does not always mean there is no manager: if the officer banks or the stage table fail, it
// stays in place without them and still has to be destroyed. Only a missing device, world or pool
// block leaves none.
bool CreateBattleSound(IBattleSoundWorld* pWorld) {
  if (g_pBattleSound) DestroyBattleSound();
  if (!pWorld) pWorld = GetBattleSoundWorld();
  zeb2::CSoundDevice* pDevice = GetSoundManagersDevice();
  if (!pDevice || !pWorld) {
    zeb2::DebugPrintf("battle sound: no sound device; the battle has no battle sound manager\n");
    return false;
  }
  void* pBlock = pDevice->GetPool()->AllocAligned(sizeof(CBattleSoundManager), 16);
  if (!pBlock) {
    zeb2::DebugPrintf("battle sound: no sound pool room for the battle sound manager\n");
    return false;
  }
  g_pBattleSound = new (pBlock) CBattleSoundManager(pWorld);
  // Gives the point sounds a generator state of their own, so their rolls do not advance the
  // sequence behind DrawRandom.
  g_pBattleSound->m_dwPointSeed = GetRandomSeed();
  g_pBattleSound->BindBattleBank();
  bool bOk = g_pBattleSound->BindOfficerBanks();
  // Skipped when an officer bank failed, and the battle then has no point sounds.
  if (bOk) bOk = g_pBattleSound->LoadStageTable(pWorld->GetStage());
  g_pBattleSound->m_dwVariant = kBattleSoundNoVariant;
  g_pBattleSound->ApplyVolumes(0);
  return bOk;
}

void DestroyBattleSound() {
  CBattleSoundManager* pManager = g_pBattleSound;
  if (!pManager) return;
  CSEManager* pSE = GetSEManager();
  // Sounds and voices stop before their banks are released further down.
  if (pSE) pSE->StopGameSounds();
  if (CVoiceManager* pVoice = GetVoiceManager()) pVoice->StopAll();
  // The settings' own volumes again.
  pManager->m_fEffectsFactor = pManager->m_fDuckFactor = pManager->m_fMenuFactor = 1.0f;
  pManager->ApplyVolumes(0);
  pManager->FreeStageTable();
  if (pSE) {
    pSE->ReleasePortBanks(kCryBankPort);
    if (pSE->GetBankAt(kBattleBankPort, kBattleBankSlot) >= 0) pSE->ClearBankPlace(kBattleBankPort, kBattleBankSlot);
  }
  // Cleared before the destructor runs, so the free functions find no manager instead of one being
  // torn down.
  g_pBattleSound = nullptr;
  pManager->~CBattleSoundManager();
  if (zeb2::CSoundDevice* pDevice = GetSoundManagersDevice()) pDevice->GetPool()->Free(pManager);
}

// The voice uses channel 0, the same channel handed to DuckForVoice, so the duck ends when this
// voice does. Without a manager it plays with no ducking.
void PlayEventVoice(uint32_t dwVoice, float fVolume, float fPan, float fPitch) {
  if (CVoiceManager* pVoice = GetVoiceManager(); pVoice && pVoice->LoadVoice(0, dwVoice)) {
    pVoice->SetChannel(0, 1, fPan, fPitch, fVolume);
  }
  if (CBattleSoundManager* pManager = g_pBattleSound) pManager->DuckForVoice(0);
}

// Decides by sound id. Cries vary from character 41 onward, so the default character's do and
// those of characters 0 to 40 keep their exact volume and pitch.
bool HasRandomVariation(int32_t nId) {
  if (nId < 0) return false;
  const auto In = [nId](int32_t a, int32_t b) { return nId >= a && nId <= b; };
  const int32_t nFirstVariedCry = static_cast<int32_t>(kSeCryFirst + kSeCrySituations * 41);
  return In(17, 56) || In(63, 97) || In(100, 230) || In(260, 285) ||
         In(nFirstVariedCry, static_cast<int32_t>(kSeIdCount) - 1);
}

// Only ever lowers the volume: a draw of 0 gives 0.708 of it and a draw of 32768 gives 0.854. Ids
// without variation use up no random number.
float RandomVolume(int32_t nId, float fVolume) {
  if (!HasRandomVariation(nId)) return fVolume;
  const float r = static_cast<float>(DrawRandom()) / 65536.0f;
  return fVolume * (0.708f + 0.292f * r);
}

// The offset is centred on 0: a draw of 0 gives -1/6 and 32768 gives 0. It draws separately from
// RandomVolume, so loudness and pitch are independent.
float RandomPitchOffset(int32_t nId) {
  if (!HasRandomVariation(nId)) return 0.0f;
  const float r = static_cast<float>(DrawRandom()) / 65536.0f;
  return r / 3.0f - 1.0f / 6.0f;
}

// Code 35 lies in the run 33 to 100, which starts at id 98, and so gives 100. Codes in a silent
// run or beyond the last run give kSeIdNone.
uint32_t GetActionSoundId(uint32_t dwCode) {
  for (const S_ACTION_RUN& run : kActionRuns) {
    if (dwCode < run.wFirst || dwCode > run.wLast) continue;
    return run.wId == kSeIdNone ? kSeIdNone : run.wId + (dwCode - run.wFirst);
  }
  return kSeIdNone;
}

// Two blocks of ids: codes 0 to 16 give 27 to 43, and code 17 continues at 282.
uint32_t GetTableSoundId(uint32_t dwCode) {
  if (dwCode <= 16) return dwCode + 27;
  if (dwCode < kTableSoundCodes) return dwCode + 265;
  return kSeIdNone;
}

// Situations 15 and 16 are spoken lines from the voice files and exist for characters 0 to 46
// only; the rest are sound effects laid out character by character.
bool PlayCharacterCry(uint32_t dwCharacter, uint32_t dwSituation, float fVolume, float fPitch) {
  if (dwCharacter >= kSeCryCharacters || dwSituation >= kSeCrySituations) return false;
  if (dwSituation == 15 || dwSituation == 16) {
    const uint32_t dwVoice = kSpokenCryBase + 2 * dwCharacter + dwSituation;
    if (dwCharacter > kSpokenCryLastCharacter || dwVoice > kLastVoice) return false;
    return PlayVoice(dwVoice, 0, fVolume, 0.0f, fPitch);
  }
  return PlaySE(kSeCryFirst + kSeCrySituations * dwCharacter + dwSituation, fVolume, 0, nullptr, 0.0f, fPitch);
}

// Uses the position as given, so the caller has to map it to listener space beforehand.
bool PlayCharacterCry3D(uint32_t dwCharacter, uint32_t dwSituation, const float (&vPosition)[4], float fVolume,
                        float fPitch) {
  if (dwCharacter >= kSeCryCharacters || dwSituation >= kSeCrySituations) return false;
  if (dwSituation == 15 || dwSituation == 16) {
    const uint32_t dwVoice = kSpokenCryBase + 2 * dwCharacter + dwSituation;
    if (dwCharacter > kSpokenCryLastCharacter || dwVoice > kLastVoice) return false;
    return PlayVoice3D(dwVoice, vPosition, fVolume, fPitch);
  }
  return PlaySEPositional(vPosition, kSeCryFirst + kSeCrySituations * dwCharacter + dwSituation, 0, nullptr,
                          fVolume, fPitch);
}

// The actor's own record settles both the character and the path: a player's actor is heard plain
// and the position is ignored, while others sound at the position.
bool PlayActorCry(int32_t nActor, uint32_t dwSituation, const float (&vPosition)[4], float fVolume, float fPitch) {
  S_BATTLE_SOUND_ACTOR actor{};
  bool bFound = false;
  const int32_t nCharacter = CryCharacter(nActor, &actor, &bFound);
  if (nCharacter < 0 || nCharacter >= static_cast<int32_t>(kSeCryCharacters)) return false;
  const uint32_t dwCharacter = static_cast<uint32_t>(nCharacter);
  if (IsPlayerActor(actor, bFound)) return PlayCharacterCry(dwCharacter, dwSituation, fVolume, fPitch);
  return PlayCharacterCry3D(dwCharacter, dwSituation, vPosition, fVolume, fPitch);
}

bool PlayActionSound2D(uint32_t dwCode, int32_t nActor, float fVolume, float fPitch, uint32_t* pdwHandle) {
  if (pdwHandle) *pdwHandle = 0;
  if (IsCryCode(dwCode)) {
    const float vOrigin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    return PlayActorCry(nActor, dwCode - kActionCryFirst, vOrigin, fVolume, fPitch);
  }
  const uint32_t dwId = GetActionSoundId(dwCode);
  if (dwId == kSeIdNone) return false;
  return PlaySE(dwId, fVolume, kSeFlagUrgent, pdwHandle, 0.0f, fPitch);
}

bool PlayActionSound3D(uint32_t dwCode, int32_t nActor, const float (&vPosition)[4], float fVolume, float fPitch,
                       uint32_t* pdwHandle) {
  if (pdwHandle) *pdwHandle = 0;
  // Returns without touching the handle again, so it stays 0 for cries.
  if (IsCryCode(dwCode)) return PlayActorCry(nActor, dwCode - kActionCryFirst, vPosition, fVolume, fPitch);
  const uint32_t dwId = GetActionSoundId(dwCode);
  if (dwId == kSeIdNone) return false;
  return PlaySEPositional(vPosition, dwId, 0, pdwHandle, fVolume, fPitch);
}

// Expects a mapped position, and volume and pitch already varied; PlayActionSound does both before
// calling this.
bool PlayActorActionSound(uint32_t dwCode, int32_t nActor, const float (&vPosition)[4], float fVolume, float fPitch,
                          uint32_t* pdwHandle) {
  if (IsHeardPlain(nActor)) return PlayActionSound2D(dwCode, nActor, fVolume, fPitch, pdwHandle);
  return PlayActionSound3D(dwCode, nActor, vPosition, fVolume, fPitch, pdwHandle);
}

// Does the variation and mapping for PlayActorTableSound, which takes its values as final. No
// handle is returned or tracked.
bool PlayTableSound(uint32_t dwCode, int32_t nActor, const float (&vPosition)[4], float fVolume) {
  const uint32_t dwId = GetTableSoundId(dwCode);
  if (dwId == kSeIdNone) return false;
  const float fVaried = RandomVolume(static_cast<int32_t>(dwId), fVolume);
  const float fPitch = RandomPitchOffset(static_cast<int32_t>(dwId));
  float vMapped[4];
  MapPosition(vPosition, vMapped);
  return PlayActorTableSound(dwCode, nActor, vMapped, fVaried, fPitch);
}

bool PlayTableSound2D(uint32_t dwCode, float fVolume, float fPitch) {
  const uint32_t dwId = GetTableSoundId(dwCode);
  if (dwId == kSeIdNone) return false;
  return PlaySE(dwId, fVolume, kSeFlagUrgent, nullptr, 0.0f, fPitch);
}

bool PlayActorTableSound(uint32_t dwCode, int32_t nActor, const float (&vPosition)[4], float fVolume, float fPitch) {
  if (IsHeardPlain(nActor)) return PlayTableSound2D(dwCode, fVolume, fPitch);
  const uint32_t dwId = GetTableSoundId(dwCode);
  if (dwId == kSeIdNone) return false;
  return PlaySEPositional(vPosition, dwId, 0, nullptr, fVolume, fPitch);
}

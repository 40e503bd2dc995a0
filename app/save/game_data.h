// The game data: everything the game keeps between runs. Its persistent part is one
// plain image of 212,248 bytes, and the save file "save.dat" is exactly that image:
// options, unlocked music and movies, twenty campaign save slots, the records of the
// 41 characters, 45 scenarios, 17 campaigns and 8 horses, the challenge rankings and
// one interim save of a battle in progress.
//
// Two instances exist: the current game data (GetGameData) and the save-data worker's
// copy, which serves as the file buffer. Both are the image itself: no pointers, every
// byte a member, so copying the object copies the save file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "app/save/chara_record.h"
#include "app/save/horse_record.h"
#include "app/save/interim_save.h"
#include "app/save/save_range.h"

constexpr uint32_t kGameDataImageSize = 212248;
// Written by the constructor, never read.
constexpr uint32_t kGameDataVersion = 0x07090400u;

constexpr uint32_t kSaveSlotCount = 20;
constexpr uint32_t kSaveSlotNone = 20;  // last used slot when none was used
constexpr uint32_t kScenarioCount = 45;
constexpr uint32_t kCampaignCount = 17;
constexpr int32_t kCampaignNone = 17;
constexpr int32_t kDifficultyCount = 5;
constexpr int32_t kDifficultyNone = 5;
constexpr int32_t kCampaignStepCount = 6;
constexpr int32_t kCampaignStepFinished = 6;
constexpr uint32_t kArmyGroupCount = 4;

constexpr uint32_t kRankingCourseCount = 5;
constexpr uint32_t kRankingPlaceCount = 10;
// The course ranked by time, smallest first; the others rank values, largest first.
constexpr uint32_t kRankingTimeCourse = 2;
// InsertRankingEntry's answer when the entry did not enter the list.
constexpr uint32_t kRankingNotEntered = 10;

constexpr uint32_t kMusicRowCount = 40;
// Movies that can be unlocked: numbers 3 to 172, bits 0 to 169.
constexpr uint32_t kFirstEventMovie = 3;
constexpr uint32_t kLastEventMovie = 172;
constexpr uint32_t kEventBitCount = kLastEventMovie - kFirstEventMovie + 1;

constexpr int32_t kResolutionCount = 11;
// Longest battle time in frames (90 minutes at 60 frames per second).
constexpr uint32_t kStageTimeMax = 324000;

// The rows of a player's key configuration screen, with the word the screen copies
// along with them. Their meaning belongs to that screen; the game data only keeps them.
struct S_KEY_CONFIG_ROWS {
  static constexpr uint32_t kRowCount = 16;
  int32_t m_aiRow[kRowCount];
  int32_t m_iExtra;
};
static_assert(sizeof(S_KEY_CONFIG_ROWS) == 68);

// The options, 264 bytes at the start of the image. Member initialisers are the
// defaults of a new game data.
struct S_GAME_SETTINGS {
  S_KEY_CONFIG_ROWS m_aKeyConfig[2] = {{{13, 20, 20, 4, 20, 20, 5, 20, 8, 14, 11, 12, 10, 7, 6, 9}, 0},
                                       {{13, 20, 20, 4, 20, 20, 5, 20, 8, 14, 11, 12, 10, 7, 6, 9}, 0}};
  int32_t m_aiCameraInvertV[2] = {0, 0};  // 1 = the player's camera is inverted up/down
  int32_t m_aiCameraInvertH[2] = {0, 0};  // 1 = inverted left/right
  int32_t m_aiVibrationOff[2] = {0, 0};
  int32_t m_iSubtitlesOff = 0;
  int32_t m_iMinimap = 0;  // 0 to 2, copied into the battle HUD
  int32_t m_iEffectVolume = 15;  // 0 to 15 each
  int32_t m_iMusicVolume = 15;
  int32_t m_iVoiceVolume = 15;
  uint8_t m_abyMusicUnlock[5] = {};   // bit i: row i of the music table
  uint8_t m_abyEventUnlock[22] = {};  // bit i: movie number i + 3
  uint8_t m_byPadding = 0;
  int32_t m_iResolution = 2;  // 0 to 10
  int32_t m_iWindowed = 1;
  int32_t m_iFrameSkipOff = 0;      // not 0: the battle never drops a picture to catch up
  int32_t m_iBrightness = 8;        // 0 to 15
  int32_t m_iAntialiasOff = 1;      // 0 = four-sample multisampling in full screen
  int32_t m_iTextureFilter = 2;     // 0 anisotropic where allowed, 1 and 2 linear
  int32_t m_iGraphicsPreset = 1;    // 0 to 2 from the first-run defaults; 3 keeps them from running
  int32_t m_iActorDetailLimit = 1;  // 0 all detailed, 1 the 36 nearest, 2 the 24 nearest
  int32_t m_iViewDistance = 2;      // 0 far, 1 middle, 2 near
  int32_t m_iModelDetail = 0;       // 0 full, 1 and 2 reduced
  int32_t m_iTextureDetail = 0;     // largest mip levels dropped when model textures load
  int32_t m_iStageDetailOff = 0;
  int32_t m_iFloatTargetOff = 0;    // 0 = post effects use 16-bit float render targets
  int32_t m_iReducedShaders = 0;    // 0 to 2; not 0 selects the simpler shader paths
};
static_assert(sizeof(S_GAME_SETTINGS) == 264);
static_assert(offsetof(S_GAME_SETTINGS, m_aKeyConfig) == 0);
static_assert(offsetof(S_GAME_SETTINGS, m_aiCameraInvertV) == 136);
static_assert(offsetof(S_GAME_SETTINGS, m_aiCameraInvertH) == 144);
static_assert(offsetof(S_GAME_SETTINGS, m_aiVibrationOff) == 152);
static_assert(offsetof(S_GAME_SETTINGS, m_iSubtitlesOff) == 160);
static_assert(offsetof(S_GAME_SETTINGS, m_iMinimap) == 164);
static_assert(offsetof(S_GAME_SETTINGS, m_iEffectVolume) == 168);
static_assert(offsetof(S_GAME_SETTINGS, m_iMusicVolume) == 172);
static_assert(offsetof(S_GAME_SETTINGS, m_iVoiceVolume) == 176);
static_assert(offsetof(S_GAME_SETTINGS, m_abyMusicUnlock) == 180);
static_assert(offsetof(S_GAME_SETTINGS, m_abyEventUnlock) == 185);
static_assert(offsetof(S_GAME_SETTINGS, m_byPadding) == 207);
static_assert(offsetof(S_GAME_SETTINGS, m_iResolution) == 208);
static_assert(offsetof(S_GAME_SETTINGS, m_iWindowed) == 212);
static_assert(offsetof(S_GAME_SETTINGS, m_iFrameSkipOff) == 216);
static_assert(offsetof(S_GAME_SETTINGS, m_iBrightness) == 220);
static_assert(offsetof(S_GAME_SETTINGS, m_iAntialiasOff) == 224);
static_assert(offsetof(S_GAME_SETTINGS, m_iTextureFilter) == 228);
static_assert(offsetof(S_GAME_SETTINGS, m_iGraphicsPreset) == 232);
static_assert(offsetof(S_GAME_SETTINGS, m_iActorDetailLimit) == 236);
static_assert(offsetof(S_GAME_SETTINGS, m_iViewDistance) == 240);
static_assert(offsetof(S_GAME_SETTINGS, m_iModelDetail) == 244);
static_assert(offsetof(S_GAME_SETTINGS, m_iTextureDetail) == 248);
static_assert(offsetof(S_GAME_SETTINGS, m_iStageDetailOff) == 252);
static_assert(offsetof(S_GAME_SETTINGS, m_iFloatTargetOff) == 256);
static_assert(offsetof(S_GAME_SETTINGS, m_iReducedShaders) == 260);

// The latest result of one step of a campaign.
struct S_STAGE_RESULT {
  uint32_t m_dwScore = 0;             // at most 99,999
  uint32_t m_dwKoCount = 0;           // at most 9,999
  uint32_t m_dwTime = kStageTimeMax;  // frames, at most 324,000
  uint8_t m_byCleared = 0;
  uint8_t m_byObjectives = 0;         // bits 0 to 2: the battle's conditions achieved
  uint8_t m_abyPadding[2] = {};
};
static_assert(sizeof(S_STAGE_RESULT) == 16);
static_assert(offsetof(S_STAGE_RESULT, m_byCleared) == 12);

// A campaign save slot; also the game flow's save block. Member initialisers are the
// cleared values.
struct S_SAVE_SLOT {
  int32_t m_iYear = 0;  // local time of the save
  int32_t m_iMonth = 0;
  int32_t m_iDay = 0;
  int32_t m_iHour = 0;
  int32_t m_iMinute = 0;
  S_STAGE_RESULT m_aStage[kCampaignStepCount];
  int32_t m_iCampaign = kCampaignNone;      // 0 to 16; 17 = none
  int32_t m_iDifficulty = kDifficultyNone;  // 0 to 4; 5 = none
  int32_t m_iStep = 0;                      // 0 to 5; 6 = campaign finished
  int32_t m_iHorse = static_cast<int32_t>(kHorseNone);  // the first player's horse, 0 to 7; 8 = none
};
static_assert(sizeof(S_SAVE_SLOT) == 132);
static_assert(offsetof(S_SAVE_SLOT, m_aStage) == 20);
static_assert(offsetof(S_SAVE_SLOT, m_iCampaign) == 116);
static_assert(offsetof(S_SAVE_SLOT, m_iDifficulty) == 120);
static_assert(offsetof(S_SAVE_SLOT, m_iStep) == 124);
static_assert(offsetof(S_SAVE_SLOT, m_iHorse) == 128);

// A scenario's best free-mode results.
struct S_SCENARIO_RECORD {
  uint32_t m_dwScore = 0;             // best, at most 99,999
  uint32_t m_dwKoCount = 0;           // best, at most 9,999
  uint32_t m_dwTime = kStageTimeMax;  // best (smallest) in frames
  uint8_t m_byCleared = 0;
  uint8_t m_byObjectives = 0;  // bits 0 to 2, accumulated
  uint8_t m_abyPadding0[2] = {};
  uint8_t m_byAvailable = 0;  // can be chosen in free mode
  uint8_t m_abyPadding1[3] = {};
};
static_assert(sizeof(S_SCENARIO_RECORD) == 20);
static_assert(offsetof(S_SCENARIO_RECORD, m_byCleared) == 12);
static_assert(offsetof(S_SCENARIO_RECORD, m_byAvailable) == 16);

struct S_CAMPAIGN_RECORD {
  uint8_t m_byAvailable = 0;
  uint8_t m_byCompleted = 0;
  uint8_t m_abyPadding[2] = {};
};
static_assert(sizeof(S_CAMPAIGN_RECORD) == 4);

struct S_RANKING_ENTRY {
  uint16_t m_wValue = 0;
  uint8_t m_byCharaId = static_cast<uint8_t>(kCharaNone);  // 41 = none
  uint8_t m_byFlag = 0;
};
static_assert(sizeof(S_RANKING_ENTRY) == 4);

// What the graphics tier and the first-run defaults need to know of the graphics
// device and adapter. The application's start-up fills it from the device.
struct S_DEVICE_FACTS {
  bool m_bCapsValid = false;         // the application holds the device's caps
  bool m_bDeviceExists = false;      // the graphics device object exists
  bool m_bDirect3DExists = false;    // a Direct3D object exists or could be created
  uint32_t m_dwPixelShaderMajor = 0;
  uint32_t m_dwMaxAnisotropy = 0;
  // Adapter 0 can render into A16B16G16R16F surfaces on an X8R8G8B8 display.
  bool m_bFloatTargetSupported = false;
  char m_szAdapterDescription[512] = {};  // adapter 0's description, zero-terminated
};

// Where a loaded image holds a value out of its range: the part of the image, the
// record's number in it (-1 for a part that is no table) and the value's name (null:
// every value is in range).
struct S_SAVE_VALUE_FAULT {
  const char* pszPart = nullptr;
  int32_t iRecord = -1;
  const char* pszValue = nullptr;
};

// Puts back in range the values of a save slot (or the game flow's save block) that the
// game uses as an index, an id or a mode (campaign, difficulty, step, horse): each gets
// its cleared value, noted in the pass. The steps' cleared flags act on "not 0" and
// are read as they are.
void KeepSaveSlotInRange(S_SAVE_SLOT& slot, CSaveRangePass& pass);
// The name of the first value KeepSaveSlotInRange would change; null when there is none.
const char* FindSaveSlotValueOutOfRange(const S_SAVE_SLOT& slot);

// Set by the start-up when a save file is there that could not be taken at all (of
// another size, or unreadable): the first-run defaults then run as they do without one,
// since nothing of that file reaches the game data.
void SetSaveFileUnusable(bool bUnusable);

class CGameData {
 public:
  // A new game data: default settings, cleared slots, reset records, default rankings,
  // the starting characters, campaigns and horses.
  CGameData();

  // The image, exactly the bytes of the save file.
  uint8_t* GetImage() { return reinterpret_cast<uint8_t*>(this); }
  const uint8_t* GetImage() const { return reinterpret_cast<const uint8_t*>(this); }

  // Replaces the image with a save file's bytes: nSize must be the image size (else
  // false and nothing changed). Then RepairValuesOutOfRange: every value in range is
  // kept as the file holds it, each one out of range gets its default, an interim save
  // its owners cannot resume from is dropped; each repair is named on the debug output
  // and, with pLog, recorded there (the log is cleared first).
  bool AssignLoadedImage(const void* pImage, size_t nSize, CSaveRepairLog* pLog = nullptr);
  // Gives every value that the game uses as an index, a count, an id or a mode and
  // that lies outside its range its default (options: the new game data's; slots: the
  // cleared value; records: the reset value; rankings: no officer; last slot: none),
  // clears the bits of the bit sets past their tables and drops (makes not valid) an
  // interim save in which an owner's check finds a value out of range. Values the game
  // reads as they are (flags acting on "not 0", a view distance above 2) stay. Notes
  // each repair in pLog (may be null); returns how many there were.
  uint32_t RepairValuesOutOfRange(CSaveRepairLog* pLog);
  // The first value RepairValuesOutOfRange would change; its pszValue is null when
  // there is none.
  S_SAVE_VALUE_FAULT FindValueOutOfRange() const;

  // The record of a character; ids above 40 give character 0's.
  S_CHARA_RECORD* GetCharaRecord(uint32_t dwId);
  // A stall's horse; indexes above 7 give horse 0.
  S_HORSE_RECORD* GetHorseRecord(uint32_t dwIndex);

  // Sets the bit of the first music-table row that holds the track; a track in no row
  // changes nothing.
  void UnlockMusic(uint32_t dwTrack);
  // Sets the bit of a movie number 3 to 172; other numbers change nothing.
  void UnlockEvent(uint32_t dwMovie);
  // Bit 0 to 169 (movie number - 3); false for other bits.
  bool IsEventUnlocked(uint32_t dwBit) const;

  // Completed campaigns whose character belongs to the army group; 0 while the battle
  // rules are not registered.
  uint32_t CountCompletedCampaigns(uint32_t dwGroup) const;
  bool IsAnyCampaignCompleted() const;
  // Each of the army groups 0 to 3 has at least one completed campaign.
  bool AreAllGroupsCompleted() const;

  // Copies slot 0 to 19 into the game flow's save block and makes it the last used
  // slot; other slots do nothing.
  void LoadSaveSlot(uint32_t dwSlot, S_SAVE_SLOT* pSaveBlock);
  // Stamps the save block with the local time, copies it into slot 0 to 19 and makes
  // that the last used slot; other slots do nothing.
  void StoreSaveSlot(uint32_t dwSlot, S_SAVE_SLOT* pSaveBlock);

  // Inserts an entry into course 0 to 4 behind the entries it ties with; returns its
  // place 0 to 9, or 10 when it did not enter (or the course does not exist).
  uint32_t InsertRankingEntry(uint32_t dwCourse, const S_RANKING_ENTRY& entry);

  // Values of the resolution index; outside 0 to 10: 1024, 576 and 768.
  int32_t GetResolutionWidth() const;
  int32_t GetResolutionHeight() const;  // the 16:9 picture height
  int32_t GetDisplayModeHeight() const;

  // Stores the antialiasing-off setting; always 1 while the application is windowed.
  void SetAntialiasingSetting(int32_t iValue, bool bApplicationWindowed);
  // Stores the float-render-target-off setting: asked for 0 with a device, it becomes 0
  // only when adapter 0 can render into 16-bit float surfaces, else 1; any other
  // value, or no device, is stored as it is.
  void SetFormatDependentOption(int32_t iValue, const S_DEVICE_FACTS& facts);
  // Writes the default row values of the key configuration screen.
  static void ResetKeyConfigRows(int32_t (&aiRows)[S_KEY_CONFIG_ROWS::kRowCount]);

  // On a first run (caps present, graphics preset not 3, no save file, or one that
  // could not be taken: SetSaveFileUnusable) replaces the display options by defaults
  // for the hardware. True when it did.
  bool ApplyFirstRunDefaults(const S_DEVICE_FACTS& facts);

  S_GAME_SETTINGS m_Settings;
  S_SAVE_SLOT m_aSaveSlot[kSaveSlotCount];
  S_CHARA_RECORD m_aCharaRecord[kCharaCount];
  S_SCENARIO_RECORD m_aScenarioRecord[kScenarioCount];
  S_CAMPAIGN_RECORD m_aCampaignRecord[kCampaignCount];
  S_HORSE_RECORD m_aHorseRecord[kHorseRecordCount];
  char m_szText[13];  // empty; nothing reads it
  uint8_t m_byPadding0;
  S_RANKING_ENTRY m_aRanking[kRankingCourseCount][kRankingPlaceCount];
  uint8_t m_abyPadding1[2];
  CInterimSave m_InterimSave;
  uint32_t m_dwLastSlot;  // 0 to 19; 20 = none
  uint32_t m_dwVersion;
};
static_assert(sizeof(CGameData) == kGameDataImageSize);
static_assert(offsetof(CGameData, m_Settings) == 0);
static_assert(offsetof(CGameData, m_aSaveSlot) == 264);
static_assert(offsetof(CGameData, m_aCharaRecord) == 2904);
static_assert(offsetof(CGameData, m_aScenarioRecord) == 9792);
static_assert(offsetof(CGameData, m_aCampaignRecord) == 10692);
static_assert(offsetof(CGameData, m_aHorseRecord) == 10760);
static_assert(offsetof(CGameData, m_szText) == 11240);
static_assert(offsetof(CGameData, m_byPadding0) == 11253);
static_assert(offsetof(CGameData, m_aRanking) == 11254);
static_assert(offsetof(CGameData, m_abyPadding1) == 11454);
static_assert(offsetof(CGameData, m_InterimSave) == 11456);
static_assert(offsetof(CGameData, m_dwLastSlot) == 212240);
static_assert(offsetof(CGameData, m_dwVersion) == 212244);
// Every byte of the image is a member: copies and file images carry no stray padding.
static_assert(std::has_unique_object_representations_v<CGameData>);

// The current game data, built on first use and destroyed at exit.
CGameData* GetGameData();

// 0, 1 or 2 (2 the weakest): from the adapter description when the device has
// pixel-shader version 3 or higher. Records the pixel-shader version and whether the
// adapter is a GeForce for the readers below.
uint32_t GetGpuTier(const S_DEVICE_FACTS& facts);
// The device's pixel-shader major version as last recorded (0 before).
uint8_t GetPixelShaderMajorVersion();
// Whether the last GetGpuTier found a GeForce adapter.
bool IsGeForceAdapter();

// The attract loop's deck: a ring of demo-table row numbers on caller storage.
struct S_DEMO_DECK {
  uint8_t* m_pbyRows = nullptr;
  uint32_t m_dwCapacity = 0;
  uint32_t m_dwCount = 0;
  uint32_t m_dwHead = 0;
};
constexpr uint32_t kDemoRowCount = 15;

// Refills the deck with the demo rows whose scenario is available, in random order.
void CollectDemoCandidates(S_DEMO_DECK* pDeck, const CGameData& data);
// The next demo battle: a scenario and two of the row's unlocked characters (0 where
// there are not enough).
void PickDemoBattle(S_DEMO_DECK* pDeck, const CGameData& data, uint32_t* pdwScenario, uint32_t* pdwChara1,
                    uint32_t* pdwChara2);

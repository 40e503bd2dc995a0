// The battle sound manager: one per battle, in the sound pool. It binds the battle's
// sound banks, keeps the ambience, the crowd and the stage's point sounds going around
// the players, plays what actors, effects and events ask for (action and table sounds,
// character cries with their random variation), lowers effects and music while a
// spoken line plays, and in two-player battles carries sounds near the second player
// into the first player's listener space, since there is one listener.
//
// Sound-effect ids 0 to 1341; cries are 316 + 19 x character (0-53) + situation
// (0-18). Main thread only; nothing allocates once the manager is made.
#pragma once

#include <cstdint>

class IBattleSoundWorld;

inline constexpr uint32_t kBattleAmbienceCount = 17;
inline constexpr uint32_t kBattleAmbienceFirstId = 299;
inline constexpr uint32_t kBattleCrowdId = 315;
// The base assault plays the crowd's roar at its moving point.
inline constexpr uint32_t kBattleAssaultId = kBattleCrowdId;
inline constexpr uint32_t kBattlePointSlots = 10;
inline constexpr uint32_t kBattleDelayedCries = 10;
inline constexpr uint32_t kBattleTrackedSounds = 50;
inline constexpr uint32_t kBattleSoundNoRecord = 0xFFFF;
inline constexpr uint32_t kBattleSoundNoVariant = 255;
inline constexpr uint32_t kStageSoundFirstFile = 901;
inline constexpr uint32_t kStageSoundStages = 23;
inline constexpr uint32_t kStageSoundKinds = 39;
inline constexpr uint32_t kStageSoundFirstId = 260;
inline constexpr uint32_t kActionSoundCodes = 245;
inline constexpr uint32_t kTableSoundCodes = 21;
// Action codes that are a character's cry: situation = code - 210.
inline constexpr uint32_t kActionCryFirst = 210;
inline constexpr uint32_t kActionCryLast = 228;
inline constexpr uint32_t kCryCooldownFrames = 30;
inline constexpr uint32_t kDelayedCryFrames = 5;
inline constexpr float kDuckEffectsFactor = 0.84f;
inline constexpr float kDuckMusicFactor = 0.63f;
inline constexpr uint32_t kDuckFadeMs = 200;
inline constexpr uint32_t kDuckEndFadeMs = 400;
inline constexpr float kPointSoundRange = 5000.0f;
// Character number of an actor that has none of its own.
inline constexpr int32_t kDefaultCryCharacter = 41;

// One record of a stage's sound table.
struct S_STAGE_SOUND_RECORD {
  int32_t x, y, z;
  int32_t nKind;  // SE 260 + kind
};
static_assert(sizeof(S_STAGE_SOUND_RECORD) == 16);

class CBattleSoundManager {
 public:
  struct S_POINT_SLOT {
    uint32_t dwRecord;  // kBattleSoundNoRecord: free
    uint32_t dwHandle;
  };
  struct S_DELAYED_CRY {
    uint32_t dwCountdown;  // 0: free
    uint32_t dwSituation;
    float fVolume;
    int32_t nActor;
  };
  struct S_TRACKED {
    uint32_t dwId;  // 1342: free
    uint32_t dwHandle;
    float vPosition[4];
  };

  explicit CBattleSoundManager(IBattleSoundWorld* pWorld);
  virtual ~CBattleSoundManager();

  // Creation's steps.
  // The ambience handles cleared; bank 12 at port 3, bank slot 2.
  void BindBattleBank();
  // The cry bank of each of the battle's characters 0 to 50; false when one fails.
  bool BindOfficerBanks();
  // Archive file 901 + stage into the sound pool, then checked (SetStageTable); false
  // for a stage above 22, a missing file or a table that fails the check.
  bool LoadStageTable(uint32_t dwStage);
  // Takes the image (kept, not copied; the caller keeps it alive) and finds both
  // variants' records. The directory and each variant's offset and size are checked
  // against the image: a variant that starts outside it is empty, records past its end
  // and a partial last record are dropped. False (no point sounds) when the directory
  // does not fit; the reason goes to the debug output.
  bool SetStageTable(const uint8_t* pbyImage, uint32_t dwSize);
  uint32_t GetStageRecordCount(uint32_t dwVariant) const;
  S_STAGE_SOUND_RECORD GetStageRecord(uint32_t dwVariant, uint32_t dwIndex) const;

  // Volumes: the settings times the factors; a music fade of at least 1 ms.
  void ApplyVolumes(uint32_t dwFadeMs);
  void SetMenuFactor(float fFactor) { m_fMenuFactor = fFactor; }
  // Effects and music lowered while the voice channel (0 or 1) speaks.
  void DuckForVoice(int32_t nChannel);
  // Back to full volume once the ducking voice neither waits nor plays.
  void EndDuck();

  // Once per battle frame: the ducking's end, then (unless the quiet mode bit is set)
  // ambience, crowd, delayed cries, cry cooldowns, tracked sounds, the table variant
  // and point sounds.
  void Update();
  void UpdateAmbience();
  void UpdateCrowd();
  void UpdateDelayedCries();
  void UpdateTrackedSounds();
  void UpdatePointSounds();
  // Once per battle frame from the actors' pass: the two-player matrix, then the
  // listener.
  void UpdateTwoPlayerMapping();
  // The position to hand to the library: with two players, a position nearer the
  // second player is carried into the first player's frame.
  void MapToListenerSpace(const float (&vPosition)[4], float (&vOut)[4]) const;
  // Keeps a playing sound among the tracked ones (two-player battles only).
  bool TrackSound(uint32_t dwId, uint32_t dwHandle, const float (&vPosition)[4]);

  bool PlaySEAt(const float (&vPosition)[4], uint32_t* pdwHandle, float fVolume, float fPitch, uint32_t dwId,
                uint32_t dwFlags);
  // The moving sound of a base assault, one at a time: the battle crowd's roar, looping at
  // the assault's point. It is heard only when the assaulted base's side or a side
  // hostile to it is a player's, and only while a player is within the positional
  // range; a new start replaces it, and it fades out when the moves stop coming (the AI
  // ends the assault) or no player is near.
  void StartAssaultSound(float fRange, const float (&vStart)[4], const float (&vTarget)[4], uint32_t dwSide,
                         uint32_t dwHostileMask);
  void MoveAssaultSound(const float (&vPoint)[4]);
  void UpdateAssaultSound();
  uint32_t GetAssaultHandle() const { return m_dwAssault; }
  bool PlayActionSound(uint32_t dwCode, const float (&vPosition)[4], int32_t nActor, float fVolume,
                       uint32_t* pdwHandle);
  void PlayCharacterVoice(int32_t nActor, uint32_t dwSituation, float fVolume);
  void QueueCharacterVoice(int32_t nActor, uint32_t dwSituation, float fVolume);

  // The point sounds' chances come from a generator of their own (the game's generator
  // formula), seeded from the game's at creation: whether a point sound still plays
  // follows the sound device's clock, so its draws must not move the battle's.
  void SetPointSoundSeed(uint32_t dwSeed) { m_dwPointSeed = dwSeed; }
  uint32_t GetPointSoundSeed() const { return m_dwPointSeed; }

  IBattleSoundWorld* GetWorld() const { return m_pWorld; }
  // Read by tests.
  uint32_t GetAmbienceHandle(uint32_t dwIndex) const { return m_adwAmbience[dwIndex]; }
  uint32_t GetCrowdHandle() const { return m_dwCrowd; }
  const S_POINT_SLOT& GetPointSlot(uint32_t n) const { return m_aPoint[n]; }
  const S_DELAYED_CRY& GetDelayedCry(uint32_t n) const { return m_aDelayed[n]; }
  const S_TRACKED& GetTracked(uint32_t n) const { return m_aTracked[n]; }
  uint32_t GetCryCooldown(uint32_t dwPlayer) const { return m_adwCryCooldown[dwPlayer & 1]; }
  int32_t GetDuckChannel() const { return m_nDuckChannel; }
  float GetEffectsFactor() const { return m_fEffectsFactor; }
  float GetDuckFactor() const { return m_fDuckFactor; }
  float GetMenuFactor() const { return m_fMenuFactor; }
  uint32_t GetVariant() const { return m_dwVariant; }
  const float (&GetMatrix() const)[4][4] { return m_mMapping; }
  uint8_t* GetStageImage() const { return m_pbyStage; }

 private:
  friend bool CreateBattleSound(IBattleSoundWorld* pWorld);
  friend void DestroyBattleSound();
  void FreeStageTable();

  IBattleSoundWorld* m_pWorld;
  uint32_t m_adwAmbience[kBattleAmbienceCount];
  int32_t m_nDuckChannel = -1;
  uint32_t m_dwCrowd = 0;
  uint8_t* m_pbyStage = nullptr;  // the file image in the sound pool, when loaded here
  const uint8_t* m_pbyRecords[2] = {nullptr, nullptr};
  uint32_t m_adwRecordCount[2] = {0, 0};
  S_POINT_SLOT m_aPoint[kBattlePointSlots];
  S_DELAYED_CRY m_aDelayed[kBattleDelayedCries];
  uint32_t m_adwCryCooldown[2] = {0, 0};
  S_TRACKED m_aTracked[kBattleTrackedSounds];
  float m_mMapping[4][4];
  float m_fEffectsFactor = 1.0f;
  float m_fDuckFactor = 1.0f;
  float m_fMenuFactor = 1.0f;
  uint32_t m_dwVariant = kBattleSoundNoVariant;
  uint32_t m_dwPointSeed = 0;
  // The base assault's sound: whether one runs, its point, the battle frame of its last
  // move and the playing handle (0 while out of reach).
  bool m_bAssault = false;
  float m_vAssault[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t m_dwAssaultMoved = 0;
  uint32_t m_dwAssault = 0;
};

CBattleSoundManager* GetBattleSound();
// Makes the manager in the sound pool over the battle's world (null: the battle's own)
// and runs its steps: the battle bank, the officers' cry banks, the stage table, the
// variant unchosen and the volumes. False when a step failed; the manager then stays
// with what was made. False without a sound device or pool room (no manager).
bool CreateBattleSound(IBattleSoundWorld* pWorld = nullptr);
// The battle's sounds stopped, the volumes back to the settings, the stage table
// freed, the battle's banks unbound; then the manager is deleted.
void DestroyBattleSound();

// The event script's voice on channel 0, with the ducking whether or not it loaded.
void PlayEventVoice(uint32_t dwVoice, float fVolume, float fPan, float fPitch);

// Sound ids with a random variation of volume and pitch.
bool HasRandomVariation(int32_t nId);
// For such ids one draw each: volume x (0.708 + 0.292 r), pitch r / 3 - 1/6 octaves
// (r = draw / 65536); other ids keep the volume and get pitch 0 without a draw.
float RandomVolume(int32_t nId, float fVolume);
float RandomPitchOffset(int32_t nId);

// The action sound table: the id of a code, kSeIdNone for none (codes 210-228 are cries
// and give none here; codes 245 and above give none).
uint32_t GetActionSoundId(uint32_t dwCode);
// The table sounds: codes 0-16 ids 27-43, 17-20 ids 282-285; none above.
uint32_t GetTableSoundId(uint32_t dwCode);

// Cries of a character (0-53) for a situation (0-18): 15 and 16 are spoken lines of the
// voice manager (characters up to 46), the rest sound effects.
bool PlayCharacterCry(uint32_t dwCharacter, uint32_t dwSituation, float fVolume, float fPitch);
bool PlayCharacterCry3D(uint32_t dwCharacter, uint32_t dwSituation, const float (&vPosition)[4], float fVolume,
                        float fPitch);
// An actor's cry: plain for a player's actor, else positional at the position.
bool PlayActorCry(int32_t nActor, uint32_t dwSituation, const float (&vPosition)[4], float fVolume, float fPitch);
// Action sounds by code; codes 210-228 go to the actor's cry.
bool PlayActionSound2D(uint32_t dwCode, int32_t nActor, float fVolume, float fPitch, uint32_t* pdwHandle);
bool PlayActionSound3D(uint32_t dwCode, int32_t nActor, const float (&vPosition)[4], float fVolume, float fPitch,
                       uint32_t* pdwHandle);
bool PlayActorActionSound(uint32_t dwCode, int32_t nActor, const float (&vPosition)[4], float fVolume, float fPitch,
                          uint32_t* pdwHandle);
// Table sounds by code (a hit's sound).
bool PlayTableSound(uint32_t dwCode, int32_t nActor, const float (&vPosition)[4], float fVolume);
bool PlayTableSound2D(uint32_t dwCode, float fVolume, float fPitch);
bool PlayActorTableSound(uint32_t dwCode, int32_t nActor, const float (&vPosition)[4], float fVolume, float fPitch);

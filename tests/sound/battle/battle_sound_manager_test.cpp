// The battle sound manager over the real sound managers and a battle world of the
// test's own: the tables, the stage table's checks, creation and destruction, ducking,
// the update's steps (ambience, crowd, cries, point sounds, two-player mapping).
#include "sound/battle/battle_sound_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "app/core/game_random.h"
#include "engine/sound/objects/sound_device.h"
#include "sound/battle/battle_sound_world.h"
#include "sound/effects/se_manager.h"
#include "sound/voices/voice_manager.h"
#include "tests/sound/sound_managers_fixture.h"
#include "tests/support/random_draws.h"
#include "tools/sound/se_data_writer.h"
#include "tools/sound/stage_sound_writer.h"

namespace sound_managers_test {
namespace {

using test_support::SeedDrawing;

// A battle world the test sets up field by field.
class CTestSoundWorld final : public IBattleSoundWorld {
 public:
  uint32_t GetModeFlags() override { return dwFlags; }
  uint32_t GetBattleFrame() override { return dwFrame; }
  bool IsBattleLoaded() override { return bLoaded; }
  uint32_t GetStage() override { return dwStage; }
  // Ids past nMax are dropped and the count of those written is returned, so the caller's buffer
  // is never overrun.
  uint32_t CollectCharacters(uint32_t* pdwOut, uint32_t nMax) override {
    uint32_t n = 0;
    for (uint32_t c : characters) {
      if (n < nMax) pdwOut[n++] = c;
    }
    return n;
  }
  // A player index above 1 or an absent player gives false and leaves v untouched. By default only
  // the first player is there, so tests of two players must set abPlayer[1] as well as the mode
  // flag.
  bool GetPlayerPosition(uint32_t dwPlayer, float (&v)[4]) override {
    if (dwPlayer > 1 || !abPlayer[dwPlayer]) return false;
    std::memcpy(v, avPlayer[dwPlayer], sizeof v);
    return true;
  }
  // The mask keeps the index inside the two yaws, so view 2 would read view 0's yaw again.
  float GetViewYaw(uint32_t dwView) override { return afYaw[dwView & 1]; }
  bool GetAreaAt(const float (&v)[4], S_BATTLE_SOUND_AREA* pArea) override {
    (void)v;
    if (!bArea) return false;
    *pArea = area;
    return true;
  }
  bool IsInActiveAreaMarker(const float (&v)[4]) override {
    (void)v;
    return bMarker;
  }
  // The place is ignored and only side 0 reports officers, so a sum over the sides gives
  // dwOfficers once and not once per side. The radius is kept so that a test can check what was
  // asked for.
  uint32_t CountOfficers(uint32_t x, uint32_t z, uint32_t r, uint32_t side) override {
    (void)x, (void)z;
    lastRadius = r;
    return side == 0 ? dwOfficers : 0;
  }
  // A negative index or one past the list gives false, so with the default empty list no actor
  // exists.
  bool GetActor(int32_t nActor, S_BATTLE_SOUND_ACTOR* p) override {
    if (nActor < 0 || nActor >= static_cast<int32_t>(actors.size())) return false;
    *p = actors[nActor];
    return true;
  }
  bool UsesSecondStageVariant() override { return bSecondVariant; }
  bool IsPlayerSide(uint32_t dwSide) override { return dwSide < 3 && abPlayerSide[dwSide]; }
  // Only counts the calls. The mapping test reads the count to see that the listener was
  // refreshed.
  void UpdateListener() override { ++nListenerUpdates; }

  uint32_t dwFlags = 0;
  uint32_t dwFrame = 1;
  bool bLoaded = true;
  uint32_t dwStage = 0;
  std::vector<uint32_t> characters{0, 1, 53};
  bool abPlayer[2] = {true, false};
  bool abPlayerSide[3] = {true, false, false};
  // The players stand 49000 apart in x and in z, so a point a few hundred units from one is
  // plainly nearer to that one. The fourth component is 1 so that a matrix's translation applies
  // to the position.
  float avPlayer[2][4] = {{1000.0f, 0.0f, 1000.0f, 1.0f}, {50000.0f, 0.0f, 50000.0f, 1.0f}};
  float afYaw[2] = {0.0f, 0.0f};
  bool bArea = false;
  // This area starts no ambience by itself: with it the "marker elsewhere" case on stage 4 expects
  // no sound at all. Tests change single values from here.
  S_BATTLE_SOUND_AREA area{255, {3, 3, 3}, 20};
  bool bMarker = false;
  uint32_t dwOfficers = 0;
  uint32_t lastRadius = 0;
  std::vector<S_BATTLE_SOUND_ACTOR> actors;
  bool bSecondVariant = false;
  int nListenerUpdates = 0;
};

// Built once on the first call and shared by the tests, since building the sound data is the
// costly part. The ids cover 0-56, 260-315 and all 19 cries of the listed characters, so a sound a
// test expects has data behind it.
const S_SOUND_FILES& BattleSoundFiles() {
  static const S_SOUND_FILES files = [] {
    S_SOUND_FILES out = TestSoundFiles();
    std::vector<uint32_t> ids;
    for (uint32_t id = 0; id <= 56; ++id) ids.push_back(id);
    for (uint32_t id = 260; id <= 315; ++id) ids.push_back(id);
    for (uint32_t c : {0u, 1u, 41u, 42u, 43u, 44u, 45u, 46u, 47u, 48u, 49u, 50u, 53u}) {
      // Cries follow each other in blocks of 19 per character: character 41 starts at 316 + 19 *
      // 41 = 1095, and the last cry of character 53 is 316 + 19 * 53 + 18 = 1341.
      for (uint32_t s = 0; s < 19; ++s) ids.push_back(316 + 19 * c + s);
    }
    const tools::SeDataFiles se = tools::BuildSeDataFiles(tools::SeProgramsForIds(ids));
    out.seIndex = se.index;
    out.seData = se.data;
    // The first stage's file holds two records in variant 0 and one in variant 1. The creation
    // test relies on these unequal counts to tell the variants apart.
    out.extra[tools::kStageSoundFirstFileId] =
        tools::BuildStageSoundFile({{1000, 0, 1200, 0}, {1000, 0, 1400, 5}}, {{1000, 0, 1000, 7}});
    return out;
  }();
  return files;
}

class BattleSoundManagerTest : public SoundManagersTest {
 protected:
  // A fatal failure inside the base SetUp only leaves that function, so it has to be asked for
  // here before going on. The baseline is read after the sound managers have started, so that what
  // they hold is not counted as the battle's.
  void SetUp() override {
    SoundManagersTest::SetUp();
    if (HasFatalFailure()) return;
    StartWith(BattleSoundFiles());
    m_dwPoolBaseline = m_pDevice->GetPool()->GetUsedSize();
  }
  // The battle manager goes first, while the managers it uses still exist. The pool must then be
  // back at its baseline, which makes every test of this fixture a leak check too. A test may
  // already have destroyed the manager, so destroying twice has to work.
  void TearDown() override {
    DestroyBattleSound();
    EXPECT_EQ(GetBattleSound(), nullptr);
    if (m_pDevice) {
      EXPECT_EQ(m_pDevice->GetPool()->GetUsedSize(), m_dwPoolBaseline);
    }
    SoundManagersTest::TearDown();
  }
  // Creation reads the world, for example its stage and characters, so a test that needs other
  // values there must set them before calling this. The world is a fixture member and so outlives
  // the manager.
  CBattleSoundManager& Create() {
    EXPECT_TRUE(CreateBattleSound(&m_World));
    return *GetBattleSound();
  }
  CSEManager& Se() { return *GetSEManager(); }
  // Handle 0 means no sound and never matches an entry. The result points into the effects
  // manager's own table, so it shows the state at the time of reading; tests ask again after an
  // update. A sound that is fading out is still found.
  const CSEManager::S_PLAYING* EntryOf(uint32_t dwHandle) {
    for (uint32_t i = 0; i < kSePlayingEntries; ++i) {
      if (dwHandle && Se().GetEntry(i).dwHandle == dwHandle) return &Se().GetEntry(i);
    }
    return nullptr;
  }

  CTestSoundWorld m_World;
  uint32_t m_dwPoolBaseline = 0;
};

TEST(BattleSoundTables, ActionSoundCodesByTheTable) {
  struct {
    // The pairs sit on the edges of runs with a constant offset: codes 0 and 9 both give code +
    // 17, 10 and 32 give code + 34, 33 and 100 give code + 65. A run that is one too long or too
    // short therefore fails at its edge. Codes without a sound give kSeIdNone.
    uint32_t dwCode, dwId;
  } const kCases[] = {
      {0, 17},    {9, 26},    {10, 44},   {32, 66},   {33, 98},   {100, 165}, {101, 167}, {165, 231},
      {166, kSeIdNone}, {167, 233}, {168, kSeIdNone}, {169, 235}, {171, 237}, {172, kSeIdNone}, {173, 239},
      {186, 252}, {187, kSeIdNone}, {188, 254}, {189, 259}, {190, 69}, {191, 70}, {192, 67}, {193, 68},
      {194, 71},  {209, 86},  {210, kSeIdNone}, {228, kSeIdNone}, {229, 87}, {230, 88}, {231, 166},
      {232, 255}, {233, 256}, {234, 89},  {236, 91},  {237, 257}, {238, 258}, {239, 92},  {244, 97},
      {245, kSeIdNone}, {0xFFFFFFFF, kSeIdNone},
  };
  for (const auto& c : kCases) EXPECT_EQ(GetActionSoundId(c.dwCode), c.dwId) << "code " << c.dwCode;
  // Two runs again: 0 to 16 give index + 27, and 17 to 20 give index + 265. Index 21 is the first
  // past the table.
  EXPECT_EQ(GetTableSoundId(0), 27u);
  EXPECT_EQ(GetTableSoundId(16), 43u);
  EXPECT_EQ(GetTableSoundId(17), 282u);
  EXPECT_EQ(GetTableSoundId(20), 285u);
  EXPECT_EQ(GetTableSoundId(21), kSeIdNone);
}

TEST(BattleSoundTables, RandomVariationRangesWithOneDrawPerCall) {
  // Both ends of each range are tried here and their outer neighbours below: 17-56, 63-97,
  // 100-230, 260-285 and 1095-1341. The last range begins with the first cry of character 41.
  for (int32_t nId : {17, 56, 63, 97, 100, 230, 260, 285, 1095, 1341}) EXPECT_TRUE(HasRandomVariation(nId)) << nId;
  for (int32_t nId : {-1, 0, 16, 57, 62, 98, 99, 231, 259, 286, 316, 1094, 1342}) {
    EXPECT_FALSE(HasRandomVariation(nId)) << nId;
  }
  // The smallest and the largest 16-bit draw, once for the volume and once for the pitch, used up
  // in this order by the four calls below.
  const uint32_t adwDraws[] = {0, 65535, 0, 65535};
  ASSERT_TRUE(QueueRandomDraws(adwDraws));
  const uint32_t dwSeed = GetRandomSeed();
  EXPECT_FLOAT_EQ(RandomVolume(17, 1.0f), 0.708f);
  // The factor is 0.708 + 0.292 * draw / 65536, so the largest draw comes just short of the full
  // volume. The pitch likewise starts at -1/6 and stays below +1/6.
  EXPECT_NEAR(RandomVolume(17, 0.5f), 0.5f * (0.708f + 0.292f * 65535.0f / 65536.0f), 1e-6f);
  EXPECT_FLOAT_EQ(RandomPitchOffset(17), -1.0f / 6.0f);
  EXPECT_LT(RandomPitchOffset(17), 1.0f / 6.0f);
  // Ids without variation keep the volume, get pitch 0 and draw nothing.
  SetRandomSeed(dwSeed);
  EXPECT_EQ(RandomVolume(316, 0.7f), 0.7f);
  EXPECT_EQ(RandomPitchOffset(-5), 0.0f);
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  // One plain draw from the same seed gives the state to compare with: RandomVolume must leave the
  // generator exactly there, no matter what value it drew.
  DrawRandom();
  const uint32_t dwOneDraw = GetRandomSeed();
  SetRandomSeed(dwSeed);
  RandomVolume(260, 1.0f);
  EXPECT_EQ(GetRandomSeed(), dwOneDraw);
}

// The stage table's words from a damaged file: the directory, the variants' offsets
// and sizes are held to the file.
TEST(BattleSoundTables, StageTableChecksEveryWordAgainstTheFile) {
  // The values 1 to 12 are all different, so a record read from the wrong place or with its fields
  // swapped shows up in the checks at the end.
  const std::vector<uint8_t> good =
      tools::BuildStageSoundFile({{1, 2, 3, 4}, {5, 6, 7, 8}}, {{9, 10, 11, 12}});
  // Takes the bytes by value, so each case damages its own copy and the good image stays whole for
  // the next one. dwAt is a byte offset and must leave room for four bytes.
  auto Put = [](std::vector<uint8_t> bytes, uint32_t dwAt, uint32_t dwValue) {
    std::memcpy(bytes.data() + dwAt, &dwValue, 4);
    return bytes;
  };
  // A bad directory fails the whole table, while a bad variant only loses its own records and
  // SetStageTable still returns true. Sizes are cut to what the file holds and only whole records
  // count: with records of four words, 40 bytes are two records and a half, so two. Values such as
  // 0xFFFFFFF0 would wrap round to a small number if an offset were simply added to them.
  struct {
    const char* pszName;
    std::vector<uint8_t> bytes;
    bool bOk;
    uint32_t n0, n1;
  } const kCases[] = {
      {"whole", good, true, 2, 1},
      {"directory past the end", Put(good, tools::kStageSoundDirectoryWord, 0xFFFFFFF0u), false, 0, 0},
      {"directory's words cut off", Put(good, tools::kStageSoundDirectoryWord, static_cast<uint32_t>(good.size()) - 8),
       false, 0, 0},
      {"variant 0 starts outside", Put(good, tools::StageSoundOffsetWord(0), 0x7FFFFFFFu), true, 0, 1},
      {"variant 1 size past the end", Put(good, tools::StageSoundSizeWord(1), 0xFFFFFFF0u), true, 2, 1},
      {"variant 0 partial record", Put(good, tools::StageSoundSizeWord(0), 40), true, 2, 1},
      {"head only", std::vector<uint8_t>(good.begin(), good.begin() + 6), false, 0, 0},
      {"cut inside the last variant", std::vector<uint8_t>(good.begin(), good.end() - 10), true, 2, 0},
      {"cut inside the first variant", std::vector<uint8_t>(good.begin(), good.end() - 20), true, 1, 0},
  };
  CTestSoundWorld world;
  for (const auto& c : kCases) {
    // A new manager for each case, so counts from the case before cannot hide a wrong result. It
    // is built directly and not through CreateBattleSound, because the table checks need no
    // running sound managers.
    CBattleSoundManager manager(&world);
    EXPECT_EQ(manager.SetStageTable(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.bOk) << c.pszName;
    EXPECT_EQ(manager.GetStageRecordCount(0), c.n0) << c.pszName;
    EXPECT_EQ(manager.GetStageRecordCount(1), c.n1) << c.pszName;
  }
  CBattleSoundManager manager(&world);
  ASSERT_TRUE(manager.SetStageTable(good.data(), static_cast<uint32_t>(good.size())));
  const S_STAGE_SOUND_RECORD r = manager.GetStageRecord(1, 0);
  EXPECT_EQ(r.x, 9);
  EXPECT_EQ(r.nKind, 12);
  EXPECT_EQ(manager.GetStageRecord(1, 1).nKind, 0) << "past the records: empty";
}

TEST_F(BattleSoundManagerTest, CreationBindsTheBattleBanksLoadsTheTableAndDestructionUndoesIt) {
  CBattleSoundManager& manager = Create();
  EXPECT_EQ(Se().GetBankAt(3, 2), 12);
  // Characters 0 and 1 get their cry banks on port 4; 53 has none.
  int nPort4 = 0;
  // A negative bank number marks an empty slot. The slots are counted and not compared one by one,
  // so the test does not depend on which slot a character gets.
  for (uint32_t s = 0; s < kSeBankSlots; ++s) nPort4 += Se().GetBankAt(4, s) >= 0;
  EXPECT_EQ(nPort4, 2);
  EXPECT_EQ(manager.GetStageRecordCount(0), 2u);
  EXPECT_EQ(manager.GetStageRecordCount(1), 1u);
  EXPECT_NE(manager.GetStageImage(), nullptr);
  EXPECT_EQ(manager.GetVariant(), kBattleSoundNoVariant);
  // Destroyed within the test so that the effects manager can still be asked which banks have
  // gone.
  DestroyBattleSound();
  EXPECT_EQ(Se().GetBankAt(3, 2), -1);
  for (uint32_t s = 0; s < kSeBankSlots; ++s) EXPECT_EQ(Se().GetBankAt(4, s), -1);
  // The cry banks of characters 41 to 50 stay for the whole game.
  int nPort5 = 0;
  for (uint32_t s = 0; s < kSeBankSlots; ++s) nPort5 += Se().GetBankAt(5, s) >= 0;
  EXPECT_EQ(nPort5, 10);
}

TEST_F(BattleSoundManagerTest, AStageWithoutATableFailsTheCreationButKeepsTheManager) {
  m_World.dwStage = 23;
  EXPECT_FALSE(CreateBattleSound(&m_World));
  // Creation reports failure but leaves a manager without records, so a caller has to destroy it
  // even after a false result. The second failure below leaves that to TearDown, whose pool check
  // then covers this path as well.
  ASSERT_NE(GetBattleSound(), nullptr);
  EXPECT_EQ(GetBattleSound()->GetStageRecordCount(0), 0u);
  DestroyBattleSound();
  m_World.dwStage = 1;  // no file 902 in the archive
  EXPECT_FALSE(CreateBattleSound(&m_World));
}

TEST_F(BattleSoundManagerTest, DuckingLowersEffectsAndMusicUntilTheVoiceHasEnded) {
  CBattleSoundManager& manager = Create();
  // Ducking is tied to a voice channel and takes effect at once, before any update. The effects
  // and the second factor are lowered by different amounts.
  manager.DuckForVoice(1);
  EXPECT_FLOAT_EQ(manager.GetEffectsFactor(), 0.84f);
  EXPECT_FLOAT_EQ(manager.GetDuckFactor(), 0.63f);
  manager.Update();  // channel 1 speaks nothing: back at once
  EXPECT_EQ(manager.GetDuckChannel(), -1);
  EXPECT_FLOAT_EQ(manager.GetEffectsFactor(), 1.0f);
  EXPECT_FLOAT_EQ(manager.GetDuckFactor(), 1.0f);

  // Background loading is off so that the voice's start does not hang on a load running beside the
  // test.
  GetVoiceManager()->SetBackgroundLoading(false);
  PlayEventVoice(0, 1.0f, 0.0f, 0.0f);  // a 0.3 s voice
  EXPECT_EQ(manager.GetDuckChannel(), 0);
  EXPECT_TRUE(GetVoiceManager()->GetChannel(0).dwFlags & kVoiceFlag40);
  uint32_t nDucked = 0;
  // The frame advances the sound first, then the update looks at whether the channel still speaks.
  // The limit of 200 turns a ducking that never ends into a failed check instead of an endless
  // loop.
  for (int i = 0; i < 200 && manager.GetDuckChannel() == 0; ++i) {
    Frame();
    manager.Update();
    ++nDucked;
  }
  EXPECT_EQ(manager.GetDuckChannel(), -1);
  // The lower bound tells a real wait for the voice from the immediate end seen with the silent
  // channel above.
  EXPECT_GT(nDucked, 10u) << "ducked while the voice played";
  EXPECT_FLOAT_EQ(manager.GetDuckFactor(), 1.0f);
  // A voice that does not exist still ducks, and ends at the next update.
  PlayEventVoice(3000, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(manager.GetDuckChannel(), 0);
  manager.Update();
  EXPECT_EQ(manager.GetDuckChannel(), -1);
}

TEST_F(BattleSoundManagerTest, TheQuietModeRunsOnlyTheDuckingsEnd) {
  CBattleSoundManager& manager = Create();
  // Everything that could start a sound is made ready: an ambience, a crowd of 30, a frame that is
  // a multiple of 10, and a queued cry. When nothing starts, the quiet flag alone is the reason,
  // as the second half shows by clearing it and changing nothing else.
  m_World.bArea = true;
  m_World.area.byAmbience = 5;
  m_World.dwFlags = kBattleSoundModeQuiet;
  m_World.dwOfficers = 30;
  m_World.dwFrame = 60;
  m_World.actors = {{{0, 0, 0, 1}, 0, 0, -1, 0}};
  manager.QueueCharacterVoice(0, 5, 1.0f);
  manager.DuckForVoice(1);
  manager.Update();
  EXPECT_EQ(manager.GetDuckChannel(), -1);
  EXPECT_EQ(manager.GetAmbienceHandle(5), 0u);
  EXPECT_EQ(manager.GetCrowdHandle(), 0u);
  // The countdown must stand still, not merely keep from playing: the queued cry resumes with its
  // full delay once the mode is left.
  EXPECT_EQ(manager.GetDelayedCry(0).dwCountdown, kDelayedCryFrames);
  EXPECT_EQ(manager.GetVariant(), kBattleSoundNoVariant);
  m_World.dwFlags = 0;
  manager.Update();
  EXPECT_NE(manager.GetAmbienceHandle(5), 0u);
  EXPECT_NE(manager.GetCrowdHandle(), 0u);
  EXPECT_EQ(manager.GetDelayedCry(0).dwCountdown, kDelayedCryFrames - 1);
  EXPECT_EQ(manager.GetVariant(), 0u);
}

TEST_F(BattleSoundManagerTest, AmbienceFollowsTheAreaUnderThePlayerAndTheStage) {
  CBattleSoundManager& manager = Create();
  struct {
    const char* pszName;
    uint32_t dwStage;
    S_BATTLE_SOUND_AREA area;
    bool bMarker;
    // The complete set of indices that may sound. Any index outside it must have no handle, and
    // since the cases share one manager this also checks that sounds of the previous case were let
    // go. Ambiences 5 and 16 bring index 13 along, 12 does not.
    std::vector<uint32_t> wanted;
  } const kCases[] = {
      {"ambience 5", 4, {5, {3, 3, 3}, 20}, false, {5, 13}},
      {"ambience 12 keeps its own track", 4, {12, {3, 3, 3}, 20}, false, {12}},
      {"sides near a base", 4, {255, {3, 1, 3}, 20}, false, {10}},
      {"sides in the field", 4, {255, {0, 3, 3}, 0x80}, false, {9}},
      {"marker on stage 0", 0, {255, {3, 3, 3}, 20}, true, {3}},
      {"marker elsewhere", 4, {255, {3, 3, 3}, 20}, true, {}},
      {"stage 9", 9, {255, {3, 3, 3}, 20}, false, {1}},
      {"stage 12 and ambience 16", 12, {16, {3, 3, 3}, 20}, false, {2, 13, 16}},
      {"an ambience byte past the table", 4, {17, {3, 3, 3}, 20}, false, {}},
  };
  m_World.bArea = true;
  for (const auto& c : kCases) {
    m_World.dwStage = c.dwStage;
    m_World.area = c.area;
    m_World.bMarker = c.bMarker;
    manager.UpdateAmbience();
    for (uint32_t i = 0; i < kBattleAmbienceCount; ++i) {
      const bool bWanted = std::find(c.wanted.begin(), c.wanted.end(), i) != c.wanted.end();
      const uint32_t dwHandle = manager.GetAmbienceHandle(i);
      EXPECT_EQ(dwHandle != 0, bWanted) << c.pszName << ", index " << i;
      if (bWanted) {
        // The entry's word holds mark bits beside the id, so the id is masked out before
        // comparing. Ids run in step with the index.
        EXPECT_EQ(EntryOf(dwHandle)->wIdMarks & CSEManager::kIdMask, kBattleAmbienceFirstId + i);
      }
    }
  }
  // An index no longer wanted fades out over 180 frames.
  m_World.area = {5, {3, 3, 3}, 20};
  m_World.dwStage = 4;
  manager.UpdateAmbience();
  // Kept before the area goes away, because the manager forgets its handle at once while the
  // effects manager plays the fade to its end.
  const uint32_t dwHandle = manager.GetAmbienceHandle(5);
  m_World.bArea = false;
  manager.UpdateAmbience();
  EXPECT_EQ(manager.GetAmbienceHandle(5), 0u);
  ASSERT_NE(EntryOf(dwHandle), nullptr);
  EXPECT_EQ(EntryOf(dwHandle)->byFadeOut, 180);
}

TEST_F(BattleSoundManagerTest, ACrowdOf15StartsAt015AndFadesOutAt10OrFewer) {
  CBattleSoundManager& manager = Create();
  m_World.dwOfficers = 15;
  m_World.dwFrame = 7;
  manager.UpdateCrowd();
  EXPECT_EQ(manager.GetCrowdHandle(), 0u) << "only on frames that are multiples of 10";
  // The same 15 officers as on frame 7, so only the frame number decides. The start volume is 0.15
  // for 15 officers.
  m_World.dwFrame = 10;
  manager.UpdateCrowd();
  EXPECT_EQ(m_World.lastRadius, 10u);
  const uint32_t dwHandle = manager.GetCrowdHandle();
  ASSERT_NE(EntryOf(dwHandle), nullptr);
  EXPECT_EQ(EntryOf(dwHandle)->wIdMarks & CSEManager::kIdMask, kBattleCrowdId);
  EXPECT_FLOAT_EQ(EntryOf(dwHandle)->fBaseVolume, 0.15f);
  // Two players average their counts: 15 around one, none seen around the other.
  m_World.dwFlags = kBattleSoundModeTwoPlayers;
  m_World.abPlayer[1] = true;
  // The test world's count ignores the place, so each player counts 24 and the average is 24 too.
  // That is enough for the crowd to go on, and the unchanged handle shows it was not restarted.
  m_World.dwOfficers = 24;
  m_World.dwFrame = 20;
  manager.UpdateCrowd();
  EXPECT_EQ(manager.GetCrowdHandle(), dwHandle);
  // Exactly 10 is already too few. The frame has to be a multiple of 10 again, or the new count
  // would not be looked at.
  m_World.dwOfficers = 10;
  m_World.dwFlags = 0;
  m_World.dwFrame = 30;
  manager.UpdateCrowd();
  EXPECT_EQ(manager.GetCrowdHandle(), 0u);
  EXPECT_EQ(EntryOf(dwHandle)->byFadeOut, 180);
}

// Draws taken from the game's generator since the seed (at most 64).
uint32_t DrawsSince(uint32_t dwSeed) {
  // Steps the old seed forward with the generator's own formula until it meets the current state;
  // the number of steps is the number of draws. Comparing before stepping makes no draw give 0.
  // The 32-bit multiplication is meant to wrap. If nothing matches within 64 steps the result is
  // 1000, which no test expects.
  for (uint32_t n = 0; n <= 64; ++n) {
    if (dwSeed == GetRandomSeed()) return n;
    dwSeed = dwSeed * 1103515245u + 12345u;
  }
  return 1000;
}

// Character 41's cries vary in volume and pitch, two draws a cry: the draws show
// which calls reached the play.
TEST_F(BattleSoundManagerTest, APlayersCryOfSituation5PlaysOnceIn30Frames) {
  CBattleSoundManager& manager = Create();
  // Actor 0 belongs to the first player and actor 1 to none. Both are character 41, so a
  // difference between them comes from the cooldown and not from the cry.
  m_World.actors = {{{1000, 0, 1000, 1}, 0, 0, -1, 41}, {{2000, 0, 1000, 1}, 0, -1, -1, 41}};
  // With the numbering used for the test files this is 316 + 19 * 41 + 5 = 1100, inside the range
  // whose ids draw for volume and pitch.
  const uint32_t dwId = kSeCryFirst + kSeCrySituations * 41 + 5;
  uint32_t dwSeed = GetRandomSeed();
  manager.PlayCharacterVoice(0, 5, 1.0f);
  EXPECT_EQ(Se().CountPlaying(dwId), 1u);
  EXPECT_EQ(DrawsSince(dwSeed), 2u);
  dwSeed = GetRandomSeed();
  manager.PlayCharacterVoice(0, 5, 1.0f);
  EXPECT_EQ(DrawsSince(dwSeed), 0u) << "held back by the player's cooldown";
  EXPECT_EQ(manager.GetCryCooldown(0), kCryCooldownFrames);
  // Another situation, and another actor, are not held back.
  manager.PlayCharacterVoice(0, 7, 1.0f);
  manager.PlayCharacterVoice(1, 5, 1.0f);
  // Counted from the seed taken before the call that was held back: 0 draws for that one and 2 for
  // each of the two calls after it.
  EXPECT_EQ(DrawsSince(dwSeed), 4u);
  // One update short of the full cooldown leaves 1, and the next update frees the cry.
  for (uint32_t i = 0; i < kCryCooldownFrames - 1; ++i) manager.Update();
  EXPECT_EQ(manager.GetCryCooldown(0), 1u);
  manager.Update();
  dwSeed = GetRandomSeed();
  manager.PlayCharacterVoice(0, 5, 1.0f);
  EXPECT_EQ(DrawsSince(dwSeed), 2u);
  // Characters outside 0-53 and situations of 19 or more play nothing, before any draw.
  m_World.actors[1].nCharacter = 54;
  dwSeed = GetRandomSeed();
  manager.PlayCharacterVoice(1, 3, 1.0f);
  m_World.actors[1].nCharacter = -1;
  manager.PlayCharacterVoice(1, 3, 1.0f);
  m_World.actors[1].nCharacter = 41;
  // Situation 19 of character 41 would be the id of character 42's first cry, so it must be
  // refused and not simply added up.
  manager.PlayCharacterVoice(1, 19, 1.0f);
  EXPECT_EQ(DrawsSince(dwSeed), 0u);
  // Without a battle every actor cries as character 41.
  m_World.bLoaded = false;
  m_World.actors[1].nCharacter = 54;
  manager.PlayCharacterVoice(1, 3, 1.0f);
  EXPECT_EQ(DrawsSince(dwSeed), 2u);
  m_World.bLoaded = true;
  m_World.actors[1].nCharacter = 41;
  // A queued cry plays 5 updates later; with all ten slots taken it plays at once.
  for (uint32_t i = 0; i < kBattleDelayedCries; ++i) manager.QueueCharacterVoice(1, 2, 1.0f);
  dwSeed = GetRandomSeed();
  manager.QueueCharacterVoice(1, 2, 1.0f);
  // Two draws at once mean the eleventh cry was played and not dropped. Actor 1 has no player, so
  // no cooldown can hold back the repeated cries.
  EXPECT_EQ(DrawsSince(dwSeed), 2u);
  dwSeed = GetRandomSeed();
  for (uint32_t i = 0; i < kDelayedCryFrames - 1; ++i) manager.Update();
  EXPECT_EQ(DrawsSince(dwSeed), 0u);
  manager.Update();
  // All ten slots were filled between the same two updates, so they run out together: 2 draws for
  // each of 10 cries.
  EXPECT_EQ(DrawsSince(dwSeed), 2 * kBattleDelayedCries);
  EXPECT_EQ(manager.GetDelayedCry(0).dwCountdown, 0u);
}

// The mapping carries a point near the second player to the same place relative to the
// first player: here 100 units along x from player 2 with view yaws pi/2 and 0.
TEST_F(BattleSoundManagerTest, TwoPlayerMappingAgainstAHandComputedPoint) {
  CBattleSoundManager& manager = Create();
  m_World.dwFlags = kBattleSoundModeTwoPlayers;
  m_World.abPlayer[1] = true;
  m_World.afYaw[1] = std::numbers::pi_v<float> / 2;
  manager.UpdateTwoPlayerMapping();
  EXPECT_EQ(m_World.nListenerUpdates, 1) << "the listener follows the mapping";
  const float vNearSecond[4] = {50100.0f, 0.0f, 50000.0f, 1.0f};
  float vOut[4];
  manager.MapToListenerSpace(vNearSecond, vOut);
  // T(-p2) gives (100, 0, 0); the yaw turn gives (0, 0, -100); T(p1) adds (1000, 0, 1000).
  EXPECT_NEAR(vOut[0], 1000.0f, 0.05f);
  EXPECT_NEAR(vOut[1], 0.0f, 0.05f);
  EXPECT_NEAR(vOut[2], 900.0f, 0.05f);
  EXPECT_NEAR(vOut[3], 1.0f, 1e-6f);
  // Nearer the first player: unchanged; one player: identity and unchanged.
  const float vNearFirst[4] = {1100.0f, 0.0f, 1000.0f, 1.0f};
  manager.MapToListenerSpace(vNearFirst, vOut);
  // Compared exactly, because a point nearer the first player has to be passed through as it is
  // and not sent through the matrix.
  EXPECT_EQ(vOut[0], 1100.0f);
  m_World.dwFlags = 0;
  // The mapping has to be updated after the mode changes, since the matrix is kept from the last
  // update. Element [3][0] is the shift along x, which is 0 in the identity.
  manager.UpdateTwoPlayerMapping();
  EXPECT_EQ(manager.GetMatrix()[3][0], 0.0f);
  manager.MapToListenerSpace(vNearSecond, vOut);
  EXPECT_EQ(vOut[0], 50100.0f);
  EXPECT_FALSE(manager.TrackSound(260, 1, vNearSecond)) << "tracking is for two players";
}

TEST_F(BattleSoundManagerTest, APointSoundNearerPlayer2PlaysInPlayer1sFrameAndFollowsIt) {
  // Static, so the bytes outlive the manager, which TearDown destroys after the test body. The
  // first four records lie 300 or 400 units from player 2 and the last is 40000 away in x and z.
  static const std::vector<uint8_t> table =
      tools::BuildStageSoundFile({{50000, 0, 50300, 0}, {50000, 0, 50400, 27}, {50000, 0, 50400, 28},
                                  {50000, 0, 50400, 29}, {90000, 0, 90000, 3}},
                                 {});
  CBattleSoundManager& manager = Create();
  // Replaces the table that creation loaded for stage 0, so the records below are the only ones to
  // choose from.
  ASSERT_TRUE(manager.SetStageTable(table.data(), static_cast<uint32_t>(table.size())));
  m_World.dwFlags = kBattleSoundModeTwoPlayers;
  m_World.abPlayer[1] = true;
  m_World.dwFrame = 60;
  manager.UpdateTwoPlayerMapping();
  // One draw of 0 for record 0 (chance 10); kinds 27-29 and the far record draw nothing.
  manager.SetPointSoundSeed(SeedDrawing(0));
  const uint32_t dwGameSeed = GetRandomSeed();
  manager.Update();
  EXPECT_EQ(GetRandomSeed(), dwGameSeed) << "point sounds leave the game's generator alone";
  // The point sounds keep a seed of their own. It must have moved by exactly one step of the
  // generator, which proves that just one record reached its draw.
  EXPECT_EQ(manager.GetPointSoundSeed(), SeedDrawing(0) * 1103515245u + 12345u) << "exactly one draw";
  const CBattleSoundManager::S_POINT_SLOT& slot = manager.GetPointSlot(0);
  EXPECT_EQ(slot.dwRecord, 0u);
  ASSERT_NE(EntryOf(slot.dwHandle), nullptr);
  EXPECT_EQ(EntryOf(slot.dwHandle)->wIdMarks & CSEManager::kIdMask, 260u);
  EXPECT_EQ(manager.GetPointSlot(1).dwRecord, kBattleSoundNoRecord);
  // Id 260 loops: it is tracked at its own (unmapped) position.
  const CBattleSoundManager::S_TRACKED& tracked = manager.GetTracked(0);
  EXPECT_EQ(tracked.dwId, 260u);
  EXPECT_EQ(tracked.dwHandle, slot.dwHandle);
  // The position is stored as it is in the world, so it can be mapped anew when the players move.
  // With both yaws 0 the mapped z would be 50300 - 49000 = 1300.
  EXPECT_EQ(tracked.vPosition[2], 50300.0f);
  // Frames without a multiple of 60 choose nothing.
  m_World.dwFrame = 61;
  manager.SetPointSoundSeed(SeedDrawing(0));
  manager.Update();
  EXPECT_EQ(manager.GetPointSoundSeed(), SeedDrawing(0));
  // Bit 21 holds the point sounds.
  m_World.dwFrame = 120;
  // Frame 120 is again a multiple of 60, so only the flag can be what keeps the seed unchanged.
  m_World.dwFlags |= kBattleSoundModeNoPointSounds;
  manager.Update();
  EXPECT_EQ(manager.GetPointSoundSeed(), SeedDrawing(0));
}

TEST_F(BattleSoundManagerTest, PlaySEAtMapsAndTracksLoopingSounds) {
  CBattleSoundManager& manager = Create();
  m_World.dwFlags = kBattleSoundModeTwoPlayers;
  m_World.abPlayer[1] = true;
  manager.UpdateTwoPlayerMapping();
  const float vNearSecond[4] = {50000.0f, 0.0f, 50100.0f, 1.0f};
  uint32_t dwHandle = 0;
  // Id 299 loops and takes a tracked slot; id 17 below plays once and takes none, though both are
  // played at the same point.
  EXPECT_TRUE(manager.PlaySEAt(vNearSecond, &dwHandle, 1.0f, 0.0f, 299, 0));
  EXPECT_NE(dwHandle, 0u);
  EXPECT_EQ(manager.GetTracked(0).dwHandle, dwHandle);
  EXPECT_TRUE(manager.PlaySEAt(vNearSecond, &dwHandle, 1.0f, 0.0f, 17, 0));
  EXPECT_EQ(manager.GetTracked(1).dwId, kSeIdNone) << "a one-shot is not tracked";
  // Tracked slots are freed once their sounds have stopped.
  Se().Stop(manager.GetTracked(0).dwHandle, true);
  manager.UpdateTrackedSounds();
  // The slot is freed by the update and not by the stop itself. A freed slot has no id, and its
  // position goes back to a fourth component of 1.
  EXPECT_EQ(manager.GetTracked(0).dwId, kSeIdNone);
  EXPECT_EQ(manager.GetTracked(0).vPosition[3], 1.0f);
}

// The base assault's roar: heard only when a player's side is the base's or hostile to
// it, while a player is within the positional range; it follows the moves, fades out when
// the moves stop, and a new start replaces the old sound.
TEST_F(BattleSoundManagerTest, TheAssaultSoundIsHeardByConcernedPlayersNearItAndEndsWithItsMoves) {
  CBattleSoundManager& manager = Create();
  // The target is where player 1 stands; the near point is 3000 units from there and the far one
  // 6000. As the far point silences the sound, the distance that counts is the one to the moving
  // point and not to the target.
  const float vTarget[4] = {1000.0f, 0.0f, 1000.0f, 1.0f};
  const float vNear[4] = {1000.0f, 0.0f, 4000.0f, 1.0f};
  const float vFar[4] = {1000.0f, 0.0f, 7000.0f, 1.0f};
  struct S_CASE {
    // Each mask bit stands for one hostile side. With the player on side 0, the first case is
    // heard because the base is his, the second because bit 0 is set; in the last two neither
    // holds.
    uint32_t dwSide, dwMask;
    bool bHeard;
  };
  // Player 1's side is 0.
  for (const S_CASE& c : {S_CASE{0, 0b110, true}, S_CASE{1, 0b001, true}, S_CASE{1, 0b100, false},
                          S_CASE{2, 0b000, false}}) {
    m_World.dwFrame = 100;
    manager.StartAssaultSound(300.0f, vNear, vTarget, c.dwSide, c.dwMask);
    manager.Update();
    // Every start replaces the sound before it, so the unheard cases also check that the handle of
    // the heard case is gone.
    EXPECT_EQ(manager.GetAssaultHandle() != 0, c.bHeard) << "side " << c.dwSide << " mask " << c.dwMask;
  }
  // Heard: positional crowd roar at the point, following its moves; out of range it stops.
  manager.StartAssaultSound(300.0f, vNear, vTarget, 0, 0);
  manager.Update();
  const uint32_t dwHandle = manager.GetAssaultHandle();
  ASSERT_NE(EntryOf(dwHandle), nullptr);
  EXPECT_EQ(EntryOf(dwHandle)->wIdMarks & CSEManager::kIdMask, kBattleAssaultId);
  EXPECT_NE(EntryOf(dwHandle)->wIdMarks & CSEManager::kMarkPositional, 0);
  // Leaving the range only silences the assault. It goes on as long as each frame brings a move,
  // so coming back in frame 102 starts a sound again without a new start call.
  m_World.dwFrame = 101;
  manager.MoveAssaultSound(vFar);
  manager.Update();
  EXPECT_EQ(manager.GetAssaultHandle(), 0u) << "no player within the range";
  m_World.dwFrame = 102;
  manager.MoveAssaultSound(vNear);
  manager.Update();
  const uint32_t dwAgain = manager.GetAssaultHandle();
  EXPECT_NE(dwAgain, 0u) << "back within the range";
  // A frame without a move ends the sound with a fade.
  m_World.dwFrame = 104;
  // No move was made for frame 104, and that ends the assault for good; from then on only
  // StartAssaultSound could bring it back. The old sound keeps its entry while it fades.
  manager.Update();
  EXPECT_EQ(manager.GetAssaultHandle(), 0u);
  ASSERT_NE(EntryOf(dwAgain), nullptr);
  EXPECT_GT(EntryOf(dwAgain)->byFadeOut, 0);
  m_World.dwFrame = 105;
  manager.MoveAssaultSound(vNear);
  manager.Update();
  EXPECT_EQ(manager.GetAssaultHandle(), 0u) << "moves after the end do not restart it";
}

TEST_F(BattleSoundManagerTest, ActionAndTableSoundsPlainForPlayersPositionalForOthers) {
  CBattleSoundManager& manager = Create();
  // Actor 0 is the first player's, actor 1 is nobody's, and actor 2 has no player of its own but
  // carries the first player. The last number is the character, -1 for the horse.
  m_World.actors = {{{1000, 0, 1000, 1}, 0, 0, -1, 1},
                    {{3000, 0, 1000, 1}, 0, -1, -1, 0},
                    {{3000, 0, 1000, 1}, 15, -1, 0, -1}};
  const float vAt[4] = {3000.0f, 0.0f, 1000.0f, 1.0f};
  uint32_t dwHandle = 0;
  EXPECT_TRUE(manager.PlayActionSound(1, vAt, 0, 1.0f, &dwHandle));  // id 18, player: plain
  ASSERT_NE(EntryOf(dwHandle), nullptr);
  EXPECT_FALSE(EntryOf(dwHandle)->wIdMarks & CSEManager::kMarkPositional);
  EXPECT_TRUE(manager.PlayActionSound(2, vAt, 1, 1.0f, &dwHandle));  // another actor: positional
  ASSERT_NE(EntryOf(dwHandle), nullptr);
  EXPECT_TRUE(EntryOf(dwHandle)->wIdMarks & CSEManager::kMarkPositional);
  EXPECT_TRUE(manager.PlayActionSound(3, vAt, 2, 1.0f, &dwHandle));  // a horse a player rides: plain
  ASSERT_NE(EntryOf(dwHandle), nullptr);
  EXPECT_FALSE(EntryOf(dwHandle)->wIdMarks & CSEManager::kMarkPositional);
  // Codes 210-228 are the actor's cry, never the table's id; codes past 244 play nothing.
  EXPECT_TRUE(manager.PlayActionSound(213, vAt, 1, 1.0f, &dwHandle));
  // Actor 1 is character 0 and code 213 is 213 - 210 = 3, so the cry of situation 3 plays, the
  // fourth of the first block.
  EXPECT_EQ(Se().CountPlaying(kSeCryFirst + 3), 1u);
  EXPECT_EQ(Se().CountPlaying(320), 0u);
  EXPECT_FALSE(manager.PlayActionSound(245, vAt, 1, 1.0f, &dwHandle));
  // Code 166 lies inside the table but has no sound, so it fails in the same way as 245, the first
  // code past the end.
  EXPECT_FALSE(manager.PlayActionSound(166, vAt, 1, 1.0f, &dwHandle));
  EXPECT_TRUE(PlayTableSound(0, 1, vAt, 1.0f));
  EXPECT_EQ(Se().CountPlaying(27), 1u);
  EXPECT_FALSE(PlayTableSound(21, 1, vAt, 1.0f));
}

}  // namespace
}  // namespace sound_managers_test

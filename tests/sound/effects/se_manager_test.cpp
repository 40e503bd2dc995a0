// The sound-effect manager over writer-made banks on the headless device: admission
// (count limits, cooldowns, the game-mode gate), eviction by an urgent request, fades,
// muting, positional distances, bank places refused before a table is read, and
// damaged index and common files.
#include "sound/effects/se_manager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "battle/core/game_mode_state.h"
#include "platform/sound.h"
#include "app/archive/link_data_archive.h"
#include "sound/sound_manager.h"
#include "tests/sound/sound_managers_fixture.h"
#include "tools/engine/sound_container_writer.h"

namespace {

using sound_managers_test::S_SOUND_FILES;
using sound_managers_test::SoundManagersTest;
using sound_managers_test::TestSoundFiles;

// Starts the sound system on the undamaged test files before each test. The helpers read the
// manager's playing table directly, so a test can check an entry's state and not just whether a
// call succeeded.
class SeManagerTest : public SoundManagersTest {
 protected:
  void SetUp() override {
    SoundManagersTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure is checked
    // here before anything starts on a half-built fixture.
    if (!HasFatalFailure()) StartWith(TestSoundFiles());
  }
  CSEManager& Se() { return *GetSEManager(); }
  // Expects PlaySE to answer true even when admission refuses the sound. The handle starts as
  // 0xFFFFFFFF, so a returned 0 was written by PlaySE and means that nothing started now. Requests
  // expected to answer false must call PlaySE directly.
  uint32_t Play(uint32_t dwId, uint32_t dwFlags = 0, float fVolume = 1.0f) {
    uint32_t dwHandle = 0xFFFFFFFFu;
    EXPECT_TRUE(PlaySE(dwId, fVolume, dwFlags, &dwHandle));
    return dwHandle;
  }
  // Handle 0 marks a free entry, so it matches nothing here. The result is null once the sound's
  // entry has been freed, which the tests use as the sign of a stopped or evicted sound.
  const CSEManager::S_PLAYING* EntryOf(uint32_t dwHandle) {
    for (uint32_t i = 0; i < kSePlayingEntries; ++i) {
      if (dwHandle && Se().GetEntry(i).dwHandle == dwHandle) return &Se().GetEntry(i);
    }
    return nullptr;
  }
  uint32_t InUse() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < kSePlayingEntries; ++i) n += Se().GetEntry(i).dwHandle != 0;
    return n;
  }
};

TEST_F(SeManagerTest, AdmissionRefusesOverTheCountAndInsideTheCooldownButAnswersTrue) {
  // Ten of one id play; the eleventh is refused (true, no handle) unless urgent.
  for (int i = 0; i < 10; ++i) EXPECT_NE(Play(3, kSeFlagIgnoreCooldown), 0u) << i;
  // The cooldown is ignored here so that only the count of ten can cause the refusal. The urgent
  // request below passes that limit and makes eleven.
  EXPECT_EQ(Play(3, kSeFlagIgnoreCooldown), 0u);
  EXPECT_NE(Play(3, kSeFlagUrgent), 0u);
  EXPECT_EQ(Se().CountPlaying(3), 11u);
  // One cry of a character 0-46 at a time; characters 47-53 have the common limit.
  ASSERT_TRUE(Se().BindCharacterBank(13 + 1));
  // Cry ids are 316 + 19 * character + situation, so character 1 in situation 2 is 316 + 19 + 2 =
  // 337. Its bank is 13 + character, here 14, bound just above.
  EXPECT_NE(Play(316 + 19 * 1 + 2), 0u);
  EXPECT_EQ(Play(316 + 19 * 1 + 2, kSeFlagIgnoreCooldown), 0u);
  // Character 47 needs no bind: its bank is 13 + 47 = 60, one of the banks 54-63 bound for the
  // whole game.
  EXPECT_NE(Play(316 + 19 * 47 + 2), 0u);
  EXPECT_NE(Play(316 + 19 * 47 + 2, kSeFlagIgnoreCooldown), 0u);
  // Id 5 again one frame later: refused unless flag 0 or 1; two frames later it plays.
  struct Case {
    uint32_t dwFlags;
    bool bPlays;
  };
  for (const Case& c : {Case{0, false}, Case{kSeFlagUrgent, true}, Case{kSeFlagIgnoreCooldown, true}}) {
    SCOPED_TRACE(c.dwFlags);
    Se().StopGameSounds();
    StopAllSE();
    // Three updates outlast the two-frame cooldown that the previous case left on id 5, so the
    // first Play of each case is admitted.
    for (int i = 0; i < 3; ++i) UpdateSoundEffects();
    ASSERT_NE(Play(5), 0u);
    EXPECT_EQ(Se().GetCooldown(5), 2);
    // One update takes the cooldown from 2 to 1, which still refuses a request without flags.
    UpdateSoundEffects();
    EXPECT_EQ(Play(5, c.dwFlags) != 0, c.bPlays);
  }
  UpdateSoundEffects();
  UpdateSoundEffects();
  EXPECT_NE(Play(5), 0u);
  // Cries of situations 17 and 18 cool down for 30 frames, characters 0-46 never.
  Play(316 + 19 * 48 + 17);
  EXPECT_EQ(Se().GetCooldown(316 + 19 * 48 + 17), 30);
  EXPECT_EQ(Se().GetCooldown(316 + 19 * 0 + 17), 0);
}

TEST_F(SeManagerTest, TheBattleOverModePassesOnlyMenuSoundsAndCries) {
  ASSERT_TRUE(Se().BindCharacterBank(13));
  ASSERT_TRUE(Se().BindCharacterBank(13 + 53));
  GetGameModeState().SetFlagBits(kGameModeFlagBattleOver);
  struct Case {
    uint32_t dwId;
    bool bPlays;
  };
  // The gate's edges are 16 and 17 at the end of the menu sounds, and 316 at the start of the
  // cries. The last case is 316 + 19 * 53 + 18 = 1341, the highest cry id. Banks 13 and 66 are
  // bound above so that both cries can really play.
  for (const Case& c : {Case{0, true}, Case{16, true}, Case{17, false}, Case{300, false}, Case{316, true},
                        Case{316 + 19 * 53 + 18, true}}) {
    SCOPED_TRACE(c.dwId);
    // Urgent requests pass the count and the cooldown, so a refusal here comes from the mode,
    // which stops urgent sounds too.
    EXPECT_EQ(Play(c.dwId, kSeFlagUrgent) != 0, c.bPlays);
  }
}

TEST_F(SeManagerTest, AnUrgentRequestEvictsTheOldestUnprotectedSoundAndStartsTenFramesLater) {
  uint32_t dwFirst = 0;
  for (uint32_t i = 0; i < 100; ++i) {
    // i % 10 spreads the hundred sounds over ids 0-9, ten of each, which just meets the limit per
    // id. The cooldown is ignored because no frame passes between the rounds.
    const uint32_t dwHandle = Play(i % 10, kSeFlagIgnoreCooldown);
    ASSERT_NE(dwHandle, 0u) << i;
    if (i == 0) dwFirst = dwHandle;
  }
  ASSERT_EQ(InUse(), 100u);
  EXPECT_EQ(Play(16, kSeFlagUrgent), 0u) << "the request waits";
  EXPECT_EQ(EntryOf(dwFirst), nullptr) << "the oldest entry was given up";
  EXPECT_EQ(InUse(), 99u);
  // Nine passes must leave the request waiting; the tenth, after the loop, starts it and brings
  // the table back to 100 entries.
  for (int i = 0; i < 9; ++i) {
    ServiceDevice();
    Se().UpdatePending();
  }
  EXPECT_EQ(Se().CountPlaying(16), 0u);
  ServiceDevice();
  Se().UpdatePending();
  EXPECT_EQ(Se().CountPlaying(16), 1u);
  EXPECT_EQ(InUse(), 100u);
}

TEST_F(SeManagerTest, AFadingIdRisesOverNinetyFramesFallsOverOneEightyAndMutingSparesMenuSounds) {
  // Bank 12 (the ambience loops) is bound for a battle only.
  ASSERT_TRUE(Se().LoadBank(3, 2, 12));
  const uint32_t dwHandle = Play(300, 0, 0.5f);
  ASSERT_NE(dwHandle, 0u);
  EXPECT_EQ(EntryOf(dwHandle)->byFadeIn, 90);
  Se().UpdatePlaying();
  EXPECT_EQ(EntryOf(dwHandle)->byFadeIn, 89);
  // With the single update above this makes 90, one step of the fade each, so the count reaches
  // exactly 0.
  for (int i = 0; i < 89; ++i) Se().UpdatePlaying();
  EXPECT_EQ(EntryOf(dwHandle)->byFadeIn, 0);
  // Muted: other sounds silent, a menu sound still plays and fades in; the mark holds
  // a fading sound's rise.
  const uint32_t dwLater = Play(300, kSeFlagIgnoreCooldown);
  Se().MuteGameSounds();
  const uint32_t dwMenu = Play(3);
  EXPECT_NE(dwMenu, 0u);
  Se().UpdatePlaying();
  EXPECT_EQ(EntryOf(dwLater)->byFadeIn, 90) << "no rise while muted";
  Se().UnmuteGameSounds();
  // Muting must leave the base volume alone: it is still the 0.5 given to Play.
  EXPECT_FLOAT_EQ(EntryOf(dwHandle)->fBaseVolume, 0.5f);
  // A soft stop fades it out over 180 frames, then it is stopped and freed.
  EXPECT_TRUE(Se().Stop(dwHandle, false));
  EXPECT_EQ(EntryOf(dwHandle)->byFadeOut, 180);
  // After 179 of the 180 steps the entry must still exist; the next update is the one that frees
  // it.
  for (int i = 0; i < 179; ++i) Se().UpdatePlaying();
  ASSERT_NE(EntryOf(dwHandle), nullptr);
  Se().UpdatePlaying();
  EXPECT_EQ(EntryOf(dwHandle), nullptr);
  EXPECT_FALSE(IsSEHandlePlaying(dwHandle));
}

TEST_F(SeManagerTest, PositionalDistancesComeFromTheCryOrTheCommonTable) {
  struct Case {
    uint32_t dwId;
    float fMin;
  };
  // Id 17 takes its 1234 from the common table, while id 1 gets the default 200. For cries the
  // situation decides: 12 and 13 give 3000, 17 gives 500 and 0 falls back to 200. The maximum is
  // the same for all of these.
  for (const Case& c : {Case{1, 200.0f}, Case{17, 1234.0f}, Case{260, kSeMaxDistance}, Case{316 + 19 * 3 + 12, 3000.0f},
                        Case{316 + 19 * 3 + 13, 3000.0f}, Case{316 + 19 * 3 + 17, 500.0f},
                        Case{316 + 19 * 3 + 0, 200.0f}}) {
    SCOPED_TRACE(c.dwId);
    float fMin = 0, fMax = 0;
    Se().GetSE3DDistances(c.dwId, &fMin, &fMax);
    EXPECT_FLOAT_EQ(fMin, c.fMin);
    EXPECT_FLOAT_EQ(fMax, kSeMaxDistance);
  }
  const float vAt[4] = {100.0f, 0.0f, 50.0f, 1.0f};
  uint32_t dwHandle = 0;
  ASSERT_TRUE(Se().BindCharacterBank(13));
  ASSERT_TRUE(PlaySEPositional(vAt, 316 + 19 * 0 + 12, kSeFlagUrgent, &dwHandle));
  ASSERT_NE(EntryOf(dwHandle), nullptr);
  // One word holds the id, 316 + 12 = 328, together with the marks, so comparing it whole also
  // shows that no other mark is set.
  EXPECT_EQ(EntryOf(dwHandle)->wIdMarks, (316 + 12) | CSEManager::kMarkPositional | CSEManager::kMarkProtected);
  ServiceDevice();
  bool bFound = false;
  // Nothing here links a handle to its device buffer, so the buffer is found by its minimum
  // distance.
  for (const plat::sound::BufferInfo& buffer : plat::sound::Script().LiveBuffers()) {
    if (std::fabs(buffer.params3D.flMinDistance - 3000.0f) < 1e-3f) bFound = true;
  }
  EXPECT_TRUE(bFound) << "the library got the cry's minimum distance";
}

TEST_F(SeManagerTest, OutOfRangePlacesAndIdsAreRefusedAndCharacterBanksBindAndRelease) {
  // Each call puts just one argument out of range: port 6, place 16, then bank 67.
  EXPECT_FALSE(Se().LoadBank(6, 0, 0));
  EXPECT_FALSE(Se().LoadBank(0, 16, 0));
  EXPECT_FALSE(Se().LoadBank(0, 0, 67));
  EXPECT_FALSE(Se().BindCharacterBank(12));
  EXPECT_FALSE(Se().BindCharacterBank(67));
  // 1342 is 316 + 19 * 54, the first id after the last cry.
  EXPECT_FALSE(Se().ResolveId(1342, nullptr, nullptr, nullptr));
  EXPECT_FALSE(PlaySE(1342));
  // The banks bound for the whole game: 0-11 at their places, cries of 41-50 in port 5.
  EXPECT_EQ(Se().GetBankAt(0, 1), 0);
  EXPECT_EQ(Se().GetBankAt(3, 1), 11);
  EXPECT_EQ(Se().GetBankAt(3, 2), -1);
  EXPECT_EQ(Se().GetBankAt(5, 0), 54);
  EXPECT_EQ(Se().GetBankAt(5, 9), 63);
  // A cry whose bank is not bound plays nothing and says so.
  EXPECT_FALSE(PlaySE(316 + 19 * 0));
  ASSERT_TRUE(Se().BindCharacterBank(13));
  EXPECT_EQ(Se().GetBankAt(4, 0), 13);
  EXPECT_TRUE(Se().BindCharacterBank(13));
  EXPECT_NE(Play(316 + 19 * 0), 0u);
  // One release frees the place although the bank was bound twice, so binds are not counted.
  EXPECT_TRUE(Se().ReleaseCharacterBank(13));
  EXPECT_EQ(Se().GetBankAt(4, 0), -1);
  // A bank with no sounds in the data file leaves its place free.
  EXPECT_FALSE(Se().BindCharacterBank(13 + 2));
  EXPECT_EQ(Se().GetBankAt(4, 0), -1);
}

// Starts nothing in SetUp, because each case has to start the sound system on its own damaged
// files.
class SeDamagedFilesTest : public SoundManagersTest {};

TEST_F(SeDamagedFilesTest, DamagedIndexAndCommonFilesLeaveBanksFreeAndDistancesDefault) {
  struct Case {
    const char* pszName;
    void (*pfnDamage)(S_SOUND_FILES&);
    bool bBank0;  // bank 0 binds
  };
  // The offsets follow the index layout: bank 0's record fills bytes 8-23, with header offset,
  // header size, data offset and data size at 8, 12, 16 and 20. A cut at 20 therefore splits the
  // record, and a cut at 24 keeps it whole.
  const Case cases[] = {
      {"index empty", [](S_SOUND_FILES& f) { f.seIndex.clear(); }, false},
      {"index cut inside bank 0's record", [](S_SOUND_FILES& f) { f.seIndex.resize(20); }, false},
      {"index of bank 0 only", [](S_SOUND_FILES& f) { f.seIndex.resize(24); }, true},
      {"header offset past the data",
       [](S_SOUND_FILES& f) { tools::PutContainerWord(f.seIndex, 8, static_cast<uint32_t>(f.seData.size())); }, false},
      {"header size past the data", [](S_SOUND_FILES& f) { tools::PutContainerWord(f.seIndex, 12, 0xFFFFFFF0u); },
       false},
      {"header size below a container head", [](S_SOUND_FILES& f) { tools::PutContainerWord(f.seIndex, 12, 11); },
       false},
      {"data size zero", [](S_SOUND_FILES& f) { tools::PutContainerWord(f.seIndex, 20, 0); }, false},
      {"header and data swapped",
       [](S_SOUND_FILES& f) {
         std::swap_ranges(f.seIndex.begin() + 8, f.seIndex.begin() + 16, f.seIndex.begin() + 16);
       },
       false},
      {"data file cut", [](S_SOUND_FILES& f) { f.seData.resize(f.seData.size() / 2); }, true},
      {"common table offset past the file", [](S_SOUND_FILES& f) { tools::PutContainerWord(f.common, 4, 0xFFFFFFFCu); },
       true},
      {"common file cut", [](S_SOUND_FILES& f) { f.common.resize(6); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    S_SOUND_FILES files = TestSoundFiles();
    c.pfnDamage(files);
    StartWith(files);
    EXPECT_EQ(GetSEManager()->GetBankAt(0, 1) == 0, c.bBank0);
    float fMin = 0, fMax = 0;
    GetSEManager()->GetSE3DDistances(17, &fMin, &fMax);
    // Both values are accepted because some cases damage the index and leave the common table
    // readable, while others damage the table itself.
    EXPECT_TRUE(fMin == 200.0f || fMin == 1234.0f);
    // The results are ignored, since they differ with the damage; the calls only have to return.
    // The twelve frames that follow outlast the ten-frame wait of an urgent request, so waiting
    // sounds are started as well.
    for (uint32_t id = 0; id < kSeIdCount; id += 7) PlaySE(id, 1.0f, kSeFlagUrgent);
    for (int i = 0; i < 12; ++i) Frame();
    ShutdownSound();
    // The shutdown is done here and not by the fixture, so its mark is cleared by hand before the
    // next case starts again.
    m_bStarted = false;
    CloseLinkDataArchive();
  }
}

}  // namespace

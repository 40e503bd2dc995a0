// The music manager over the writer's link file on the headless device: requests
// started by the frame step, the current piece kept, ids past 39 stored only, the
// watchdog's restart of music that ended by itself, pause and resume at the saved
// fraction, a stop and a request in one frame, the hold thresholds, and damaged link
// files that give no stream set or no stream for an id.
#include "sound/music/bgm_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/archive/link_data_archive.h"
#include "engine/sound/objects/sound_players.h"
#include "sound/sound_manager.h"
#include "tests/sound/sound_managers_fixture.h"
#include "tools/engine/sound_container_writer.h"

namespace {

using sound_managers_test::S_SOUND_FILES;
using sound_managers_test::SoundManagersTest;
using sound_managers_test::TestSoundFiles;

class BgmManagerTest : public SoundManagersTest {
 protected:
  CBGMManager& Bgm() { return *GetBGMManager(); }
  // Reads the library's own state of the stream, so the tests can tell a piece that plays on from
  // one started afresh.
  XolStrInfo Info() {
    XolStrInfo info{};
    XolStrGetInfo(Bgm().GetPlayer()->GetHandle(), &info);
    return info;
  }
};

// Request only fills the pending record; the manager's update, run by Frame, takes it up and
// starts the stream.
TEST_F(BgmManagerTest, ARequestStartsOnTheNextUpdateAndTheCurrentPieceIsNotRestarted) {
  StartWith(TestSoundFiles());
  ASSERT_TRUE(Bgm().HasStreamset());
  Bgm().Request(26, true);
  EXPECT_EQ(GetCurrentBGM(), -1) << "a request never starts music by itself";
  Frame();
  EXPECT_TRUE(IsBGMPlaying());
  EXPECT_EQ(GetCurrentBGM(), 26);
  for (int i = 0; i < 30; ++i) Frame();
  const float fBefore = Info().fPosition;
  EXPECT_GT(fBefore, 0.0f);
  Bgm().Request(26, true);
  // Asking for the piece already playing leaves nothing pending. Had it been stored, a later
  // update could have started the piece from its beginning.
  EXPECT_EQ(Bgm().GetPending().nId, -1);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(GetCurrentBGM(), 26);
  EXPECT_FALSE(Info().dwStatus & XOL_STRSTATE_FADE_OUT);
  EXPECT_GT(Info().fPosition, fBefore) << "the piece went on rather than starting again";
}

// 40 is the first id past the range. It stays in the pending record through 20 updates, neither
// started nor cleared.
TEST_F(BgmManagerTest, AnIdPast39IsStoredAndNeverPlayed) {
  StartWith(TestSoundFiles());
  Bgm().Request(40, true);
  EXPECT_EQ(Bgm().GetPending().nId, 40);
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_FALSE(IsBGMPlaying());
  EXPECT_EQ(Bgm().GetPending().nId, 40);
  EXPECT_EQ(GetCurrentBGM(), -1);
}

// Pieces are requested without looping so that they run out by themselves. The update after the
// end either puts the id back in the pending record or leaves that empty, and a restart takes one
// more frame.
TEST_F(BgmManagerTest, MusicThatEndsByItselfIsRequestedAgainOnlyForTheRestartingIds) {
  StartWith(TestSoundFiles());
  struct Case {
    int32_t nId;
    bool bRestarted;
  };
  for (const Case& c : {Case{5, true}, Case{32, true}, Case{23, false}, Case{25, false}}) {
    SCOPED_TRACE(c.nId);
    Bgm().Request(c.nId, false);
    Frame();
    ASSERT_EQ(GetCurrentBGM(), c.nId);
    ASSERT_TRUE(FramesUntil([] { return !IsBGMPlaying(); }));
    Frame();
    if (c.bRestarted) {
      EXPECT_EQ(Bgm().GetPending().nId, c.nId);
      // The new request is the manager's own: it loops and uses the screen volume, although the
      // piece was first asked for without a loop.
      EXPECT_TRUE(Bgm().GetPending().byFlags & kBgmFlagLoop);
      EXPECT_FLOAT_EQ(Bgm().GetPending().fVolume, kBgmScreenVolume);
      Frame();
      EXPECT_EQ(GetCurrentBGM(), c.nId);
      // The restarted piece loops and would not end, so it is stopped before the next case.
      Bgm().Stop(0);
      ASSERT_TRUE(FramesUntil([] { return !IsBGMPlaying(); }));
    } else {
      EXPECT_EQ(Bgm().GetPending().nId, -1);
      // 23 is never watched; any other id is no longer.
      EXPECT_EQ(Bgm().GetLastStartedId(), c.nId == 23 ? 23 : -1);
    }
    // One more update after the stop: music stopped by a call must not be taken for music that ran
    // out and be started again.
    Frame();
    EXPECT_EQ(GetCurrentBGM(), -1);
  }
}

// Follows the position from the playing stream to the saved record, then to the pending request,
// and back to the stream. The volume of 0.5 is carried along so that a default could not pass for
// it.
TEST_F(BgmManagerTest, ResumeStartsTheSavedPieceAtItsSavedFractionWithAFadeIn) {
  StartWith(TestSoundFiles());
  Bgm().Request(26, true, 0.5f);
  for (int i = 0; i < 60; ++i) Frame();
  Bgm().SaveAndStop();
  EXPECT_FALSE(IsBGMPlaying());
  const S_BGM_SAVED saved = Bgm().GetSaved();
  EXPECT_EQ(saved.nId, 26);
  EXPECT_FLOAT_EQ(saved.fVolume, 0.5f);
  EXPECT_EQ(saved.byLoop, 1);
  // Well clear of both ends, so that a resume from the beginning would be told apart from a resume
  // at the saved place.
  EXPECT_GT(saved.fPosition, 0.1f);
  EXPECT_LT(saved.fPosition, 0.9f);
  Bgm().ResumeSaved();
  // Resuming uses the saved record up, so the same save cannot be resumed twice.
  EXPECT_EQ(Bgm().GetSaved().nId, -1);
  const S_BGM_RECORD pending = Bgm().GetPending();
  EXPECT_EQ(pending.nId, 26);
  EXPECT_EQ(pending.dwFadeIn, 200u);
  EXPECT_TRUE(pending.byFlags & kBgmFlagResume);
  float fStart = 0.0f;
  // With the resume flag set, dwStart carries the bits of a float between 0 and 1, not a whole
  // number. They are copied out unchanged; a cast would convert the value instead.
  std::memcpy(&fStart, &pending.dwStart, 4);
  EXPECT_FLOAT_EQ(fStart, saved.fPosition);
  Frame();
  Frame();
  EXPECT_EQ(GetCurrentBGM(), 26);
  EXPECT_GE(Info().fPosition, saved.fPosition - 0.02f) << "the piece went on from where it was saved";
}

// The request comes after the stop and must survive it. The limit of 3 leaves room for the old
// piece to stop before the new one starts.
TEST_F(BgmManagerTest, AStopAndARequestInOneFramePlayTheNewPieceNext) {
  StartWith(TestSoundFiles());
  Bgm().Request(26, true);
  for (int i = 0; i < 10; ++i) Frame();
  ASSERT_EQ(GetCurrentBGM(), 26);
  Bgm().Stop(0);
  Bgm().Request(25, true);
  EXPECT_TRUE(FramesUntil([] { return GetCurrentBGM() == 25; }, 3));
}

// The first threshold is the fill level at which the hold is taken at once, the second the level
// waited for when the ring is below that. For piece 26 a ring over 0.45 is held immediately, and a
// lower one is first left to fill to 0.55.
TEST_F(BgmManagerTest, TheHoldWaitsForTheFillLevelOfItsPieceAndIsNotTakenWhileSilent) {
  struct Case {
    int32_t nId;
    float fAtOnce, fWaitFor;
  };
  for (const Case& c : {Case{29, 0.4f, 0.95f}, Case{32, 0.45f, 0.65f}, Case{0, 0.4f, 0.45f}, Case{21, 0.4f, 0.45f},
                        Case{22, 0.45f, 0.55f}, Case{26, 0.45f, 0.55f}}) {
    SCOPED_TRACE(c.nId);
    float fAtOnce = 0, fWaitFor = 0;
    GetBGMHoldThresholds(c.nId, &fAtOnce, &fWaitFor);
    EXPECT_FLOAT_EQ(fAtOnce, c.fAtOnce);
    EXPECT_FLOAT_EQ(fWaitFor, c.fWaitFor);
  }
  StartWith(TestSoundFiles());
  auto& player = *Bgm().GetPlayer()->GetHandle();
  Bgm().SuspendForFileRead();
  EXPECT_EQ(player.GetPauseCount(), 0u) << "no music, no hold";
  Bgm().Request(26, true);
  Frame();
  Bgm().SuspendForFileRead();
  EXPECT_EQ(player.GetPauseCount(), 1u);
  // Either way of taking the hold leaves the ring above the lower threshold.
  EXPECT_GT(static_cast<double>(Info().fFillLevel), 0.45);
  // Each hold adds one to the pause count and each resume takes one off, so the two calls must be
  // paired or the music stays paused.
  Bgm().ResumeAfterFileRead();
  EXPECT_EQ(player.GetPauseCount(), 0u);
}

TEST_F(BgmManagerTest, DamagedLinkFilesGiveNoStreamSetOrNoStreamForTheId) {
  struct Case {
    const char* pszName;
    void (*pfnDamage)(std::vector<uint8_t>&);
    bool bSet;      // a stream set is made
    bool bPlays26;  // id 26 plays
  };
  // The count is at byte 20 and the table of entries at 24, so 40 entries end at 24 + 4 x 40 =
  // 184, the size of the head, and 41 would overrun it. Four times 0xFFFFFFFF wraps in 32 bits, so
  // a count like that could slip past a careless size sum. Damage to the head or its count costs
  // the whole set; a bad entry or a cut stream costs only the ids that use it.
  const Case cases[] = {
      {"missing", [](std::vector<uint8_t>& b) { b.clear(); }, false, false},
      {"shorter than its head", [](std::vector<uint8_t>& b) { b.resize(100); }, false, false},
      {"exactly its head", [](std::vector<uint8_t>& b) { b.resize(184); }, true, false},
      {"bad magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, false, false},
      {"count past the head", [](std::vector<uint8_t>& b) { tools::PutContainerWord(b, 20, 41); }, false, false},
      {"count wrapped", [](std::vector<uint8_t>& b) { tools::PutContainerWord(b, 20, 0xFFFFFFFFu); }, false, false},
      {"entry past the file", [](std::vector<uint8_t>& b) { tools::PutContainerWord(b, 24 + 4 * 26, 0x7FFFFFF0u); },
       true, false},
      {"entry on the head", [](std::vector<uint8_t>& b) { tools::PutContainerWord(b, 24 + 4 * 26, 0); }, true, false},
      {"stream cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - b.size() / 3); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    S_SOUND_FILES files = TestSoundFiles();
    c.pfnDamage(files.musicLink);
    StartWith(files);
    EXPECT_EQ(Bgm().HasStreamset(), c.bSet);
    Bgm().Request(26, true);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(GetCurrentBGM() == 26, c.bPlays26);
    // Runs through the ids 0 to 40, one past the range, so that each table entry is met in the
    // damaged file.
    for (int32_t id = 0; id < 41; ++id) {
      Bgm().Request(id, false);
      Frame();
    }
    ShutdownSound();
    // The sound is shut down inside the loop because the next case starts it again; clearing the
    // flag keeps TearDown from shutting it down a second time.
    m_bStarted = false;
    CloseLinkDataArchive();
  }
}

}  // namespace

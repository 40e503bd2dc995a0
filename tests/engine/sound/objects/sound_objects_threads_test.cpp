// The engine's sound objects playing on the headless device and the virtual clock:
// bank binding with its references, stream sets kept by players and tracks (each
// older set released exactly once), refused plays that keep what was kept, and a
// writer-built stream set played by the stream player while two voices play.
#include "engine/sound/objects/sound_players.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "engine/sound/objects/sound_containers.h"
#include "engine/sound/objects/sound_device.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "tests/engine/sound/objects/sound_device_fixture.h"
#include "tests/engine/sound/streams/test_xovs_streams.h"
#include "tools/engine/sound_container_writer.h"
#include "tools/engine/xovs_writer.h"

namespace {

using sound_test::MakeContainerBank;
using sound_test::MakeContainerStreamset;

class SoundObjectsTest : public sound_test::SoundDeviceTest {
 protected:
  // The set reads its streams from the bytes, which the fixture keeps for the test.
  zeb2::CSoundStreamset* ReadSet(const std::vector<uint8_t>& source) {
    const std::vector<uint8_t>& bytes = m_Kept.emplace_back(source);
    zeb2::CSoundStreamset* pSet =
        m_pDevice->ReadStreamsetFromMemory(&StreamOver(bytes), bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_NE(pSet, nullptr);
    return pSet;
  }
  void Frame(uint32_t dwMilliseconds = 16) {
    XolDeviceUpdate(m_pDevice->GetLibraryDevice());
    plat::Sleep(dwMilliseconds);
  }
  static std::vector<uint8_t> Pcm(const char* pName) {
    return sound_test::ReferencePcm(tools::XovsPlainOgg(sound_test::CatalogueStream(pName)));
  }

  std::deque<std::vector<uint8_t>> m_Kept;
};

TEST_F(SoundObjectsTest, BanksBoundToTheManagerAreCountedAndPlay) {
  const sound_test::ContainerBank bank = MakeContainerBank();
  zeb2::CSoundBankHeaderData* pHeader = m_pDevice->ReadBankHeader(&StreamOver(bank.hbw));
  zeb2::CSoundBankData* pData = m_pDevice->ReadBankData(&StreamOver(bank.dbw));
  zeb2::CSoundBankHeaderData* pHeader2 = m_pDevice->ReadBankHeader(&StreamOver(bank.hbw));
  zeb2::CSoundBankData* pData2 = m_pDevice->ReadBankData(&StreamOver(bank.dbw));
  ASSERT_TRUE(pHeader && pData && pHeader2 && pData2);
  zeb2::CSoundEffectManager* pManager = m_pDevice->CreateSoundEffectManager({0, 2, 2, 8, 4, 4});
  ASSERT_NE(pManager, nullptr);
  EXPECT_EQ(pManager->GetParam().nNumVoice, 8u);

  ASSERT_TRUE(pManager->SetBank(1, 1, pHeader, pData));
  EXPECT_EQ(pHeader->GetRefCount(), 2);
  EXPECT_EQ(pData->GetRefCount(), 2);
  // A slot outside the manager: refused, nothing kept.
  EXPECT_FALSE(pManager->SetBank(2, 0, pHeader2, pData2));
  EXPECT_FALSE(pManager->SetBank(0, 0, pHeader2, nullptr));
  EXPECT_EQ(pHeader2->GetRefCount(), 1);
  // Binding another pair at the slot drops the older pair's references once.
  ASSERT_TRUE(pManager->SetBank(1, 1, pHeader2, pData2));
  EXPECT_EQ(pHeader->GetRefCount(), 1);
  EXPECT_EQ(pData->GetRefCount(), 1);
  EXPECT_EQ(pHeader2->GetRefCount(), 2);
  ASSERT_TRUE(pManager->SetBank(0, 0, pHeader, pData));

  for (uint8_t byProgram = 0; byProgram < 2; ++byProgram) {
    const XolSePlayParam play{1, 1, byProgram, 0, 1.0f, 0.0f, 0.0f};
    EXPECT_EQ(XolSePlay(pManager->GetHandle(), &play, nullptr), XOL_OK);
  }
  Frame(50);
  EXPECT_GE(plat::sound::Script().LiveBuffers().size(), 2u);
  Frame(500);

  EXPECT_TRUE(pManager->ClearBank(1, 1));
  EXPECT_TRUE(pManager->ClearBank(1, 1));  // empty already
  EXPECT_EQ(pHeader2->GetRefCount(), 1);
  pHeader->Release();
  pData->Release();
  pHeader2->Release();
  pData2->Release();
  EXPECT_EQ(pHeader->GetRefCount(), 1);  // still bound at (0, 0)
  pManager->Release();  // clears every bank: the last references go
}

TEST_F(SoundObjectsTest, TheStreamPlayerKeepsOneSetAndRefusedPlaysKeepIt) {
  zeb2::CSoundStreamset* pFirst = ReadSet(MakeContainerStreamset({"mono_22050", "stereo_44100_loop"}));
  const std::vector<uint8_t> secondBytes = MakeContainerStreamset({"six_32000"});
  zeb2::CSoundStreamset* pSecond = ReadSet(secondBytes);
  zeb2::CSoundStreamPlayer* pPlayer = m_pDevice->CreateStreamPlayer();
  ASSERT_NE(pPlayer, nullptr);
  const XolStrPlayParam param{0, 1.0f, 0.0f, 0, 0, 0};
  ASSERT_TRUE(pPlayer->Play(pFirst, 1, param));
  EXPECT_EQ(pFirst->GetRefCount(), 2);
  Frame(100);
  XolStrInfo info{};
  ASSERT_EQ(XolStrGetInfo(pPlayer->GetHandle(), &info), XOL_OK);
  EXPECT_EQ(info.Stream.dwSampleRate, 44100u);  // stream 1 of the set
  // A stream index past the count: refused, the kept set stays, no reference taken.
  EXPECT_FALSE(pPlayer->Play(pSecond, 1, param));
  EXPECT_FALSE(pPlayer->Play(nullptr, 0, param));
  EXPECT_EQ(pPlayer->GetStreamset(), pFirst);
  EXPECT_EQ(pSecond->GetRefCount(), 1);
  // The set outlives its reader's reference while the player keeps it.
  pFirst->Release();
  EXPECT_EQ(pFirst->GetRefCount(), 1);
  ASSERT_TRUE(pPlayer->Play(pSecond, 0, param));
  EXPECT_EQ(pSecond->GetRefCount(), 2);
  // The first set is released; its stream still plays until the next update, so the
  // pool gets it back once the stream thread let go of its file.
  Frame(100);
  ASSERT_EQ(XolStrGetInfo(pPlayer->GetHandle(), &info), XOL_OK);
  EXPECT_EQ(info.Stream.byChannels, 6);
  pPlayer->Release();
  EXPECT_EQ(pSecond->GetRefCount(), 1);
  pSecond->Release();
}

TEST_F(SoundObjectsTest, ATrackThatKeepsASetReleasesItExactlyOnceWhenAnotherPlays) {
  zeb2::CSoundStreamset* pFirst = ReadSet(MakeContainerStreamset({"mono_22050"}));
  zeb2::CSoundStreamset* pSecond = ReadSet(MakeContainerStreamset({"stereo_49152_loop"}));
  zeb2::CSoundInMemoryStreamPlayer* pPlayer = m_pDevice->CreateInMemoryStreamPlayer(2);
  ASSERT_NE(pPlayer, nullptr);
  const XolImsPlayParam param{0, 1.0f, 0.0f, 0, 0, 0.0f};
  uint32_t dwHandle = 0;
  ASSERT_TRUE(pPlayer->Play(pFirst, 0x11, param, &dwHandle));  // only the low four bits count
  EXPECT_EQ(dwHandle & 0xFF, 0u);
  EXPECT_EQ(pPlayer->GetStreamset(0), pFirst);
  EXPECT_EQ(pFirst->GetRefCount(), 2);
  Frame(100);
  ASSERT_TRUE(pPlayer->Play(pSecond, 1, param, nullptr));
  EXPECT_EQ(pFirst->GetRefCount(), 1);
  EXPECT_EQ(pSecond->GetRefCount(), 2);
  XolImsPlayExParam ex{};
  ex.fVolume = 1.0f;
  ASSERT_TRUE(pPlayer->PlayEx(pFirst, 2, ex, &dwHandle));
  EXPECT_EQ(dwHandle & 0xFF, 1u);
  EXPECT_EQ(pFirst->GetRefCount(), 2);
  // A mask without a track of the player: refused, nothing kept.
  EXPECT_FALSE(pPlayer->Play(pSecond, 4, param, nullptr));
  EXPECT_EQ(pSecond->GetRefCount(), 2);
  Frame(100);
  EXPECT_TRUE(pPlayer->Stop(1, 0));
  EXPECT_EQ(pPlayer->GetStreamset(0), nullptr);
  EXPECT_EQ(pSecond->GetRefCount(), 1);
  Frame(50);
  pPlayer->Release();  // stops track 1 and drops its set
  EXPECT_EQ(pFirst->GetRefCount(), 1);
  pFirst->Release();
  pSecond->Release();
}

TEST_F(SoundObjectsTest, AStreamsetPlaysOnTheStreamPlayerWhileTwoVoicesPlay) {
  const std::vector<uint8_t> music = MakeContainerStreamset({"stereo_49152_loop", "mono_22050"});
  const std::vector<uint8_t> voiceA = MakeContainerStreamset({"mono_22050"});
  const std::vector<uint8_t> voiceB = MakeContainerStreamset({"six_32000"});
  zeb2::CSoundStreamset* pMusic = ReadSet(music);
  zeb2::CSoundStreamset* pVoiceA = ReadSet(voiceA);
  zeb2::CSoundStreamset* pVoiceB = ReadSet(voiceB);
  zeb2::CSoundStreamPlayer* pStream = m_pDevice->CreateStreamPlayer();
  zeb2::CSoundInMemoryStreamPlayer* pVoices = m_pDevice->CreateInMemoryStreamPlayer(2);
  ASSERT_TRUE(pStream && pVoices);
  ASSERT_TRUE(pStream->Play(pMusic, 0, {0, 1.0f, 0.0f, 0, 0, 0}));
  const XolImsPlayParam voice{0, 1.0f, 0.0f, 0, 0, 0.0f};
  uint32_t dwA = 0;
  uint32_t dwB = 0;
  ASSERT_TRUE(pVoices->Play(pVoiceA, 1, voice, &dwA));
  ASSERT_TRUE(pVoices->Play(pVoiceB, 2, voice, &dwB));
  EXPECT_EQ(dwA & 0xFF, 0u);
  EXPECT_EQ(dwB & 0xFF, 1u);
  for (int i = 0; i < 100; ++i) Frame(20);  // two seconds: every stream has ended
  EXPECT_EQ(XolStrGetStatus(pStream->GetHandle()), 0u);
  for (uint32_t nTrack = 0; nTrack < 2; ++nTrack) {
    XolImsStatus status{};
    ASSERT_EQ(XolImsGetStatus(pVoices->GetHandle(), nTrack, &status), XOL_OK);
    EXPECT_EQ(status.dwStatus, 0u);
  }
  const std::vector<plat::sound::PlayedRecord> records = plat::sound::Script().PlayedRecords();
  ASSERT_EQ(records.size(), 3u);
  for (const char* pName : {"stereo_49152_loop", "mono_22050", "six_32000"}) {
    SCOPED_TRACE(pName);
    const std::vector<uint8_t> pcm = Pcm(pName);
    const auto matches = std::count_if(records.begin(), records.end(), [&](const plat::sound::PlayedRecord& r) {
      return r.bytes.size() >= pcm.size() && std::equal(pcm.begin(), pcm.end(), r.bytes.begin());
    });
    EXPECT_EQ(matches, 1);
  }
  pStream->Release();
  pVoices->Release();
  pMusic->Release();
  pVoiceA->Release();
  pVoiceB->Release();
}

}  // namespace

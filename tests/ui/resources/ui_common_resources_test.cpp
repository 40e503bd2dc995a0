// The common UI resources and UI texture packs: the sheet and tips at start-up, the
// choice and reuse of the loading pictures, and packs that are missing or damaged.
#include "ui/resources/ui_common_resources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/game_data_notice.h"
#include "app/game_flow.h"
#include "engine/render/dx9_device_resources.h"
#include "platform/message_box.h"
#include "platform/os.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/battle/message_file_writer.h"
#include "tools/ui/ui_pack_writer.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_bars.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_texture_pack.h"

namespace {

using Bytes = std::vector<uint8_t>;

class UiCommonResourcesTest : public ui_test::UiDeviceTest {
 protected:
  void TearDown() override {
    CPrimQueue::Destroy();
    CUiCommonResources::Destroy();
    GetLinkDataArchive()->Close();
    plat::ClearMessageBoxRecords();
    ClearQuitOverGameData();
    UiDeviceTest::TearDown();
  }

  // The sheet (three pages), the tips, one-page packs for characters 0 to 5 and 40 and
  // for stage pictures 0 to 12; the files in `missing` are left out, those in `damaged`
  // hold a pack whose block cannot be unpacked.
  void WriteGameArchive(const std::vector<uint32_t>& adwMissing = {}, const std::vector<uint32_t>& adwDamaged = {}) {
    CLinkDataWriter writer;
    const auto Put = [&](uint32_t dwId, const Bytes& abyData) {
      for (uint32_t dwMissing : adwMissing)
        if (dwMissing == dwId) return;
      Bytes abyPut = abyData;
      for (uint32_t dwDamaged : adwDamaged) {
        if (dwDamaged == dwId) abyPut[16] = 0x80;  // a match before any output
      }
      writer.SetPlain(dwId, abyPut);
    };
    Put(kUiCommonSheetFileId, tools::BuildUiPagePack({{3, 3}, {4, 2}, {2, 5}}));
    Put(kUiLoadingTipsFileId, tools::BuildMesTable({"first tip", "second tip"}));
    const Bytes onePage = tools::BuildUiPagePack({{2, 2}});
    for (uint32_t c : {0u, 1u, 2u, 3u, 4u, 5u, 40u}) Put(kUiCharaPictureFileId + c, onePage);
    for (uint32_t p = 0; p <= 12; ++p) Put(kUiStagePictureFileId + p, onePage);
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
  }

  CUiCommonResources* Make() {
    CUiCommonResources* pUi = CUiCommonResources::Create();
    EXPECT_NE(pUi, nullptr);
    return pUi;
  }

  static CGameFlow Flow(int32_t nFirst, int32_t nSecond, int32_t nScenario) {
    CGameFlow flow;
    flow.m_iMode = kFlowModeFreeMode;
    flow.m_aiCharacterId[0] = nFirst;
    flow.m_aiCharacterId[1] = nSecond;
    flow.m_iScenario = nScenario;
    return flow;
  }

  uint32_t TexturesMade() const { return CountCalls(plat::GfxCall::CreateResource); }

  static size_t Occurrences(const std::string& sText, const std::string& sWord) {
    size_t n = 0;
    for (size_t i = sText.find(sWord); i != std::string::npos; i = sText.find(sWord, i + 1)) ++n;
    return n;
  }
};

TEST_F(UiCommonResourcesTest, LoadReadsTheSheetAndTipsAndUnloadGivesEverythingBack) {
  WriteGameArchive();
  const uint32_t dwHeap = HeapFreeBytes();
  const uint32_t dwLive = plat::GfxLiveObjectCount();
  CUiCommonResources* pUi = Make();
  ASSERT_NE(pUi, nullptr);
  ASSERT_NE(pUi->m_pSheet, nullptr);
  EXPECT_EQ(pUi->m_pSheet->GetCount(), 3u);
  EXPECT_EQ(pUi->m_pSheet->GetEntry(1)->wWidth, 16);
  EXPECT_EQ(pUi->m_pSheet->GetEntry(2)->wHeight, 32);
  EXPECT_EQ(pUi->m_Tips.GetCount(), 2u);
  EXPECT_STREQ(pUi->m_Tips.GetText(1), "second tip");
  EXPECT_STREQ(pUi->m_Tips.GetText(2), "");
  EXPECT_EQ(CUiCommonResources::Create(), pUi) << "a second Create makes nothing new";

  pUi->SelectLoadingPictures(Flow(1, 2, 3));
  EXPECT_NE(pUi->m_pStagePicture, nullptr);
  EXPECT_NE(pUi->m_apCharaPicture[1], nullptr);
  pUi->Unload();
  EXPECT_EQ(pUi->m_pSheet, nullptr);
  EXPECT_EQ(pUi->m_pStagePicture, nullptr);
  EXPECT_EQ(pUi->m_dwStagePicture, kUiStagePictureCount);
  EXPECT_EQ(pUi->m_adwChara[0], kUiCharaPictureCount);
  EXPECT_EQ(plat::GfxLiveObjectCount(), dwLive) << "every texture set was released";
  CUiCommonResources::Destroy();
  EXPECT_EQ(GetUiCommonResources(), nullptr);
  EXPECT_EQ(HeapFreeBytes(), dwHeap);
}

TEST_F(UiCommonResourcesTest, PicturesAreKeptWhileTheyStayTheSame) {
  WriteGameArchive();
  CUiCommonResources* pUi = Make();
  ASSERT_NE(pUi, nullptr);

  Log().Clear();
  pUi->SelectLoadingPictures(Flow(1, 2, 3));  // scenario 3: picture 2
  EXPECT_EQ(TexturesMade(), 3u);
  EXPECT_EQ(pUi->m_adwChara[0], 1u);
  EXPECT_EQ(pUi->m_adwChara[1], 2u);
  EXPECT_EQ(pUi->m_dwStagePicture, 2u);
  const zeb2::CDX9TexContext* pFirst = pUi->m_apCharaPicture[0];
  const zeb2::CDX9TexContext* pStage = pUi->m_pStagePicture;

  Log().Clear();
  pUi->SelectLoadingPictures(Flow(1, 2, 3));
  EXPECT_EQ(TexturesMade(), 0u) << "the same battle again reloads nothing";

  Log().Clear();
  pUi->SelectLoadingPictures(Flow(1, 4, 3));
  EXPECT_EQ(TexturesMade(), 1u) << "only the second character changed";
  EXPECT_EQ(pUi->m_apCharaPicture[0], pFirst);
  EXPECT_EQ(pUi->m_pStagePicture, pStage);
  EXPECT_EQ(pUi->m_adwChara[1], 4u);

  Log().Clear();
  pUi->SelectLoadingPictures(Flow(1, 41, 3));
  EXPECT_EQ(TexturesMade(), 0u) << "a second player of 41 loads nothing";
  pUi->SelectLoadingPictures(Flow(1, 45, 0));
  EXPECT_EQ(pUi->m_dwStagePicture, 0u);
  EXPECT_EQ(pUi->m_adwChara[1], kUiCharaPictureCount) << "a stage change drops the second picture";
  EXPECT_EQ(pUi->m_apCharaPicture[1], nullptr);

  Log().Clear();
  pUi->SelectLoadingPictures(Flow(5, 0, 0));
  EXPECT_EQ(TexturesMade(), 3u) << "a new first character reloads all three";
}

TEST_F(UiCommonResourcesTest, VariantsCountEarlierScenariosOfTheSamePicture) {
  WriteGameArchive();
  CUiCommonResources* pUi = Make();
  ASSERT_NE(pUi, nullptr);
  struct SCase {
    int32_t nScenario;
    uint32_t dwPicture, dwVariant;
  };
  // Scenarios 22 to 25 share picture 11; 26 starts picture 12.
  for (const SCase& c : {SCase{22, 11, 0}, SCase{23, 11, 1}, SCase{24, 11, 2}, SCase{25, 11, 3}, SCase{26, 12, 0},
                         SCase{0, 0, 0}, SCase{2, 1, 1}}) {
    pUi->SelectLoadingPictures(Flow(0, 1, c.nScenario));
    EXPECT_EQ(pUi->m_dwStagePicture, c.dwPicture) << "scenario " << c.nScenario;
    EXPECT_EQ(pUi->m_dwVariant, c.dwVariant) << "scenario " << c.nScenario;
  }
  // Four is the most any picture has; the count wraps after four by design.
  uint32_t adwPerPicture[kUiStagePictureCount] = {};
  for (uint8_t p : g_abyScenarioPicture) ++adwPerPicture[p];
  for (uint32_t n : adwPerPicture) EXPECT_LE(n, 4u);
}

TEST_F(UiCommonResourcesTest, CampaignEndAndScenariosOutsideTheTableShowNoStage) {
  WriteGameArchive();
  CUiCommonResources* pUi = Make();
  ASSERT_NE(pUi, nullptr);
  CGameFlow ending = Flow(1, 2, 3);
  ending.m_iMode = kFlowModeCampaign;
  ending.m_SaveBlock.m_iStep = 6;
  pUi->SelectLoadingPictures(ending);
  EXPECT_EQ(pUi->m_adwChara[0], 1u);
  EXPECT_EQ(pUi->m_pStagePicture, nullptr);
  EXPECT_EQ(pUi->m_apCharaPicture[1], nullptr);
  EXPECT_EQ(pUi->m_dwVariant, 0u);

  for (int32_t nScenario : {-1, 50, 1000}) {
    pUi->SelectLoadingPictures(Flow(2, 3, nScenario));
    EXPECT_EQ(pUi->m_pStagePicture, nullptr) << nScenario;
    EXPECT_EQ(pUi->m_dwStagePicture, kUiStagePictureCount) << nScenario;
    EXPECT_EQ(pUi->m_adwChara[1], 3u) << nScenario;
  }
  pUi->SelectLoadingPictures(Flow(41, 3, 0));
  EXPECT_EQ(pUi->m_apCharaPicture[0], nullptr) << "no first character, no picture (and no stray file read)";
  EXPECT_EQ(pUi->m_dwStagePicture, 0u);
}

// A picture that does not load stays null and is tried again at the next selection; the
// others load all the same, each missing one named once on stderr.
TEST_F(UiCommonResourcesTest, AMissingPictureLeavesTheOthersLoadedAndIsTriedAgain) {
  struct SCase {
    const char* pszName;
    uint32_t dwMissing;
    bool bFirst, bStage, bSecond;  // which pictures load
  };
  const SCase aCases[] = {
      {"first character", kUiCharaPictureFileId + 1, false, true, true},
      {"stage", kUiStagePictureFileId + 2, true, false, true},
      {"second character", kUiCharaPictureFileId + 2, true, true, false},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    WriteGameArchive({c.dwMissing});
    CUiCommonResources* pUi = Make();
    ASSERT_NE(pUi, nullptr);
    Log().Clear();
    plat::EnableDebugOutput(true);
    testing::internal::CaptureStderr();
    pUi->SelectLoadingPictures(Flow(1, 2, 3));  // scenario 3: picture 2
    const std::string sErr = testing::internal::GetCapturedStderr();
    plat::EnableDebugOutput(false);
    EXPECT_EQ(TexturesMade(), 2u);
    EXPECT_EQ(pUi->m_apCharaPicture[0] != nullptr, c.bFirst);
    EXPECT_EQ(pUi->m_pStagePicture != nullptr, c.bStage);
    EXPECT_EQ(pUi->m_apCharaPicture[1] != nullptr, c.bSecond);
    EXPECT_EQ(pUi->m_adwChara[0], c.bFirst ? 1u : kUiCharaPictureCount);
    EXPECT_EQ(pUi->m_dwStagePicture, c.bStage ? 2u : kUiStagePictureCount);
    EXPECT_EQ(pUi->m_adwChara[1], c.bSecond ? 2u : kUiCharaPictureCount);
    EXPECT_NE(sErr.find("UI texture pack " + std::to_string(c.dwMissing) + ": the archive file is missing"),
              std::string::npos)
        << sErr;
    EXPECT_EQ(Occurrences(sErr, "UI texture pack"), 1u) << "the missing picture, said once: " << sErr;

    // The same battle again: the missing picture is tried again and fails again; what is
    // shown stays shown.
    pUi->SelectLoadingPictures(Flow(1, 2, 3));
    EXPECT_EQ(pUi->m_apCharaPicture[0] != nullptr, c.bFirst);
    EXPECT_EQ(pUi->m_pStagePicture != nullptr, c.bStage);
    EXPECT_EQ(pUi->m_apCharaPicture[1] != nullptr, c.bSecond);
    // A battle whose pictures are all there shows them all.
    pUi->SelectLoadingPictures(Flow(3, 4, 0));
    EXPECT_EQ(pUi->m_adwChara[0], 3u);
    EXPECT_EQ(pUi->m_dwStagePicture, 0u);
    EXPECT_EQ(pUi->m_adwChara[1], 4u);
    CUiCommonResources::Destroy();
    GetLinkDataArchive()->Close();
  }
}

// Every screen draws from the common sheet: a sheet whose entry is missing or damaged is
// named in the box as a damaged entry a screen needs is named (and on stderr), and the
// player chooses. No, or a box nobody answers, quits over the game data; Yes goes on
// without the sheet, asked once, and then neither the sheet nor the tips are held.
TEST_F(UiCommonResourcesTest, AMissingOrDamagedSheetIsNamedInTheBoxAndYesGoesOnWithoutIt) {
  const std::string sBox =
      "Не удалось загрузить данные игры:\nLINKDATA_RU.BIN, запись 5.\nПродолжить? «Нет» — выход из игры.";
  struct SCase {
    const char* pszName;
    bool bDamaged;
    int nAnswer;  // 0: nobody answers
  };
  const SCase aCases[] = {{"missing, no", false, plat::IDNO},
                          {"damaged, no answer", true, 0},
                          {"damaged, yes", true, plat::IDYES}};
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    plat::ClearMessageBoxRecords();
    ClearQuitOverGameData();
    if (c.bDamaged) {
      WriteGameArchive({}, {kUiCommonSheetFileId});
    } else {
      WriteGameArchive({kUiCommonSheetFileId});
    }
    if (c.nAnswer != 0) plat::QueueMessageBoxAnswer(c.nAnswer);
    testing::internal::CaptureStderr();
    CUiCommonResources* pUi = Make();
    const std::string sErr = testing::internal::GetCapturedStderr();
    ASSERT_NE(pUi, nullptr);
    EXPECT_EQ(pUi->m_pSheet, nullptr);
    EXPECT_EQ(pUi->m_Tips.GetCount(), 0u);
    const std::vector<plat::SMessageBoxRecord> boxes = plat::GetMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, sBox);
    EXPECT_NE(sErr.find("cannot be loaded; no screen can show the pictures of the common UI sheet"),
              std::string::npos)
        << sErr;
    const bool bGoOn = c.nAnswer == plat::IDYES;
    EXPECT_EQ(HasQuitOverGameData(), !bGoOn);
    EXPECT_EQ(HasGoneOnWithoutEntry(kUiCommonSheetFileId), bGoOn);
    CUiCommonResources::Destroy();
    GetLinkDataArchive()->Close();
  }
}

// With the player gone on without the sheet, what the screens build from the holder
// draws nothing where the sheet's pictures belong: not the texture bound before them
// (a character picture here), which a primitive without a texture would show.
TEST_F(UiCommonResourcesTest, WithoutTheSheetTheScreensDrawNothingInItsPlace) {
  WriteGameArchive({}, {kUiCommonSheetFileId});
  plat::QueueMessageBoxAnswer(plat::IDYES);
  CUiCommonResources* pUi = Make();
  ASSERT_NE(pUi, nullptr);
  ASSERT_EQ(pUi->m_pSheet, nullptr);
  pUi->SelectLoadingPictures(Flow(1, 2, 3));
  ASSERT_NE(pUi->m_apCharaPicture[0], nullptr);
  ASSERT_NE(CPrimQueue::Create(), nullptr);

  struct SPieces {
    CPrimSprt m_Other;
    CPrimSprt m_aWindow[18];
    CPrimQuad m_aSoftBox[9];
    CPrimSprt m_aMessageFrame[11];
    CPrimSprt m_aScrollBar[6];
    CPrimSprt m_aPlate[3];
  };
  auto pPieces = std::make_unique<SPieces>();
  static_assert(sizeof(SPieces) == PrimRunBytes<CPrimSprt>() * (1 + 18 + 11 + 6 + 3) + PrimRunBytes<CPrimQuad>() * 9);
  SPieces& p = *pPieces;
  SetPrimPicture(&p.m_Other, pUi->m_apCharaPicture[0]->GetEntry(0));
  p.m_Other.m_fX1 = p.m_Other.m_fY1 = 16.0f;
  BuildWindowFrameSprites(pUi, p.m_aWindow, 100.0f, 100.0f, 400.0f, 200.0f, true, 0);
  BuildSoftBoxQuads(pUi, p.m_aSoftBox, 100.0f, 350.0f, 400.0f, 100.0f, 32.0f, 32.0f);
  BuildMessageBoxFrame(pUi, p.m_aMessageFrame, 600.0f, 100.0f, 400.0f, 200.0f);
  BuildScrollBarSprites(pUi, p.m_aScrollBar, 1100.0f, 100.0f, 5, 300.0f, 2.0f, 20);
  SetPlate3Textures(pUi, p.m_aPlate, 0);
  LayoutPlate3Sprites(p.m_aPlate, 600.0f, 400.0f, 300.0f, 0);
  for (const CPrimSprt& sprite : p.m_aWindow) EXPECT_TRUE(sprite.m_Prim.IsHidden() || sprite.m_pTexture == nullptr);

  Log().Clear();
  GetPrimQueue()->AddRange(PrimHeader(&p.m_Other), sizeof(SPieces));
  GetPrimQueue()->Flush();
  uint32_t dwQuads = 0;
  for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::DrawIndexedPrimitive)) dwQuads += r.a[5] / 2;
  EXPECT_EQ(dwQuads, 1u) << "the character picture's own sprite alone";
  EXPECT_EQ(CountCalls(plat::GfxCall::SetTexture), 1u);
}

TEST_F(UiCommonResourcesTest, OneAndTwoPassBuildsGiveTheSameSet) {
  const Bytes texture = tools::BuildGt1gFile(tools::MakeUiPageFile({{3, 2}, {5, 5}}));
  ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
  for (bool bTwoPass : {false, true}) {
    zeb2::CDX9TexContext* pSet = BuildUiTextureFromMemory(texture.data(), texture.size(), bTwoPass);
    ASSERT_NE(pSet, nullptr) << bTwoPass;
    ASSERT_EQ(pSet->GetCount(), 2u);
    EXPECT_EQ(pSet->GetEntry(0)->wWidth, 8);
    EXPECT_EQ(pSet->GetEntry(0)->wHeight, 4);
    EXPECT_EQ(pSet->GetEntry(1)->wWidth, 32);
    zeb2::CDX9System::ReleaseResource(pSet);
  }
  EXPECT_EQ(BuildUiTextureFromMemory(nullptr, 10, false), nullptr);
  EXPECT_EQ(BuildUiTextureFromMemory(texture.data(), 0, true), nullptr);
}

// Every cut of a pack, a header that asks for more than the heap holds, a block whose
// codes are damaged and a pack whose texture file is cut: null, nothing kept.
TEST_F(UiCommonResourcesTest, DamagedPacksLoadAsNullWithTheHeapBackAtBaseline) {
  const Bytes texture = tools::BuildGt1gFile(tools::MakeUiPageFile({{2, 2}}));
  const Bytes pack = tools::PackUiTextureFile(texture);
  std::vector<std::pair<std::string, Bytes>> cases;
  for (size_t n = 1; n < pack.size(); ++n) cases.push_back({"cut to " + std::to_string(n), Bytes(pack.begin(), pack.begin() + n)});
  Bytes huge = pack;
  huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;
  cases.push_back({"huge unpacked size", huge});
  Bytes bad = pack;
  bad[16] = 0x80;  // a match before any output
  cases.push_back({"match before the window", bad});
  cases.push_back({"cut texture file", tools::PackUiTextureFile(Bytes(texture.begin(), texture.end() - 5))});
  cases.push_back({"not a texture file", tools::PackUiTextureFile(Bytes(64, 0x41))});

  CLinkDataWriter writer;
  for (size_t i = 0; i < cases.size(); ++i) writer.SetPlain(static_cast<uint32_t>(200 + i), cases[i].second);
  writer.SetPlain(199, pack);
  WriteArchive(writer);
  ASSERT_TRUE(GetLinkDataArchive()->Open());
  const uint32_t dwHeap = HeapFreeBytes();
  const uint32_t dwLive = plat::GfxLiveObjectCount();
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(LoadUiTexturePack(static_cast<uint32_t>(200 + i)), nullptr) << cases[i].first;
    EXPECT_EQ(HeapFreeBytes(), dwHeap) << cases[i].first;
  }
  EXPECT_EQ(LoadUiTexturePack(1500), nullptr) << "a missing file";
  EXPECT_EQ(plat::GfxLiveObjectCount(), dwLive);
  zeb2::CDX9TexContext* pGood = LoadUiTexturePack(199);
  ASSERT_NE(pGood, nullptr);
  zeb2::CDX9System::ReleaseResource(pGood);
  EXPECT_EQ(HeapFreeBytes(), dwHeap);
}

}  // namespace

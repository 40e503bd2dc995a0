// Test base of the minimap: the HUD's archive with minimap packs for a few stages, the
// player records, unit types, actors and views the minimap reads, all put back after
// each test.
#pragma once

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "battle/troops/player_info.h"
#include "battle/tables/param_tables.h"
#include "tests/support/doubles/battle_actor_services_double.h"
#include "tests/ui/hud/hud_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/sample/front/sample_ui.h"
#include "tools/ui/ui_pack_writer.h"
#include "ui/hud/minimap/hud_minimap.h"
#include "ui/hud/minimap/hud_minimap_view.h"
#include "ui/services/hud_services.h"

namespace minimap_test {

// Actors at set positions with set yaws; horses by player.
class FakeActors final : public CBattleActorServicesDouble {
 public:
  bool GetActorPosition(uint32_t dwActor, float (&v)[4]) override {
    auto it = m_Pos.find(dwActor);
    if (it == m_Pos.end()) return false;
    v[0] = it->second.first, v[1] = 0.0f, v[2] = it->second.second;
    return true;
  }
  bool GetActorYaw(uint32_t dwActor, float* pfYaw) override {
    auto it = m_Yaw.find(dwActor);
    if (it == m_Yaw.end()) return false;
    *pfYaw = it->second;
    return true;
  }
  bool GetPlayerHorse(uint32_t dwPlayer, uint32_t* pdwHorse) override {
    auto it = m_Horse.find(dwPlayer);
    if (it == m_Horse.end()) return false;
    *pdwHorse = it->second;
    return true;
  }
  bool GetActorHorse(uint32_t dwActor, uint32_t* pdwHorse) override {
    auto it = m_Riding.find(dwActor);
    if (it == m_Riding.end()) return false;
    *pdwHorse = it->second;
    return true;
  }

  std::map<uint32_t, std::pair<float, float>> m_Pos;  // x, z
  std::map<uint32_t, float> m_Yaw;
  std::map<uint32_t, uint32_t> m_Horse;
  std::map<uint32_t, uint32_t> m_Riding;
};

// Views with a camera yaw and the stage's moving gimmicks.
class FakeViews final : public IHudViewServices {
 public:
  bool GetViewMatrices(uint32_t, S_HUD_VIEW_MATRICES*) override { return false; }
  bool GetViewCamera(uint32_t dwView, S_HUD_VIEW_CAMERA* pCamera) override {
    if (dwView > 1) return false;
    pCamera->m_fYaw = m_fYaw;
    pCamera->m_fWidth = 1920.0f;
    pCamera->m_fHeight = 1080.0f;
    return true;
  }
  bool GetStageGimmickProgress(uint32_t k, float* pfRatio, int32_t* pnState) override {
    if (k >= 5) return false;
    *pfRatio = m_afRatio[k];
    *pnState = m_anState[k];
    return true;
  }

  float m_fYaw = 0.0f;
  float m_afRatio[5] = {};
  int32_t m_anState[5] = {};
};

class MinimapTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    // The HUD's archive again, with the packs of stages 0, 7 and 18.
    GetLinkDataArchive()->Close();
    CLinkDataWriter writer;
    writer.SetPlain(kUiCommonSheetFileId,
                    tools::BuildUiPagePack(std::vector<std::pair<uint32_t, uint32_t>>(40, {2, 2})));
    writer.SetPlain(kUiGlyphFileId, tools::BuildUiPagePack({{4, 4}}));
    for (uint32_t s : {0u, 7u, 18u}) writer.SetPlain(kMinimapFirstFileId + s, tools::BuildSampleMinimapPack(s));
    // Stage 2's pack cut short inside its block.
    const std::vector<uint8_t> abyPack = tools::BuildSampleMinimapPack(2);
    writer.SetPlain(kMinimapFirstFileId + 2, std::vector<uint8_t>(abyPack.begin(), abyPack.begin() + abyPack.size() / 2));
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());

    m_iSavedPing = GetGameData()->m_Settings.m_iMinimap;
    m_nSavedStage = GetGameModeState().m_nStage;
    for (uint32_t p = 0; p < 2; ++p) {
      m_anSavedOfficer[p] = GetPlayerInfo().m_Player[p].m_nOfficer;
      m_anSavedUnit[p] = GetPlayerInfo().m_Player[p].m_nUnit;
      GetPlayerInfo().m_Player[p].m_nOfficer = static_cast<int32_t>(kPlayerActor + p);
      GetPlayerInfo().m_Player[p].m_nUnit = static_cast<int32_t>(kUnitCount);
    }
    RegisterBattleActorServices(&m_Actors);
    RegisterHudViewServices(&m_Views);
    for (uint32_t s = 0; s < kSideCount; ++s) m_pState->m_Side[s].m_dwTeam = s;
  }

  void TearDown() override {
    CHudMinimap::Destroy();
    RegisterBattleActorServices(nullptr);
    RegisterHudViewServices(nullptr);
    for (auto& [dwRow, save] : m_SavedTypes) *GetUnitTypeData(dwRow) = save;
    for (uint32_t p = 0; p < 2; ++p) {
      GetPlayerInfo().m_Player[p].m_nOfficer = m_anSavedOfficer[p];
      GetPlayerInfo().m_Player[p].m_nUnit = m_anSavedUnit[p];
    }
    GetGameData()->m_Settings.m_iMinimap = m_iSavedPing;
    GetGameModeState().m_nStage = m_nSavedStage;
    HudTest::TearDown();
  }

  // The minimap of the stage with the ping setting, its render target made.
  CHudMinimap* MakeMinimap(int32_t nStage, int32_t nPing = 0, bool bTwoPlayers = false) {
    GetGameModeState().m_nStage = nStage;
    GetGameData()->m_Settings.m_iMinimap = nPing;
    if (bTwoPlayers) GetGameModeState().m_dwFlags |= kGameModeFlagTwoPlayers;
    CHudMinimap::Create(bTwoPlayers);
    CHudMinimap* p = GetHudMinimap();
    if (p != nullptr) p->CreateRenderTarget();
    return p;
  }

  // Unit type row with the name number and class value; put back after the test.
  void SetUnitType(uint32_t dwRow, int32_t nName, int32_t nClass) {
    S_UNIT_TYPE* pType = GetUnitTypeData(dwRow);
    ASSERT_NE(pType, nullptr);
    m_SavedTypes.emplace(dwRow, *pType);
    pType->m_nWord[S_UNIT_TYPE::kWordType] = nName;
    pType->m_nWord[S_UNIT_TYPE::kWordKind] = nClass;
  }

  // Officer entry e of the side, in unit e, its actor at (x, z).
  void PlaceOfficer(uint32_t e, uint32_t dwSide, float fX, float fZ, uint32_t dwUnitType = 400) {
    S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[e];
    entry.m_dwActor = e;
    entry.m_dwSide = dwSide;
    entry.m_dwUnit = e;
    entry.m_dwUnitType = dwUnitType;
    m_Actors.m_Pos[e] = {fX, fZ};
  }

  static constexpr uint32_t kPlayerActor = 140;
  FakeActors m_Actors;
  FakeViews m_Views;

 private:
  int32_t m_iSavedPing = 0;
  int32_t m_nSavedStage = 0;
  int32_t m_anSavedOfficer[2] = {};
  int32_t m_anSavedUnit[2] = {};
  std::map<uint32_t, S_UNIT_TYPE> m_SavedTypes;
};

}  // namespace minimap_test

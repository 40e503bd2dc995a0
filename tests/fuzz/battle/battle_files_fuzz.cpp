// The scenario and area files as the battle set-up loads them: both written into the
// game-data archive of the working folder, the archive opened, a battle-state block
// made on the game heap and LoadBattleFiles run on it; then what reads the loaded
// values runs over them: the message lists through a HUD, the mission's marks, views
// and pages, the army's rework, the campaign marks, the side-plan names and the area
// queries. Every run gives its heap memory back.
//
// Input: a little-endian u32 n, then n bytes of the scenario file, then the rest as the
// area file (n is cut to what the input holds).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "app/core/background_job.h"
#include "app/archive/file_retry_host.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_files.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/scenario_army.h"
#include "tests/battle/services/battle_hud_double.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tests/fuzz/app/quit_on_wait_host.h"
#include "tools/link_data_writer.h"

namespace {

constexpr int32_t kStage = 3;
constexpr int32_t kScenario = 7;
// Message texts read per list and run; a huge count adds nothing but time.
constexpr uint32_t kMaxTexts = 2048;

fuzz::CQuitOnWaitHost g_Host;
uint32_t g_dwHeapFree = 0;
volatile uint32_t g_dwSink = 0;

void ReadText(const char* pszText, size_t nMax) {
  const size_t nLength = std::strlen(pszText);
  fuzz::Require(nLength < nMax || nMax == 0, "a text longer than its buffer");
  g_dwSink = g_dwSink + static_cast<uint32_t>(nLength);
}

void UseMessageList(const S_SCENARIO_MESSAGE_LIST& list) {
  const uint32_t dwCount = std::min(list.m_dwCount, kMaxTexts);
  for (uint32_t n = 0; n <= dwCount; ++n) {
    ReadText(list.GetText(n), 0);
    g_dwSink = g_dwSink + list.IsLogged(n);
  }
}

void UseMission(CBattleState& state) {
  S_BATTLE_PLAYERS players;
  players.m_dwCount = 2;
  players.m_nCharacter[0] = 3;
  players.m_nCharacter[1] = 20;
  players.m_dwSide[0] = 0;
  players.m_dwSide[1] = 0;
  players.m_dwTroop[0] = 0;
  players.m_dwTroop[1] = 1;
  CBattleMission& mission = state.m_Mission;
  const S_MISSION_OBJECTIVE* apObjective[] = {&mission.m_Victory, &mission.m_Defeat, &mission.m_Mission[0],
                                              &mission.m_Mission[1], &mission.m_Mission[2]};
  for (const S_MISSION_OBJECTIVE* pObjective : apObjective) {
    for (const S_MISSION_TARGET& target : pObjective->m_Target) {
      fuzz::Require(target.m_nKind >= S_MISSION_TARGET::kKindTroop && target.m_nKind <= S_MISSION_TARGET::kKindNone,
                    "a target of an unknown kind");
      fuzz::Require(target.m_nCellX >= 0 && target.m_nCellX < 96 && target.m_nCellZ >= 0 && target.m_nCellZ < 96,
                    "a target cell off the grid");
      ReadText(state.GetScenarioText(target.m_dwText), 0);
    }
    S_MISSION_VIEW view;
    mission.BuildMissionView(state, players, *pObjective, &view);
    ReadText(view.m_szText, S_MISSION_VIEW::kTextSize);
    for (const S_MISSION_MARK& mark : view.m_Mark) ReadText(mark.m_szText, S_MISSION_MARK::kTextSize);
  }
  S_MISSION_VIEW victory;
  S_MISSION_VIEW defeat;
  mission.BuildObjectivePages(state, players, &victory, &defeat);
  mission.BuildHintView(state, players, &victory);
  ReadText(victory.m_szText, S_MISSION_VIEW::kTextSize);
  mission.MarkMissionTargets(state, players);

  // The army's rework before the troops are made, in both modes, and the campaign marks.
  CScenarioArmy army = state.m_Army;
  PrepareScenarioArmy(army, mission, players);
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge | kGameModeFlagCampaign);
  PrepareScenarioArmy(state.m_Army, mission, players);
  mission.PrepareMissionBits(state.m_Army);
  GetGameModeState().ClearFlagBits(kGameModeFlagChallenge | kGameModeFlagCampaign);
  for (int32_t k : army.m_nKeyTroop) fuzz::Require(k >= 0 && k <= 80, "a key troop out of range");
  for (uint32_t t = 0; t < CScenarioArmy::kTemplateCount; ++t) {
    g_dwSink = g_dwSink + RandomSoldierType(army, t) + CountTemplateMembers(army, t) +
               static_cast<uint32_t>(GetTemplateLeaderNameIndex(army, t));
  }
}

void UseArea(const CBattleState& state) {
  for (const S_AREA_NODE& node : state.m_AreaNode) {
    fuzz::Require(node.m_vPos[0] >= 500.0f && node.m_vPos[0] <= 95500.0f, "a node off the grid");
    for (const S_AREA_LINK& link : node.m_Link) fuzz::Require(link.m_byNeighbour <= 128, "a link to no node");
    g_dwSink = g_dwSink + GetAreaIdAt(node.m_vPos);
  }
  for (const S_AREA_CELL& cell : state.m_AreaCell) {
    fuzz::Require(cell.m_byFirstNode <= 128 && cell.m_byDefaultNode <= 128 && cell.m_bySplit <= 6,
                  "a cell value out of range");
  }
  for (const S_BASE& base : state.m_Base) {
    fuzz::Require(base.m_dwPlaceNode <= 128 && base.m_dwPlaceSlot <= 24, "a base place out of range");
    ReadText(base.m_szName, S_BASE::kNameSize);
  }
  for (const S_BASE_SLOT& slot : state.m_BaseSlot) fuzz::Require(slot.m_byNode <= 128, "a base slot out of range");
  for (const S_SIDE_PLAN& plan : state.m_SidePlan) ReadText(plan.m_szName, S_SIDE_PLAN::kNameSize);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::UseGameHeap();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  fuzz::Require(CBackgroundJob::GetInstance().Create(), "background job object not created");
  SetFileRetryHost(&g_Host);
  SetLinkDataStartupMode(true);
  CLinkDataWriter().Write(fuzz::UseWorkFolder());
  fuzz::Require(OpenLinkDataArchive(), "archive not opened");
  GetLinkDataArchive()->Close();
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const size_t nScenario = std::min<size_t>(fuzz::PeekU32(pData, nSize, 0), nSize > 4 ? nSize - 4 : 0);
  const uint8_t* pScenario = nSize > 4 ? pData + 4 : pData;
  const std::span<const uint8_t> scenario(pScenario, nScenario);
  const std::span<const uint8_t> area(pScenario + nScenario, nSize - std::min(nSize, nScenario + 4));

  CLinkDataWriter writer;
  writer.SetPlain(kScenarioFileId + kScenario, scenario);
  writer.SetPlain(kAreaFileId + kStage, area);
  writer.Write(fuzz::UseWorkFolder());
  g_Host.Reset();
  CLinkDataArchive* pArchive = GetLinkDataArchive();
  fuzz::Require(pArchive->Open(), "archive not opened");

  CBattleState* pState = CreateBattleState();
  fuzz::Require(pState != nullptr, "battle-state block not made");
  {
    CBattleHudDouble hud;
    if (LoadBattleFiles(*pState, kStage, kScenario)) {
      fuzz::Require(pState->m_dwScenarioFileSize == scenario.size(), "the scenario file's size is not the entry's");
      UseMessageList(hud.m_aList[kScenarioMessageListFirst]);
      UseMessageList(hud.m_aList[kScenarioMessageListSecond]);
      UseMission(*pState);
      UseArea(*pState);
    } else {
      fuzz::Require(pState->m_ScenarioFile.m_pbyData == nullptr, "a failed load kept the scenario file");
      fuzz::Require(pState->m_AreaNode[0].m_nStatus == S_AREA_NODE::kStatusUnused, "a failed load wrote a node");
    }
    pState->ReleaseScenarioFile();
    fuzz::Require(hud.m_aList[0].m_pTexts == nullptr && hud.m_aList[1].m_pTexts == nullptr,
                  "a message list outlived the scenario file");
  }
  DestroyBattleState();
  pArchive->Close();
  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "game heap memory leaked");
  return 0;
}

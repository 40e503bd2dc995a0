// A battle block with three sides, an event manager and a HUD stand-in for the
// announcement tests, and a reader that takes the queued runtime events back out of
// the manager (through its interim-save form) and decodes them: header, condition
// words, first and second action streams.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/troop/troop_calls.h"
#include "battle/core/game_mode_state.h"
#include "battle/events/event_manager.h"
#include "battle/records/battle_records.h"
#include "tests/battle/services/event_services_double.h"
#include "tests/battle/troops/battle_players_fixture.h"
#include "tools/battle/event_script_writer.h"

namespace ann_test {

using Words = std::vector<uint32_t>;

inline uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t dw = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&dw, bytes.data() + at, 4);
  return dw;
}

struct S_QUEUED_EVENT {
  S_EVENT m_Header{};
  Words m_Condition;  // the AND group's words as stored
  std::vector<Words> m_First;
  std::vector<Words> m_Second;
};

inline std::vector<Words> ActionsOf(const std::vector<S_DECODED_ACTION>& actions) {
  std::vector<Words> out;
  for (const S_DECODED_ACTION& a : actions) {
    Words w{a.m_dwOpcode};
    w.insert(w.end(), a.m_Operands.begin(), a.m_Operands.end());
    out.push_back(w);
  }
  return out;
}

// One runtime event's bytes decoded; the second stream by the decoder too, with the
// header's two stream words swapped.
inline S_QUEUED_EVENT DecodeQueued(const std::vector<uint8_t>& bytes) {
  S_QUEUED_EVENT out;
  std::vector<S_DECODED_ACTION> actions;
  EXPECT_TRUE(DecodeRuntimeEvent(bytes, &out.m_Header, &actions));
  out.m_First = ActionsOf(actions);
  if (out.m_Header.m_dwBranch != 0) {
    const uint32_t dwWords = 4 + WordAt(bytes, out.m_Header.m_dwBranch + 12);
    for (uint32_t i = 0; i < dwWords; ++i) out.m_Condition.push_back(WordAt(bytes, out.m_Header.m_dwBranch + 4 * i));
  }
  if (out.m_Header.m_dwElseCount != 0) {
    std::vector<uint8_t> swapped = bytes;
    std::memcpy(swapped.data() + 16, bytes.data() + 24, 8);
    std::memcpy(swapped.data() + 24, bytes.data() + 16, 8);
    S_EVENT header;
    actions.clear();
    EXPECT_TRUE(DecodeRuntimeEvent(swapped, &header, &actions));
    out.m_Second = ActionsOf(actions);
  }
  return out;
}

// The message queue's answer to a troop's announcement: the repeat guard of the troop
// calls, as the AI gives it.
class CAnnouncementAiDouble final : public CBattleAiServicesDouble {
 public:
  CAnnouncementAiDouble() { RegisterBattleAiServices(this); }
  ~CAnnouncementAiDouble() override { RegisterBattleAiServices(nullptr); }
  bool PostTroopMessage(uint32_t dwTroop, uint32_t dwMessage) override { return IsTroopCallReady(dwTroop, dwMessage); }
};

class AnnouncementTest : public BattlePlayersTest {
 protected:
  void SetUp() override {
    BattlePlayersTest::SetUp();
    for (uint32_t s = 0; s < kSideCount; ++s) {
      InitBattleSide(&m_pState->m_Side[s], s);
      m_pState->m_Side[s].m_dwArmy = 4 + s;
      m_pState->m_Side[s].m_dwTeam = s;
    }
    // Sides 0 and 1 fight; side 2 stands apart.
    m_pState->m_Side[0].m_dwHostileMask = 1u << 1;
    m_pState->m_Side[1].m_dwHostileMask = 1u << 0;
    m_dwSavedFlags = GetGameModeState().m_dwFlags;
    GetGameModeState().m_dwFlags = 0;
    m_pManager = new CEventManager();
    m_pManager->Init();
    SetEventManager(m_pManager);
    m_Hud.m_bMessagesStay = false;
  }
  void TearDown() override {
    m_pManager->EndBattle();
    delete m_pManager;
    SetEventManager(nullptr);
    GetGameModeState().m_dwFlags = m_dwSavedFlags;
    BattlePlayersTest::TearDown();
  }

  // Troop t of a side led by a person (331 or less named) of a unit type, at (x, z).
  S_TROOP& MakeTroop(uint32_t t, uint32_t dwSide, uint32_t dwPerson, uint32_t dwUnitType, float fX = 0.0f,
                     float fZ = 0.0f) {
    S_TROOP& troop = m_pState->m_Troop[t];
    troop.m_dwSide = dwSide;
    troop.m_dwTypeWord = dwPerson;
    UnitType(dwUnitType).m_nWord[S_UNIT_TYPE::kWordType] = static_cast<int32_t>(dwPerson);
    troop.m_dwUnitType = dwUnitType;
    troop.m_vPos[0] = fX;
    troop.m_vPos[2] = fZ;
    troop.m_vGoal[0] = fX;
    troop.m_vGoal[2] = fZ;
    m_pState->m_Side[dwSide].m_TroopList.Append(static_cast<uint8_t>(t));
    return troop;
  }

  // The runtime events of the normal list, in list order.
  std::vector<S_QUEUED_EVENT> Queued() const {
    std::vector<uint8_t> snapshot(kEventSnapshotSize);
    EXPECT_TRUE(m_pManager->SaveToSnapshot(snapshot));
    std::vector<S_QUEUED_EVENT> out;
    size_t at = sizeof(S_EVENT_SNAPSHOT_HEADER);
    const uint32_t dwCount = WordAt(snapshot, at);
    at += 4;
    for (uint32_t i = 0; i < dwCount; ++i) {
      const uint32_t dwNumber = WordAt(snapshot, at);
      if ((dwNumber & kRuntimeEventBit) == 0) {
        at += 4;
        continue;
      }
      const uint32_t dwSize = WordAt(snapshot, at + 4);
      out.push_back(DecodeQueued(std::vector<uint8_t>(snapshot.begin() + static_cast<ptrdiff_t>(at + 8),
                                                      snapshot.begin() + static_cast<ptrdiff_t>(at + 8 + dwSize))));
      at += 8 + dwSize;
    }
    return out;
  }

  // The one event queued; fails the test when there is not exactly one.
  S_QUEUED_EVENT Only() const {
    std::vector<S_QUEUED_EVENT> events = Queued();
    EXPECT_EQ(events.size(), 1u);
    return events.empty() ? S_QUEUED_EVENT{} : events.front();
  }

  CEventManager* m_pManager = nullptr;
  CEventHudDouble m_Hud;
  CAnnouncementAiDouble m_Ai;
  uint32_t m_dwSavedFlags = 0;
};

}  // namespace ann_test

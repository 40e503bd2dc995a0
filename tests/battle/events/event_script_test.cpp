/*
 * Checks that event scripts are assembled word for word as expected and that the event manager
 * copes with damaged ones. The writer tests compare words, decoded runtime events and scenario
 * bytes directly. The damage tests build a section with CEventScriptWriter, spoil part of it and
 * pass it to LoadAndRun, which loads it into a fresh manager, plays some frames and returns how
 * many events were accepted. That count shows whether a bad event was left out without taking its
 * neighbours along. A CWatchdog at the top of each damage test turns a hang into an abort.
 */
#include "battle/events/event_script.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "battle/core/battle_files.h"
#include "battle/events/event_conditions.h"
#include "battle/events/event_manager.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/section_container.h"
#include "tests/battle/troops/battle_players_fixture.h"
#include "tests/battle/services/event_services_double.h"
#include "tools/battle/event_script_writer.h"
#include "tools/battle/scenario_writer.h"

namespace {

// Aborts the test program when a scope takes longer than its limit: a reader that
// hangs fails instead of stalling the run.
class CWatchdog {
 public:
  explicit CWatchdog(std::chrono::seconds limit)
      : m_Thread([this, limit] {
          std::unique_lock lock(m_Mutex);
          // The predicate is also tested before waiting, so a scope that ends before the thread
          // gets here is not missed, and a spurious wake-up does not end the wait. False means the
          // limit passed with m_bDone still unset.
          if (!m_Done.wait_for(lock, limit, [this] { return m_bDone; })) {
            std::fprintf(stderr, "watchdog: the event script hangs\n");
            std::abort();
          }
        }) {}
  ~CWatchdog() {
    {
      // The flag changes under the mutex so that the change cannot fall between the waiter's test
      // of it and its going to sleep, which would lose the notification.
      std::lock_guard lock(m_Mutex);
      m_bDone = true;
    }
    m_Done.notify_one();
    // The thread uses the members, so it has to finish before they are destroyed; destroying a
    // std::thread that is still joinable would also terminate the program.
    m_Thread.join();
  }

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Done;
  bool m_bDone = false;
  // Has to stay the last member: members are built in declaration order, and the thread uses the
  // other three as soon as it starts.
  std::thread m_Thread;
};

// Copies the words in the machine's own byte order, so a section can be spelled out by hand: {1,
// 8} gives 8 bytes, an event count of 1 and one table entry that puts the record at byte 8.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes(4 * words.size());
  std::memcpy(bytes.data(), std::data(words), bytes.size());
  return bytes;
}

TEST(EventScriptWriterTest, KnowsEachOpcodesSizeAndDecodesRuntimeEvents) {
  // Condition 10 takes four operands, as in the mutation test below, so three are refused. The
  // unknown-opcode helpers refuse the reverse case, an opcode that the tables do know.
  EXPECT_THROW(EventCondition(10, {0, 0, 1}), std::invalid_argument);
  EXPECT_THROW(EventCondition(12345, {}), std::invalid_argument);
  EXPECT_THROW(EventUnknownCondition(40), std::invalid_argument);
  EXPECT_THROW(EventUnknownCondition(kConditionOr), std::invalid_argument);
  EXPECT_THROW(EventUnknownAction(290), std::invalid_argument);
  EXPECT_EQ(EventUnknownCondition(80 + 1, true), EventWords({81, 1}));
  EXPECT_THROW(EventAction(80, {0}), std::invalid_argument) << "80 is not an action";
  EXPECT_EQ(EventAction(220, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}).size(), 12u);
  const EventWords group = EventAnd({EventCondition(40, {}), EventOr({EventCondition(330, {})})});
  // The fourth word of a group holds the number of words after its four-word head, nested groups
  // included.
  EXPECT_EQ(group[3], group.size() - 4);

  const std::vector<uint8_t> event = BuildRuntimeEvent(3000, {EventAction(290, {4, 5}), EventAction(110, {2})});
  S_EVENT header;
  std::vector<S_DECODED_ACTION> actions;
  ASSERT_TRUE(DecodeRuntimeEvent(event, &header, &actions));
  // The low bits equal the event's size in bytes: a 32-byte record, then 3 words for action 290
  // and 2 for action 110, so 32 + 12 + 8 = 52.
  EXPECT_EQ(header.m_dwNumber, kRuntimeEventBit | 52u);
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].m_dwOpcode, 290u);
  EXPECT_EQ(actions[0].m_Operands, std::vector<uint32_t>({4, 5}));
  // Without its last 4 bytes the event lacks the operand of action 110, and decoding fails as a
  // whole.
  EXPECT_FALSE(DecodeRuntimeEvent(std::span<const uint8_t>(event.data(), event.size() - 4), &header, &actions));
  // A stream that stops at an unknown action decodes up to it, however large its count.
  std::vector<uint8_t> stopped =
      BuildRuntimeEvent(3000, {EventAction(110, {2}), EventUnknownAction(80), EventAction(110, {3})});
  // With this count only the unknown opcode can end the walk: 110 and 80 are decoded, and the 110
  // after them is not reached.
  const uint32_t dwCount = 0xFFFFFFFFu;
  std::memcpy(stopped.data() + offsetof(S_EVENT, m_dwThenCount), &dwCount, 4);
  ASSERT_TRUE(DecodeRuntimeEvent(stopped, &header, &actions));
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[1].m_dwOpcode, 80u);
  EXPECT_TRUE(actions[1].m_Operands.empty());
}

TEST(EventScriptWriterTest, ScenarioFileCarriesTheAssembledScript) {
  CEventScriptWriter script;
  script.Add({0, 6500, EventCondition(40, {}), {}, {EventAction(110, {0})}, {}});
  script.Add({1, 100, {}, {}, {}, {}});
  CScenarioFileWriter scenario;
  scenario.SetEventScript(script);
  const std::vector<uint8_t> file = scenario.Build();
  const CSectionContainer container(file.data(), file.size());
  size_t nAvailable = 0;
  const uint8_t* pSection = container.GetSectionSpan(kScenarioSectionEvents, &nAvailable);
  ASSERT_NE(pSection, nullptr);
  // At least, not exactly, since the span may run on past the script. Checking the size first
  // keeps the memcmp within the bytes the container reports.
  ASSERT_GE(nAvailable, script.Build().size());
  EXPECT_EQ(std::memcmp(pSection, script.Build().data(), script.Build().size()), 0);
}

class EventScriptDamageTest : public BattlePlayersTest {
 protected:
  void SetUp() override {
    BattlePlayersTest::SetUp();
    SetUpPlayer(0, 0, 0).m_nTroop = 5;
  }
  // Loads the section into a fresh manager and runs frames; the number of events the
  // lists took.
  uint32_t LoadAndRun(const std::vector<uint8_t>& section, int nFrames = 3) {
    CEventManager manager;
    // The global pointer refers to a local object, so it is set back to null before the manager
    // goes out of scope.
    SetEventManager(&manager);
    manager.Init();
    manager.LoadEvents(section);
    // Counted before any frame runs, so the result tells what loading accepted and not what
    // running left in the lists.
    const uint32_t dwLoaded = manager.GetListCount(0) + manager.GetListCount(1) + manager.GetListCount(2);
    manager.RunStartEvents();
    for (int i = 0; i < nFrames; ++i) {
      manager.Update();
      // Clears the wait and the HUD double's showing state after each frame, so neither carries
      // over into the next one.
      manager.SetWaitCounter(0);
      m_Hud.m_bShowing = false;
    }
    manager.EndBattle();
    SetEventManager(nullptr);
    return dwLoaded;
  }
  CEventHudDouble m_Hud;
  CEventSoundDouble m_Sound;
};

TEST_F(EventScriptDamageTest, DamagedSectionsSkipTheirBadEvents) {
  CWatchdog watchdog(std::chrono::seconds(60));
  const EventWords always = EventCondition(40, {});
  const std::vector<uint8_t> good = [&] {
    CEventScriptWriter writer;
    writer.Add({0, 100, always, {}, {EventAction(120, {0, 1})}, {}});
    return writer.Build();
  }();
  // The intact section has to load first; otherwise the zeros expected below could come from a
  // loader that accepts nothing.
  ASSERT_EQ(LoadAndRun(good), 1u);

  EXPECT_EQ(LoadAndRun({}), 0u);
  EXPECT_EQ(LoadAndRun(Words({0xFFFFFFFFu})), 0u) << "a count of 2^32 - 1 with no table";
  EXPECT_EQ(LoadAndRun(Words({1, 0xFFFFFFF0u})), 0u) << "an offset past the end";
  EXPECT_EQ(LoadAndRun(Words({1, 8, 300, 100, 0, 0, 0, 0, 0, 0})), 0u) << "event number 300";
  // An event whose then count is 2^32 - 1 over one action.
  EXPECT_EQ(LoadAndRun(Words({1, 8, 0, 100, 0, 0, 0xFFFFFFFFu, 40, 0, 0, 110, 1})), 0u);
  // A trigger tree 1,000 groups deep.
  std::vector<uint32_t> deep = {1, 8, 0, 100, 40, 0, 0, 0, 0, 0};
  for (uint32_t d = 0; d < 1000; ++d) {
    // The group's length in words: four for each group still inside it and two for the final
    // condition {40, 0}. The outermost gets 999 * 4 + 2 = 3998, the innermost 2.
    const uint32_t dwRemaining = 1000 - d - 1;
    deep.insert(deep.end(), {kConditionAnd, 0, 1, dwRemaining * 4 + 2});
  }
  deep.insert(deep.end(), {40, 0});
  std::vector<uint8_t> deepBytes(4 * deep.size());
  std::memcpy(deepBytes.data(), deep.data(), deepBytes.size());
  EXPECT_EQ(LoadAndRun(deepBytes), 0u);
  uint32_t dwResult = 0;
  // Evaluates the same tree directly, without the loader in front; it starts at byte 40, right
  // after the record.
  EvaluateEventCondition(S_EVENT_CODE{deepBytes.data(), static_cast<uint32_t>(deepBytes.size())}, 40, &dwResult);
  EXPECT_EQ(dwResult, 0u) << "too deep to evaluate";

  // One bad event among good ones: the others still load.
  CEventScriptWriter writer;
  writer.Add({0, 100, always, {}, {EventAction(120, {0, 1})}, {}});
  writer.Add({1, 101, always, {}, {EventAction(120, {0, 2})}, {}});
  std::vector<S_EVENT_LAYOUT> layout;
  std::vector<uint8_t> mixed = writer.Build(&layout);
  // An offset equal to the size is the first one outside the section, so event 1 has no readable
  // action while event 0 stays whole.
  const uint32_t dwPastTheEnd = static_cast<uint32_t>(mixed.size());
  std::memcpy(mixed.data() + layout[1].m_dwRecord + offsetof(S_EVENT, m_dwThenActions), &dwPastTheEnd, 4);
  EXPECT_EQ(LoadAndRun(mixed), 1u);
}

// Opcodes outside the tables are no damage: the events holding them load, while their
// records are still held to the section's bounds.
TEST_F(EventScriptDamageTest, UnknownOpcodesLoadWithinTheSection) {
  CWatchdog watchdog(std::chrono::seconds(60));
  const EventWords always = EventCondition(40, {});
  CEventScriptWriter writer;
  writer.Add({0, 100, EventOr({always, EventUnknownCondition(77, true)}), EventUnknownCondition(12),
              {EventAction(120, {0, 1}), EventUnknownAction(77), EventAction(120, {0, 2})},
              {EventUnknownAction(80)}});
  writer.Add({1, 101, EventUnknownCondition(99997), {}, {EventUnknownAction(12345)}, {}});
  std::vector<S_EVENT_LAYOUT> layout;
  std::vector<uint8_t> section = writer.Build(&layout);
  EXPECT_EQ(LoadAndRun(section), 2u);

  // A then count of 2^32 - 1 ending at an unknown record runs no further than it.
  std::vector<uint8_t> counted = section;
  // Unlike the same count over known actions in the test above, this one is accepted: the walk
  // takes 120, meets 77 and stops there.
  const uint32_t dwCount = 0xFFFFFFFFu;
  std::memcpy(counted.data() + layout[0].m_dwRecord + offsetof(S_EVENT, m_dwThenCount), &dwCount, 4);
  EXPECT_EQ(LoadAndRun(counted), 2u);

  // The unknown record's own words must still lie inside the section.
  CEventScriptWriter cut;
  cut.Add({0, 100, always, {}, {EventAction(120, {0, 1})}, {}});
  cut.Add({1, 101, EventUnknownCondition(77), {}, {}, {}});
  std::vector<uint8_t> cutSection = cut.Build();
  cutSection.resize(cutSection.size() - 4);  // the unknown condition loses its negate word
  EXPECT_EQ(LoadAndRun(cutSection), 1u);
  CEventScriptWriter cutAction;
  cutAction.Add({0, 100, always, {}, {EventAction(120, {0, 1}), EventUnknownAction(77)}, {}});
  // The lost word belongs to the second of two counted actions, so the section's only event is
  // refused.
  std::vector<uint8_t> cutActionSection = cutAction.Build();
  cutActionSection.resize(cutActionSection.size() - 4);
  EXPECT_EQ(LoadAndRun(cutActionSection), 0u);
}

TEST_F(EventScriptDamageTest, MutatedScriptsNeverCrashOrHang) {
  // One limit covers the whole test, all mutations and cuts together, not each run.
  CWatchdog watchdog(std::chrono::seconds(120));
  GetGameModeState().SetFlagBits(kGameModeFlagTwoPlayers);
  SetUpPlayer(1, 1, 1).m_nTroop = 6;
  CEventScriptWriter writer;
  writer.Add({0, 100,
              EventAnd({EventCondition(10, {0, 0, 0, 3}),
                        EventOr({EventCondition(80, {36, 0}), EventCondition(130, {36, 1, 2, 0, 1})})}),
              EventCondition(20, {0, 0, 2}),
              {EventAction(0, {1}), EventAction(130, {0, 1}), EventAction(150, {0}), EventAction(290, {3, 4})},
              {EventAction(10001, {1, 1, 2, 3}), EventAction(570, {2})}});
  writer.Add({1, 6000, EventCondition(30, {2, 0}), {}, {EventAction(140, {2, 1}), EventAction(300, {5, 1, 1, 0})}, {}});
  writer.Add({2, 7000, {}, {}, {EventAction(90, {3}), EventAction(220, {5, 1, 2, 1, 36, 1, 50, 1, 3, 4, 1})}, {}});
  const std::vector<uint8_t> script = writer.Build();
  ASSERT_EQ(LoadAndRun(script), 3u);
  const uint32_t adwValues[] = {0, 1, 0xFF, 0x80000000u, 0xFFFFFFFFu, 99998, 99999, 36, 4};
  // nWord is a byte offset that moves in steps of 4. Each word takes each value in turn on a new
  // copy, so damage does not add up. The returned counts are ignored because a mutation may leave
  // the events valid; coming back at all is the check.
  for (size_t nWord = 0; nWord + 4 <= script.size(); nWord += 4) {
    for (uint32_t dwValue : adwValues) {
      std::vector<uint8_t> mutated = script;
      std::memcpy(mutated.data() + nWord, &dwValue, 4);
      LoadAndRun(mutated, 2);
    }
  }
  // Cut short at every word.
  for (size_t nSize = 0; nSize < script.size(); nSize += 4) {
    LoadAndRun(std::vector<uint8_t>(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(nSize)), 1);
  }
}

}  // namespace

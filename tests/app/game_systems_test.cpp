/*
 * Checks how the parts of the game are started and stopped around a run. Parts register a pair of
 * functions for a numbered step; the start-up walks the steps in order, and the shut-down undoes
 * what was started in an order of its own. Recording functions write each call to a shared list,
 * which the tests compare with the expected order, and a step log gives the same story in words.
 * Deferred parts wait until the first request for them. Registry, log, call list and quit flag are
 * global, so the fixture clears them around each test.
 */
#include "app/game_systems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"

namespace {

// What the registered parts did, in order.
std::vector<std::string> g_Calls;

// Registration takes plain function pointers, which carry no data. Making the number a template
// argument gives each part a function of its own that knows what to record.
template <int N>
void Start() {
  g_Calls.push_back("start " + std::to_string(N));
}
template <int N>
void Stop() {
  g_Calls.push_back("stop " + std::to_string(N));
}

// Registers one recording part for a step (the compile-time step picks the functions).
template <int N>
void RegisterRecordingPart(const char* pszName = "part") {
  ASSERT_TRUE(RegisterGameSystem(N, pszName, &Start<N>, &Stop<N>));
}

// Expands to one call per step number, run from left to right, so the parts are registered in
// ascending order.
template <int... Ns>
void RegisterRecordingParts(std::integer_sequence<int, Ns...>) {
  (
      [] {
        // The two archive steps and the scene targets are built in, and registering a part for
        // them is refused, which would fail the assertion in RegisterRecordingPart.
        if (Ns != kGameSystemArchiveStartupOn && Ns != kGameSystemArchiveStartupOff &&
            Ns != kGameSystemSceneTargets) {
          RegisterRecordingPart<Ns>();
        }
      }(),
      ...);
}

// Lays the game heap over a block of its own for each test, because the scene target record is
// allocated from it during the start-up.
class GameSystemsTest : public testing::Test {
 protected:
  static constexpr size_t kHeapSize = 1 << 20;

  void SetUp() override {
    // aligned_alloc wants a size that is a multiple of the alignment; 1 << 20 is 65536 times 16.
    m_pHeap.reset(static_cast<uint8_t*>(std::aligned_alloc(16, kHeapSize)));
    ASSERT_TRUE(GetGameHeap().LayRegion(m_pHeap.get(), kHeapSize));
    ClearGameSystemRegistry();
    ClearGameSystemStepLog();
    g_Calls.clear();
    GetApplication()->m_bQuit = false;
  }
  // The shut-down comes first: it still needs the registered stop functions and the heap from
  // which the scene target record came. Only then may the registry be cleared and the region
  // forgotten. The block itself is freed later, with the fixture. A test that has already shut
  // down loses nothing, as a second call does nothing.
  void TearDown() override {
    ShutdownGameSystems();
    ClearGameSystemRegistry();
    ClearGameSystemStepLog();
    GetApplication()->m_bQuit = false;
    EXPECT_TRUE(GetGameHeap().ForgetRegion());
  }

  // Memory from aligned_alloc has to go back through free; the default deleter would use delete.
  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FreeDeleter> m_pHeap;
};

// Steps 0, 2 and 14 are the built-in ones, so they are missing from the recorded calls. The stop
// order is not simply the start order reversed: step 1 stops between 10 and 9.
TEST_F(GameSystemsTest, StartsInTheSetUpOrderAndStopsInTheTearDownOrder) {
  RegisterRecordingParts(std::make_integer_sequence<int, kGameSystemStepCount>{});
  InitGameSystems();
  const std::vector<std::string> started = g_Calls;
  g_Calls.clear();
  ShutdownGameSystems();

  EXPECT_EQ(started, (std::vector<std::string>{"start 1", "start 3", "start 4", "start 5", "start 6", "start 7",
                                               "start 8", "start 9", "start 10", "start 11", "start 12",
                                               "start 13"}));
  // Effect hub, view control, actor resources, skill tree, sound managers, post-effect
  // control, gimmick packs, movie player, message table, player records, message box
  // and button guide, 2D layer.
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"stop 13", "stop 12", "stop 11", "stop 10", "stop 1", "stop 9",
                                               "stop 8", "stop 7", "stop 6", "stop 5", "stop 4", "stop 3"}));

  // The log names every step; the scene targets come third and go last.
  const std::vector<std::string>& log = GetGameSystemStepLog();
  // The start-up logs 15 lines, twelve parts and three built-in steps. The shut-down logs 13, as
  // the archive mode steps have nothing to stop.
  ASSERT_EQ(log.size(), 15u + 13u);
  EXPECT_EQ(log[0], "start archive start-up mode on: archive");
  EXPECT_EQ(log[2], "start scene render targets: scene target record");
  EXPECT_EQ(log[14], "start archive start-up mode off: archive");
  EXPECT_EQ(log[15], "stop effect hub: part");
  EXPECT_EQ(log.back(), "stop scene render targets: scene target record");
}

// An empty step still takes its line in the log, so the positions match those of a full run. The
// scene targets count as present without any registration because they are built in.
TEST_F(GameSystemsTest, StepsNobodyRegisteredAreRecordedAsNotBuilt) {
  InitGameSystems();
  ShutdownGameSystems();
  const std::vector<std::string>& log = GetGameSystemStepLog();
  EXPECT_EQ(log[1], "start sound managers: not built");
  EXPECT_EQ(log[13], "start effect hub: not built");
  EXPECT_EQ(log[15], "stop effect hub: not built");
  EXPECT_TRUE(IsGameSystemStepPresent(kGameSystemSceneTargets));
  EXPECT_FALSE(IsGameSystemStepPresent(kGameSystemEffectHub));
}

TEST_F(GameSystemsTest, PartsOfOneStepStopInReverseAndRegisterOnce) {
  ASSERT_TRUE(RegisterGameSystem(kGameSystem2DLayer, "queue", &Start<100>, &Stop<100>));
  ASSERT_TRUE(RegisterGameSystem(kGameSystem2DLayer, "fonts", &Start<101>, &Stop<101>));
  // Registering the same functions again for a step reports success but adds nothing, even under
  // another name, so the part starts and stops once.
  ASSERT_TRUE(RegisterGameSystem(kGameSystem2DLayer, "queue again", &Start<100>, &Stop<100>));
  InitGameSystems();
  ShutdownGameSystems();
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"start 100", "start 101", "stop 101", "stop 100"}));
}

// A step number is valid from 0 up to but not including the step count. The count itself and -1
// are refused, and a name asked for outside the range comes back as "?".
TEST_F(GameSystemsTest, RefusesBuiltInAndUnknownSteps) {
  EXPECT_FALSE(RegisterGameSystem(kGameSystemArchiveStartupOn, "x", &Start<0>, nullptr));
  EXPECT_FALSE(RegisterGameSystem(kGameSystemSceneTargets, "x", &Start<0>, nullptr));
  EXPECT_FALSE(RegisterGameSystem(kGameSystemArchiveStartupOff, "x", &Start<0>, nullptr));
  EXPECT_FALSE(RegisterGameSystem(-1, "x", &Start<0>, nullptr));
  EXPECT_FALSE(RegisterGameSystem(kGameSystemStepCount, "x", &Start<0>, nullptr));
  EXPECT_STREQ(GetGameSystemStepName(kGameSystemStepCount), "?");
}

// The quit flag skips only the message box, step 4; the message table, step 6, still starts. The
// skipped part is not stopped either.
TEST_F(GameSystemsTest, MessageBoxStepIsSkippedOnceQuitting) {
  RegisterRecordingPart<kGameSystemMessageBox>();
  RegisterRecordingPart<kGameSystemMessageTable>();
  GetApplication()->m_bQuit = true;
  InitGameSystems();
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"start 6"}));
  g_Calls.clear();
  ShutdownGameSystems();
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"stop 6"})) << "only what was made is undone";
}

TEST_F(GameSystemsTest, ArchiveStartupModeIsOnlyOnDuringTheSetUp) {
  bool bDuring = false;
  // The probe must be a lambda without captures to become a function pointer, so it reaches the
  // local flag through a static pointer.
  static bool* s_pbDuring = nullptr;
  s_pbDuring = &bDuring;
  ASSERT_TRUE(RegisterGameSystem(
      kGameSystemParamTables, "probe", [] { *s_pbDuring = GetLinkDataStartupMode(); }, nullptr));
  // The mode is off before the start-up, so the true seen by the probe can only have been set by
  // the start-up itself.
  SetLinkDataStartupMode(false);
  InitGameSystems();
  EXPECT_TRUE(bDuring);
  EXPECT_FALSE(GetLinkDataStartupMode());
}

// Deferred parts are only recorded by the start-up; the first call that needs them
// starts them all in step order (whatever order they were registered in), once, in
// archive start-up mode; the shut-down undoes them in their usual places.
TEST_F(GameSystemsTest, DeferredPartsStartOnceInStepOrderWhenFirstNeededAndStopInTheirPlaces) {
  // Static for the same reason: the sheet's start function cannot capture a local.
  static bool s_bStartupMode = false;
  ASSERT_TRUE(RegisterDeferredGameSystem(kGameSystemEffectHub, "hub", &Start<13>, &Stop<13>));
  ASSERT_TRUE(RegisterGameSystem(kGameSystem2DLayer, "queue", &Start<100>, &Stop<100>));
  ASSERT_TRUE(RegisterDeferredGameSystem(
      kGameSystem2DLayer, "sheet",
      [] {
        s_bStartupMode = GetLinkDataStartupMode();
        g_Calls.push_back("start 101");
      },
      &Stop<101>));
  ASSERT_TRUE(RegisterDeferredGameSystem(kGameSystemMessageBox, "box", &Start<4>, &Stop<4>));
  ASSERT_TRUE(RegisterGameSystem(kGameSystemMessageTable, "table", &Start<6>, &Stop<6>));

  StartDeferredGameSystems();
  EXPECT_TRUE(g_Calls.empty()) << "nothing starts before the start-up";
  InitGameSystems();
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"start 100", "start 6"}));
  EXPECT_TRUE(HasDeferredGameSystems());
  const std::vector<std::string>& log = GetGameSystemStepLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "defer 2D layer: sheet"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "defer effect hub: hub"), log.end());

  g_Calls.clear();
  ClearGameSystemStepLog();
  // Turned off so that the mode seen by the sheet comes from StartDeferredGameSystems, which must
  // also turn it off again when done.
  SetLinkDataStartupMode(false);
  StartDeferredGameSystems();
  // The second call finds nothing waiting, so each part appears once in the list below.
  StartDeferredGameSystems();
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"start 101", "start 4", "start 13"}));
  EXPECT_TRUE(s_bStartupMode);
  EXPECT_FALSE(GetLinkDataStartupMode());
  EXPECT_FALSE(HasDeferredGameSystems());
  EXPECT_EQ(GetGameSystemStepLog(), (std::vector<std::string>{"start 2D layer: sheet",
                                                              "start message box and button guide: box",
                                                              "start effect hub: hub"}));

  g_Calls.clear();
  ShutdownGameSystems();
  // Stops follow the step order and not the order of starting: the box (4) and the sheet (101)
  // started after the table (6) but stop after it too.
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"stop 13", "stop 6", "stop 4", "stop 101", "stop 100"}));
  g_Calls.clear();
  StartDeferredGameSystems();
  EXPECT_TRUE(g_Calls.empty()) << "nothing starts after the shut-down";
}

// A run that ends before any screen needs them never starts the deferred parts, and its
// shut-down has nothing of theirs to undo; once quitting, the message box step is
// passed over as at start-up.
TEST_F(GameSystemsTest, DeferredPartsNeverNeededAreNotStoppedAndQuittingPassesTheMessageBoxOver) {
  ASSERT_TRUE(RegisterDeferredGameSystem(kGameSystemEffectHub, "hub", &Start<13>, &Stop<13>));
  ASSERT_TRUE(RegisterDeferredGameSystem(kGameSystemMessageBox, "box", &Start<4>, &Stop<4>));
  InitGameSystems();
  ShutdownGameSystems();
  EXPECT_TRUE(g_Calls.empty());
  const std::vector<std::string>& log = GetGameSystemStepLog();
  EXPECT_EQ(std::find(log.begin(), log.end(), "stop effect hub: hub"), log.end());

  // The registry outlives a shut-down, so the same parts are deferred again by this second
  // start-up. The quit flag is raised only afterwards, which makes the deferred start, not the
  // start-up, the one to skip the box.
  InitGameSystems();
  GetApplication()->m_bQuit = true;
  ClearGameSystemStepLog();
  StartDeferredGameSystems();
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"start 13"}));
  EXPECT_EQ(GetGameSystemStepLog(),
            (std::vector<std::string>{"start message box and button guide: skipped: quitting", "start effect hub: hub"}));
  g_Calls.clear();
  ShutdownGameSystems();
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"stop 13"}));
}

// The record must be empty and aligned to 16 bytes after the start-up. Comparing the free bytes
// before and after shows that the shut-down returns the whole allocation, with any bookkeeping the
// heap added.
TEST_F(GameSystemsTest, SceneTargetRecordStartsEmptyAndIsFreedAtShutDown) {
  const uint32_t dwFreeBefore = GetGameHeap().GetFreeBytes();
  InitGameSystems();
  S_SCENE_TARGETS* pTargets = GetSceneTargets();
  ASSERT_NE(pTargets, nullptr);
  for (auto* pTarget : pTargets->apTarget) EXPECT_EQ(pTarget, nullptr);
  EXPECT_EQ(pTargets->pDepth, nullptr);
  EXPECT_EQ(pTargets->dwLayout, kSceneTargetLayoutNone);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pTargets) % 16, 0u);
  ShutdownGameSystems();
  EXPECT_EQ(GetSceneTargets(), nullptr);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwFreeBefore);
  // A second tear-down has nothing left to do.
  ClearGameSystemStepLog();
  ShutdownGameSystems();
  EXPECT_TRUE(GetGameSystemStepLog().empty());
}

TEST_F(GameSystemsTest, SceneTargetRecordIsNullWhenTheHeapIsFull) {
  // Large blocks take most of the heap quickly, then 16-byte ones use up what remains until even
  // that size fails. Every block is kept so that it can be given back before the fixture forgets
  // the region.
  std::vector<void*> blocks;
  while (void* p = GameHeapAlloc(16, 4096)) blocks.push_back(p);
  while (void* p = GameHeapAlloc(16, 16)) blocks.push_back(p);
  // Called directly, without the start-up. A failed allocation must leave the global pointer null
  // and not half set.
  EXPECT_EQ(CreateSceneTargets(), nullptr);
  EXPECT_EQ(GetSceneTargets(), nullptr);
  for (void* p : blocks) GetGameHeap().Free(p);
}

}  // namespace

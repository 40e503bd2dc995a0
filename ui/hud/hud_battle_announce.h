// The end-of-battle announcement: the one full-screen picture that closes a battle.
// The screen fades into a post effect, four light streaks sweep in from alternating
// sides, the title picture slides in and the outcome's word picture swoops or slides
// into place; in one style it then pulses. Once started it runs by itself and stays on
// screen, finished, until the HUD is reset or released. The battle-over sequence
// starts it with the outcome kind 0 to 7; it is also the result banner.
//
// Main thread only; the battle HUD drives it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

class alignas(16) CHudBattleAnnounce {
 public:
  enum : int32_t { kPhaseIdle = 0, kPhaseRunning = 1, kPhaseFinished = 2 };
  static constexpr int32_t kStepDone = 5;
  static constexpr int32_t kKindCount = 8;
  static constexpr uint32_t kStreakCount = 4;
  // Post-effect request slots the announcement drives in both views.
  static constexpr uint32_t kFadeSlot = 4;
  static constexpr uint32_t kGlowSlot = 5;

  CHudBattleAnnounce() = default;

  // Makes the one instance in the game heap (when there is none and the heap has room)
  // and resets it.
  static void Create();
  // Resets every post-effect request of both views, then destroys the instance; nothing
  // when there is none.
  static void Destroy();
  // Starts (or restarts) the announcement of an outcome kind 0 to 7 on the instance.
  // Nothing without an instance, in a demo battle, for a kind outside 0 to 7 or one
  // the current game mode does not announce.
  static void Start(int32_t nKind);
  // The style a kind is announced with in the current game flow; 0 when it is not.
  static int32_t ChooseStyle(int32_t nKind);

  // Idle, and both views' requests of slots 4 and 5 disabled.
  void Reset();
  // One frame while running: the counter, and the next step when the step is over.
  void Update();
  // While running: the primitives and the post-effect request of the current step.
  void Layout();
  // While running or finished, queues the block as one range.
  void Draw();

  bool IsRunning() const { return m_nPhase == kPhaseRunning; }
  // Running or finished: the manager draws it.
  bool IsShown() const { return m_nPhase != kPhaseIdle; }

  CPrimQuad m_aStreak[kStreakCount][3];  // left fade, middle, right fade
  CPrimSprt m_Title;
  CPrimSprt m_Word;
  CPrimSprt m_Glow;     // the word picture again, additive
  CPrimSprt m_Overlay;  // a whole page, additive
  uint32_t m_dwCounter = 0;
  int32_t m_nPhase = kPhaseIdle;
  int32_t m_nStep = kStepDone;
  int32_t m_nKind = 7;
  int32_t m_nStyle = 0;

  static constexpr size_t kBlockBytes =
      PrimRunBytes<CPrimQuad>() * kStreakCount * 3 + PrimRunBytes<CPrimSprt, CPrimSprt, CPrimSprt, CPrimSprt>();

 private:
  void PrepareStart(int32_t nKind, int32_t nStyle);
  void LayoutStreaks(uint32_t dwFrame);
};

static_assert(offsetof(CHudBattleAnnounce, m_Overlay) + sizeof(CPrimSprt) - offsetof(CHudBattleAnnounce, m_aStreak) ==
              CHudBattleAnnounce::kBlockBytes);

// The instance, or null.
CHudBattleAnnounce* GetHudBattleAnnounce();

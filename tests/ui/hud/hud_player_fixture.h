// Players' actors for the player gauge and counter tests: a status per player that the
// test writes; a player without one has no actor.
#pragma once

#include <optional>

#include "tests/ui/hud/hud_fixture.h"
#include "ui/services/hud_services.h"

namespace hud_test {

// Answers for the players' status alone; the other queries report nothing in play.
class FakePlayerActors final : public IHudActorServices {
 public:
  uint32_t GetActorOfficerEntry(uint32_t) override { return kHudNoOfficerEntry; }
  bool GetActorLife(uint32_t, S_HUD_LIFE*) override { return false; }
  bool IsActorActive(uint32_t) override { return false; }
  uint32_t GetActorStateNumber(uint32_t) override { return kHudNoActorState; }
  bool IsActorModelVisible(uint32_t) override { return false; }
  bool GetActorHeadPoint(uint32_t, S_VECTOR4*) override { return false; }
  bool GetPlayerHudState(uint32_t dwPlayer, S_HUD_PLAYER_STATE* pState) override {
    // The range test comes first to keep the index inside the array. On failure pState is left as
    // it was.
    if (dwPlayer >= 2 || !m_aPlayer[dwPlayer]) return false;
    *pState = *m_aPlayer[dwPlayer];
    return true;
  }

  std::optional<S_HUD_PLAYER_STATE> m_aPlayer[2];
};

class HudPlayerTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterHudActorServices(&m_Players);
  }
  void TearDown() override {
    // The services were registered by pointer to m_Players, so they are withdrawn before the
    // fixture and that member are gone.
    RegisterHudActorServices(nullptr);
    HudTest::TearDown();
  }

  // Makes a default status on first use, so even a read through it gives the player an actor;
  // later calls keep what was written. dwPlayer must be 0 or 1.
  S_HUD_PLAYER_STATE& Player(uint32_t dwPlayer) {
    if (!m_Players.m_aPlayer[dwPlayer]) m_Players.m_aPlayer[dwPlayer] = S_HUD_PLAYER_STATE{};
    return *m_Players.m_aPlayer[dwPlayer];
  }

  FakePlayerActors m_Players;
};

}  // namespace hud_test

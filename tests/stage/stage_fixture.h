// Shared pieces of the stage tests: the game heap and archive of the archive tests, a
// small placement file with every section, and test doubles of the sound, actor and
// effect managers that record what the stage asks of them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "battle/services/battle_actor_services.h"
#include "battle/services/battle_effect_services.h"
#include "battle/services/battle_sound_services.h"
#include "tests/support/doubles/battle_actor_services_double.h"
#include "tests/support/doubles/battle_effect_services_double.h"
#include "tests/support/doubles/battle_sound_services_double.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/stage/placement_writer.h"

namespace stage_test {

// A placement file with three lead records, two instances (the second tagged 6412),
// two groups (the second of two members), four parts of types 1, 2, 3 and 2, a debris
// list for parts 1 and 3, and types 0 to 4 (type n's kind is 10 n).
tools::COplWriter MakeSampleOpl();

struct S_SOUND_CALL {
  uint32_t dwSound;
  float afPosition[3];
  float fParam;
  uint32_t dwFlags;
  bool bMapped;  // through MapToListenerSpace and PlaySE3D
};

class CRecordingSound : public CBattleSoundServicesDouble {
 public:
  bool PlaySEAt(uint32_t dwSound, const float (&vPosition)[4], uint32_t* pdwHandle, float fVolume, float fParam,
                uint32_t dwFlags) override;
  void MapToListenerSpace(const float (&vPosition)[4], float (&vOut)[4]) override;
  bool PlaySE3D(const float (&vPosition)[4], uint32_t dwSound, uint32_t dwFlags, uint32_t* pdwHandle, float fVolume,
                float fParam) override;
  void StopSE(uint32_t dwHandle) override { adwStopped.push_back(dwHandle); }
  bool TrackSound(uint32_t dwSound, uint32_t dwHandle, const float (&vPosition)[4]) override;

  std::vector<S_SOUND_CALL> aCalls;
  std::vector<uint32_t> adwStopped;
  std::vector<uint32_t> adwTracked;
  uint32_t dwNextHandle = 100;
  bool bMapping = false;
};

class CRecordingActors : public CBattleActorServicesDouble {
 public:
  uint32_t CreateItem(uint32_t dwKind, const float (&vPosition)[4], float fLifetime, float, uint16_t) override;
  bool MovePositionIntoArea(float (&vPosition)[4]) override;
  void AdjustPositionForSiege(float (&vPosition)[4]) override;

  struct S_ITEM {
    uint32_t dwKind;
    float afPosition[3];
    float fLifetime;
  };
  std::vector<S_ITEM> aItems;
  bool bAreaMoves = true;
  uint32_t dwAdjusted = 0;
};

class CRecordingEffects : public CBattleEffectServicesDouble {
 public:
  void PlayItemEffect(uint32_t dwItem) override { adwItemEffects.push_back(dwItem); }
  bool PlayEffect(uint32_t dwType, const float (&vPosition)[4]) override;
  std::vector<uint32_t> adwItemEffects;
  std::vector<uint32_t> adwEffects;
};

// Registers the three recorders for the test's length.
class StageServicesTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override;
  void TearDown() override;

  CRecordingSound m_Sound;
  CRecordingActors m_Actors;
  CRecordingEffects m_Effects;
};

}  // namespace stage_test

/*
 * Makes the sample placement description that the stage fixtures build on, and the bodies of the
 * recorders that stand in for the battle services. A recorder logs what it is asked and answers
 * with a predictable value, so a test can work out the exchange beforehand. The recorders are the
 * fixture's own members, registered by address in SetUp and taken back in TearDown before they go
 * away with the test.
 */
#include "tests/stage/stage_fixture.h"

namespace stage_test {

tools::COplWriter MakeSampleOpl() {
  tools::COplWriter writer;
  writer.dwLeadCount = 3;
  writer.aInstances.push_back(tools::MakeOplInstance(0, {100.0f, 0.0f, 200.0f, 1.0f}));
  writer.aInstances.push_back(tools::MakeOplInstance(1, {-50.0f, 10.0f, 0.0f, 1.0f}, 6412));
  tools::S_OPL_GROUP_DESC group0;
  group0.aMembers.push_back(tools::MakeOplMember(0));
  tools::S_OPL_GROUP_DESC group1;
  group1.aMembers.push_back(tools::MakeOplMember(1, {5.0f, 0.0f, 0.0f, 1.0f}));
  group1.aMembers.push_back(tools::MakeOplMember(2, {-5.0f, 0.0f, 0.0f, 1.0f}));
  writer.aGroups = {group0, group1};
  writer.aParts = {tools::MakeOplPart(1), tools::MakeOplPart(2), tools::MakeOplPart(3), tools::MakeOplPart(2)};
  // An entry is a part index and its debris model numbers: part 1 breaks into models 7 and 8, part
  // 3 into model 9, though both parts are of type 2.
  writer.aDebris = {{1, {7, 8}}, {3, {9}}};
  for (int32_t n = 0; n < 5; ++n) {
    S_OPL_TYPE type{};
    type.kind = 10 * n;
    writer.aTypes.push_back(type);
  }
  return writer;
}

bool CRecordingSound::PlaySEAt(uint32_t dwSound, const float (&vPosition)[4], uint32_t* pdwHandle, float,
                               float fParam, uint32_t dwFlags) {
  aCalls.push_back({dwSound, {vPosition[0], vPosition[1], vPosition[2]}, fParam, dwFlags, false});
  // Handles count up from 100 across both play calls, and the count advances even when the caller
  // passes no pointer for the handle.
  if (pdwHandle != nullptr) *pdwHandle = dwNextHandle;
  ++dwNextHandle;
  return true;
}

void CRecordingSound::MapToListenerSpace(const float (&vPosition)[4], float (&vOut)[4]) {
  for (int i = 0; i < 4; ++i) vOut[i] = vPosition[i];
  bMapping = true;
}

bool CRecordingSound::PlaySE3D(const float (&vPosition)[4], uint32_t dwSound, uint32_t dwFlags, uint32_t* pdwHandle,
                               float, float fParam) {
  aCalls.push_back({dwSound, {vPosition[0], vPosition[1], vPosition[2]}, fParam, dwFlags, bMapping});
  // The mark lasts for one play: a second PlaySE3D without a new MapToListenerSpace is logged as
  // unmapped.
  bMapping = false;
  if (pdwHandle != nullptr) *pdwHandle = dwNextHandle;
  ++dwNextHandle;
  return true;
}

bool CRecordingSound::TrackSound(uint32_t dwSound, uint32_t dwHandle, const float (&)[4]) {
  adwTracked.push_back(dwSound);
  adwTracked.push_back(dwHandle);
  return true;
}

uint32_t CRecordingActors::CreateItem(uint32_t dwKind, const float (&vPosition)[4], float fLifetime, float,
                                      uint16_t) {
  aItems.push_back({dwKind, {vPosition[0], vPosition[1], vPosition[2]}, fLifetime});
  return static_cast<uint32_t>(aItems.size() - 1);
}

bool CRecordingActors::MovePositionIntoArea(float (&vPosition)[4]) {
  if (!bAreaMoves) return false;
  vPosition[0] += 1.0f;  // marks the move
  return true;
}

void CRecordingActors::AdjustPositionForSiege(float (&vPosition)[4]) {
  ++dwAdjusted;
  // Moves z where MovePositionIntoArea moves x, so (10, 0, 20) passed through both ends as (11, 0,
  // 21) and shows which of them ran.
  vPosition[2] += 1.0f;
}

bool CRecordingEffects::PlayEffect(uint32_t dwType, const float (&)[4]) {
  adwEffects.push_back(dwType);
  return true;
}

void StageServicesTest::SetUp() {
  archive_test::ArchiveTestBase::SetUp();
  RegisterBattleSoundServices(&m_Sound);
  RegisterBattleActorServices(&m_Actors);
  RegisterBattleEffectServices(&m_Effects);
}

void StageServicesTest::TearDown() {
  RegisterBattleSoundServices(nullptr);
  RegisterBattleActorServices(nullptr);
  RegisterBattleEffectServices(nullptr);
  archive_test::ArchiveTestBase::TearDown();
}

}  // namespace stage_test

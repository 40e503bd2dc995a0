/*
 * Runs the effects and sounds placed around a battle stage. Register files a record marked start
 * pending and StopByOwner marks one stop pending; UpdatePending or Update then carries the marks
 * out, and the frame count of a live record times its emissions and sounds. Beside the records run
 * the stage features, each on its own cooldown, the boat wakes and the effects that follow
 * gimmicks. The private steps use the host without testing it, so the public updates return early
 * when it is null. Records make their draws under their own seed, the features outside it.
 */
#include "effect/stage/stage_effect_manager.h"

#include <cmath>
#include <initializer_list>

#include "app/core/game_random.h"
#include "app/core/random_seed_scope.h"
#include "battle/services/battle_sound_services.h"

namespace Effect {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr uint32_t kStageCount = 23;
constexpr uint32_t kNone = 255;
// Emissions and the near features reach this far from a player camera.
constexpr float kEmissionReach = 5000.0f;
// Gimmick effects stop beyond this distance.
constexpr float kGimmickReach = 10000.0f;

constexpr uint32_t kFarEffectType = 46;
constexpr uint32_t kGimmickEffectType = 48;
constexpr uint32_t kNearEffectType[2] = {49, 50};
constexpr uint32_t kBoatWakeType = 104;
constexpr uint32_t kFarSound = 286;
constexpr uint32_t kNearSound[2] = {292, 293};
constexpr uint32_t kDamageSound = 280;
constexpr uint32_t kDamageSoundFirst = 281;  // the fall below 100
// Boat wakes start on every sixth hub frame.
constexpr uint32_t kBoatWakeFrames = 6;
// The sounds of kinds 2 to 5 are looked at every 60 frames and kept under 10 playing.
constexpr uint32_t kLoopSoundFrames = 60;
constexpr uint32_t kLoopSoundLimit = 10;

// The ship gimmicks carry three handles, the breakables five.
constexpr uint32_t kShipHandles = 3;
constexpr uint32_t kBreakableHandles = 5;
constexpr uint32_t kBreakableTooFar = 2;

constexpr S_VECTOR4 kFreePosition{0.0f, 0.0f, 0.0f, 1.0f};
constexpr uint32_t kRecordSeedMix = 0x5A6E3C1Du;

// Type 104 with instance 2 gives 0x00020068.
constexpr uint32_t HandleOf(uint32_t dwType, uint32_t dwInstance) { return (dwType & 0xFFFFu) | (dwInstance << 16); }

bool InRange(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

bool IsOneOf(int32_t v, std::initializer_list<int32_t> values) {
  for (int32_t x : values)
    if (x == v) return true;
  return false;
}

// A 16-bit draw maps to 0 up to, but not including, 1: 32768 gives 0.5.
float Random01() { return static_cast<float>(DrawRandom()) / 65536.0f; }

void ToArray(const S_VECTOR4& v, float (&a)[4]) { a[0] = v.x, a[1] = v.y, a[2] = v.z, a[3] = v.w; }

S_VECTOR4 Transform(const S_MATRIX44& m, const S_VECTOR4& v) {
  S_VECTOR4 out;
  Vec4Transform(&out, &m, &v);
  return out;
}

// Resets the handles along with the kind, because later steps read a sound of 0 and the none
// handle as nothing to stop.
void FreeRecord(S_STAGE_EFFECT& record) {
  record = {kStageEffectKindFree, kFreePosition, {}, kEffectManagerHandleNone, 0, kStageEffectOwnerNone, 0};
}

}  // namespace

// The records are freed before Reset because Reset reads each kind and sound handle to decide
// which sounds to stop.
CStageEffectManager::CStageEffectManager(IEffectManagerHost* pHost) : m_pHost(pHost) {
  for (S_STAGE_EFFECT& record : m_aRecord) FreeRecord(record);
  Reset();
}

// --- tables -----------------------------------------------------------------------

uint32_t CStageEffectManager::GetEmissionPeriod(uint32_t dwKind) {
  // The period is measured on the record's counter: with 30, an emission is tried at counts 0, 30,
  // 60 and so on.
  if (InRange(dwKind, 2, 5) || dwKind == 26) return 30;
  if (InRange(dwKind, 6, 12) || InRange(dwKind, 14, 17) || dwKind == 20 || dwKind == 27) return 10;
  if (dwKind == 18) return 60;
  if (dwKind == 25) return 90;
  // The result must not be 0, since SpawnFromTable takes the counter modulo it.
  return 1;
}

uint32_t CStageEffectManager::GetEmissionChance(uint32_t dwKind) {
  // A percentage for each try, so it works together with the period: kinds 6 to 11 try every 10
  // frames at 30 percent, about one burst in 33 frames, and kind 18 every 60 frames at 5 percent,
  // about one in 1200.
  if (InRange(dwKind, 6, 11)) return 30;
  if (dwKind == 18) return 5;
  if (InRange(dwKind, 2, 5) || dwKind == 12 || InRange(dwKind, 14, 17) || dwKind == 20 || InRange(dwKind, 25, 27))
    return 100;
  return 0;
}

bool CStageEffectManager::IsStaticKind(uint32_t dwKind) {
  // These kinds get one lasting instance in StartRecord instead of repeated bursts. Kind 5 has a
  // period and a chance in the tables above, but UpdateRecord skips the emission for it.
  return dwKind == 0 || dwKind == 1 || dwKind == 5 || InRange(dwKind, 21, 24) || dwKind == 26;
}

uint32_t CStageEffectManager::SubstituteKind(uint32_t dwKind, int32_t nStage) {
  // The stage alone picks the result, whichever of the three kinds came in: kind 14 on stage 4
  // becomes 15 and kind 16 on stage 2 becomes 14. An unknown stage, such as -1, leaves the kind as
  // it was.
  if (!InRange(dwKind, 14, 16) || nStage < 0 || nStage >= static_cast<int32_t>(kStageCount)) return dwKind;
  if (IsOneOf(nStage, {0, 1, 7, 14, 16, 18, 21, 22})) return 16;
  if (IsOneOf(nStage, {4, 6, 12, 13})) return 15;
  return 14;
}

uint32_t CStageEffectManager::GetStageFeatures(int32_t nStage) {
  // No stage is in two lists, so a stage has at most one feature and the order of the tests does
  // not matter.
  if (IsOneOf(nStage, {9, 12})) return kStageFeatureFar;
  if (IsOneOf(nStage, {3, 5, 11, 13})) return kStageFeatureNear1;
  if (IsOneOf(nStage, {6, 10, 14})) return kStageFeatureNear2;
  if (nStage == 15) return kStageFeatureFourth;
  return 0;
}

int32_t CStageEffectManager::StageSoundId(uint32_t dwKind) const {
  const uint32_t dwSound = m_pHost->GetStageEffectSound(dwKind);
  // The table's number is relative to the base. It is checked before the base is added, so a
  // number past the end of the id range gives -1 just as 255 does.
  if (dwSound == kNone || dwSound >= kStageSoundIdCount - kStageSoundIdBase) return -1;
  return static_cast<int32_t>(dwSound + kStageSoundIdBase);
}

// --- registration -------------------------------------------------------------------

bool CStageEffectManager::Register(uint32_t dwKind, const S_VECTOR4& vPosition, const S_VECTOR4& vAngles,
                                   uint32_t dwOwner) {
  // A kind at or above the count is what marks a record as free, so storing one would leave the
  // record looking unused.
  if (dwKind >= kStageEffectKindCount || dwKind == 13 || dwKind == 19 || dwKind == 26) return false;
  for (S_STAGE_EFFECT& record : m_aRecord) {
    if (record.dwKind < kStageEffectKindCount) continue;
    // Nothing is played yet: the pending mark leaves the start to the next UpdatePending or
    // Update.
    record = {dwKind, vPosition, vAngles, kEffectManagerHandleNone, 0, dwOwner, kStageEffectStartPending};
    return true;
  }
  return false;
}

bool CStageEffectManager::StopByOwner(uint32_t dwOwner) {
  for (S_STAGE_EFFECT& record : m_aRecord) {
    if (record.dwKind >= kStageEffectKindCount || record.dwOwner != dwOwner) continue;
    // Only the first match in table order is marked. It keeps its owner until an update frees it,
    // so a second call before then finds the same record again.
    record.dwCounter = kStageEffectStopPending;
    return true;
  }
  return false;
}

void CStageEffectManager::Reset() {
  for (S_STAGE_EFFECT& record : m_aRecord) {
    // A held looping sound would otherwise play on with nothing left to stop it.
    if (record.dwKind < kStageEffectKindCount && record.dwSound != 0) StopSE(record.dwSound);
    FreeRecord(record);
  }
  // Gimmick and record effects are forgotten here without a stop request to the host, which lets
  // Reset run without one.
  for (uint32_t& dwHandle : m_adwGimmickHandle) dwHandle = kEffectManagerHandleNone;
}

void CStageEffectManager::SeedRecordDraws(uint32_t dwBattleSeed) {
  // Mixed, so that the records do not repeat the game generator's own sequence.
  m_dwRecordSeed = dwBattleSeed ^ kRecordSeedMix;
}

void CStageEffectManager::SelectStageFeatures() {
  // The features are worked out once and kept, so this has to run again when the stage changes.
  // Cooldowns of 0 let a feature run at the first update.
  m_dwFeatures = m_pHost != nullptr ? GetStageFeatures(m_pHost->GetStageNumber()) : 0;
  for (uint32_t& dwCooldown : m_adwCooldown) dwCooldown = 0;
}

// --- records ------------------------------------------------------------------------

void CStageEffectManager::UpdatePending() {
  // Only starts and stops are carried out here: counters of running records do not move and
  // nothing is emitted.
  if (m_pHost == nullptr) return;
  CRandomSeedScope records(&m_dwRecordSeed);
  for (S_STAGE_EFFECT& record : m_aRecord) {
    if (record.dwKind >= kStageEffectKindCount) continue;
    if (record.dwCounter == kStageEffectStartPending) {
      StartRecord(record);
    } else if (record.dwCounter == kStageEffectStopPending) {
      StopRecord(record);
    }
  }
}

void CStageEffectManager::Update() {
  if (m_pHost == nullptr) return;
  // Held for the whole loop, so the emission and sound draws of all records fall inside it.
  CRandomSeedScope records(&m_dwRecordSeed);
  for (S_STAGE_EFFECT& record : m_aRecord) {
    if (record.dwKind >= kStageEffectKindCount) continue;
    // A record started here goes on to UpdateRecord in the same call with a count of 0, so its
    // first emission is tried at once.
    if (record.dwCounter == kStageEffectStartPending) StartRecord(record);
    if (record.dwCounter == kStageEffectStopPending) {
      StopRecord(record);
      // The record has just been freed, so its kind no longer names anything to update.
      continue;
    }
    // A record whose start was refused reaches stop pending here and is freed next.
    UpdateRecord(record);
  }
}

void CStageEffectManager::StartRecord(S_STAGE_EFFECT& record) {
  const int32_t nStage = m_pHost->GetStageNumber();
  // Kind 25 belongs to a few stages only; elsewhere it stays pending.
  if (record.dwKind == 25 && !IsOneOf(nStage, {0, 3, 5, 15, 18, 19})) return;
  // The stage's own kind of water decides what this start plays; the record keeps
  // its registered kind for its emissions.
  const uint32_t dwKind = SubstituteKind(record.dwKind, nStage);
  const uint32_t dwType = m_pHost->GetStageEffectType(dwKind);
  if (dwType != kNone && IsStaticKind(dwKind)) {
    S_MATRIX44 mPlacement;
    Matrix44FromEulerXYZ(&mPlacement, &record.vAngles);
    mPlacement.m[12] = record.vPosition.x, mPlacement.m[13] = record.vPosition.y,
    mPlacement.m[14] = record.vPosition.z;
    // When no instance is available the record still starts and can play its sound, with nothing
    // to stop later.
    record.dwEffect = m_pHost->TakeInstance(dwType);
    if (record.dwEffect != kEffectManagerHandleNone)
      m_pHost->StartInstanceWithMatrix(record.dwEffect, mPlacement, 1.0f, 0);
  }
  // Kinds 2 to 5 and 29 to 32 play their sounds from the frame step; 21 to 24 and 28
  // play none of their own.
  const bool bOwnSound = !InRange(dwKind, 2, 5) && !InRange(dwKind, 21, 24) && !InRange(dwKind, 28, 32);
  const int32_t nSound = StageSoundId(dwKind);
  if (bOwnSound && nSound >= 0) {
    float afAt[4];
    ToArray(record.vPosition, afAt);
    // The sound's handle is kept in the record so that StopRecord and Reset can end it.
    PlaySEAt(static_cast<uint32_t>(nSound), afAt, &record.dwSound, 1.0f, 0.0f, 0);
  }
  // Replaces the pending mark, so the start happens once, and begins the frame count that times
  // the emissions.
  record.dwCounter = 0;
}

// The record is freed without waiting for its effect to run out, so the slot can be taken again
// while the last particles are still visible.
void CStageEffectManager::StopRecord(S_STAGE_EFFECT& record) {
  if (record.dwEffect != kEffectManagerHandleNone && m_pHost->HasInstance(record.dwEffect))
    m_pHost->StopInstance(record.dwEffect, true);
  if (record.dwSound != 0) StopSE(record.dwSound);
  FreeRecord(record);
}

void CStageEffectManager::UpdateRecord(S_STAGE_EFFECT& record) {
  const uint32_t dwKind = record.dwKind;
  if (!IsStaticKind(dwKind)) SpawnFromTable(dwKind, record.vPosition, record.vAngles, record.dwCounter, true);
  const int32_t nSound = StageSoundId(dwKind);
  if (nSound >= 0) {
    float afAt[4];
    ToArray(record.vPosition, afAt);
    const auto dwSound = static_cast<uint32_t>(nSound);
    // At counts 0, 60, 120 and so on, a record without a sound may start one, and a record with
    // one may stop it. Either takes a RandomPercent(10) roll, but ten or more playing copies stop
    // a held sound and bar a new one without a roll.
    if (InRange(dwKind, 2, 5) && record.dwCounter % kLoopSoundFrames == 0) {
      IBattleSoundServices* pSound = GetBattleSoundServices();
      // Without a sound service the count is 0, so the limit holds nothing back.
      const uint32_t dwPlaying = pSound != nullptr ? pSound->CountPlayingSE(dwSound) : 0;
      if (record.dwSound != 0) {
        // The handle stays: a record plays its sound at most once.
        if (dwPlaying >= kLoopSoundLimit || RandomPercent(10)) StopSE(record.dwSound);
      } else if (dwPlaying < kLoopSoundLimit && RandomPercent(10)) {
        PlaySEAt(dwSound, afAt, &record.dwSound, 1.0f, 0.0f, 0);
      }
    } else if (InRange(dwKind, 29, 32) && DrawRandom() % 100 == 0) {
      // A one-shot at one chance in a hundred per update. No handle is kept, so stopping the
      // record does not stop it.
      PlaySEAt(dwSound, afAt, nullptr, 1.0f, 0.0f, 0);
    }
  }
  ++record.dwCounter;
}

void CStageEffectManager::SpawnFromTable(uint32_t dwKind, const S_VECTOR4& vPosition, const S_VECTOR4& vAngles,
                                         uint32_t dwCounter, bool bOriented) {
  if (dwKind >= kStageEffectKindCount) return;
  const uint32_t dwType = m_pHost->GetStageEffectType(dwKind);
  if (dwType == kNone) return;
  const uint32_t dwChance = GetEmissionChance(dwKind);
  // A kind without a chance never emits: no draw is taken for it.
  if (dwChance == 0 || m_pHost->GetNearestViewDistance(vPosition) > kEmissionReach) return;
  // The distance and the period are tested before the draw, so a distant record or one between its
  // periods leaves the random sequence untouched.
  if (dwCounter % GetEmissionPeriod(dwKind) != 0) return;
  // A chance of 30 passes the remainders 0 to 29; 100 passes them all.
  if (DrawRandom() % 100 >= (dwChance < 100 ? dwChance : 100)) return;
  // Whole hundreds set the burst's size, so 250 would give 2. The present table ends at 100, which
  // makes it 1.
  const uint32_t dwValue = dwChance >= 100 ? dwChance / 100 : 1;
  S_VECTOR4 vPoint = vPosition;
  // These kinds are set on the ground or water anew at each burst, so the height they were
  // registered with does not fix where they appear.
  if (InRange(dwKind, 13, 18) || dwKind == 25) vPoint = m_pHost->PlaceOnGround(vPosition, 0.0f);
  // Kinds 2 to 4 carry a companion (kinds 9 to 11) that bursts with them, unturned.
  const uint32_t dwCompanion = InRange(dwKind, 2, 4) ? m_pHost->GetStageEffectType(dwKind + 7) : kNone;
  if (bOriented) {
    S_MATRIX44 mPlacement;
    Matrix44RotationY(&mPlacement, vAngles.y);
    Matrix44PreRotateZ(&mPlacement, vAngles.z);
    Matrix44PreRotateX(&mPlacement, vAngles.x);
    mPlacement.m[12] = vPoint.x, mPlacement.m[13] = vPoint.y, mPlacement.m[14] = vPoint.z;
    m_pHost->PlayEffectMatrix(dwType, mPlacement, dwValue);
  } else {
    m_pHost->PlayEffect(dwType, vPoint, nullptr, dwValue);
  }
  if (dwCompanion != kNone) m_pHost->PlayEffect(dwCompanion, vPoint, nullptr, dwValue);
}

// --- features -----------------------------------------------------------------------

void CStageEffectManager::UpdateStageFeatures() {
  if (m_pHost == nullptr) return;
  for (uint32_t i = 0; i < 3; ++i) {
    if ((m_dwFeatures >> i & 1u) == 0) continue;
    // A cooldown of 30 skips 30 calls, and the feature runs again on the 31st.
    if (m_adwCooldown[i] > 0) {
      --m_adwCooldown[i];
      continue;
    }
    if (i == 0) {
      RunFarEffect();
    } else {
      RunNearEffect(i);
    }
  }
  // The fourth feature has no step.
}

void CStageEffectManager::RunFarEffect() {
  S_VECTOR4 vEye{}, vTarget{};
  // Returning here leaves the cooldown at 0, so the next call tries again.
  if (!m_pHost->GetPlayerCamera(0, &vEye, &vTarget)) return;
  const float fDistance = 29000.0f + Random01() * 2000.0f;
  const float fPitch = -(0.1745329f + Random01() * 0.3490658f);  // -10 to -30 degrees
  const float fYaw = Random01() * kPi - kPi / 2;                  // -90 to +90 degrees
  S_VECTOR4 vDirection{vTarget.x - vEye.x, 0.0f, vTarget.z - vEye.z, 0.0f};
  // With the height dropped, the length is 0 when the camera looks straight up or down. Dividing
  // by it would give no usable direction, so +Z stands in.
  const float fLength = std::sqrt(vDirection.x * vDirection.x + vDirection.z * vDirection.z);
  if (fLength > 0.0f) {
    vDirection.x /= fLength, vDirection.z /= fLength;
  } else {
    vDirection = {0.0f, 0.0f, 1.0f, 0.0f};
  }
  Vec4RotateX(&vDirection, &vDirection, fPitch);
  Vec4RotateY(&vDirection, &vDirection, fYaw);
  const S_VECTOR4 vFar{vEye.x + vDirection.x * fDistance, vEye.y + vDirection.y * fDistance,
                       vEye.z + vDirection.z * fDistance, vEye.w};
  // The sound is placed at a hundredth of the distance, 290 to 310 units from the eye, so it comes
  // from the effect's direction but from close by.
  const float fNear = fDistance * 0.01f;
  const S_VECTOR4 vNear{vEye.x + vDirection.x * fNear, vEye.y + vDirection.y * fNear,
                        vEye.z + vDirection.z * fNear, vEye.w};
  // FindInstance can return a handle naming nothing; StartInstance then returns false, and the
  // sound and cooldown go on as usual.
  m_pHost->StartInstance(m_pHost->FindInstance(kFarEffectType), vFar, 10.0f, 0);
  if (RandomPercent(10)) {
    float afNear[4];
    ToArray(vNear, afNear);
    PlaySE3DMapped(afNear, kFarSound, 0, nullptr, 1.0f, 0.0f);
  }
  // Waits 30 to 89 calls.
  m_adwCooldown[0] = 30 + DrawRandom() % 60;
}

void CStageEffectManager::RunNearEffect(uint32_t dwFeature) {
  // Either player's camera when two play.
  const uint32_t dwPlayer = m_pHost->GetPlayerCount() == 2 ? DrawRandom() % 2 : 0;
  S_VECTOR4 vEye{}, vTarget{};
  if (!m_pHost->GetPlayerCamera(dwPlayer, &vEye, &vTarget)) return;
  // A near ring with low effects or a far one with higher effects.
  const bool bFar = DrawRandom() % 2 != 0;
  // The near ring lies 2000 to 4000 from the eye and 300 to 700 above the ground, the far one 9000
  // to 11000 away and 800 to 1200 up.
  const float fDistance = (bFar ? 9000.0f : 2000.0f) + Random01() * 2000.0f;
  const float fHeight = (bFar ? 800.0f : 300.0f) + Random01() * 400.0f;
  const float fAngle = Random01() * 2.0f * kPi - kPi;
  // Angle 0 lies on +Z from the eye. The eye's height is only where the ground search starts;
  // PlaceOnGround supplies the final one.
  const S_VECTOR4 vAround{vEye.x + std::sin(fAngle) * fDistance, vEye.y, vEye.z + std::cos(fAngle) * fDistance,
                          1.0f};
  const S_VECTOR4 vPoint = m_pHost->PlaceOnGround(vAround, fHeight);
  S_MATRIX44 mPlacement;
  Matrix44RotationY(&mPlacement, Random01() * 2.0f * kPi);
  mPlacement.m[12] = vPoint.x, mPlacement.m[13] = vPoint.y, mPlacement.m[14] = vPoint.z;
  // Feature 1 uses effect 49 with sound 292, feature 2 effect 50 with sound 293.
  const uint32_t k = dwFeature - 1;
  m_pHost->StartInstanceWithMatrix(m_pHost->FindInstance(kNearEffectType[k]), mPlacement, 1.0f, 0);
  float afPoint[4];
  ToArray(vPoint, afPoint);
  PlaySE3DMapped(afPoint, kNearSound[k], 0, nullptr, 1.0f, 0.0f);
  // Waits 300 to 899 calls, far longer than the far effect does.
  m_adwCooldown[dwFeature] = 300 + DrawRandom() % 600;
}

// --- boats and gimmicks -------------------------------------------------------------------

void CStageEffectManager::UpdateBoatWakes() {
  if (m_pHost == nullptr || m_pHost->GetFrameCounter() % kBoatWakeFrames != 0) return;
  const uint32_t dwBoats = m_pHost->GetBoatCount();
  // All boats share instance 0 of the wake type, each moving boat starting it again with its own
  // matrix.
  const uint32_t dwWake = HandleOf(kBoatWakeType, 0);
  for (uint32_t i = 0; i < dwBoats; ++i) {
    S_MATRIX44 mWorld;
    S_VECTOR4 vVelocity{};
    if (!m_pHost->GetBoat(i, &mWorld, &vVelocity)) continue;
    const float fSpeed =
        std::sqrt(vVelocity.x * vVelocity.x + vVelocity.y * vVelocity.y + vVelocity.z * vVelocity.z);
    // Written as a negation so that a speed that is not a number is skipped too, along with boats
    // slower than 1.
    if (!(fSpeed >= 1.0f) || !m_pHost->HasInstance(dwWake)) continue;
    const S_VECTOR4 vGround =
        m_pHost->PlaceOnGround({mWorld.m[12], mWorld.m[13], mWorld.m[14], 1.0f}, 10.0f);
    // Only the translation is replaced, so the wake keeps the boat's heading while sitting 10
    // above the surface.
    mWorld.m[12] = vGround.x, mWorld.m[13] = vGround.y, mWorld.m[14] = vGround.z;
    m_pHost->SetInstanceScale(dwWake, 3.0f);
    m_pHost->StartInstanceAtEmitterMatrix(dwWake, 1, mWorld, 0);
  }
}

void CStageEffectManager::FollowGimmick(uint32_t& dwHandle, const S_VECTOR4& vPoint, bool bTooFar) {
  // The caller's handle slot is the state: none until the point comes within reach, held and moved
  // while it stays there, and none again after the stop, so coming back takes a new instance.
  if (bTooFar || m_pHost->GetNearestViewDistance(vPoint) >= kGimmickReach) {
    if (dwHandle != kEffectManagerHandleNone) m_pHost->StopInstance(dwHandle, true);
    dwHandle = kEffectManagerHandleNone;
  } else if (dwHandle != kEffectManagerHandleNone) {
    m_pHost->SetInstanceTranslation(dwHandle, vPoint);
  } else {
    // If none is available the slot stays empty and the next call tries again.
    dwHandle = m_pHost->TakeInstance(kGimmickEffectType);
    if (dwHandle != kEffectManagerHandleNone) m_pHost->StartInstance(dwHandle, vPoint, 1.0f, 0);
  }
}

void CStageEffectManager::UpdateGimmickEffectsA() {
  if (m_pHost == nullptr) return;
  const uint32_t dwCount = m_pHost->GetGimmickCount(0);
  for (uint32_t i = 0; i < kShipHandles && i < dwCount; ++i) {
    S_MATRIX44 mWorld;
    uint32_t dwState = 0;
    // A gimmick without a world matrix is passed over with its handle kept, so its effect stays
    // where it was.
    if (!m_pHost->GetGimmick(0, i, &mWorld, &dwState)) continue;
    // The offset is in the ship's own space and turns with it: an unturned ship at (1000, 0, 0)
    // gives (-750, -50, 0).
    FollowGimmick(m_adwGimmickHandle[i], Transform(mWorld, {-1750.0f, -50.0f, 0.0f, 1.0f}), false);
  }
}

void CStageEffectManager::UpdateGimmickEffectsB() {
  if (m_pHost == nullptr) return;
  // Only five handles: a larger count is cut before any handle is used.
  uint32_t dwCount = m_pHost->GetGimmickCount(1);
  if (dwCount > kBreakableHandles) dwCount = kBreakableHandles;
  for (uint32_t i = 0; i < dwCount; ++i) {
    S_MATRIX44 mWorld;
    uint32_t dwState = 0;
    if (!m_pHost->GetGimmick(1, i, &mWorld, &dwState)) continue;
    // Slots 0 to 2 belong to the ships, so breakable 0 uses slot 3 and breakable 4 slot 7.
    FollowGimmick(m_adwGimmickHandle[kShipHandles + i], Transform(mWorld, {0.0f, 150.0f, 0.0f, 1.0f}),
                  dwState == kBreakableTooFar);
  }
}

void CStageEffectManager::PlayBoatDamageEffect(int32_t nNew, int32_t nOld, uint32_t dwRole,
                                               const S_VECTOR4& vPosition) {
  if (m_pHost == nullptr) return;
  // The first threshold crossed decides: one step only, however far the value fell.
  bool bFirst = false;
  // A fall from 120 to 20 passes all three thresholds but counts as the first. 80 to 60 crosses
  // the second and 50 to 30 the third; 50 to 40 crosses none, and neither does a rise.
  if (nNew < 100 && nOld >= 100) {
    bFirst = true;
  } else if (!(nNew <= 66 && nOld >= 67) && !(nNew <= 33 && nOld >= 34)) {
    return;
  }
  uint32_t dwType = 0;
  switch (dwRole) {
    case 1: dwType = 53; break;
    case 2: dwType = 55; break;
    case 5: dwType = 57; break;
    // Leaves before the sound as well, so other roles get neither sound nor effect.
    default: return;
  }
  // The first fall uses the type after the role's usual one: 54 instead of 53 for role 1.
  if (bFirst) ++dwType;
  float afAt[4];
  ToArray(vPosition, afAt);
  PlaySEAt(bFirst ? kDamageSoundFirst : kDamageSound, afAt, nullptr, 1.0f, 0.0f, 0);
  m_pHost->PlayEffect(dwType, vPosition, nullptr, 1);
}

}  // namespace Effect

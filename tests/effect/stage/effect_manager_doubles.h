// Doubles for the stage's and the items' effect managers: a host whose hub, cameras,
// ground, boats and gimmicks a test sets up and which records every effect call, and
// battle sound services that record the sounds and answer a set playing count.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "app/core/game_random.h"
#include "battle/services/battle_sound_services.h"
#include "effect/stage/effect_manager_host.h"

namespace effect_stage_test {

// Answers the effect managers' questions from plain members that a test fills in, and logs the
// effect commands in call order for later checks. Instance counts per type decide which commands
// are accepted, and the running map decides which instance is handed out next, so counts must be
// set before effects are started. A handle carries the type in its low 16 bits and the instance
// index above them. The sound recorder works alike and is the registered battle sound service
// while it lives. The value 255 marks a stage entry without an effect or sound.
constexpr uint32_t kNoEntry = 255;

// One flat record serves all operations; members an operation does not use stay zero. Play and
// PlayMatrix store the bare type, the others a handle.
struct S_HOST_CALL {
  std::string op;      // "Take", "Start", "StartWithMatrix", "StartAtEmitterMatrix", "SetScale",
                       // "SetTranslation", "Stop", "Play", "PlayMatrix"
  uint32_t dwTypeOrHandle;
  S_VECTOR4 vPoint;    // the point, or a matrix's translation row
  // StartAtEmitterMatrix leaves this at 0 and stores its emitter value in dwValue.
  float fScale;        // scale, or the emitter value
  uint32_t dwValue;    // options, emitter value or let-finish flag
  S_MATRIX44 mMatrix;  // the matrix given, if any
};

// With bHasMatrix false the entry still counts in GetGimmickCount, but GetGimmick returns false
// for it.
struct S_GIMMICK_DOUBLE {
  bool bHasMatrix;
  S_MATRIX44 mWorld;
  uint32_t dwState;
};

struct S_BOAT_DOUBLE {
  bool bHasModel;
  S_MATRIX44 mWorld;
  S_VECTOR4 vVelocity;
};

// The translation sits in elements 12 to 14, the row that Row3 reads back; element 15 gives the
// point a w of 1.
inline S_MATRIX44 TranslationMatrix(float x, float y, float z) {
  S_MATRIX44 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  m.m[12] = x, m.m[13] = y, m.m[14] = z;
  return m;
}

class CEffectManagerHostDouble : public Effect::IEffectManagerHost {
 public:
  CEffectManagerHostDouble() {
    // Zero would read as effect type 0, so unused entries need the explicit marker.
    for (auto& entry : m_aStage) entry = {kNoEntry, kNoEntry};
  }

  uint32_t GetStageEffectType(uint32_t k) const override { return k < 64 ? m_aStage[k][0] : kNoEntry; }
  uint32_t GetStageEffectSound(uint32_t k) const override { return k < 64 ? m_aStage[k][1] : kNoEntry; }
  uint32_t GetFrameCounter() const override { return m_dwFrame; }
  // Picks the first idle instance, or instance 0 again when all are running. A type without
  // instances gives 0xFFFF in the upper half, for example 0xFFFF0012 for type 0x12, which
  // HasInstance rejects.
  uint32_t FindInstance(uint32_t dwType) override {
    const uint32_t n = Count(dwType);
    if (n == 0) return (dwType & 0xFFFFu) | 0xFFFF0000u;
    for (uint32_t i = 0; i < n; ++i) {
      if (m_Running.count(Handle(dwType, i)) == 0) return Handle(dwType, i);
    }
    return Handle(dwType, 0);
  }
  uint32_t TakeInstance(uint32_t dwType) override {
    const uint32_t h = FindInstance(dwType);
    if (!HasInstance(h)) return Effect::kEffectManagerHandleNone;
    // Marking it running makes the next call move on: with two instances of type 5, successive
    // takes give 0x00005, 0x10005 and then 0x00005 again.
    m_Running[h] = true;
    Record("Take", h);
    return h;
  }
  bool HasInstance(uint32_t h) override { return h != 0xFFFFFFFFu && (h >> 16) < Count(h & 0xFFFFu); }
  bool IsInstanceRunning(uint32_t h) override { return m_Running.count(h) != 0; }
  bool StartInstance(uint32_t h, const S_VECTOR4& v, float fScale, uint32_t dwOptions) override {
    // A refused start returns before recording, so the log holds accepted starts only. The matrix
    // variants follow the same rule.
    if (!HasInstance(h)) return false;
    m_Running[h] = true;
    Record("Start", h, v, fScale, dwOptions);
    return true;
  }
  bool StartInstanceWithMatrix(uint32_t h, const S_MATRIX44& m, float fScale, uint32_t dwOptions) override {
    if (!HasInstance(h)) return false;
    m_Running[h] = true;
    Record("StartWithMatrix", h, Row3(m), fScale, dwOptions, m);
    return true;
  }
  bool StartInstanceAtEmitterMatrix(uint32_t h, uint32_t dwValue, const S_MATRIX44& m, uint32_t) override {
    if (!HasInstance(h)) return false;
    m_Running[h] = true;
    Record("StartAtEmitterMatrix", h, Row3(m), 0.0f, dwValue, m);
    return true;
  }
  void SetInstanceScale(uint32_t h, float fScale) override { Record("SetScale", h, {}, fScale); }
  void SetInstanceTranslation(uint32_t h, const S_VECTOR4& v) override { Record("SetTranslation", h, v); }
  void StopInstance(uint32_t h, bool bLetFinish) override {
    // The instance is idle at once, even when it is allowed to finish; the flag is only recorded.
    // Stopping an idle instance is recorded too.
    m_Running.erase(h);
    Record("Stop", h, {}, 0.0f, bLetFinish ? 1 : 0);
  }
  bool PlayEffect(uint32_t dwType, const S_VECTOR4& v, const S_VECTOR4*, uint32_t dwValue) override {
    // One-shot effects only need the type to have an instance; they occupy none and return no
    // handle.
    if (Count(dwType) == 0) return false;
    Record("Play", dwType, v, 0.0f, dwValue);
    return true;
  }
  bool PlayEffectMatrix(uint32_t dwType, const S_MATRIX44& m, uint32_t dwValue) override {
    if (Count(dwType) == 0) return false;
    Record("PlayMatrix", dwType, Row3(m), 0.0f, dwValue, m);
    return true;
  }

  int32_t GetStageNumber() const override { return m_nStage; }
  bool IsTimeStopped() const override { return m_bTimeStopped; }
  uint32_t GetPlayerCount() const override { return static_cast<uint32_t>(m_Eyes.size()); }
  bool GetPlayerCamera(uint32_t p, S_VECTOR4* pEye, S_VECTOR4* pTarget) const override {
    if (p >= m_Eyes.size()) return false;
    *pEye = m_Eyes[p];
    *pTarget = m_Targets[p];
    return true;
  }
  float GetNearestViewDistance(const S_VECTOR4& v) const override {
    // Without players the distance stays at the largest float, so everything counts as far away.
    float f = std::numeric_limits<float>::max();
    for (const S_VECTOR4& e : m_Eyes)
      f = std::fmin(f, std::sqrt((v.x - e.x) * (v.x - e.x) + (v.y - e.y) * (v.y - e.y) + (v.z - e.z) * (v.z - e.z)));
    return f;
  }
  S_VECTOR4 PlaceOnGround(const S_VECTOR4& v, float fOffset) const override {
    // The ground is flat: only the height is replaced, so ground 2 with offset 0.5 gives y = 2.5
    // wherever the point lies.
    return {v.x, m_fGround + fOffset, v.z, v.w};
  }
  uint32_t GetBoatCount() const override { return static_cast<uint32_t>(m_Boats.size()); }
  bool GetBoat(uint32_t i, S_MATRIX44* pWorld, S_VECTOR4* pVelocity) const override {
    // A boat without a model is still included in GetBoatCount; here it returns false and leaves
    // both outputs untouched.
    if (i >= m_Boats.size() || !m_Boats[i].bHasModel) return false;
    *pWorld = m_Boats[i].mWorld;
    *pVelocity = m_Boats[i].vVelocity;
    return true;
  }
  uint32_t GetGimmickCount(uint32_t g) const override {
    // The override applies to group 1 alone and lets the count exceed the list, as with 100
    // reported and 2 present.
    return g == 1 && m_dwBreakableCount != 0 ? m_dwBreakableCount : static_cast<uint32_t>(m_Gimmicks[g & 1].size());
  }
  bool GetGimmick(uint32_t g, uint32_t i, S_MATRIX44* pWorld, uint32_t* pdwState) const override {
    // Counted before the checks, so failed reads are included; mutable lets this const query
    // count.
    ++m_adwGimmickReads[g & 1];
    const auto& list = m_Gimmicks[g & 1];
    if (i >= list.size() || !list[i].bHasMatrix) return false;
    *pWorld = list[i].mWorld;
    *pdwState = list[i].dwState;
    return true;
  }

  // Set-up.
  void SetInstances(uint32_t dwType, uint32_t n) { m_Counts[dwType] = n; }
  void SetStageEntry(uint32_t dwKind, uint32_t dwType, uint32_t dwSound) {
    m_aStage[dwKind] = {dwType, dwSound};
    // Gives the type one instance so that it can start, but keeps a larger count set earlier. A
    // test wanting none must set 0 afterwards.
    if (dwType != kNoEntry && Count(dwType) == 0) SetInstances(dwType, 1);
  }
  void AddPlayer(const S_VECTOR4& vEye, const S_VECTOR4& vTarget) {
    // Both lists grow together because GetPlayerCamera checks only the size of m_Eyes.
    m_Eyes.push_back(vEye);
    m_Targets.push_back(vTarget);
  }

  std::vector<S_HOST_CALL> Calls(const std::string& op) const {
    std::vector<S_HOST_CALL> out;
    for (const auto& c : m_Calls)
      if (c.op == op) out.push_back(c);
    return out;
  }
  // Type 5 with index 2 gives 0x20005; the type must fit in 16 bits or it would run into the
  // index.
  static uint32_t Handle(uint32_t dwType, uint32_t i) { return dwType | (i << 16); }

  std::array<std::array<uint32_t, 2>, 64> m_aStage{};
  std::map<uint32_t, uint32_t> m_Counts;
  // A key's presence means running; the stored bool is not consulted.
  std::map<uint32_t, bool> m_Running;
  std::vector<S_HOST_CALL> m_Calls;
  uint32_t m_dwFrame = 0;
  int32_t m_nStage = 0;
  bool m_bTimeStopped = false;
  std::vector<S_VECTOR4> m_Eyes, m_Targets;
  float m_fGround = 0.0f;
  std::vector<S_BOAT_DOUBLE> m_Boats;
  std::vector<S_GIMMICK_DOUBLE> m_Gimmicks[2];
  uint32_t m_dwBreakableCount = 0;  // a count reported beyond the list (0: the list's size)
  mutable uint32_t m_adwGimmickReads[2] = {};

 private:
  uint32_t Count(uint32_t dwType) const {
    // Uses find because operator[] would insert an entry and is not available in a const method.
    auto it = m_Counts.find(dwType);
    return it != m_Counts.end() ? it->second : 0;
  }
  static S_VECTOR4 Row3(const S_MATRIX44& m) { return {m.m[12], m.m[13], m.m[14], m.m[15]}; }
  void Record(const char* op, uint32_t h, const S_VECTOR4& v = {}, float f = 0.0f, uint32_t dw = 0,
              const S_MATRIX44& m = {}) {
    m_Calls.push_back({op, h, v, f, dw, m});
  }
};

// Battle sound services recording positional plays and stops; handles count up from 1.
class CSoundRecorder : public IBattleSoundServices {
 public:
  struct S_PLAY {
    std::string op;  // "At" (PlaySEAt) or "3D" (PlaySE3D)
    uint32_t dwSound;
    S_VECTOR4 vPosition;
    uint32_t dwHandle;
  };
  // Registration follows the object's lifetime, so the recorder must exist before the code under
  // test plays a sound.
  CSoundRecorder() { RegisterBattleSoundServices(this); }
  ~CSoundRecorder() override { RegisterBattleSoundServices(nullptr); }

  bool IsBattleMusicPlaying() override { return false; }
  void StopBattleMusic(uint32_t) override {}
  void RequestBattleMusic(int32_t, float) override {}
  int32_t GetPlayingBattleMusicTrack() override { return -1; }
  bool PlaySEAt(uint32_t dwSound, const float (&v)[4], uint32_t* pdwHandle, float, float, uint32_t) override {
    return Play("At", dwSound, v, pdwHandle);
  }
  void MapToListenerSpace(const float (&v)[4], float (&out)[4]) override {
    // Listener space equals world space here, so recorded positions can be compared with the ones
    // a test supplied.
    for (int i = 0; i < 4; ++i) out[i] = v[i];
    ++m_dwMapped;
  }
  bool PlaySE3D(const float (&v)[4], uint32_t dwSound, uint32_t, uint32_t* pdwHandle, float, float) override {
    return Play("3D", dwSound, v, pdwHandle);
  }
  void StopSE(uint32_t dwHandle) override { m_Stops.push_back(dwHandle); }
  uint32_t CountPlayingSE(uint32_t dwSound) override {
    // Reports only the counts a test has set; plays and stops do not change them.
    auto it = m_Playing.find(dwSound);
    return it != m_Playing.end() ? it->second : 0;
  }

  std::vector<S_PLAY> m_Plays;
  std::vector<uint32_t> m_Stops;
  std::map<uint32_t, uint32_t> m_Playing;
  uint32_t m_dwMapped = 0;
  uint32_t m_dwNext = 1;

 private:
  bool Play(const char* op, uint32_t dwSound, const float (&v)[4], uint32_t* pdwHandle) {
    // Each play uses up a handle, even when the caller passes no pointer to receive it, so the
    // numbers match the play order.
    const uint32_t h = m_dwNext++;
    m_Plays.push_back({op, dwSound, {v[0], v[1], v[2], v[3]}, h});
    if (pdwHandle != nullptr) *pdwHandle = h;
    return true;
  }
};

// Queues the generator's next draws for a rule under test.
inline void QueueDraws(std::initializer_list<uint32_t> draws) {
  // The span only refers to the list's elements, which live until the end of the caller's full
  // expression and so outlast this call.
  ASSERT_TRUE(QueueRandomDraws(std::span<const uint32_t>(draws.begin(), draws.size())));
}

}  // namespace effect_stage_test

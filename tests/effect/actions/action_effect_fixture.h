// Test base of the action-effect manager: a world double that answers from the test's
// settings and writes what the manager reaches into one call log, a sound double that
// writes into the same log, a kind table of recording kinds the test installs, and a
// few actors with models.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_sound_services.h"
#include "effect/actions/action_effect_manager.h"
#include "effect/actions/action_effect_world.h"
#include "stage/world/opl_format.h"
#include "tests/support/doubles/battle_sound_services_double.h"

namespace action_effect_test {

using Log = std::vector<std::string>;

// Declared apart from the definition because GCC does not accept the attribute on a definition. It
// lets the compiler check the arguments against the format, which is parameter 1, with the values
// starting at parameter 2.
inline std::string Line(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
inline std::string Line(const char* pszFormat, ...) {
  // A line of 160 characters or more is cut to 159 without an error, so an expected line must stay
  // shorter.
  char sz[160];
  va_list args;
  va_start(args, pszFormat);
  std::vsnprintf(sz, sizeof sz, pszFormat, args);
  va_end(args);
  return sz;
}

// Actions write a log line; queries answer silently from the public fields. The exceptions are the
// blocked, water, material and node-effect officer queries, which log a line ending in a question
// mark so that tests can check whether and when they were made.
class CWorldDouble : public Effect::IActionEffectWorld {
 public:
  // The log is borrowed and must outlive the double.
  explicit CWorldDouble(Log* pLog) : m_pLog(pLog) {}

  bool PlayEffect(uint32_t dwType, const S_VECTOR4& v) override {
    // Positions are logged without decimals here and in the other lines, so a difference of a
    // fraction can go unnoticed.
    m_pLog->push_back(Line("effect %u at %.0f %.0f %.0f", dwType, v.x, v.y, v.z));
    return true;
  }
  bool PlayEffectMatrix(uint32_t dwType, const S_MATRIX44& m) override {
    // Elements 12 to 14 hold the translation; the rotation does not reach the log.
    m_pLog->push_back(Line("effect %u placed at %.0f %.0f %.0f", dwType, m.m[12], m.m[13], m.m[14]));
    return true;
  }
  // Stopping or detaching does not remove a handle from the set, so a test that needs a dead
  // handle has to erase it itself.
  bool IsLiveHandle(uint32_t dwHandle) override { return m_LiveHandles.count(dwHandle) != 0; }
  void StopInstance(uint32_t dwHandle, bool bFade) override {
    m_pLog->push_back(Line("stop %u%s", dwHandle, bFade ? " fading" : ""));
  }
  void DetachInstance(uint32_t dwHandle, bool bFade) override {
    m_pLog->push_back(Line("detach %u%s", dwHandle, bFade ? " fading" : ""));
  }
  // Hands out a new live handle, or none for a type listed in m_NoInstance; a refusal is not
  // logged.
  uint32_t TakeInstance(uint32_t dwType) override {
    if (m_NoInstance.count(dwType) != 0) return Effect::kActionEffectHandleNone;
    // The type sits in the low 16 bits and a running number above it. The first handle of type 59
    // is 65536 + 59 = 65595, and masking with 0xFFFF gives 59 back for the log. Types must
    // therefore stay below 65536.
    const uint32_t dwHandle = dwType | (m_dwNextInstance++ << 16);
    m_LiveHandles.insert(dwHandle);
    m_pLog->push_back(Line("take %u", dwType));
    return dwHandle;
  }
  void StartInstance(uint32_t h, const S_VECTOR4& v, float fScale, uint32_t dwOptions) override {
    m_pLog->push_back(Line("start %u at %.0f %.0f %.0f scale %.2f options %u", h & 0xFFFF, v.x, v.y, v.z, fScale,
                           dwOptions));
  }
  // The scale is not logged, unlike in StartInstance.
  void StartInstanceMatrix(uint32_t h, const S_MATRIX44& m, float) override {
    m_pLog->push_back(Line("start %u placed at %.0f %.0f %.0f", h & 0xFFFF, m.m[12], m.m[13], m.m[14]));
  }
  // Fails without a log line when the owner has no model, the node is past the end or the type is
  // refused. The owner itself must not be null.
  uint32_t AttachInstance(uint32_t dwType, CActData* pOwner, uint32_t dwNode, const S_VECTOR4* pOffset,
                          float fScale) override {
    if (pOwner->m_pModelObj == nullptr || dwNode >= m_dwNodeCount || m_NoInstance.count(dwType) != 0)
      return Effect::kActionEffectHandleNone;
    const uint32_t dwHandle = dwType | (m_dwNextInstance++ << 16);
    m_LiveHandles.insert(dwHandle);
    // A null offset is logged as 0 0 0, so the log does not tell it from an explicit zero offset.
    const S_VECTOR4 v = pOffset != nullptr ? *pOffset : S_VECTOR4{0, 0, 0, 1};
    m_pLog->push_back(Line("attach %u node %u offset %.0f %.0f %.0f scale %.2f", dwType, dwNode, v.x, v.y, v.z,
                           fScale));
    return dwHandle;
  }
  void MoveInstance(uint32_t h, const S_VECTOR4& v) override {
    m_pLog->push_back(Line("move %u to %.0f %.0f %.0f", h & 0xFFFF, v.x, v.y, v.z));
  }
  void PlaceInstance(uint32_t h, const S_MATRIX44& m) override {
    m_pLog->push_back(Line("place %u at %.0f %.0f %.0f", h & 0xFFFF, m.m[12], m.m[13], m.m[14]));
  }
  void SetInstanceColour(uint32_t h, const S_VECTOR4& c) override {
    // Channels are logged on a 0 to 255 scale: 0.2 reads as 51 and 1.0 as 255.
    m_pLog->push_back(Line("colour %u %.0f %.0f %.0f %.0f", h & 0xFFFF, c.x * 255, c.y * 255, c.z * 255, c.w * 255));
  }
  // A handle in both sets is still live but has finished playing, which lets a test tell the two
  // states apart.
  bool IsInstancePlaying(uint32_t h) override { return m_LiveHandles.count(h) != 0 && m_Finished.count(h) == 0; }
  void SetLinkBeam(uint32_t i, const S_VECTOR4& a, const S_VECTOR4& b, bool bActive) override {
    m_pLog->push_back(Line("beam %u %.0f %.0f %.0f to %.0f %.0f %.0f%s", i, a.x, a.y, a.z, b.x, b.y, b.z,
                           bActive ? "" : " off"));
  }
  // The same distance for every position, so actors cannot be near and far at the same time.
  float GetNearestViewDistance(const S_VECTOR4&) override { return m_fViewDistance; }
  // Keeps x and z and replaces the height: with the ground at 0 and an offset of 5, (1000, 40,
  // 2000) becomes (1000, 5, 2000).
  S_VECTOR4 PlaceOnEffectGround(const S_VECTOR4& v, float fOffset) override {
    return {v.x, m_fGround + fOffset, v.z, 1.0f};
  }
  bool GetEffectGroundHeight(const S_VECTOR4&, float* pfHeight) override {
    *pfHeight = m_fGround;
    return true;
  }
  bool IsAreaNodeContested(const CActData*) override { return m_bContested; }
  // Exempt through either player flag, or by being listed in m_Exempt without one.
  bool IsEffectExemptActor(const CActData* pActor) override {
    return (pActor->m_dwActFlags & (kActFlagPlayer1 | kActFlagPlayer2)) != 0 || m_Exempt.count(pActor) != 0;
  }
  uint32_t GetGameModeFlags() override { return m_dwGameModeFlags; }
  bool IsAreaPositionBlocked(const float (&)[4]) override {
    m_pLog->push_back("blocked?");
    return m_bBlocked;
  }
  // Logs before it looks at the setting, so "water?" shows up on dry ground too. The output stays
  // untouched when there is no water.
  bool GetWaterHeight(const S_VECTOR4&, float* pfHeight) override {
    m_pLog->push_back("water?");
    if (!m_bWater) return false;
    *pfHeight = m_fWater;
    return true;
  }
  // Ground is found at every position and the byte is passed on unchecked, so a test can set
  // values out of range, such as 15.
  bool GetGroundMaterialByte(const float (&)[4], bool, uint8_t* pbyMaterial) override {
    m_pLog->push_back("material?");
    *pbyMaterial = m_byMaterial;
    return true;
  }
  // Node n stands at (10 n, 100, 0) whatever the actor's own position is. With the default count
  // of 64 the last node is 63; a failed call leaves the output alone.
  bool GetNodePosition(CActData* pActor, uint32_t dwNode, S_VECTOR4* pv) override {
    if (pActor->m_pModelObj == nullptr || dwNode >= m_dwNodeCount) return false;
    *pv = {static_cast<float>(dwNode) * 10.0f, 100.0f, 0.0f, 1.0f};
    return true;
  }
  bool GetNodeMatrix(CActData* pActor, uint32_t dwNode, S_MATRIX44* pm) override {
    S_VECTOR4 v{};
    if (!GetNodePosition(pActor, dwNode, &v)) return false;
    *pm = m_NodeMatrix;
    // The translation comes from the node position, so only the rotation part of m_NodeMatrix has
    // an effect.
    pm->m[12] = v.x, pm->m[13] = v.y, pm->m[14] = v.z, pm->m[15] = 1.0f;
    return true;
  }
  bool GetViewCameraPosition(uint32_t dwView, S_VECTOR4* pv) override {
    if (dwView > 1) return false;
    *pv = m_avCamera[dwView];
    return true;
  }
  bool IsSecondPlayerActive() override { return m_apPlayer[1] != nullptr && m_apPlayer[1]->m_bActive != 0; }
  uint32_t GetPlayerCount() override { return IsSecondPlayerActive() ? 2 : 1; }
  // Any actor other than player 1 gets entry 0. While m_apPlayer[1] is unset, a null argument
  // matches it and gets entry 1.
  uint32_t GetSurfaceCode(CActData* pPlayer) override { return pPlayer == m_apPlayer[1] ? m_adwSurface[1] : m_adwSurface[0]; }
  // Turns a world position into deck space: in slot 2, x 2500 becomes 500. An actor in no slot has
  // no deck, and the outputs stay unwritten.
  bool GetDeckPosition(const CActData* pActor, const S_VECTOR4& v, uint32_t* pdwDeck, S_VECTOR4* pvDeck) override {
    if (pActor->m_bShipSlot == kShipSlotNone) return false;
    *pdwDeck = pActor->m_bShipSlot;
    // Each deck lies 1000 units further along x.
    *pvDeck = {v.x - 1000.0f * pActor->m_bShipSlot, v.y, v.z, 1.0f};
    return true;
  }
  uint32_t GetStageEnvironment() override { return m_dwEnvironment; }
  // Reads the same array as GetOfficerActor, but logs the request; entries from 150 up are null.
  CActData* GetNodeEffectOfficer(uint32_t dwEntry) override {
    m_pLog->push_back(Line("officer %u?", dwEntry));
    return dwEntry < 150 ? m_apOfficer[dwEntry] : nullptr;
  }
  bool GetOfficerEntryWord(const CActData* pActor, uint32_t* pdwWord) override {
    if (pActor->m_nOfficer < 0) return false;
    *pdwWord = m_dwEntryWord;
    return true;
  }
  uint32_t GetActorManagerLevel() override { return m_dwManagerLevel; }
  void SetModelGlow(CActData* pActor, float fGlow) override {
    m_pLog->push_back(Line("glow %.1f for %d", fGlow, pActor->m_nOfficer));
  }
  // All actors share this one row, so a flag set in it applies to every actor of the test.
  const S_MOTION_ROW* GetCurrentMotionRow(const CActData*) override { return &m_MotionRow; }
  const S_ATTACK_ROW* GetCurrentAttackRow(const CActData* pActor) override {
    auto it = m_AttackRows.find(pActor);
    return it != m_AttackRows.end() ? it->second : nullptr;
  }
  uint8_t GetAuraLevel(const CActData*) override { return m_byAura; }
  uint32_t GetCharacterNumber(const CActData*) override { return m_dwCharacter; }
  bool HasBattleState() override { return m_bBattleState; }
  CActData* GetOfficerActor(uint32_t dwEntry) override { return dwEntry < 150 ? m_apOfficer[dwEntry] : nullptr; }
  CActData* GetPlayerActor(uint32_t dwPlayer) override { return dwPlayer < 2 ? m_apPlayer[dwPlayer] : nullptr; }
  // The pointer leads into the map and stays valid until that entry is erased. The object address
  // is only a key and is not read.
  const S_OPL_TYPE* GetStageObjectType(const void* pObject) override {
    auto it = m_StageTypes.find(pObject);
    return it != m_StageTypes.end() ? &it->second : nullptr;
  }
  uint32_t GetStageObjectNumber(const void* pObject) override {
    auto it = m_StageNumbers.find(pObject);
    return it != m_StageNumbers.end() ? it->second : 0;
  }
  bool IsBulletFlag12(uint32_t dwBullet) override { return m_Flag12Bullets.count(dwBullet) != 0; }
  void StartImpactView(uint32_t dwPlayer, const void* pTrigger) override {
    m_pLog->push_back(Line("impact view %u%s", dwPlayer, pTrigger != nullptr ? " on target" : ""));
  }

  Log* m_pLog;
  std::set<uint32_t> m_LiveHandles;
  float m_fViewDistance = 100.0f;
  float m_fGround = 0.0f;
  bool m_bContested = false;
  std::set<const CActData*> m_Exempt;
  uint32_t m_dwGameModeFlags = 0;
  bool m_bBlocked = false;
  bool m_bWater = false;
  float m_fWater = 0.0f;
  uint8_t m_byMaterial = 0;
  uint32_t m_dwNodeCount = 64;
  S_MOTION_ROW m_MotionRow{};
  std::map<const CActData*, const S_ATTACK_ROW*> m_AttackRows;
  uint8_t m_byAura = 0;
  uint32_t m_dwCharacter = 0;
  bool m_bBattleState = false;
  CActData* m_apOfficer[150] = {};
  CActData* m_apPlayer[2] = {};
  std::map<const void*, S_OPL_TYPE> m_StageTypes;
  std::map<const void*, uint32_t> m_StageNumbers;
  std::set<uint32_t> m_Flag12Bullets;
  std::set<uint32_t> m_NoInstance;
  std::set<uint32_t> m_Finished;
  // Starts at 1 so that a handle always differs from its bare type number.
  uint32_t m_dwNextInstance = 1;
  S_MATRIX44 m_NodeMatrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  S_VECTOR4 m_avCamera[2] = {{0, 100, 0, 1}, {0, 100, 0, 1}};
  uint32_t m_adwSurface[2] = {};
  uint32_t m_dwEnvironment = 0;
  uint32_t m_dwEntryWord = 1;
  uint32_t m_dwManagerLevel = 0;
};

// The sound managers: every sound the effects ask for, into the log.
class CSoundDouble final : public CBattleSoundServicesDouble {
 public:
  explicit CSoundDouble(Log* pLog) : m_pLog(pLog) {}

  // Only the code and the actor number are logged. A caller that asks for a handle gets
  // m_dwHandle, the same value for each sound.
  bool PlayActionSound(uint32_t dwCode, const float (&)[4], int32_t nActor, float, uint32_t* pdwHandle) override {
    m_pLog->push_back(Line("sound %u by %d", dwCode, nActor));
    if (pdwHandle != nullptr) *pdwHandle = m_dwHandle;
    return true;
  }
  bool PlaySEAt(uint32_t dwSound, const float (&)[4], uint32_t* pdwHandle, float, float, uint32_t) override {
    m_pLog->push_back(Line("se-at %u", dwSound));
    if (pdwHandle != nullptr) *pdwHandle = m_dwHandle;
    return true;
  }
  void MoveSE(uint32_t dwHandle, const float (&v)[4]) override {
    m_pLog->push_back(Line("move sound %u to %.0f %.0f %.0f", dwHandle, v[0], v[1], v[2]));
  }
  bool PlayHitSound(uint32_t dwCode, const float (&)[4], int32_t nActor, float) override {
    m_pLog->push_back(Line("hit sound %u by %d", dwCode, nActor));
    return true;
  }
  void PlayCharacterVoice(uint32_t dwActor, uint32_t dwSituation, float) override {
    m_pLog->push_back(Line("voice %u by %u", dwSituation, dwActor));
  }
  void QueueCharacterVoice(uint32_t dwActor, uint32_t dwSituation, float) override {
    m_pLog->push_back(Line("queued voice %u by %u", dwSituation, dwActor));
  }
  void PlaySoundEffect(uint32_t dwEffect, float, uint32_t dwPriority) override {
    m_pLog->push_back(Line("se %u priority %u", dwEffect, dwPriority));
  }
  // Answers from what the test entered; playing a sound through this double does not raise the
  // count.
  uint32_t CountPlayingSE(uint32_t dwSound) override {
    auto it = m_Playing.find(dwSound);
    return it != m_Playing.end() ? it->second : 0;
  }
  // The offset keeps action codes and sound ids apart: code 188 is sound 1188.
  uint32_t GetActionSoundId(uint32_t dwCode) override { return 1000 + dwCode; }
  bool IsSEPlaying(uint32_t dwHandle) override { return m_PlayingHandles.count(dwHandle) != 0; }
  // Leaves m_PlayingHandles as it is. The line begins with "stop", so a filter on "sound" does not
  // pick it up.
  void StopSE(uint32_t dwHandle) override { m_pLog->push_back(Line("stop sound %u", dwHandle)); }

  Log* m_pLog;
  std::map<uint32_t, uint32_t> m_Playing;
  std::set<uint32_t> m_PlayingHandles;
  // The handle a kept sound gets (0: none).
  uint32_t m_dwHandle = 0;
};

// What a recording kind does: its start's answer and the handles and sound it fills,
// its update's answer, and its condition's.
struct S_KIND_SCRIPT {
  // The defaults describe a kind that starts, keeps running, passes its condition and holds no
  // effect or sound.
  bool bStart = true;
  uint32_t adwHandles[2] = {Effect::kActionEffectHandleNone, Effect::kActionEffectHandleNone};
  uint32_t dwSound = 0;
  bool bAttach = false;
  bool bUpdate = true;
  bool bCondition = true;
};

// Owns the manager, both doubles and the actors. The recording kinds reach the running test
// through s_pTest, so only one test object can be in use at a time.
class ActionEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_pTest = this;
    m_pSound = new CSoundDouble(&m_Log);
    // Registered before the manager is built, so the double is in place from its first call on.
    RegisterBattleSoundServices(m_pSound);
    for (auto& kind : m_aKinds) kind = {};
    // Tests install kinds after this point, which works only as long as the manager reads this
    // array and not a copy of it.
    m_pManager = new Effect::CActionEffectManager(&m_World, m_aKinds);
    m_pManager->Reset();
    for (uint32_t i = 0; i < kActorCount; ++i) {
      CActData& actor = m_aActor[i];
      actor.m_bActive = 1;
      actor.m_pModelObj = &m_aModel[i];
      // The officer number equals the array index, so "by 1" or "for 1" in the log means
      // m_aActor[1].
      actor.m_nOfficer = static_cast<int16_t>(i);
      actor.m_nActKind = 0;
      actor.m_bUnitType = 50;
      actor.m_Life = {100.0f, 100.0f, 100.0f};
      // All actors stand on the same spot; a test that depends on distance between them has to
      // move them.
      actor.m_vPos[0] = 1000.0f, actor.m_vPos[1] = 0.0f, actor.m_vPos[2] = 2000.0f, actor.m_vPos[3] = 1.0f;
      actor.m_SkillBits = m_aabySkills[i];
      actor.m_dwSkillBitCount = 64;
    }
  }
  void TearDown() override {
    // Unregistered before the double is deleted, so the global registration never points at freed
    // memory. The manager goes before the sound double it may use.
    RegisterBattleSoundServices(nullptr);
    delete m_pManager;
    delete m_pSound;
    s_pTest = nullptr;
  }

  // Kind k records its start and end and follows its script.
  void Install(uint32_t dwKind, const S_KIND_SCRIPT& script = {}) {
    m_aScript[dwKind] = script;
    m_aKinds[dwKind] = RecordingKind(dwKind);
  }
  // Kind 6 is left out and keeps its empty entry unless the test installs it.
  void InstallAll() {
    for (uint32_t k = 0; k < Effect::kActionEffectKindCount; ++k)
      if (k != 6) Install(k);
  }
  // Skill 13 is bit 5 of byte 1. An actor's row has 10 bytes, so the number must be below 80,
  // while the actor is told of only 64 bits.
  void GiveSkill(uint32_t dwActor, uint32_t dwSkill) {
    m_aabySkills[dwActor][dwSkill >> 3] |= static_cast<uint8_t>(1u << (dwSkill & 7));
  }
  uint32_t LiveSlots() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < Effect::kActionEffectSlotCount; ++i) n += m_pManager->GetSlot(i)->IsLive() ? 1 : 0;
    return n;
  }
  // Log lines that begin with the prefix.
  Log Only(const char* pszPrefix) const {
    Log lines;
    for (const std::string& line : m_Log)
      if (line.rfind(pszPrefix, 0) == 0) lines.push_back(line);
    return lines;
  }
  // Valid only for a slot of this manager, and relies on the slots lying in one array.
  uint32_t SlotIndex(const Effect::S_ACTION_EFFECT* pSlot) {
    return static_cast<uint32_t>(pSlot - m_pManager->GetSlot(0));
  }

  // Fills the slot even when the script answers false, so a test can see what becomes of the
  // handles after a failed start.
  bool OnStart(uint32_t dwKind, CActData* pOwner, Effect::S_ACTION_EFFECT* pSlot) {
    const S_KIND_SCRIPT& script = m_aScript[dwKind];
    m_Log.push_back(Line("start %u for %d", dwKind, pOwner->m_nOfficer));
    pSlot->m_adwEffect[0] = script.adwHandles[0];
    pSlot->m_adwEffect[1] = script.adwHandles[1];
    pSlot->m_dwSoundHandle = script.dwSound;
    if (script.bAttach) pSlot->m_pAttachSource = pOwner->m_pModelObj;
    return script.bStart;
  }
  bool OnUpdate(uint32_t dwKind, Effect::S_ACTION_EFFECT* pSlot) {
    m_Log.push_back(Line("update %u age %u", dwKind, pSlot->m_dwAge));
    return m_aScript[dwKind].bUpdate;
  }
  // Not logged, so condition checks leave no trace in a compared log.
  bool OnCondition(uint32_t dwKind, CActData*) { return m_aScript[dwKind].bCondition; }

  // The kind table takes plain functions without a context argument. The template argument
  // therefore carries the kind number, and the static pointer supplies the test.
  template <uint32_t K>
  static bool KindStart(Effect::CActionEffectManager*, CActData* pOwner, Effect::S_ACTION_EFFECT* pSlot) {
    return s_pTest->OnStart(K, pOwner, pSlot);
  }
  template <uint32_t K>
  static bool KindUpdate(Effect::CActionEffectManager*, Effect::S_ACTION_EFFECT* pSlot) {
    return s_pTest->OnUpdate(K, pSlot);
  }
  template <uint32_t K>
  static bool KindCondition(Effect::CActionEffectManager*, CActData* pActor) {
    return s_pTest->OnCondition(K, pActor);
  }
  // Expands to one entry per index, so entry 2 holds KindStart<2>, KindUpdate<2> and
  // KindCondition<2>.
  template <size_t... K>
  static constexpr std::array<Effect::S_ACTION_EFFECT_KIND, sizeof...(K)> MakeRecordingKinds(
      std::index_sequence<K...>) {
    return {{{KindStart<K>, KindUpdate<K>, KindCondition<K>}...}};
  }
  // The table is built once at compile time; dwKind is not checked and must be below
  // kActionEffectKindCount.
  static const Effect::S_ACTION_EFFECT_KIND& RecordingKind(uint32_t dwKind) {
    static constexpr auto kKinds = MakeRecordingKinds(std::make_index_sequence<Effect::kActionEffectKindCount>{});
    return kKinds[dwKind];
  }

  static constexpr uint32_t kActorCount = 8;
  // Set only between SetUp and TearDown; a recording kind called outside that span would go
  // through a null pointer.
  static inline ActionEffectTest* s_pTest = nullptr;

  // Declared before m_World, which keeps its address, so the log is built first and destroyed
  // last.
  Log m_Log;
  CWorldDouble m_World{&m_Log};
  CSoundDouble* m_pSound = nullptr;
  Effect::S_ACTION_EFFECT_KIND m_aKinds[Effect::kActionEffectKindCount] = {};
  S_KIND_SCRIPT m_aScript[Effect::kActionEffectKindCount];
  Effect::CActionEffectManager* m_pManager = nullptr;
  CModelObj m_aModel[kActorCount];
  CActData m_aActor[kActorCount];
  uint8_t m_aabySkills[kActorCount][10] = {};
};

}  // namespace action_effect_test

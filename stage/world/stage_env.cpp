/*
 * Holds the process-wide table of stage environments, and blends and applies the one in use. Setup
 * loads the file into the table and copies the stage's record into the base and current states.
 * Step then advances a clock, takes one blend request at a time from the queue and writes the mix
 * of base and request into the current state; a finished request becomes the new base. Apply
 * pushes only the current state to the lights, ground colour, post effects and cloud shader, so it
 * shows whatever the latest Step left there.
 */
#include "stage/world/stage_env.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "battle/services/battle_effect_services.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/debug_print.h"
#include "engine/scene/battle_light_set.h"
#include "stage/world/stage_scene.h"
#include "engine/scene/scene.h"
#include "view/terrain/landscape.h"
#include "view/sky/sky_shaders.h"
#include "view/core/view_set.h"

namespace StageEnv {

namespace {

// The built-in environment: the battle's default sun and lights, a sun and the first
// cloud backdrop. A file replaces it.
constexpr S_VECTOR4 kSunDirection{-0.219490975f, -0.529919207f, -0.819151521f, 0.0f};

// Both views get the same values, and both light directions already have length 1.
S_STAGE_ENV_RECORD MakeDefaultRecord() {
  S_STAGE_ENV_RECORD r{};
  r.vLightA = S_VECTOR4{0.54785156f, 0.6972656f, 0.99609375f, 0.5f};
  r.vLightB = S_VECTOR4{0.2f, 0.2f, 0.2f, 10.0f};
  r.fLightC = 0.8f;
  for (uint32_t v = 0; v < 2; ++v) {
    r.avViewLight[v] = S_VECTOR4{0.20320313f, 0.24835938f, 0.33867186f, 1.0f};
    r.avDirection[v][0] = kSunDirection;
    r.avDirection[v][1] = S_VECTOR4{0.12940952f, -0.8660253f, 0.4829629f, 0.0f};
    r.avColour[v][0] = S_VECTOR4{1.1953125f, 1.1654297f, 1.0160156f, 1.0f};
    r.avColour[v][1] = S_VECTOR4{0.25f, 0.3f, 0.4f, 0.0f};
  }
  r.vNearGroundColour = S_VECTOR4{0.019921875f, 0.046484374f, 0.099609375f, 0.75f};
  r.vPostTint = S_VECTOR4{1.0f, 1.0f, 1.0f, 1.0f};
  return r;
}

// The constructor fills the records, so the table can be used before any file has been read.
struct S_TABLE {
  S_TABLE() { Reset(); }
  void Reset() {
    const S_STAGE_ENV_RECORD record = MakeDefaultRecord();
    for (auto& r : aRecord) r = record;
  }
  S_STAGE_ENV_RECORD aRecord[kRecordCount];
};

// Built on first call, which makes it usable regardless of the initialisation order of other
// globals.
S_TABLE& Table() {
  static S_TABLE table;
  return table;
}

}  // namespace

S_STAGE_ENV_RECORD* GetStageEnvTable() { return Table().aRecord; }

void ResetStageEnvTable() { Table().Reset(); }

// The image is a count word followed directly by the records, copied as raw bytes, so the record
// struct must match the file's layout exactly.
bool ReadStageEnvFile(const uint8_t* pbyFile, uint32_t dwSize) {
  zeb2::CByteArrayInputStream stream;
  if (!stream.Open(pbyFile, 0, dwSize)) return false;
  uint32_t dwCount = 0;
  if (stream.Read(&dwCount, 0, sizeof dwCount) != sizeof dwCount) return false;
  // A count the table cannot hold is accepted and changes nothing.
  if (dwCount < 1 || dwCount > kRecordCount) return true;
  S_STAGE_ENV_RECORD* pTable = GetStageEnvTable();
  for (uint32_t i = 0; i < dwCount; ++i) {
    // Read into a local first, so a short record cannot leave a table entry half overwritten. With
    // a count of 3 and data for two and a half records, entries 0 and 1 are new, entry 2 is
    // untouched and the result is false.
    S_STAGE_ENV_RECORD record;
    if (stream.Read(&record, 0, sizeof record) != sizeof record) return false;
    pTable[i] = record;
  }
  return true;
}

}  // namespace StageEnv

using StageEnv::CStageEnvLightObject;

bool LoadStageEnvFile() {
  const uint32_t dwSize = GetLinkDataFileSize(StageEnv::kEnvFileId);
  uint8_t* pbyFile = LoadLinkDataFile(StageEnv::kEnvFileId, nullptr, 0, 0);
  if (pbyFile == nullptr) {
    zeb2::DebugPrintf("stage environment: \"stage/env/stg_env.bin\" (file %u) did not load\n", StageEnv::kEnvFileId);
    return false;
  }
  const bool bRead = StageEnv::ReadStageEnvFile(pbyFile, dwSize);
  // Freed before the result is looked at, so the buffer is returned on failure too. The table
  // holds copies and does not point into it.
  GetGameHeap().Free(pbyFile);
  if (!bRead) zeb2::DebugPrintf("stage environment: \"stage/env/stg_env.bin\" is short\n");
  return bRead;
}

uint32_t GetStageEnvRecord(int32_t iStage) {
  // Stages may share a record: 0, 15 and 18 all use record 0, while stage 10 uses 8. Setup indexes
  // the table with these values unchecked, so they must stay below kRecordCount.
  static constexpr uint8_t kRecordOfStage[23] = {0, 2, 4, 1, 5, 1, 6, 5, 4, 3, 8, 7,
                                                 3, 7, 9, 0, 4, 5, 0, 1, 4, 5, 4};
  if (iStage < 0 || iStage >= static_cast<int32_t>(std::size(kRecordOfStage))) return 0;
  return kRecordOfStage[iStage];
}

namespace {

// t is not clamped. Mixing 2 and 10 at 0.25 gives 1.5 + 2.5 = 4.
float Mix(float a, float b, float t) { return a * (1.0f - t) + b * t; }

S_VECTOR4 Mix(const S_VECTOR4& a, const S_VECTOR4& b, float t) {
  return S_VECTOR4{Mix(a.x, b.x, t), Mix(a.y, b.y, t), Mix(a.z, b.z, t), Mix(a.w, b.w, t)};
}

// x, y and z scaled to length 1, w kept; a zero direction stays zero.
S_VECTOR4 NormalisedDirection(const S_VECTOR4& v) {
  const float fLength = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Written as a negated test so that a NaN length also returns the input instead of being divided
  // by.
  if (!(fLength > 0.0f)) return v;
  return S_VECTOR4{v.x / fLength, v.y / fLength, v.z / fLength, v.w};
}

}  // namespace

void BlendStageEnv(CStageEnvLightObject* pOut, const CStageEnvLightObject& a, const CStageEnvLightObject& b,
                   float t) {
  // Work on copies: out may be one of the inputs.
  const S_STAGE_ENV_RECORD& ra = a.m_Record;
  const S_STAGE_ENV_RECORD& rb = b.m_Record;
  // Supplies the fields that are not mixed below, which therefore jump from A to B halfway
  // through.
  const S_STAGE_ENV_RECORD& rs = t < 0.5f ? ra : rb;
  S_STAGE_ENV_RECORD r = rs;
  r.vLightA = Mix(ra.vLightA, rb.vLightA, t);
  r.vLightB = Mix(ra.vLightB, rb.vLightB, t);
  // Taken from A for the whole blend. In a timed blend the request's value arrives only when Step
  // copies the finished request into the base.
  r.fLightC = ra.fLightC;
  std::memcpy(r.abyUnread0, ra.abyUnread0, sizeof r.abyUnread0);
  for (uint32_t v = 0; v < 2; ++v) {
    r.avViewLight[v] = Mix(ra.avViewLight[v], rb.avViewLight[v], t);
    for (uint32_t i = 0; i < 2; ++i) {
      // Mixed directions lose their unit length: (1,0,0) and (0,1,0) at 0.5 give (0.5,0.5,0),
      // about 0.71 long. Apply normalises them before use.
      r.avDirection[v][i] = Mix(ra.avDirection[v][i], rb.avDirection[v][i], t);
      r.avColour[v][i] = Mix(ra.avColour[v][i], rb.avColour[v][i], t);
    }
  }
  r.vNearGroundColour = Mix(ra.vNearGroundColour, rb.vNearGroundColour, t);
  r.vPostTint = Mix(ra.vPostTint, rb.vPostTint, t);
  // Both numbers must be read before the record is stored, since ra or rb may refer to the very
  // record being overwritten.
  const uint32_t dwFrom = ra.dwCloudBackdrop;
  const uint32_t dwTo = rb.dwCloudBackdrop;
  // The output's mode, start time and duration are left as they were.
  pOut->m_Record = r;
  pOut->m_fBlend = t;
  pOut->m_nBackdropFrom = dwFrom;
  pOut->m_nBackdropTo = dwTo;
}

void CopyStageEnv(CStageEnvLightObject* pOut, const CStageEnvLightObject& in) {
  pOut->m_nMode = in.m_nMode;
  pOut->m_fStartTime = in.m_fStartTime;
  pOut->m_fDuration = in.m_fDuration;
  pOut->m_Record = in.m_Record;
  pOut->m_fBlend = in.m_fBlend;
  pOut->m_nBackdropFrom = in.m_nBackdropFrom;
  pOut->m_nBackdropTo = in.m_nBackdropTo;
}

CStageEnvironment::CStageEnvironment() {
  // The table outlives this object, so record 0 may come from a file read earlier and not from the
  // built-in defaults.
  const S_STAGE_ENV_RECORD& record = StageEnv::GetStageEnvTable()[0];
  m_Base.m_nMode = CStageEnvLightObject::kModeBlend;
  m_Base.m_Record = record;
  m_Base.m_nBackdropFrom = m_Base.m_nBackdropTo = record.dwCloudBackdrop;
  m_Current.m_Record = record;
  m_Current.m_nBackdropFrom = m_Current.m_nBackdropTo = record.dwCloudBackdrop;
}

CStageEnvironment::~CStageEnvironment() {
  // Requests that never ran are owned as the finished ones are.
  if (m_byDeleteFinished == 0) return;
  // Step has already taken the active request out of the queue, so it needs its own delete and is
  // not met again in the loop below.
  delete m_pActive;
  m_pActive = nullptr;
  while (S_POOLED_NODE* pNode = m_Queue.GetFirst())
    delete reinterpret_cast<CStageEnvLightObject*>(m_Queue.Remove(pNode));
}

void CStageEnvironment::Setup(int32_t iStage) {
  m_byReady = 0;
  // Set before the load, so ownership of the requests is settled even when the file fails.
  m_byDeleteFinished = 1;
  if (!LoadStageEnvFile()) return;
  InitNodePool(kQueueCapacity, &m_Queue, &m_QueueStorage);
  const S_STAGE_ENV_RECORD& record = StageEnv::GetStageEnvTable()[GetStageEnvRecord(iStage)];
  m_Base.m_Record = record;
  m_Base.m_fBlend = 0.0f;
  m_Base.m_nBackdropFrom = m_Base.m_nBackdropTo = record.dwCloudBackdrop;
  CopyStageEnv(&m_Current, m_Base);
}

void CStageEnvironment::Step() {
  // Advances by a fixed step per call, so durations count frames and not measured time: 0.5
  // seconds is about 30 calls.
  m_fClock += kFrameTime;
  if (m_pActive == nullptr) {
    for (S_POOLED_NODE* pNode = m_Queue.GetFirst(); pNode != nullptr; pNode = m_Queue.GetNext(pNode)) {
      auto* pRequest = reinterpret_cast<CStageEnvLightObject*>(pNode->m_Payload);
      // Null payloads and requests of another mode are passed over and stay in the queue.
      if (pRequest == nullptr || pRequest->m_nMode != CStageEnvLightObject::kModeBlend) continue;
      m_Queue.Remove(pNode);
      m_pActive = pRequest;
      // Elapsed time is zero on the frame of the pick, so a blend with a positive duration starts
      // at factor 0.
      m_pActive->m_fStartTime = m_fClock;
      break;
    }
  }
  if (m_pActive == nullptr) return;
  const float fElapsed = m_fClock - m_pActive->m_fStartTime;
  // A zero duration fails this test and finishes at once, which also keeps the division below from
  // dividing by zero. Mixing starts from the unchanged base each frame, so rounding errors do not
  // build up.
  if (fElapsed < m_pActive->m_fDuration) {
    if (m_pActive->m_nMode == CStageEnvLightObject::kModeBlend)
      BlendStageEnv(&m_Current, m_Base, *m_pActive, fElapsed / m_pActive->m_fDuration);
    return;
  }
  if (m_pActive->m_nMode == CStageEnvLightObject::kModeBlend) {
    // The next blend starts from here. A waiting request is picked up on the following Step at the
    // earliest.
    CopyStageEnv(&m_Base, *m_pActive);
    CopyStageEnv(&m_Current, m_Base);
  }
  // With the flag clear the pointer is only dropped, and whoever queued the request still has to
  // delete it.
  if (m_byDeleteFinished != 0) delete m_pActive;
  m_pActive = nullptr;
}

void CStageEnvironment::Apply(uint32_t dwLight, const S_STAGE_ENV_APPLY_TARGETS& targets) const {
  const S_STAGE_ENV_RECORD& r = m_Current.m_Record;
  if (zeb2::CBattleLightSet* pLights = targets.pLights) {
    pLights->SetViewLightVector(dwLight, 3, r.vLightA);
    pLights->SetViewLightVector(dwLight, 2, r.vLightB);
    pLights->SetViewLightValue(dwLight, r.fLightC);
    for (uint32_t v = 0; v < 2; ++v) {
      pLights->SetAmbient(v, r.avViewLight[v].x, r.avViewLight[v].y, r.avViewLight[v].z);
      for (uint32_t i = 0; i < 2; ++i)
        pLights->SetDirectional(v, i, NormalisedDirection(r.avDirection[v][i]), r.avColour[v][i]);
    }
  }
  if (targets.pNearGroundColour != nullptr) *targets.pNearGroundColour = r.vNearGroundColour;
  // Post effects are tinted only while they are on.
  if (GetGameData()->m_Settings.m_iFloatTargetOff == 0) {
    if (IBattleEffectServices* pEffects = GetBattleEffectServices()) {
      const float vTint[4] = {r.vPostTint.x, r.vPostTint.y, r.vPostTint.z, r.vPostTint.w};
      // The last argument is true when either of the two flags is set.
      pEffects->SetPostEffectTint(vTint, r.abyPostFlag[0], r.abyPostFlag[1],
                                  r.abyPostFlag[0] != 0 || r.abyPostFlag[1] != 0);
    }
  }
  // The cloud layer's fades.
  if (targets.pCloudScene != nullptr) {
    // A missing layer gives a negative index, and a layer with another kind of shader gives a null
    // cast; both leave the scene untouched.
    const int32_t nLayer = targets.pCloudScene->FindLayer("CLD");
    auto* pShader = nLayer >= 0 ? dynamic_cast<CCloudBackdropShader*>(
                                      targets.pCloudScene->GetLayerShader(static_cast<uint32_t>(nLayer)))
                                : nullptr;
    if (pShader != nullptr) pShader->SetTextureScale(S_VECTOR4{3.0f, 3.0f, 3.0f, 3.0f});
  }
}

// The pointers are borrowed from live scene objects, so they must not be kept beyond the life of
// the stage scene or the view set.
S_STAGE_ENV_APPLY_TARGETS GetStageEnvApplyTargets(zeb2::CBattleLightSet* pLights) {
  S_STAGE_ENV_APPLY_TARGETS targets;
  targets.pLights = pLights;
  if (CStageScene* pScene = CStageScene::Get()) {
    if (Terrain::Landscape* pGround = pScene->m_apNearGround[0]) targets.pNearGroundColour = &pGround->m_vBaseColor;
    if (pScene->m_pCloudBackdrop != nullptr) {
      if (CBattleViewSet* pViews = GetBattleViewSet(); pViews != nullptr) targets.pCloudScene = pViews->m_pBattleScene;
    }
  }
  return targets;
}

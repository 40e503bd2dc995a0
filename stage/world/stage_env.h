// The stage environment: the light, the light directions and colours of each view,
// the post-effect tint and the choice of sky objects of the stage being fought on.
// Ten environments are the records of "stage/env/stg_env.bin"; each stage uses one of
// them by a fixed table. The environment object keeps a base and a current state, can
// blend towards another environment through a small queue of timed requests, and
// writes the current state into the battle's lights every frame.
#pragma once

#include <cstdint>

#include "battle/records/pooled_list.h"
#include "stage/world/stage_env_format.h"

namespace zeb2 {
class CBattleLightSet;
class CScene;
}

namespace StageEnv {

// The table the file fills: ten records, built-in defaults until a file replaces them.
// It outlives the battles and is read again at each set-up.
S_STAGE_ENV_RECORD* GetStageEnvTable();
// Puts the built-in defaults back into all ten positions.
void ResetStageEnvTable();
// Reads a file image into the table: false when the image is shorter than its count
// word or a record comes short (the records before it stay stored); true otherwise,
// also when the count is outside 1 to 10, which leaves the table as it was.
bool ReadStageEnvFile(const uint8_t* pbyFile, uint32_t dwSize);

// Base of the environment states; deleted through its virtual destructor.
class CStageEnvObject {
 public:
  CStageEnvObject() = default;
  virtual ~CStageEnvObject() = default;
  CStageEnvObject(const CStageEnvObject&) = default;
  CStageEnvObject& operator=(const CStageEnvObject&) = default;
};

// One environment state: the base and current states and the queued blend requests.
class CStageEnvLightObject : public CStageEnvObject {
 public:
  static constexpr uint32_t kModeBlend = 1;

  uint32_t m_nMode = 0;        // 1 for a blend request (and for the base state)
  float m_fStartTime = 0.0f;   // clock time at which a request became active
  float m_fDuration = 0.0f;    // length of a request's blend in seconds
  S_STAGE_ENV_RECORD m_Record{};
  float m_fBlend = 0.0f;       // factor of the last blend
  uint32_t m_nBackdropFrom = 0;
  uint32_t m_nBackdropTo = 0;
};

}  // namespace StageEnv

// Loads archive file 275 whole and fills the table from it (ReadStageEnvFile); the
// file's buffer goes back to the heap. False when the file does not load.
bool LoadStageEnvFile();
// The table position a stage uses; 0 for stages outside 0 to 22.
uint32_t GetStageEnvRecord(int32_t iStage);
// out = the blend of A and B at factor t: blended floats mixed linearly, switched
// fields from A below 0.5 and from B from 0.5 on, out's blend t, backdrop numbers
// A's and B's. out may be A or B.
void BlendStageEnv(StageEnv::CStageEnvLightObject* pOut, const StageEnv::CStageEnvLightObject& a,
                   const StageEnv::CStageEnvLightObject& b, float t);
// Copies mode, start time, duration, record, blend and both backdrop numbers.
void CopyStageEnv(StageEnv::CStageEnvLightObject* pOut, const StageEnv::CStageEnvLightObject& in);

// What Apply writes besides the lights; null members are skipped. The battle screen
// fills it from the stage scene, the game data and the effect services.
struct S_STAGE_ENV_APPLY_TARGETS {
  zeb2::CBattleLightSet* pLights = nullptr;
  // The colour vector of the first view's near ground, when the stage has one.
  S_VECTOR4* pNearGroundColour = nullptr;
  // The battle scene whose cloud layer ("CLD") gets its fades, when the stage has its
  // cloud backdrop.
  zeb2::CScene* pCloudScene = nullptr;
};

// The targets of the running battle: the given lights; when the stage scene has the
// first view's near ground, its colour vector; when it has its cloud backdrop and the
// battle's view set has a scene, that scene.
S_STAGE_ENV_APPLY_TARGETS GetStageEnvApplyTargets(zeb2::CBattleLightSet* pLights);

class CStageEnvironment {
 public:
  static constexpr uint32_t kQueueCapacity = 10;
  static constexpr float kFrameTime = 0.016666668f;

  // Both states from table record 0 (base mode 1, current mode 0), blend 0, backdrop
  // numbers from the record; the queue without nodes until Setup.
  CStageEnvironment();
  // Deletes the active and the queued requests when the delete flag is set.
  ~CStageEnvironment();
  CStageEnvironment(const CStageEnvironment&) = delete;
  CStageEnvironment& operator=(const CStageEnvironment&) = delete;

  // Loads the file; when it loads: gives the queue its nodes and takes the record of
  // iStage as the base and current state. A file that does not load leaves the object
  // as constructed (not ready, no queue nodes).
  void Setup(int32_t iStage);
  // The per-frame step: the clock, picking the next blend request, blending.
  void Step();
  // Writes the current state into light entry dwLight and both views' lights, the
  // near ground's colour and the post-effect tint, and sets the cloud layer's fades
  // (the cloud shader's four texture-scale values) to 3.
  void Apply(uint32_t dwLight, const S_STAGE_ENV_APPLY_TARGETS& targets) const;

  // Requests are queued as CStageEnvLightObject pointers (payloads); with the delete
  // flag set the environment owns them and deletes each once it has run.
  CPooledList& GetRequestQueue() { return m_Queue; }
  const StageEnv::CStageEnvLightObject& GetBaseState() const { return m_Base; }
  const StageEnv::CStageEnvLightObject& GetCurrentState() const { return m_Current; }
  const StageEnv::CStageEnvLightObject* GetActiveRequest() const { return m_pActive; }
  float GetClock() const { return m_fClock; }
  bool IsReady() const { return m_byReady != 0; }
  bool DeletesFinishedRequests() const { return m_byDeleteFinished != 0; }

 private:
  uint8_t m_byReady = 0;
  uint8_t m_byDeleteFinished = 0;
  StageEnv::CStageEnvLightObject m_Base;
  StageEnv::CStageEnvLightObject* m_pActive = nullptr;
  StageEnv::CStageEnvLightObject m_Current;
  S_POOLED_LIST_STORAGE<kQueueCapacity> m_QueueStorage{};
  CPooledList m_Queue;
  float m_fClock = 0.0f;
};

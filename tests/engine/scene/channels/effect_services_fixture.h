// A recording stand-in for the effect engine that drives the effect channel in
// tests. Effect objects, containers, particle effects and display lists are small
// test structs behind the engine's opaque types; every operation the channel calls
// is logged with the thread that called it, and the register handed to a submission
// is exercised by registering the object's test items through it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

#include "engine/scene/scene_effect_services.h"
#include "platform/os.h"

namespace zeb2::test {

// Each fake is a plain struct whose address travels through the channel as one of the engine's
// opaque pointers: the As... helpers cast it on the way in, and the service overrides cast it back
// before reading a field. CRecordingEffectServices answers the queries from those fields without
// logging them, and appends a Call for every advance, update, submission and list operation.
// SubmitUnits and SubmitEffects also call back into the register they are given, so test items
// travel through whatever the channel passed. The log, the stall count and the hook share one
// mutex, because a worker can be calling while the test reads. The fakes are never freed here, so
// they must outlive their use by the channel.
struct FakeList {
  int nCameraTag = 0;  // the list's camera block is this field's address
};

struct FakeParticleEffect {
  void* pItem = nullptr;  // registered through the register on SubmitUnits
};

struct FakeContainer {
  S_EFFECT_CONTAINER_TIMING timing{0.0f, 0.0f, -1.0f, ISceneEffectServices::kContainerActive};
  bool bEnabled = true;
  std::vector<FakeParticleEffect*> units;
  std::vector<void*> items;  // registered through the register on SubmitEffects
};

struct FakeObject {
  uintptr_t dwValue = 0;
  std::vector<FakeContainer*> containers;
  FakeObject* pNext = nullptr;
};

// These casts just relabel an address. Nothing may be read through the opaque type; the pointer
// has to be cast back to its fake first.
inline CDX9EffectDisplayList* AsList(FakeList* p) { return reinterpret_cast<CDX9EffectDisplayList*>(p); }
inline CEffectObject* AsObject(FakeObject* p) { return reinterpret_cast<CEffectObject*>(p); }
inline CEffectContainer* AsContainer(FakeContainer* p) { return reinterpret_cast<CEffectContainer*>(p); }
inline CParticleEffect* AsEffect(FakeParticleEffect* p) { return reinterpret_cast<CParticleEffect*>(p); }
// Each list yields a different address, so comparing a logged camera pointer with this one tells
// which list's camera was passed.
inline const CEffectCamera* CameraOf(FakeList* p) { return reinterpret_cast<const CEffectCamera*>(&p->nCameraTag); }

struct Call {
  enum Op { kAdvance, kUpdate, kSubmitUnits, kSubmitEffects, kSubmitWithCamera, kAddEffect, kEndRegistration };
  Op op;
  // Log fills this in; the overrides pass 0.
  uint32_t dwThread;
  const void* pTarget;        // effect, container, list or item
  const void* pList;          // AddEffect, SubmitWithCamera, EndRegistration
  const void* pCamera;        // submissions
  // Set by SubmitUnits and SubmitEffects, null in the other entries, SubmitWithCamera included.
  const IEffectEngine* pRegister;
  float fValue;               // time step or depth
  uintptr_t dwValue;          // AddEffect's registration value

  // Compares every field, the thread id and the exact float included, so an expected Call must
  // carry the id of the thread that made it.
  bool operator==(const Call&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison. The
// thread is not printed, so two calls that differ just in thread look alike in the output.
inline void PrintTo(const Call& call, std::ostream* pOut) {
  // Indexed by Op, so the names must stay in the order of the enumerators.
  static const char* const kNames[] = {"Advance",       "Update",           "SubmitUnits",    "SubmitEffects",
                                       "SubmitWithCamera", "AddEffect", "EndRegistration"};
  *pOut << kNames[call.op] << "(target " << call.pTarget << ", list " << call.pList << ", camera " << call.pCamera
        << ", register " << call.pRegister << ", " << call.fValue << ", value 0x" << std::hex << call.dwValue
        << std::dec << ")";
}

class CRecordingEffectServices final : public ISceneEffectServices {
 public:
  CRecordingEffectServices() = default;

  // Counts the call and deletes nothing, so the object stays usable and the count can be read
  // afterwards.
  void Destroy() override { m_nDestroyed++; }

  void AdvanceParticleEffect(CParticleEffect* pEffect, float fTimeStep) override {
    Log({Call::kAdvance, 0, pEffect, nullptr, nullptr, nullptr, fTimeStep, 0});
  }
  void UpdateParticleEffect(CParticleEffect* pEffect, float fTimeStep) override {
    Log({Call::kUpdate, 0, pEffect, nullptr, nullptr, nullptr, fTimeStep, 0});
    // The entry is already in the log when the yields begin, so a test can see an update that has
    // started but not returned.
    Stall();
  }
  void SubmitUnits(CParticleEffect* pEffect, IEffectEngine* pRegister, const CEffectCamera* pCamera) override {
    Log({Call::kSubmitUnits, 0, pEffect, nullptr, pCamera, pRegister, 0.0f, 0});
    // Log has released the mutex by now, so a register that leads back to AddEffect below can lock
    // it again. The depth 2.5 and the value 0xDEAD differ from the 1.5 and 0 used by
    // SubmitEffects, which keeps the two paths apart in the log.
    pRegister->AddEffect(reinterpret_cast<FakeParticleEffect*>(pEffect)->pItem, 2.5f, 0xDEAD);
  }
  uintptr_t GetRegistrationValue(const CEffectObject* pObject) override {
    return reinterpret_cast<const FakeObject*>(pObject)->dwValue;
  }
  CEffectObject* GetNextObject(const CEffectObject* pObject) override {
    return AsObject(reinterpret_cast<const FakeObject*>(pObject)->pNext);
  }
  uint32_t GetContainerCount(const CEffectObject* pObject) override {
    return static_cast<uint32_t>(reinterpret_cast<const FakeObject*>(pObject)->containers.size());
  }
  CEffectContainer* GetContainer(CEffectObject* pObject, uint32_t nIndex) override {
    // at() throws on an index past the end instead of reading a stray pointer.
    return AsContainer(reinterpret_cast<FakeObject*>(pObject)->containers.at(nIndex));
  }
  S_EFFECT_CONTAINER_TIMING* GetContainerTiming(CEffectContainer* pContainer) override {
    // Points into the fake itself, so whatever the caller writes through it shows up in the test's
    // container.
    return &reinterpret_cast<FakeContainer*>(pContainer)->timing;
  }
  bool IsContainerEnabled(const CEffectContainer* pContainer) override {
    return reinterpret_cast<const FakeContainer*>(pContainer)->bEnabled;
  }
  uint32_t GetUnitCount(const CEffectContainer* pContainer) override {
    return static_cast<uint32_t>(reinterpret_cast<const FakeContainer*>(pContainer)->units.size());
  }
  CParticleEffect* GetUnitEffect(CEffectContainer* pContainer, uint32_t nIndex) override {
    return AsEffect(reinterpret_cast<FakeContainer*>(pContainer)->units.at(nIndex));
  }
  void SubmitEffects(CEffectContainer* pContainer, IEffectEngine* pRegister, const CEffectCamera* pCamera) override {
    Log({Call::kSubmitEffects, 0, pContainer, nullptr, pCamera, pRegister, 0.0f, 0});
    Stall();
    // Items are registered in vector order, after the stall. An empty vector leaves the submission
    // as the sole entry.
    for (void* pItem : reinterpret_cast<FakeContainer*>(pContainer)->items) pRegister->AddEffect(pItem, 1.5f, 0);
  }
  void SubmitWithCamera(S_EFFECT_PLACEMENT_BATCH* pBatch, CDX9EffectDisplayList* pList,
                        const CEffectCamera* pCamera) override {
    Log({Call::kSubmitWithCamera, 0, pBatch, pList, pCamera, nullptr, 0.0f, 0});
  }
  const CEffectCamera* GetListCamera(CDX9EffectDisplayList* pList) override {
    return CameraOf(reinterpret_cast<FakeList*>(pList));
  }
  void AddEffect(CDX9EffectDisplayList* pList, void* pItem, float fDepth, uintptr_t dwValue) override {
    Log({Call::kAddEffect, 0, pItem, pList, nullptr, nullptr, fDepth, dwValue});
  }
  void EndRegistration(CDX9EffectDisplayList* pList) override {
    Log({Call::kEndRegistration, 0, pList, pList, nullptr, nullptr, 0.0f, 0});
    // The hook is copied under the lock and called after it is released. The mutex is not
    // recursive, so a hook that calls TakeCalls or SetEndRegistrationHook would otherwise
    // deadlock.
    std::function<void(FakeList*)> hook;
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      hook = m_EndHook;
    }
    if (hook) hook(reinterpret_cast<FakeList*>(pList));
  }

  // Yields this many times inside every update and container submission, so that
  // the worker runs behind the thread that feeds it.
  void SetStall(int nYields) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_nStallYields = nYields;
  }
  // Runs on the worker after each EndRegistration has been logged.
  void SetEndRegistrationHook(std::function<void(FakeList*)> hook) {
    // An empty function removes the hook. A copy already taken by EndRegistration can still run
    // after this returns, so whatever the hook captured must live that long.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_EndHook = std::move(hook);
  }

  std::vector<Call> TakeCalls() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<Call> calls;
    // The swap leaves the log empty, so the next TakeCalls returns just what was logged in
    // between.
    calls.swap(m_Calls);
    return calls;
  }
  // Leaves the log as it is; entries already removed by TakeCalls are not counted.
  int Count(Call::Op op) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    int n = 0;
    for (const Call& call : m_Calls) n += call.op == op;
    return n;
  }
  int GetDestroyCount() const { return m_nDestroyed; }

 private:
  void Log(Call call) {
    call.dwThread = plat::GetCurrentThreadId();
    // Entries stand in the order in which threads get this lock.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Calls.push_back(call);
  }
  void Stall() {
    int nYields = 0;
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      // The count is copied so that the yields run unlocked; holding the mutex would block the
      // very thread that should get ahead.
      nYields = m_nStallYields;
    }
    for (int i = 0; i < nYields; ++i) plat::Sleep(0);
  }

  std::mutex m_Mutex;
  std::vector<Call> m_Calls;
  int m_nStallYields = 0;
  std::function<void(FakeList*)> m_EndHook;
  int m_nDestroyed = 0;
};

}  // namespace zeb2::test

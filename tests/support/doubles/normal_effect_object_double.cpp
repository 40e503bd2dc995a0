/*
 * Defines the members of the effect object and of its operate manager so that calls are recorded
 * in one list instead of carried out; only Create builds a real engine object. When an object's
 * posted flag is set, Start, Stop, StartAtEmitter, AttachToNode and Detach go to the hub's
 * manager, whose Queue methods just log, so such a call appears as a Queue entry and is never run
 * later. The log and the creation counters are global and carry over between tests unless reset.
 * Because these are the classes' own members, a binary can hold no second definition of them.
 */
#include "tests/support/doubles/normal_effect_object_double.h"

#include "effect/effect_hub.h"
#include "effect/effect_operate_manager.h"
#include "effect/normal_effect_object.h"
#include "engine/effect/effect_data.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_system.h"
#include "engine/system/dx9_system.h"

namespace test_support {

namespace detail {
// Counts calls to Create, not successes; only FailEffectCreateFrom sets it back to 0.
uint32_t g_dwCreateCalls = 0;
// The first call number that fails; 0 turns forced failure off.
uint32_t g_dwFailFrom = 0;

// The meaning of dwValue depends on the operation: options, a view, a node, an emitter value, or
// bLetFinish as 0 or 1. bSecond says only that a second point or matrix was passed, not what it
// held.
void Log(const char* pszOp, const Effect::CNormalEffectObject* pInstance, uint32_t dwValue = 0,
         const S_VECTOR4& vPoint = {}, bool bSecond = false, const void* pOwner = nullptr) {
  EffectCallLog().push_back({pszOp, pInstance, dwValue, vPoint, bSecond, pOwner});
}

// Elements 12 to 15 hold the translation in the row-vector convention, so matrix calls are logged
// by position alone; a change in rotation or scale does not show.
S_VECTOR4 Row3(const S_MATRIX44& m) { return {m.m[12], m.m[13], m.m[14], m.m[15]}; }

// Gives null without a hub, but the posted paths below use the result unchecked: a hub with a
// manager must be set up before a posted object is called.
Effect::CEffectOperateManager* Operate() {
  CEffectHub* pHub = GetEffectHub();
  return pHub != nullptr ? pHub->GetOperateManager() : nullptr;
}
}  // namespace detail

// The static inside the function is built on first use, so the log is ready however early a call
// comes. The reference lets a test clear it.
std::vector<S_EFFECT_CALL>& EffectCallLog() {
  static std::vector<S_EFFECT_CALL> s_Log;
  return s_Log;
}

// Restarts the count as well: after FailEffectCreateFrom(3), two calls to Create can succeed, and
// the third and all later ones fail.
void FailEffectCreateFrom(uint32_t dwCall) {
  detail::g_dwCreateCalls = 0;
  detail::g_dwFailFrom = dwCall;
}

}  // namespace test_support

using test_support::detail::Log;
using test_support::detail::Operate;
using test_support::detail::Row3;

namespace Effect {

namespace {
bool Posted(const CNormalEffectObject* p) { return (p->m_dwFlags & kNormalEffectPosted) != 0; }
}  // namespace

// Gives back the reference that Create took on the data.
CNormalEffectObject::~CNormalEffectObject() {
  if (m_pData != nullptr) zeb2::CDX9System::ReleaseResource(m_pData);
}

bool CNormalEffectObject::Create(uint32_t dwType, zeb2::CEffectData* pData, zeb2::CDX9TexContext* pTextureSet) {
  using test_support::detail::g_dwCreateCalls;
  using test_support::detail::g_dwFailFrom;
  // Counted before any check, so a call refused for a bad argument also moves the count towards
  // the failure point.
  ++g_dwCreateCalls;
  if (g_dwFailFrom != 0 && g_dwCreateCalls >= g_dwFailFrom) return false;
  CEffectHub* pHub = GetEffectHub();
  // Types run from 0 to 290. The hub and its effect system must already exist, because both heaps
  // for the new object come from them.
  if (dwType >= 291 || pData == nullptr || pHub == nullptr || pHub->GetEffectSystem() == nullptr) return false;
  m_pObject = zeb2::CEffectObject::Create(pData, pTextureSet, pHub->GetHeap(),
                                          pHub->GetEffectSystem()->GetBuddyHeap(), 0);
  if (m_pObject == nullptr) return false;
  // The reference is taken only once the object exists, so every early return leaves the data's
  // count unchanged and m_pData unset by this call.
  zeb2::CDX9System::AddRefResource(pData);
  m_pData = pData;
  m_dwType = dwType;
  // A new object is neither posted nor running, so its calls are logged directly until something
  // sets the posted flag.
  m_dwFlags = m_dwOptions = 0;
  m_pOwner = nullptr;
  m_pChannel = nullptr;
  return true;
}

bool CNormalEffectObject::Update(float) {
  Log("Update", this);
  return true;
}
void CNormalEffectObject::Submit(uint32_t dwView) { Log("Submit", this, dwView); }

void CNormalEffectObject::Start(const S_VECTOR4& v, float fScale, uint32_t dwOptions) {
  // The queued path returns before m_dwOptions is stored, so a posted start leaves the object's
  // options as they were.
  if (Posted(this)) {
    Operate()->QueueStart(this, v, fScale, dwOptions);
    return;
  }
  m_dwOptions = dwOptions;
  Log("Start", this, dwOptions, v);
}
void CNormalEffectObject::StartWithMatrix(const S_MATRIX44& m, float, uint32_t dwOptions) {
  m_dwOptions = dwOptions;
  Log("StartWithMatrix", this, dwOptions, Row3(m));
}
void CNormalEffectObject::Stop(bool bLetFinish) {
  if (Posted(this)) {
    Operate()->QueueStop(this, bLetFinish);
    return;
  }
  // Only an immediate stop clears the running flag. No method here sets it, so a test that looks
  // at this change sets the flag first.
  if (!bLetFinish) m_dwFlags &= ~kNormalEffectRunning;
  Log("Stop", this, bLetFinish ? 1 : 0);
}
void CNormalEffectObject::StartAtEmitter(uint32_t dwValue, const S_VECTOR4& v, const S_VECTOR4* pSecond,
                                         uint32_t dwOptions) {
  if (Posted(this)) {
    Operate()->QueueStartAtEmitter(this, dwValue, v, pSecond, dwOptions);
    return;
  }
  m_dwOptions = dwOptions;
  Log("StartAtEmitter", this, dwValue, v, pSecond != nullptr);
}
void CNormalEffectObject::StartAtEmitterMatrix(uint32_t dwValue, const S_MATRIX44& m, const S_MATRIX44* pSecond,
                                               uint32_t dwOptions) {
  m_dwOptions = dwOptions;
  Log("StartAtEmitterMatrix", this, dwValue, Row3(m), pSecond != nullptr);
}
void CNormalEffectObject::AttachToNode(zeb2::IModelAttachment* pOwner, uint32_t dwNode, const S_VECTOR4* pLocal,
                                       float, uint32_t dwOptions) {
  if (Posted(this)) {
    Operate()->QueueAttachToNode(this, pOwner, dwNode, pLocal, 1.0f, dwOptions);
    return;
  }
  m_dwOptions = dwOptions;
  m_pOwner = pOwner;
  // A missing local point is logged as the origin with w = 1, so it looks the same as an explicit
  // 0, 0, 0, 1.
  Log("AttachToNode", this, dwNode, pLocal != nullptr ? *pLocal : S_VECTOR4{0, 0, 0, 1}, false, pOwner);
}
void CNormalEffectObject::AttachToNodeWithMatrix(zeb2::IModelAttachment* pOwner, uint32_t dwNode,
                                                 const S_MATRIX44&, float, uint32_t) {
  m_pOwner = pOwner;
  Log("AttachToNodeWithMatrix", this, dwNode, {}, false, pOwner);
}
void CNormalEffectObject::Detach(bool bLetFinish) {
  if (Posted(this)) {
    Operate()->QueueDetach(this, bLetFinish);
    return;
  }
  // Letting the effect finish keeps both the running flag and the owner; an immediate detach drops
  // both.
  if (!bLetFinish) {
    m_dwFlags &= ~kNormalEffectRunning;
    m_pOwner = nullptr;
  }
  Log("Detach", this, bLetFinish ? 1 : 0);
}
void CNormalEffectObject::SetTranslation(const S_VECTOR4& v) { Log("SetTranslation", this, 0, v); }
void CNormalEffectObject::SetMatrix(const S_MATRIX44& m) { Log("SetMatrix", this, 0, Row3(m)); }
void CNormalEffectObject::SetScale(float) { Log("SetScale", this); }
void CNormalEffectObject::SetColour(const S_VECTOR4& v) { Log("SetColour", this, 0, v); }
void CNormalEffectObject::AlignToGround(const S_VECTOR4& v) { Log("AlignToGround", this, 0, v); }
void CNormalEffectObject::Reset() { Log("Reset", this); }

CEffectOperateManager::CEffectOperateManager() { Reset(); }
CEffectOperateManager::~CEffectOperateManager() = default;

// Marks every request slot free and empties the list. The constructor relies on it for the
// starting state, and since no Queue method here takes a slot, the list stays empty.
bool CEffectOperateManager::Reset() {
  for (S_OPERATE_REQUEST& r : m_aRequests) {
    r = S_OPERATE_REQUEST{};
    r.nCommand = kOperateFree;
  }
  m_pHead = m_pTail = nullptr;
  m_byExecuting = 0;
  return true;
}
// Logged with a null instance because it concerns no single object. It runs no requests.
bool CEffectOperateManager::Execute() {
  Log("Execute", nullptr);
  return true;
}
// The scale is not recorded. Like the other Queue methods it returns true every time, so callers
// never meet a refused request.
bool CEffectOperateManager::QueueStart(CNormalEffectObject* p, const S_VECTOR4& v, float, uint32_t dwOptions) {
  Log("QueueStart", p, dwOptions, v);
  return true;
}
bool CEffectOperateManager::QueueStartWithMatrix(CNormalEffectObject* p, const S_MATRIX44& m, float, uint32_t o) {
  Log("QueueStartWithMatrix", p, o, Row3(m));
  return true;
}
bool CEffectOperateManager::QueueStop(CNormalEffectObject* p, bool bLetFinish) {
  Log("QueueStop", p, bLetFinish ? 1 : 0);
  return true;
}
bool CEffectOperateManager::QueueStartAtEmitter(CNormalEffectObject* p, uint32_t dwValue, const S_VECTOR4& v,
                                                const S_VECTOR4* pSecond, uint32_t) {
  Log("QueueStartAtEmitter", p, dwValue, v, pSecond != nullptr);
  return true;
}
bool CEffectOperateManager::QueueStartAtEmitterMatrix(CNormalEffectObject* p, uint32_t dwValue, const S_MATRIX44& m,
                                                      const S_MATRIX44* pSecond, uint32_t) {
  Log("QueueStartAtEmitterMatrix", p, dwValue, Row3(m), pSecond != nullptr);
  return true;
}
// The local point is left out of the entry, unlike in a direct AttachToNode; only the node and the
// owner can be checked.
bool CEffectOperateManager::QueueAttachToNode(CNormalEffectObject* p, zeb2::IModelAttachment* pOwner,
                                              uint32_t dwNode, const S_VECTOR4*, float, uint32_t) {
  Log("QueueAttachToNode", p, dwNode, {}, false, pOwner);
  return true;
}
bool CEffectOperateManager::QueueAttachToNodeWithMatrix(CNormalEffectObject* p, zeb2::IModelAttachment* pOwner,
                                                        uint32_t dwNode, const S_MATRIX44&, float, uint32_t) {
  Log("QueueAttachToNodeWithMatrix", p, dwNode, {}, false, pOwner);
  return true;
}
bool CEffectOperateManager::QueueDetach(CNormalEffectObject* p, bool bLetFinish) {
  Log("QueueDetach", p, bLetFinish ? 1 : 0);
  return true;
}
bool CEffectOperateManager::QueueSetTranslation(CNormalEffectObject* p, const S_VECTOR4& v) {
  Log("QueueSetTranslation", p, 0, v);
  return true;
}
bool CEffectOperateManager::QueueSetMatrix(CNormalEffectObject* p, const S_MATRIX44& m) {
  Log("QueueSetMatrix", p, 0, Row3(m));
  return true;
}
bool CEffectOperateManager::QueueSetScale(CNormalEffectObject* p, float) {
  Log("QueueSetScale", p);
  return true;
}
bool CEffectOperateManager::QueueSetColour(CNormalEffectObject* p, const S_VECTOR4& v) {
  Log("QueueSetColour", p, 0, v);
  return true;
}

}  // namespace Effect

// The requests made of normal effect instances while a worker channel holds them: a
// fixed pool of 50 records linked first in, first out, replayed once a frame at the
// hub's update once the workers are done with the instances.
#pragma once

#include <cstdint>

namespace zeb2 {
class IModelAttachment;
}

struct S_MATRIX44;
struct S_VECTOR4;

namespace Effect {

class CNormalEffectObject;

// The commands, one per deferred operation of the normal effect object.
enum EEffectOperateCommand : int32_t {
  kOperateStart = 0,
  kOperateStartWithMatrix = 1,
  kOperateStop = 2,
  kOperateStartAtEmitter = 3,
  kOperateStartAtEmitterMatrix = 4,
  kOperateAttachToNode = 5,
  kOperateAttachToNodeWithMatrix = 6,
  kOperateDetach = 7,
  kOperateSetTranslation = 8,
  kOperateSetMatrix = 9,
  kOperateSetScale = 10,
  kOperateSetColour = 11,
  kOperateFree = -1,
};

struct S_OPERATE_REQUEST {
  int32_t nCommand;                // EEffectOperateCommand; kOperateFree when free
  CNormalEffectObject* pInstance;  // target, or null
  S_OPERATE_REQUEST* pNext;        // list link
  zeb2::IModelAttachment* pOwner;  // the attach commands' owner
  uint32_t adwArgs[34];            // the command's arguments, in the order it keeps them
};

class CEffectOperateManager {
 public:
  static constexpr uint32_t kRequestCount = 50;

  CEffectOperateManager();
  virtual ~CEffectOperateManager();
  CEffectOperateManager(const CEffectOperateManager&) = delete;
  CEffectOperateManager& operator=(const CEffectOperateManager&) = delete;

  // Every record free, the list empty, not executing.
  bool Reset();
  // Replays the list in order on the instances whose flags bit 4 is clear, dropping
  // the others, and empties it.
  bool Execute();

  // One request each, in the first free record; false while executing or when the
  // pool is full.
  bool QueueStart(CNormalEffectObject* pInstance, const S_VECTOR4& vPosition, float fScale, uint32_t dwOptions);
  bool QueueStartWithMatrix(CNormalEffectObject* pInstance, const S_MATRIX44& mMatrix, float fScale,
                            uint32_t dwOptions);
  bool QueueStop(CNormalEffectObject* pInstance, bool bLetFinish);
  bool QueueStartAtEmitter(CNormalEffectObject* pInstance, uint32_t dwValue, const S_VECTOR4& vPoint,
                           const S_VECTOR4* pSecond, uint32_t dwOptions);
  bool QueueStartAtEmitterMatrix(CNormalEffectObject* pInstance, uint32_t dwValue, const S_MATRIX44& mMatrix,
                                 const S_MATRIX44* pSecond, uint32_t dwOptions);
  bool QueueAttachToNode(CNormalEffectObject* pInstance, zeb2::IModelAttachment* pOwner, uint32_t dwNode,
                         const S_VECTOR4* pLocal, float fScale, uint32_t dwOptions);
  bool QueueAttachToNodeWithMatrix(CNormalEffectObject* pInstance, zeb2::IModelAttachment* pOwner, uint32_t dwNode,
                                   const S_MATRIX44& mLocal, float fScale, uint32_t dwOptions);
  bool QueueDetach(CNormalEffectObject* pInstance, bool bLetFinish);
  bool QueueSetTranslation(CNormalEffectObject* pInstance, const S_VECTOR4& vPosition);
  bool QueueSetMatrix(CNormalEffectObject* pInstance, const S_MATRIX44& mMatrix);
  bool QueueSetScale(CNormalEffectObject* pInstance, float fScale);
  bool QueueSetColour(CNormalEffectObject* pInstance, const S_VECTOR4& vColour);

  S_OPERATE_REQUEST m_aRequests[kRequestCount];
  S_OPERATE_REQUEST* m_pHead = nullptr;
  S_OPERATE_REQUEST* m_pTail = nullptr;
  uint8_t m_byExecuting = 0;
};

}  // namespace Effect

// The requests made of normal effect instances while a worker channel holds them: a
// fixed pool of 50 records linked first in, first out, replayed once a frame at the
// hub's update once the workers are done with the instances.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {
class IModelAttachment;
}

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

// The arguments each command keeps, typed (the records never leave the process).
struct S_OPERATE_START {  // kOperateStart
  float fScale;
  uint32_t dwOptions;
  S_VECTOR4 vPosition;
};
struct S_OPERATE_START_MATRIX {  // kOperateStartWithMatrix
  float fScale;
  uint32_t dwOptions;
  S_MATRIX44 mMatrix;
};
struct S_OPERATE_FINISH {  // kOperateStop, kOperateDetach
  uint8_t byLetFinish;
};
struct S_OPERATE_EMITTER {  // kOperateStartAtEmitter
  uint32_t dwValue;
  uint32_t dwOptions;
  uint8_t bySecond;
  S_VECTOR4 vPoint;
  S_VECTOR4 vSecond;
};
struct S_OPERATE_EMITTER_MATRIX {  // kOperateStartAtEmitterMatrix
  uint32_t dwValue;
  uint32_t dwOptions;
  uint8_t bySecond;
  S_MATRIX44 mMatrix;
  S_MATRIX44 mSecond;
};
struct S_OPERATE_ATTACH {  // kOperateAttachToNode; the local point (0, 0, 0, 1) when none was given
  zeb2::IModelAttachment* pOwner;
  uint32_t dwNode;
  float fScale;
  uint32_t dwOptions;
  S_VECTOR4 vLocal;
};
struct S_OPERATE_ATTACH_MATRIX {  // kOperateAttachToNodeWithMatrix
  zeb2::IModelAttachment* pOwner;
  uint32_t dwNode;
  float fScale;
  uint32_t dwOptions;
  S_MATRIX44 mLocal;
};

struct S_OPERATE_REQUEST {
  int32_t nCommand;                // EEffectOperateCommand; kOperateFree when free
  CNormalEffectObject* pInstance;  // target, or null
  S_OPERATE_REQUEST* pNext;        // list link
  union {
    S_OPERATE_START start;
    S_OPERATE_START_MATRIX startMatrix;
    S_OPERATE_FINISH finish;
    S_OPERATE_EMITTER emitter;
    S_OPERATE_EMITTER_MATRIX emitterMatrix;
    S_OPERATE_ATTACH attach;
    S_OPERATE_ATTACH_MATRIX attachMatrix;
    S_VECTOR4 vVector;   // kOperateSetTranslation, kOperateSetColour
    S_MATRIX44 mMatrix;  // kOperateSetMatrix
    float fScale;        // kOperateSetScale
  };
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
  // the others, and empties it. At most 50 records are walked whatever the links say;
  // a record with an unknown command, or for an instance the hub no longer holds, is
  // freed without a call.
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

  // The first free record in pool order, filled with the command and instance and
  // appended at the tail; null while executing or when the pool is full.
  S_OPERATE_REQUEST* Take(CNormalEffectObject* pInstance, int32_t nCommand);

  S_OPERATE_REQUEST m_aRequests[kRequestCount];
  S_OPERATE_REQUEST* m_pHead = nullptr;
  S_OPERATE_REQUEST* m_pTail = nullptr;
  uint8_t m_byExecuting = 0;
};

}  // namespace Effect

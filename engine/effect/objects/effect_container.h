// A container: a placed group of effects inside an effect object, with its own local
// matrix and timing. It can hang on a model node (it is a model attachment with an
// optional parent attachment) and owns the effects built from its file entry.
//
// Containers are run-time records laid in the object's block (laid out for 64 bits,
// fields in order). Their timing words are the landed S_EFFECT_CONTAINER_TIMING record
// (time, start, duration, flags), which the effect worker channel steps in place.
//
// The object has no lock: the game sets up, rewinds and releases containers on the main
// thread while no command for their object is pending on the effect worker.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/memory/effect_buddy_heap.h"
#include "engine/effect/object/effect_work_budget.h"
#include "engine/scene/model_attachment.h"
#include "engine/scene/scene_effect_services.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {

class CEffect;
class CEffectCamera;
class IMemoryAllocator;

class CEffectContainer final : public IModelAttachment {
 public:
  // Entries of the link table; entry 0 is the container itself, entry 1 the effect
  // system's camera once the game has stored it.
  static constexpr uint32_t kLinkCount = 12;
  // Bit 0 of the active word gates submission for drawing.
  static constexpr uint32_t kActiveAll = 3;

  CEffectContainer();
  ~CEffectContainer() override;
  CEffectContainer(const CEffectContainer&) = delete;
  CEffectContainer& operator=(const CEffectContainer&) = delete;

  // --- the attachment ---
  // No parent: the local matrix; else local x the parent's matrix of its node index + node.
  void GetNodeMatrix(uint32_t dwNode, S_MATRIX44* pOut) const override;
  // The affine inverse of GetNodeMatrix.
  void GetNodeInverseMatrix(uint32_t dwNode, S_MATRIX44* pOut) const override;
  // out = m x the world matrix.
  void MultiplyNodeMatrix(uint32_t dwNode, S_MATRIX44* pOut, const S_MATRIX44* pIn) const override;
  void GetBoneMatrix(uint32_t dwBone, S_MATRIX44* pOut) const override { GetNodeMatrix(dwBone, pOut); }
  // The local matrix when there is no parent, else null.
  const S_MATRIX44* GetNodeMatrixPointer(uint32_t dwNode) const override;

  // Builds the container from a container entry of a checked image: the matrix and
  // the timing words as stored, then one effect per record. Returns the position after
  // the last record, or null when an effect cannot be made (a kind without a class, no
  // memory, a payload its class refuses); then every effect built is deleted and the
  // array returned, so a failed container holds nothing. pClasses, when given, are the
  // classes of the checked definition's bytes from the entry on, four to a byte
  // (element/effect_write_gate.h), which its effects gate their writes by. pWork, when
  // given, is what the checked definition's records cost (CEffectData::GetWork), which
  // its effects take from their work budgets.
  const uint8_t* Init(const uint8_t* pEntry, IMemoryAllocator* pAllocator, S_EFFECT_BUDDY_BLOCK* pContext,
                      const uint8_t* pClasses = nullptr, const S_EFFECT_DATA_WORK* pWork = nullptr);
  // The classes of the definition's bytes from pAt (a 4-byte aligned place of the entry
  // or its records) on; null when Init was given none.
  const uint8_t* GetByteClasses(const uint8_t* pAt) const {
    return m_pEntryClasses ? m_pEntryClasses + (pAt - m_pEntry) / 4 : nullptr;
  }

  // One time step: nothing while disabled; else the time moves on, the container starts
  // playing once its time reaches the start, and while it plays every effect is updated
  // with the step (also in the step it starts in).
  void AdvanceTime(float fTimeStep);
  // Registers every effect while the container plays and its active word has bit 0.
  void SubmitEffects(IEffectEngine* pEngine, const CEffectCamera* pCamera);
  // Registers every effect, whatever the state.
  void SubmitAllEffects(IEffectEngine* pEngine, const CEffectCamera* pCamera);
  // Disabled: true. A duration of 0 or more: time >= duration. Otherwise false while a
  // visible effect is alive.
  bool IsFinished() const;
  // Back to waiting: time 0, playing cleared, every effect reset.
  void Rewind();
  // Every effect stops emitting; what lives runs out.
  void StopEffects();
  // Sets or clears the enabled bit of the container and the visible bit of every effect.
  void SetEnabled(bool bOn);
  // Effect i, or null past the count.
  CEffect* GetEffect(int32_t i) const;
  int32_t GetEffectCount() const { return m_nEffectCount; }
  // Entry i of the link table (0 to 11); outside the table a write does nothing and a
  // read answers null.
  void SetLinkedObject(uint32_t i, void* p);
  void* GetLinkedObject(uint32_t i) const;
  // Deletes every effect and returns the array; count 0.
  void ReleaseEffects();

  // --- parameter commands to every effect (element code 145, every element) ---
  // Kind 5 with a spawn block (a, mode, b, c).
  void SetParameterKind5(uint32_t a, const void* b);
  void SetParameterKind5Id2(uint32_t a, const void* b);
  void SetParameterKind5Id5(uint32_t a, const void* b, const void* c);
  void SetParameterKind5Id10(uint32_t a, const void* b, const void* c);
  // Kind 6 with a float value record of the id.
  void SetParameterKind6(float fValue);
  void SetParameterKind6Id9(float fValue);
  void SetParameterKind6Id10(float fValue);
  void SetParameterKind6Id11(float fValue);
  void SetParameterKind6Id12(float fValue);
  // Kind 6: id 2 with 0.0, then id 19 with 0.0, per effect.
  void ClearParameters2And19();

  // --- state ---
  void SetParent(IModelAttachment* pParent, uint32_t dwNodeIndex) {
    m_pParent = pParent;
    m_dwNodeIndex = dwNodeIndex;
  }
  S_EFFECT_CONTAINER_TIMING* GetTiming() { return &m_Timing; }
  const S_EFFECT_CONTAINER_TIMING& Timing() const { return m_Timing; }
  const S_MATRIX44& GetLocalMatrix() const { return m_mLocal; }
  void SetLocalMatrix(const S_MATRIX44& m) { m_mLocal = m; }
  uint32_t GetActive() const { return m_dwActive; }
  void SetActive(bool bActive) { m_dwActive = bActive ? kActiveAll : 0; }
  // Added by the spawn links of the container's particle effects to every texture index.
  uint32_t GetTextureIndexOffset() const { return m_dwTextureIndexOffset; }
  bool IsEnabled() const { return (m_Timing.dwFlags & ISceneEffectServices::kContainerActive) != 0; }
  bool IsPlaying() const { return (m_Timing.dwFlags & ISceneEffectServices::kContainerStarted) != 0; }

 private:
  void SendToEffects(uint32_t dwCommand, void* pBlock);
  void SendSpawn(uint32_t dwMode, uint32_t a, const void* b, const void* c);
  void SendValue(uint32_t dwId, float fValue);

  IModelAttachment* m_pParent = nullptr;
  uint32_t m_dwNodeIndex = 0;
  IMemoryAllocator* m_pAllocator = nullptr;
  S_EFFECT_CONTAINER_TIMING m_Timing{0.0f, 0.0f, -1.0f, ISceneEffectServices::kContainerActive};
  S_MATRIX44 m_mLocal;
  uint32_t m_dwTextureIndexOffset = 0;
  uint32_t m_dwActive = kActiveAll;
  CEffect** m_ppEffects = nullptr;
  int32_t m_nEffectCount = 0;
  void* m_apLinks[kLinkCount] = {};
  const uint8_t* m_pEntry = nullptr;
  const uint8_t* m_pEntryClasses = nullptr;
};

}  // namespace zeb2

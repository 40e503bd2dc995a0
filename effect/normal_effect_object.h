// One playable instance of one of the hub's 291 effect types: an engine effect object
// made from the type's definition, started, placed, attached, coloured, advanced,
// submitted and stopped by the game through the hub's handles.
//
// While the hub runs the effect work on its worker channels, an instance handed to a
// worker in the current frame (flags bit 4) must not be touched: the operations that
// change it then record the request with the hub's operate manager, which replays it
// at the hub's next update.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {
class CDX9TexContext;
class CEffectChannel;
class CEffectData;
class CEffectObject;
class IModelAttachment;
}  // namespace zeb2

namespace Effect {

// The flags word.
inline constexpr uint32_t kNormalEffectRunning = 1u << 0;
inline constexpr uint32_t kNormalEffectInactiveWhenDone = 1u << 1;  // containers inactive once finished
inline constexpr uint32_t kNormalEffectDetachWhenDone = 1u << 2;    // detached once finished
inline constexpr uint32_t kNormalEffectSkipSubmit = 1u << 3;        // skip the next submission
inline constexpr uint32_t kNormalEffectPosted = 1u << 4;            // handed to a worker this frame

// The options word a start gives.
inline constexpr uint32_t kEffectOptionNoGroundAlign = 1u << 0;
inline constexpr uint32_t kEffectOptionView0Only = 1u << 3;
inline constexpr uint32_t kEffectOptionView1Only = 1u << 4;

// The type table's option bits the instance reads.
inline constexpr uint32_t kEffectTypeGroundAligned = 1u << 2;
inline constexpr uint32_t kEffectTypeStageTinted = 1u << 3;

class CNormalEffectObject {
 public:
  // Type none (-1), every other word 0: what the hub allocates before Create.
  CNormalEffectObject() = default;
  // Drops the instance's reference on its definition. The hub releases the engine
  // object first, then destroys the instance and returns its block.
  virtual ~CNormalEffectObject();
  CNormalEffectObject(const CNormalEffectObject&) = delete;
  CNormalEffectObject& operator=(const CNormalEffectObject&) = delete;

  // Makes the engine object from the definition (a type above 290 or no data: false),
  // disabled; keeps a reference on the definition; clears flags, options, owner and
  // channel and stores the type. Never deferred.
  bool Create(uint32_t dwType, zeb2::CEffectData* pData, zeb2::CDX9TexContext* pTextureSet);
  // Ends the stopping states of a finished effect, then advances it (or posts it to
  // its channel). Never deferred.
  bool Update(float fTimeStep);
  // Submits the engine object for a view (0 or 1), or posts it to its channel. Never
  // deferred.
  void Submit(uint32_t dwView);
  // Whether the view draws the instance this time: not past type 58 once the battle is
  // over, not in the other view of a one-view start, and not once after a skip request
  // (which this clears).
  bool TakeSubmitTurn(uint32_t dwView);

  // Deferred as commands 0 to 11 while flags bit 4 is set.
  void Start(const S_VECTOR4& vPosition, float fScale, uint32_t dwOptions);
  void StartWithMatrix(const S_MATRIX44& mMatrix, float fScale, uint32_t dwOptions);
  void Stop(bool bLetFinish);
  // A burst of dwValue spawn batches at the point (with a second point: their
  // velocity), without rewinding the effect. Its tries count against the hub's frame
  // (CEffectHub::BeginOutsideSpawns).
  void StartAtEmitter(uint32_t dwValue, const S_VECTOR4& vPoint, const S_VECTOR4* pSecond, uint32_t dwOptions);
  void StartAtEmitterMatrix(uint32_t dwValue, const S_MATRIX44& mMatrix, const S_MATRIX44* pSecond,
                            uint32_t dwOptions);
  void AttachToNode(zeb2::IModelAttachment* pOwner, uint32_t dwNode, const S_VECTOR4* pLocal, float fScale,
                    uint32_t dwOptions);
  void AttachToNodeWithMatrix(zeb2::IModelAttachment* pOwner, uint32_t dwNode, const S_MATRIX44& mLocal,
                              float fScale, uint32_t dwOptions);
  void Detach(bool bLetFinish);
  void SetTranslation(const S_VECTOR4& vPosition);
  void SetMatrix(const S_MATRIX44& mMatrix);
  void SetScale(float fScale);
  void SetColour(const S_VECTOR4& vColour);
  // The colour a start or SetColour gives the containers: the stage tint times the
  // colour for a stage-tinted type, white for every other.
  S_VECTOR4 TintedColour(const S_VECTOR4& vColour) const;
  // Skipped while flags bit 4 is set.
  void AlignToGround(const S_VECTOR4& vPosition);
  void Reset();

  uint32_t m_dwType = 0xFFFFFFFFu;
  uint32_t m_dwFlags = 0;
  uint32_t m_dwOptions = 0;
  zeb2::IModelAttachment* m_pOwner = nullptr;
  zeb2::CEffectObject* m_pObject = nullptr;
  zeb2::CEffectChannel* m_pChannel = nullptr;
  // The definition the engine object runs in place; one reference held.
  zeb2::CEffectData* m_pData = nullptr;

 private:
  // The hub's frame around a burst (nothing without a hub).
  void BeginOutsideSpawns();
  void EndOutsideSpawns();
};

}  // namespace Effect

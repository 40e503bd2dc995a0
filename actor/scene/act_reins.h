// The reins of a horse: while a rider holds them, the two rein-end nodes of the horse's
// model (38 and 39) follow the rider's hands (nodes 126 and 125). The attachment answers
// node questions for the horse's model, handing the rider's hand matrices out for the
// rein ends it holds, and posts the node overrides that move the drawn rein ends.
#pragma once

#include <cstdint>

#include "engine/scene/model/model_object.h"
#include "engine/scene/model_attachment.h"

namespace zeb2 {
class CModelCommandWriter;
}
class CModelObj;

// Side states: the rider's node 126 holds rein end 38 (side 0), the rider's node 125
// holds rein end 39 (side 1), or the side is free.
inline constexpr int16_t kReinsHeldRight = 0;
inline constexpr int16_t kReinsHeldLeft = 1;
inline constexpr int16_t kReinsFree = 2;
inline constexpr uint32_t kReinsEndNode[2] = {38, 39};
inline constexpr uint32_t kReinsHandNode[2] = {126, 125};

class CReinsAttachment : public zeb2::IModelAttachment {
 public:
  CReinsAttachment() { Reset(); }
  ~CReinsAttachment() override = default;
  CReinsAttachment(const CReinsAttachment&) = delete;
  CReinsAttachment& operator=(const CReinsAttachment&) = delete;

  // No models, both sides free, both override entries replacing their node.
  void Reset();

  // The horse model's answers where usable, else the identity (out = in for the
  // multiply).
  void GetNodeMatrix(uint32_t dwNode, S_MATRIX44* pOut) const override;
  void GetNodeInverseMatrix(uint32_t dwNode, S_MATRIX44* pOut) const override;
  void MultiplyNodeMatrix(uint32_t dwNode, S_MATRIX44* pOut, const S_MATRIX44* pIn) const override;
  void GetBoneMatrix(uint32_t dwNode, S_MATRIX44* pOut) const override;
  // Never null: the identity when not usable or when the model has no such node; the
  // rein end for 38 and 39 while a rider model is set.
  const S_MATRIX44* GetNodeMatrixPointer(uint32_t dwNode) const override;

  // The horse model exists with model data, and the node is its own (or, for a parent
  // node id, it has a parent).
  bool IsUsable(uint32_t dwNode) const;
  // Rein end of side 0 or 1: the rider's hand while it holds that side, else the
  // horse's own node; the identity when neither model is usable.
  const S_MATRIX44* GetReinEnd(uint32_t dwSide) const;
  // A rider model is set and holds at least one side.
  bool IsHeld() const;
  // Fills the override entries of the held sides and appends them as one node-override
  // command to the open record; the number of entries posted (0: nothing appended).
  uint32_t PostNodeOverrides(zeb2::CModelCommandWriter* pWriter);

  CModelObj* m_pHorseModel = nullptr;  // the horse's body entry
  CModelObj* m_pRiderModel = nullptr;  // the rider's body entry while it holds the reins
  int16_t m_anSideState[2] = {kReinsFree, kReinsFree};
  zeb2::S_NODE_OVERRIDE m_aOverride[2] = {};
};

// The reins of a horse, taken from the shared pool the first time its body entry is
// bound; null when the pool is used up (the horse then draws its own rein ends).
class CActHorse;
CReinsAttachment* AcquireHorseReins(CActHorse* pHorse);
// Gives the horse's reins back to the pool (deactivation).
void ReleaseHorseReins(CActHorse* pHorse);
// Hands the horse's bound body entry to its reins.
bool BindHorseReins(CActHorse* pHorse, CModelObj* pEntry);

// Puts the horse into the first empty slot of the active world's free-horse list (not
// listed when full or when listed already); false when not added. Dismounting
// (CActHorse::Dismount) lets the reins go and frees the horse this way; mounting
// (CActHorse::TakeReins) takes it off the list and hands the rein ends to the rider.
bool AddFreeHorse(CActHorse* pHorse);

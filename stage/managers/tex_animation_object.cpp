/*
 * Drives the scroll speeds and offsets that a model keeps in its own parameter data. Setup lists
 * the matching parameters and points slots at their floats, so it must run before the other calls
 * have anything to work on. SetSpeedScale only sets new targets; Step then moves the live speeds
 * towards them, corrects the offsets and advances the clock and each slot's integrated scroll.
 */
#include "stage/managers/tex_animation_object.h"

#include <cmath>
#include <cstring>
#include <new>

#include "app/core/game_heap.h"
#include "engine/scene/model/model_data.h"

namespace {

constexpr char kAnimatedName[] = "txC0";
constexpr char kListPrefix[] = "tx";

bool StartsWith(const char* psz, const char* pszPrefix) {
  return psz != nullptr && std::strncmp(psz, pszPrefix, std::strlen(pszPrefix)) == 0;
}

// The fractional part with the sign of the value, as modf gives it.
float Fraction(float f) {
  // Keeps a rewritten offset between -1 and 1 however far the scroll has run: 3.25 gives 0.25 and
  // -1.25 gives -0.25.
  float fWhole = 0.0f;
  return std::modf(f, &fWhole);
}

}  // namespace

uint32_t GetTexAnimationEntries(const zeb2::CModelData* pModel, S_TEX_ANIMATION_ENTRY* pEntries,
                                uint32_t dwCapacity) {
  if (pModel == nullptr) return 0;
  uint32_t n = 0;
  for (const auto& list : pModel->m_ParamLists) {
    for (const zeb2::S_MODEL_PARAM_ITEM& item : list) {
      // A value shorter than four floats is passed over, because callers write up to the fourth
      // one.
      if (item.head.wKind != 0 || !StartsWith(item.pszName, kListPrefix) || item.pValue == nullptr ||
          item.dwValueSize < 4 * sizeof(float)) {
        continue;
      }
      // The value lives in the model data's own block, which the animation writes.
      if (pEntries != nullptr && n < dwCapacity)
        pEntries[n] = {item.pszName, static_cast<float*>(const_cast<void*>(item.pValue))};
      // Counts past the capacity too, so with room for 4 and 6 matches the result is 6; callers
      // must clamp it before indexing.
      ++n;
    }
  }
  return n;
}

void* CTexAnimationObject::operator new(size_t nSize) {
  void* p = GameHeapAlloc(16, nSize);
  if (p == nullptr) throw std::bad_alloc();
  std::memset(p, 0, nSize);
  return p;
}

void CTexAnimationObject::operator delete(void* p) {
  if (p != nullptr) GetGameHeap().Free(p);
}

CTexAnimationObject::~CTexAnimationObject() { ReleaseResources(); }

void CTexAnimationObject::Setup(zeb2::CModelData* pModel, zeb2::CDX9TexContext* pMaterials) {
  SetResources(pModel, pMaterials, nullptr, nullptr);
  for (S_TEX_ANIMATION_SLOT& slot : m_aSlots) slot = S_TEX_ANIMATION_SLOT{};
  S_TEX_ANIMATION_ENTRY aEntries[kSlotCount] = {};
  m_dwSlotCount = GetTexAnimationEntries(pModel, aEntries, kSlotCount);
  for (uint32_t k = 0; k < UsedSlots(); ++k) {
    // A skipped entry still uses up its slot, whose null pointers make the other methods pass over
    // it.
    if (aEntries[k].pfValues == nullptr || !StartsWith(aEntries[k].pszName, kAnimatedName)) continue;
    S_TEX_ANIMATION_SLOT& slot = m_aSlots[k];
    slot.pfSpeed = aEntries[k].pfValues;
    slot.pfOffset = aEntries[k].pfValues + 2;
    for (int i = 0; i < 2; ++i) slot.afBase[i] = slot.afTarget[i] = slot.pfSpeed[i];
  }
}

void CTexAnimationObject::Step(float dt) {
  for (uint32_t k = 0; k < UsedSlots(); ++k) {
    S_TEX_ANIMATION_SLOT& slot = m_aSlots[k];
    float* pfSpeed = slot.pfSpeed;
    // Live speed equal to target marks a finished change; its offset stays valid while the speed
    // is constant.
    if (pfSpeed == nullptr || (pfSpeed[0] == slot.afTarget[0] && pfSpeed[1] == slot.afTarget[1])) continue;
    slot.fBlendWeight += dt;
    const float w = slot.fBlendWeight;
    if (w <= 1.0f) {
      for (int i = 0; i < 2; ++i) {
        pfSpeed[i] = static_cast<float>(static_cast<double>(slot.afTarget[i]) * w +
                                        static_cast<double>(slot.afPrevious[i]) * (1.0 - static_cast<double>(w)));
      }
      m_fPhase = w;
    } else {
      // Copies the target exactly, so that the equality test above ends the change on the next
      // step.
      pfSpeed[0] = slot.afTarget[0];
      pfSpeed[1] = slot.afTarget[1];
      slot.afPrevious[0] = slot.afPrevious[1] = 0.0f;
      m_fPhase = 0.0f;
    }
    // The offset that keeps speed × clock + offset where the integrated scroll stands.
    for (int i = 0; i < 2; ++i) slot.pfOffset[i] = Fraction(slot.afShift[i] - pfSpeed[i] * m_fClock);
  }
  // Advances only after the offsets are rewritten: they pair the integrated scroll with the clock
  // of the same moment.
  m_fClock += dt;
  for (uint32_t k = 0; k < UsedSlots(); ++k) {
    S_TEX_ANIMATION_SLOT& slot = m_aSlots[k];
    if (slot.pfSpeed == nullptr) continue;
    for (int i = 0; i < 2; ++i) slot.afShift[i] += slot.pfSpeed[i] * dt;
  }
}

void CTexAnimationObject::SetSpeedScale(float fStrength) {
  for (uint32_t k = 0; k < UsedSlots(); ++k) {
    S_TEX_ANIMATION_SLOT& slot = m_aSlots[k];
    if (slot.pfSpeed == nullptr) continue;
    for (int i = 0; i < 2; ++i) {
      slot.afPrevious[i] = slot.afTarget[i];
      slot.afTarget[i] = slot.afBase[i] * fStrength;
    }
    // A finished change has run past 1; the next one then starts from 0, not below it.
    const float w = slot.fBlendWeight;
    // Going from speed 2 to 6, weight 0.25 gives 3; turned back, weight 0.75 from 6 to 2 gives 3
    // again.
    slot.fBlendWeight = w > 0.0f && w < 1.0f ? 1.0f - w : 0.0f;
  }
}

void CTexAnimationObject::ClearOffsets() {
  for (uint32_t k = 0; k < UsedSlots(); ++k) {
    S_TEX_ANIMATION_SLOT& slot = m_aSlots[k];
    if (slot.pfOffset != nullptr) slot.pfOffset[0] = slot.pfOffset[1] = 0.0f;
  }
}

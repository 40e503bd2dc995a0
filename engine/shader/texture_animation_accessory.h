// Texture-animation accessories: scroll the texture coordinates of one texture layer
// of a decorated shader over time. Each owns one input parameter (u and v scroll
// rates, u and v offsets); when it changes, the accessory combines it with the
// global time value vTimer and writes the coordinate offset into the global switch
// txTrs01, txTrs23, txTrs45 or txTrs67 that covers its coordinate slot.
//
// Colour layers use the fixed coordinate slots 0 to 3; the normal-map and shader
// layers find theirs in the stage entries of the current pass.
#pragma once

#include <cstdint>

#include "engine/shader/shader_decorator.h"
#include "engine/shader/shader_param_block.h"

namespace zeb2 {

class CTexAnimationAccessoryBase : public CShaderAccessory {
 public:
  // Coordinate slots 0 to 7: two per txTrs switch.
  static constexpr int32_t kCoordSlotCount = 8;

  const S_SHADER_PARAM_DESC* Initialize(const S_SHADER_PARAM_DESC* pPrevious) override;
  // The input starts at (0, 0, 0, 0).
  bool UpdateParameters(CShader* pShader) override;

  const S_SHADER_PARAM_DESC& GetChunk() const { return m_Chunk; }
  uint32_t GetParamIndex() const { return m_Chunk.dwFirst; }

  // The offset of one coordinate for a scroll rate and offset at time (x, y, z):
  // frac(frac(z * rate) * y + offset + x * rate), every step in single precision, with
  // frac keeping the sign as modf does.
  static float ScrollOffset(float fRate, float fOffset, float fX, float fY, float fZ);

 protected:
  explicit CTexAnimationAccessoryBase(const S_SHADER_PARAM_ENTRY* pEntry);
  // Writes the offset for coordinate slot nSlot when its switch is used and the input
  // changed since the last commit. Slots outside 0 to 7 are ignored: they would
  // select switches that are not coordinate offsets.
  void Animate(CShader* pShader, int32_t nSlot) const;

  S_SHADER_PARAM_DESC m_Chunk;
};

// Colour layer k, coordinate slot k.
template <int32_t k>
class CColorTexAnimationAccTemplate final : public CTexAnimationAccessoryBase {
  static_assert(k >= 0 && k < 4);

 public:
  CColorTexAnimationAccTemplate();
  void Commit(CShader* pShader) override { Animate(pShader, k); }
};

// The layer placed by the pass entry whose vertex-side stage code is code.
template <int32_t code>
class CShaderTexAnimationAccTemplate final : public CTexAnimationAccessoryBase {
 public:
  CShaderTexAnimationAccTemplate();
  // Finds the coordinate slot in the new pass's stage entries; kept when none has the code.
  void OnPassChanged(CShader* pShader) override;
  void Commit(CShader* pShader) override { Animate(pShader, m_nCoordSlot); }
  int32_t GetCoordSlot() const { return m_nCoordSlot; }

 private:
  int32_t m_nCoordSlot = 0;
};

// The coordinate slot that the first stage entry of a pass record with vertex-side
// stage code nCode names (its coordinate offset plus the coordinate base), or
// nCurrent when no entry has the code.
int32_t FindStageCoordSlot(const CShader* pShader, int32_t nCode, int32_t nCurrent);

// One creator per kind; RegisterAll registers the nine of them once.
class CTextureAnimationAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static constexpr uint32_t kKindCount = 9;

  static void RegisterAll();

  uint32_t GetParamCount(const uint8_t* pRecord, const CShaderFile* pLibrary) const override;
  uint32_t GetObjectSize(const uint8_t* pRecord, const CShaderFile* pLibrary) const override;
  // Null for a kind index above 8.
  CShaderAccessory* Construct(void* pMemory, const uint8_t* pRecord, const CShaderFile* pLibrary) const override;

  uint32_t GetKind() const { return m_dwKind; }

 private:
  CTextureAnimationAccessoryCreator(const char* pszName, uint32_t dwKind)
      : CShaderAccessoryCreator(pszName), m_dwKind(dwKind) {}

  uint32_t m_dwKind;
};

}  // namespace zeb2

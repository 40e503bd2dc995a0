// Billboard accessories: turn the model drawn by a decorated shader into a card that
// faces the camera (or, for shadow-map drawing, the light) by handing the vertex
// program a matrix built each draw from the camera, the light's view-projection and
// the model's first palette matrix.
//
// Two creators, "Billboard" and "BillboardShadow", make the same nine kinds, chosen
// by the record's "Type" annotation; "Switch" (Types 0 to 2) adds the direction
// parameters BbDir and BbStep.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"
#include "engine/shader/shader_decorator.h"
#include "engine/shader/shader_param_block.h"

namespace zeb2 {

struct S_CAMERA;

class CBillboardAccessoryBase : public CShaderAccessory {
 public:
  // Kinds, by the record's "Type" annotation.
  enum : int32_t {
    kTypeSprite = 0,
    kTypeBillboard = 1,
    kTypeEyeOrient = 2,
    kTypeSpriteShadow = 3,
    kTypeBillboardShadow = 4,  // 5 makes the same kind
    kTypeBillboardShadow2 = 5,
    kTypeSpriteShadowTypeC = 6,
    kTypeBillboardShadowTypeC = 7,
    kTypeEyeOrientShadowTypeC = 8,
    kTypeCount = 9,
  };
  // Parameters, relative to the chunk's first index. The last two exist only as the
  // Switch asks.
  enum : uint32_t {
    kParamFirst = 0,   // mBbL2W or BbPos
    kParamSecond = 1,  // mBbL2P, BbScl or BbAxisY
    kParamDir = 2,     // BbDir
    kParamStep = 3,    // BbStep
  };

  // Parameters a Switch value adds to the two every kind has.
  static uint32_t CountParams(int32_t nSwitch) { return 2u + (nSwitch != 0 ? 1u : 0u) + (nSwitch == 4 ? 1u : 0u); }

  const S_SHADER_PARAM_DESC* Initialize(const S_SHADER_PARAM_DESC* pPrevious) override;
  // BbDir and BbStep start values (derived sets bind or set their own first).
  bool UpdateParameters(CShader* pShader) override;

  int32_t GetType() const { return m_nType; }
  int32_t GetSwitch() const { return m_nSwitch; }
  const S_SHADER_PARAM_DESC& GetChunk() const { return m_Chunk; }
  uint32_t GetParamIndex(uint32_t uParam) const { return m_Chunk.dwFirst + uParam; }

 protected:
  CBillboardAccessoryBase(int32_t nType, int32_t nSwitch, const S_SHADER_PARAM_ENTRY* pEntries);

  // Whether the current programs use parameter uIndex of the own block.
  static bool IsUsed(const CShaderParamBlock* pOwn, uint32_t uIndex);
  // Whether either of the first two parameters is used: commits do nothing otherwise.
  bool IsFirstPairUsed(const CShaderParamBlock* pOwn) const;
  // BbDir from a direction input (x, z), turned by the Switch mode.
  void WriteDirection(CShaderParamBlock* pOwn, float fX, float fZ) const;

  // What a commit reads: the scene camera (null before a scene hands its lights to
  // the state manager), the transform block's view-projection and the local Y axis of
  // palette matrix 0.
  static const S_CAMERA* SceneCamera(const CShader* pShader);
  static const S_MATRIX44* WorldToProjection(const CShader* pShader);
  static S_VECTOR4 PaletteAxisY(const CShader* pShader);

  int32_t m_nType;
  int32_t m_nSwitch;
  S_SHADER_PARAM_DESC m_Chunk;
};

// mBbL2W and mBbL2P, bound to the matrices A and B.
class CBillboardDefaultParamAccessory : public CBillboardAccessoryBase {
 public:
  bool UpdateParameters(CShader* pShader) override;
  const S_MATRIX44& GetMatrixA() const { return m_mA; }
  const S_MATRIX44& GetMatrixB() const { return m_mB; }

 protected:
  CBillboardDefaultParamAccessory(int32_t nType, int32_t nSwitch);
  // A = the card matrix, B = the card then the view-projection; both marked dirty
  // over their three rows.
  void WriteMatrixPair(CShaderParamBlock* pOwn, const S_MATRIX44& mCard, const S_MATRIX44& mViewProjection);

  S_MATRIX44 m_mA;
  S_MATRIX44 m_mB;
};

// mBbL2W bound to matrix A (the camera-to-world rotation) and the scale BbScl.
class CBillboardUseW2VParamAccessory : public CBillboardAccessoryBase {
 public:
  bool UpdateParameters(CShader* pShader) override;
  const S_MATRIX44& GetMatrixA() const { return m_mA; }

 protected:
  CBillboardUseW2VParamAccessory(int32_t nType, int32_t nSwitch);

  S_MATRIX44 m_mA;
};

// The card's position BbPos and up axis BbAxisY; the program builds the card.
class CBillboardUsePosParamAccessory : public CBillboardAccessoryBase {
 public:
  bool UpdateParameters(CShader* pShader) override;

 protected:
  CBillboardUsePosParamAccessory(int32_t nType, int32_t nSwitch);
  // BbPos = the eye, BbAxisY = the palette's Y axis normalised.
  void WriteEyeAndAxis(CShader* pShader, const S_CAMERA& camera) const;
};

// Type 0: the card takes the camera's orientation.
class CSpriteAccessory final : public CBillboardUseW2VParamAccessory {
 public:
  explicit CSpriteAccessory(int32_t nSwitch) : CBillboardUseW2VParamAccessory(kTypeSprite, nSwitch) {}
  void Commit(CShader* pShader) override;
};

// Type 1: the card keeps the model's up axis and turns about it towards the eye.
class CBillboardAccessory final : public CBillboardDefaultParamAccessory {
 public:
  explicit CBillboardAccessory(int32_t nSwitch) : CBillboardDefaultParamAccessory(kTypeBillboard, nSwitch) {}
  void Commit(CShader* pShader) override;
};

// Type 2: the program orients the card from the eye and the model's up axis.
class CEyeOrientBillboardAccessory final : public CBillboardUsePosParamAccessory {
 public:
  explicit CEyeOrientBillboardAccessory(int32_t nSwitch) : CBillboardUsePosParamAccessory(kTypeEyeOrient, nSwitch) {}
  void Commit(CShader* pShader) override;
};

// Type 3: faces the light of the shadow pass, world up.
class CSpriteShadowAccessory final : public CBillboardDefaultParamAccessory {
 public:
  CSpriteShadowAccessory() : CBillboardDefaultParamAccessory(kTypeSpriteShadow, 0) {}
  void Commit(CShader* pShader) override;
};

// Types 4 and 5: faces the light of the shadow pass, the model's up axis.
class CBillboardShadowAccessory final : public CBillboardDefaultParamAccessory {
 public:
  explicit CBillboardShadowAccessory(int32_t nType) : CBillboardDefaultParamAccessory(nType, 0) {}
  void Commit(CShader* pShader) override;
};

// Type 6: the camera's orientation, projected with the light's view-projection.
class CSpriteShadowTypeCAccessory final : public CBillboardDefaultParamAccessory {
 public:
  CSpriteShadowTypeCAccessory() : CBillboardDefaultParamAccessory(kTypeSpriteShadowTypeC, 0) {}
  void Commit(CShader* pShader) override;
};

// Type 7: the camera-facing billboard, projected with the light's view-projection.
class CBillboardShadowTypeCAccessory final : public CBillboardDefaultParamAccessory {
 public:
  CBillboardShadowTypeCAccessory() : CBillboardDefaultParamAccessory(kTypeBillboardShadowTypeC, 0) {}
  void Commit(CShader* pShader) override;
};

// Type 8: the eye-oriented card in the shadow pass.
class CEyeOrientBillboardShadowTypeCAccessory final : public CBillboardUsePosParamAccessory {
 public:
  CEyeOrientBillboardShadowTypeCAccessory() : CBillboardUsePosParamAccessory(kTypeEyeOrientShadowTypeC, 0) {}
  void Commit(CShader* pShader) override;
};

// Card matrices (rows; row 3 is (0, 0, 0, 1), every other w is 0).
// Axis card: keeps u as its up axis and turns only about it towards d.
S_MATRIX44 MakeAxisCard(const S_VECTOR4& vUp, const S_VECTOR4& vDirection);
// Facing card: faces d fully, with u as the up hint.
S_MATRIX44 MakeFacingCard(const S_VECTOR4& vDirection, const S_VECTOR4& vUp);

// The "Billboard" creator. Registered once, on the first call of Register.
class CBillboardAccessoryCreator : public CShaderAccessoryCreator {
 public:
  static void Register();

  // 2, plus 1 for a non-zero "Switch", plus 1 more for Switch 4; 0 without a usable "Type".
  uint32_t GetParamCount(const uint8_t* pRecord, const CShaderFile* pLibrary) const override;
  uint32_t GetObjectSize(const uint8_t* pRecord, const CShaderFile* pLibrary) const override;
  // Null when "Type" is missing or above 8.
  CShaderAccessory* Construct(void* pMemory, const uint8_t* pRecord, const CShaderFile* pLibrary) const override;

 protected:
  explicit CBillboardAccessoryCreator(const char* pszName);

 private:
  // False when the record has no usable "Type"; Switch is 0 when absent or for Types 3 to 8.
  static bool ReadRecord(const uint8_t* pRecord, const CShaderFile* pLibrary, int32_t* pnType,
                         int32_t* pnSwitch);
};

// The "BillboardShadow" creator: the same kinds under another name.
class CBillboardShadowAccessoryCreator final : public CBillboardAccessoryCreator {
 public:
  static void Register();

 private:
  CBillboardShadowAccessoryCreator() : CBillboardAccessoryCreator("BillboardShadow") {}
};

}  // namespace zeb2

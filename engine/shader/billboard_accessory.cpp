/*
 * Computes the vertex-program parameters that turn a quad toward the camera or a shadow light, and
 * creates the accessory that does so from a shader file's annotations. A creator reads Type and
 * Switch, reports the parameter count and object size, then builds the matching kind in memory it
 * is handed. Initialize links the accessory's parameters into the shader's chain, UpdateParameters
 * binds them with neutral defaults, and Commit refills them from the scene camera, the transform
 * block's view-projection or the bone palette. The kinds share three parameter sets, which differ
 * in what their first two parameters carry.
 */
#include "engine/shader/billboard_accessory.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/render/camera_record.h"
#include "engine/system/math_values.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_file.h"
#include "engine/shader/shader_state_manager.h"

namespace zeb2 {

namespace {

constexpr uint32_t V = kShaderParamVertex;

// Parameter sets; the last two entries are used only as far as the Switch asks.
constexpr S_SHADER_PARAM_ENTRY kDefaultEntries[] = {
    {"mBbL2W", V, kShaderParamFloat4, 3},
    {"mBbL2P", V, kShaderParamFloat4, 3},
    {"BbDir", V, kShaderParamFloat3, 0},
    {"BbStep", V, kShaderParamFloat4, 0},
};
// Same slot order as the default set, but the second slot is a float4 instead of a matrix. The
// slot order is fixed in all three tables, because the code reaches entries by position through
// GetParamIndex, not by name.
constexpr S_SHADER_PARAM_ENTRY kCameraToWorldEntries[] = {
    {"mBbL2W", V, kShaderParamFloat4, 3},
    {"BbScl", V, kShaderParamFloat4, 0},
    {"BbDir", V, kShaderParamFloat3, 0},
    {"BbStep", V, kShaderParamFloat4, 0},
};
// No matrix here: the first two slots take the eye position and the card's axis, so nothing has to
// be bound to storage in the accessory.
constexpr S_SHADER_PARAM_ENTRY kPositionEntries[] = {
    {"BbPos", V, kShaderParamFloat3, 0},
    {"BbAxisY", V, kShaderParamFloat3, 0},
    {"BbDir", V, kShaderParamFloat3, 0},
    {"BbStep", V, kShaderParamFloat4, 0},
};

// The three rows of a card matrix the programs read.
constexpr uint32_t kCardRows = 3;
// 3 rows of 16 bytes are 48, so a binding covers the first 48 bytes of a 64-byte S_MATRIX44 and
// row 3 stays outside it.
constexpr uint32_t kCardBytes = kCardRows * sizeof(S_VECTOR4);

// Below this magnitude LightFacingDirection does not divide by w.
constexpr float kNearZero = 1.1920929e-5f;
// BbStep's w values that select a rotation mode under Switch 4.
constexpr float kStepMode1 = 2.0f;
constexpr float kStepMode2 = 4.0f;
// Matched with exact float equality, so BbStep's w must hold this very value; 0.7071, for
// instance, selects no rotation.
constexpr float kStepMode3 = 0.70710677f;

S_VECTOR4 Row(const S_MATRIX44& m, uint32_t r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2], m.m[4 * r + 3]}; }

// Drops v.w and stores 0, so the rows of a card carry axes only and no translation.
void SetRow(S_MATRIX44* pM, uint32_t r, const S_VECTOR4& v) {
  pM->m[4 * r] = v.x;
  pM->m[4 * r + 1] = v.y;
  pM->m[4 * r + 2] = v.z;
  pM->m[4 * r + 3] = 0.0f;
}

// Row 3 keeps the identity's (0, 0, 0, 1), which makes the card a full 4x4 matrix that can be
// multiplied by a view-projection.
S_MATRIX44 CardFromRows(const S_VECTOR4& r0, const S_VECTOR4& r1, const S_VECTOR4& r2) {
  S_MATRIX44 m = kIdentity;
  SetRow(&m, 0, r0);
  SetRow(&m, 1, r1);
  SetRow(&m, 2, r2);
  return m;
}

// Eye minus target of a camera record, as a direction (w = 0).
S_VECTOR4 EyeDirection(const S_CAMERA& camera) {
  return {camera.m_vEye.x - camera.m_vTarget.x, camera.m_vEye.y - camera.m_vTarget.y,
          camera.m_vEye.z - camera.m_vTarget.z, 0.0f};
}

// The direction a shadow card faces: the light's view axis taken from the inverse of
// its view-projection (row 2 plus t times row 3).
S_VECTOR4 LightFacingDirection(const S_MATRIX44& mW2P) {
  S_MATRIX44 inv;
  Matrix44Inverse(&inv, &mW2P);
  const float w = inv.m[15];
  // An inverse whose row 2 ends in 0, as with a parallel projection, gives t = 0 and the direction
  // is plainly row 2. The result is not normalised; MakeFacingCard does that.
  const float t = (w <= -kNearZero || w >= kNearZero) ? inv.m[11] / w : inv.m[11];
  const S_VECTOR4 r2 = Row(inv, 2);
  const S_VECTOR4 r3 = Row(inv, 3);
  return {r2.x + t * r3.x, r2.y + t * r3.y, r2.z + t * r3.z, 0.0f};
}

}  // namespace

// --- cards ---------------------------------------------------------------------------------

S_MATRIX44 MakeAxisCard(const S_VECTOR4& vUp, const S_VECTOR4& vDirection) {
  // The up axis is kept exactly and the card only turns around it: z is rebuilt from the other two
  // axes, so the part of vDirection along vUp is lost. With up (0, 1, 0) and direction (0, 5, 2),
  // r is (1, 0, 0) and z is (0, 0, 1). The inputs need not be unit length but must not be
  // parallel, as their cross product would then have no direction.
  S_VECTOR4 r;
  Vec3Cross(&r, &vUp, &vDirection);
  Vec4NormalizeXYZ(&r, &r);
  S_VECTOR4 up;
  Vec4NormalizeXYZ(&up, &vUp);
  S_VECTOR4 z;
  Vec3Cross(&z, &r, &up);
  return CardFromRows(r, up, z);
}

// The opposite priority to MakeAxisCard: z follows vDirection exactly and vUp only settles the
// roll. With direction (0, 3, 4) and up (0, 1, 0), z is (0, 0.6, 0.8), x is (1, 0, 0) and y tilts
// to (0, 0.8, -0.6). y needs no normalising, being the cross product of two perpendicular unit
// vectors.
S_MATRIX44 MakeFacingCard(const S_VECTOR4& vDirection, const S_VECTOR4& vUp) {
  S_VECTOR4 z;
  Vec4NormalizeXYZ(&z, &vDirection);
  S_VECTOR4 x;
  Vec3Cross(&x, &vUp, &vDirection);
  Vec4NormalizeXYZ(&x, &x);
  S_VECTOR4 y;
  Vec3Cross(&y, &z, &x);
  return CardFromRows(x, y, z);
}

// --- the base ------------------------------------------------------------------------------

CBillboardAccessoryBase::CBillboardAccessoryBase(int32_t nType, int32_t nSwitch, const S_SHADER_PARAM_ENTRY* pEntries)
    : m_nType(nType), m_nSwitch(nSwitch), m_Chunk{nullptr, 0, 0, pEntries} {}

// Parameter numbers continue where the previous chunk stops: after a chunk with dwFirst 10 and
// dwCount 4 this one starts at 14. The chain holds the address of a member, so the accessory must
// stay in place while the chain is in use.
const S_SHADER_PARAM_DESC* CBillboardAccessoryBase::Initialize(const S_SHADER_PARAM_DESC* pPrevious) {
  m_Chunk.pNext = pPrevious;
  m_Chunk.dwFirst = pPrevious != nullptr ? pPrevious->dwFirst + pPrevious->dwCount : 0;
  m_Chunk.dwCount = CountParams(m_nSwitch);
  return &m_Chunk;
}

// Runs after a derived class has set its first two parameters. BbDir exists only for a positive
// Switch and BbStep only for Switch 4, hence the two tests. A shader without a parameter block
// counts as success.
bool CBillboardAccessoryBase::UpdateParameters(CShader* pShader) {
  CShaderParamBlock* pOwn = pShader->GetParamBlock();
  if (pOwn == nullptr) return true;
  if (m_nSwitch > 0) {
    const float afZero[3] = {0.0f, 0.0f, 0.0f};
    pOwn->SetCachedConstantFloat3(GetParamIndex(kParamDir), afZero);
  }
  if (m_nSwitch == 4) {
    // A w of 3 equals none of the kStepMode values, so WriteDirection applies no rotation until
    // something else is written to BbStep.
    const S_VECTOR4 vStep = {3.0f, 3.0f, 3.0f, 3.0f};
    pOwn->SetVector(GetParamIndex(kParamStep), &vStep.x);
  }
  return true;
}

// The range test has to come first, since shifting by the mask's width or more is undefined.
bool CBillboardAccessoryBase::IsUsed(const CShaderParamBlock* pOwn, uint32_t uIndex) {
  return uIndex < kShaderParamMaxCount && (pOwn->GetEnabledMask() >> uIndex & 1u) != 0;
}

// Gate for each Commit: one enabled parameter of the pair is enough to do the work, and with
// neither enabled BbDir is not refreshed either.
bool CBillboardAccessoryBase::IsFirstPairUsed(const CShaderParamBlock* pOwn) const {
  return IsUsed(pOwn, GetParamIndex(kParamFirst)) || IsUsed(pOwn, GetParamIndex(kParamSecond));
}

// Shadow kinds, whose types lie above kTypeEyeOrient, leave here, as do shaders without a Switch
// or with BbDir disabled. Only the ratio of fX to fZ matters, because the pair is normalised
// first.
void CBillboardAccessoryBase::WriteDirection(CShaderParamBlock* pOwn, float fX, float fZ) const {
  if (m_nType > kTypeEyeOrient || m_nSwitch <= 0 || !IsUsed(pOwn, GetParamIndex(kParamDir))) return;
  const float fLength = std::sqrt(fX * fX + fZ * fZ);
  const float a = fX / fLength;
  const float b = fZ / fLength;

  // Switch 1 to 3 fixes the angle for the shader's life, while Switch 4 looks it up again on each
  // call, so changing BbStep takes effect at the next commit.
  int32_t nMode = m_nSwitch;
  if (m_nSwitch == 4) {
    nMode = 0;  // no rotation unless BbStep's w names a mode
    const uint32_t uStep = GetParamIndex(kParamStep);
    if (IsUsed(pOwn, uStep)) {
      const float w = pOwn->GetParam(uStep)->value.af[3];
      if (w == kStepMode1) nMode = 1;
      else if (w == kStepMode2) nMode = 2;
      else if (w == kStepMode3) nMode = 3;
    }
  }

  // (u, v) = (a, b) turned by the mode's angle: (a c - b s, a s + b c).
  float c = 0.0f;
  float s = 0.0f;
  switch (nMode) {
    case 0: c = 1.0f; break;  // no rotation
    case 1: s = 1.0f; break;  // 90 degrees
    case 2:                   // 135 degrees
      c = -0.70710677f;
      s = 0.70710677f;
      break;
    case 3:  // 157.5 degrees
      c = -0.9238795f;
      s = 0.38268343f;
      break;
    default: break;
  }
  const bool bKnownMode = nMode >= 0 && nMode <= 3;  // other positive modes give (0, 0)
  const float u = bKnownMode ? a * c - b * s : 0.0f;
  const float v = bKnownMode ? a * s + b * c : 0.0f;
  // For the input (0, 1), mode 0 gives u = 0, v = 1 and mode 1 gives u = -1, v = 0, stored as (-1,
  // 1, 0). Mode 2 gives (-0.707, 0.707, -0.707).
  const float afDir[3] = {u, -u, v};
  pOwn->SetCachedConstantFloat3(GetParamIndex(kParamDir), afDir);
}

// Null when any link is missing: the state manager, its light set or the set's camera. Callers
// must test the result.
const S_CAMERA* CBillboardAccessoryBase::SceneCamera(const CShader* pShader) {
  const CShaderStateManager* pManager = pShader->GetStateManager();
  const S_SCENE_LIGHT_SET* pSet = pManager != nullptr ? pManager->GetLightSet() : nullptr;
  return pSet != nullptr ? pSet->pCamera : nullptr;
}

// Returns the matrix the transform block currently points to, not a copy. The pointer, the size of
// at least 64 bytes and one of the two accepted external bindings are all checked before the value
// is treated as a matrix. Shadow kinds use this in place of the camera's own view-projection.
const S_MATRIX44* CBillboardAccessoryBase::WorldToProjection(const CShader* pShader) {
  const CShaderStateManager* pManager = pShader->GetStateManager();
  if (pManager == nullptr) return nullptr;
  const S_SHADER_PARAM* p = pManager->GetTransformBlock()->GetParam(CShaderStateManager::kTransformMW2P);
  if (p == nullptr || p->value.ext.p == nullptr || p->value.ext.cb < sizeof(S_MATRIX44)) return nullptr;
  if (p->dwBinding != kShaderParamExternal2 && p->dwBinding != kShaderParamExternal4) return nullptr;
  return static_cast<const S_MATRIX44*>(p->value.ext.p);
}

// Takes the Y axis of the palette's first matrix, or world up without a state manager. Rows (1, 0,
// 0, 5), (0, 2, 0, 6), (0, 0, 1, 7) give (0, 2, 0): translation is left out but scale remains, so
// users normalise what they derive from it.
S_VECTOR4 CBillboardAccessoryBase::PaletteAxisY(const CShader* pShader) {
  CShaderStateManager* pManager = pShader->GetStateManager();
  if (pManager == nullptr) return {0.0f, 1.0f, 0.0f, 0.0f};
  // Palette rows are the matrix's columns, so the second value of each of the first
  // three rows is the matrix's row 1.
  const S_VECTOR4* pRows = pManager->GetBonePalette();
  return {pRows[0].y, pRows[1].y, pRows[2].y, 0.0f};
}

// --- parameter sets ------------------------------------------------------------------------

CBillboardDefaultParamAccessory::CBillboardDefaultParamAccessory(int32_t nType, int32_t nSwitch)
    : CBillboardAccessoryBase(nType, nSwitch, kDefaultEntries), m_mA(kIdentity), m_mB(kIdentity) {}

// The parameters are bound to m_mA and m_mB themselves, so later commits only rewrite these
// members and mark them dirty. The accessory must not move while the bindings stand.
bool CBillboardDefaultParamAccessory::UpdateParameters(CShader* pShader) {
  CShaderParamBlock* pOwn = pShader->GetParamBlock();
  if (pOwn == nullptr) return true;
  m_mA = kIdentity;
  m_mB = kIdentity;
  pOwn->BindArrayKind2(GetParamIndex(kParamFirst), &m_mA, kCardBytes);
  pOwn->BindArrayKind2(GetParamIndex(kParamSecond), &m_mB, kCardBytes);
  return CBillboardAccessoryBase::UpdateParameters(pShader);
}

// The block cannot notice writes to the bound members, so both ranges must be marked after the
// matrices are stored; otherwise the change could go unsent. An identity card would make m_mB
// equal to mViewProjection.
void CBillboardDefaultParamAccessory::WriteMatrixPair(CShaderParamBlock* pOwn, const S_MATRIX44& mCard,
                                                      const S_MATRIX44& mViewProjection) {
  m_mA = mCard;
  Matrix44Multiply(&m_mB, &mViewProjection, &mCard);
  // Only storage-bound parameters take the range (the block checks the binding).
  pOwn->MarkArrayRangeDirty(GetParamIndex(kParamFirst), 0, kCardRows);
  pOwn->MarkArrayRangeDirty(GetParamIndex(kParamSecond), 0, kCardRows);
}

CBillboardUseW2VParamAccessory::CBillboardUseW2VParamAccessory(int32_t nType, int32_t nSwitch)
    : CBillboardAccessoryBase(nType, nSwitch, kCameraToWorldEntries), m_mA(kIdentity) {}

// Only the first parameter is bound to storage here; the second is written by value, so a commit
// has to call SetVector again for it.
bool CBillboardUseW2VParamAccessory::UpdateParameters(CShader* pShader) {
  CShaderParamBlock* pOwn = pShader->GetParamBlock();
  if (pOwn == nullptr) return true;
  m_mA = kIdentity;
  pOwn->BindArrayKind2(GetParamIndex(kParamFirst), &m_mA, kCardBytes);
  const S_VECTOR4 vScale = {1.0f, 1.0f, 1.0f, 1.0f};
  pOwn->SetVector(GetParamIndex(kParamSecond), &vScale.x);
  return CBillboardAccessoryBase::UpdateParameters(pShader);
}

CBillboardUsePosParamAccessory::CBillboardUsePosParamAccessory(int32_t nType, int32_t nSwitch)
    : CBillboardAccessoryBase(nType, nSwitch, kPositionEntries) {}

// Defaults put the eye at the origin and the axis along +Y until the first successful commit. Both
// are written by value.
bool CBillboardUsePosParamAccessory::UpdateParameters(CShader* pShader) {
  CShaderParamBlock* pOwn = pShader->GetParamBlock();
  if (pOwn == nullptr) return true;
  const float afPos[3] = {0.0f, 0.0f, 0.0f};
  const float afAxis[3] = {0.0f, 1.0f, 0.0f};
  pOwn->SetCachedConstantFloat3(GetParamIndex(kParamFirst), afPos);
  pOwn->SetCachedConstantFloat3(GetParamIndex(kParamSecond), afAxis);
  return CBillboardAccessoryBase::UpdateParameters(pShader);
}

// The caller must have checked the parameter block for null. The eye is passed as three
// consecutive floats starting at x, and the axis is normalised because the palette may carry
// scale.
void CBillboardUsePosParamAccessory::WriteEyeAndAxis(CShader* pShader, const S_CAMERA& camera) const {
  CShaderParamBlock* pOwn = pShader->GetParamBlock();
  pOwn->SetCachedConstantFloat3(GetParamIndex(kParamFirst), &camera.m_vEye.x);
  const S_VECTOR4 vUp = PaletteAxisY(pShader);
  S_VECTOR4 vAxis;
  Vec4NormalizeXYZ(&vAxis, &vUp);
  pOwn->SetCachedConstantFloat3(GetParamIndex(kParamSecond), &vAxis.x);
}

// --- commits by kind -------------------------------------------------------------------------
// A commit without a scene camera (no scene has begun) or without the transform
// block's view-projection leaves the parameters as they are.

void CSpriteAccessory::Commit(CShader* pShader) {
  CShaderParamBlock* pOwn = pShader->GetParamBlock();
  if (pOwn == nullptr || !IsFirstPairUsed(pOwn)) return;
  const S_CAMERA* pCamera = SceneCamera(pShader);
  if (pCamera == nullptr) return;
  const S_MATRIX44& v = pCamera->m_mView;
  const S_MATRIX44& p = pCamera->m_mProjection;
  // For a view made of rotation and translation, transposing inverts the rotation, so the rows
  // become the camera's axes, laid out like a card's rows.
  Matrix44Transpose(&m_mA, &v);
  pOwn->MarkArrayRangeDirty(GetParamIndex(kParamFirst), 0, kCardRows);
  // The projection goes separately as four of its elements, in place of the combined matrix that
  // the default set supplies.
  const S_VECTOR4 vScale = {p.m[0], p.m[5], p.m[10], p.m[11]};
  pOwn->SetVector(GetParamIndex(kParamSecond), &vScale.x);
  // Elements 2 and 10 of the view are elements 8 and 10 of its transpose, the same places
  // CBillboardAccessory reads in its card: x and z of the facing axis.
  WriteDirection(pOwn, v.m[2], v.m[10]);
}

// The card stays upright on the object's Y axis and swings toward the eye. BbDir is taken from the
// finished card's z row, so it follows the turn actually applied, not the raw eye direction.
void CBillboardAccessory::Commit(CShader* pShader) {
  CShaderParamBlock* pOwn = pShader->GetParamBlock();
  if (pOwn == nullptr || !IsFirstPairUsed(pOwn)) return;
  const S_CAMERA* pCamera = SceneCamera(pShader);
  if (pCamera == nullptr) return;
  const S_MATRIX44 mCard = MakeAxisCard(PaletteAxisY(pShader), EyeDirection(*pCamera));
  WriteMatrixPair(pOwn, mCard, pCamera->m_mViewProjection);
  WriteDirection(pOwn, mCard.m[8], mCard.m[10]);
}

void CEyeOrientBillboardAccessory::Commit(CShader* pShader) {
  CShaderParamBlock* pOwn = pShader->GetParamBlock();
  if (pOwn == nullptr || !IsFirstPairUsed(pOwn)) return;
  const S_CAMERA* pCamera = SceneCamera(pShader);
  if (pCamera == nullptr) return;
  WriteEyeAndAxis(pShader, *pCamera);
  // No card matrix is built here, so the fixed pair (0, 1) stands for the facing axis and BbDir
  // depends only on the rotation mode.
  WriteDirection(pOwn, 0.0f, 1.0f);
}

// Needs no scene camera: the card faces along the light's view axis, with world up settling its
// roll, whatever the object's orientation.
void CSpriteShadowAccessory::Commit(CShader* pShader) {
  CShaderParamBlock* pOwn = pShader->GetParamBlock();
  if (pOwn == nullptr || !IsFirstPairUsed(pOwn)) return;
  const S_MATRIX44* pW2P = WorldToProjection(pShader);
  if (pW2P == nullptr) return;
  const S_VECTOR4 vWorldUp = {0.0f, 1.0f, 0.0f, 0.0f};
  WriteMatrixPair(pOwn, MakeFacingCard(LightFacingDirection(*pW2P), vWorldUp), *pW2P);
}

// Differs from the sprite shadow only in the up vector, which is the object's own Y axis. As
// MakeFacingCard is used, the card still turns fully to the light and may tilt away from that
// axis.
void CBillboardShadowAccessory::Commit(CShader* pShader) {
  CShaderParamBlock* pOwn = pShader->GetParamBlock();
  if (pOwn == nullptr || !IsFirstPairUsed(pOwn)) return;
  const S_MATRIX44* pW2P = WorldToProjection(pShader);
  if (pW2P == nullptr) return;
  WriteMatrixPair(pOwn, MakeFacingCard(LightFacingDirection(*pW2P), PaletteAxisY(pShader)), *pW2P);
}

// Keeps the camera-facing orientation of CSpriteAccessory but projects with the transform block's
// matrix, so both the camera and that matrix are required before anything is written.
void CSpriteShadowTypeCAccessory::Commit(CShader* pShader) {
  CShaderParamBlock* pOwn = pShader->GetParamBlock();
  if (pOwn == nullptr || !IsFirstPairUsed(pOwn)) return;
  const S_CAMERA* pCamera = SceneCamera(pShader);
  const S_MATRIX44* pW2P = WorldToProjection(pShader);
  if (pCamera == nullptr || pW2P == nullptr) return;
  S_MATRIX44 mCameraToWorld;
  // The product needs the real inverse, translation included. The transpose used for m_mA below
  // inverts only the rotation part.
  Matrix44InverseRigid(&mCameraToWorld, &pCamera->m_mView);
  Matrix44Multiply(&m_mB, pW2P, &mCameraToWorld);
  Matrix44Transpose(&m_mA, &pCamera->m_mView);
  pOwn->MarkArrayRangeDirty(GetParamIndex(kParamFirst), 0, kCardRows);
  pOwn->MarkArrayRangeDirty(GetParamIndex(kParamSecond), 0, kCardRows);
}

// Builds the same card as CBillboardAccessory, turned to the eye and not to the light, and swaps
// only the projection.
void CBillboardShadowTypeCAccessory::Commit(CShader* pShader) {
  CShaderParamBlock* pOwn = pShader->GetParamBlock();
  if (pOwn == nullptr || !IsFirstPairUsed(pOwn)) return;
  const S_CAMERA* pCamera = SceneCamera(pShader);
  const S_MATRIX44* pW2P = WorldToProjection(pShader);
  if (pCamera == nullptr || pW2P == nullptr) return;
  WriteMatrixPair(pOwn, MakeAxisCard(PaletteAxisY(pShader), EyeDirection(*pCamera)), *pW2P);
}

// No WriteDirection call, since it returns at once for shadow types.
void CEyeOrientBillboardShadowTypeCAccessory::Commit(CShader* pShader) {
  CShaderParamBlock* pOwn = pShader->GetParamBlock();
  if (pOwn == nullptr || !IsFirstPairUsed(pOwn)) return;
  const S_CAMERA* pCamera = SceneCamera(pShader);
  if (pCamera == nullptr) return;
  WriteEyeAndAxis(pShader, *pCamera);
}

// --- creators --------------------------------------------------------------------------------

CBillboardAccessoryCreator::CBillboardAccessoryCreator(const char* pszName) : CShaderAccessoryCreator(pszName) {}

// The function-local static is constructed on the first call only, so repeated calls add nothing,
// and the creator lives until the program ends.
void CBillboardAccessoryCreator::Register() {
  static CBillboardAccessoryCreator s_creator("Billboard");
}

void CBillboardShadowAccessoryCreator::Register() {
  static CBillboardShadowAccessoryCreator s_creator;
}

// Outputs are written only on success. Type is mandatory and must be in range; Switch is optional,
// defaults to 0 and is read only for the three non-shadow kinds, so a shadow record with Switch 2
// still yields 0.
bool CBillboardAccessoryCreator::ReadRecord(const uint8_t* pRecord, const CShaderFile* pLibrary, int32_t* pnType,
                                            int32_t* pnSwitch) {
  if (pLibrary == nullptr) return false;
  const uint8_t* pType = pLibrary->FindAnnotation(pRecord, "Type");
  if (pType == nullptr) return false;
  // Copied out instead of cast, so the annotation's bytes need no particular alignment.
  S_SHADER_ANNOTATION type{};
  std::memcpy(&type, pType, sizeof(type));
  // Compared unsigned, so a negative value is refused like one above 8.
  if (type.dwValue >= static_cast<uint32_t>(CBillboardAccessoryBase::kTypeCount)) return false;
  *pnType = static_cast<int32_t>(type.dwValue);
  *pnSwitch = 0;
  if (*pnType <= CBillboardAccessoryBase::kTypeEyeOrient) {
    if (const uint8_t* pSwitch = pLibrary->FindAnnotation(pRecord, "Switch")) {
      S_SHADER_ANNOTATION sw{};
      std::memcpy(&sw, pSwitch, sizeof(sw));
      *pnSwitch = static_cast<int32_t>(sw.dwValue);
    }
  }
  return true;
}

// Reads Switch again because ReadRecord reports 0 for shadow kinds. The count can therefore exceed
// what Initialize puts in the chunk for such a kind. An unreadable record counts as 0.
uint32_t CBillboardAccessoryCreator::GetParamCount(const uint8_t* pRecord, const CShaderFile* pLibrary) const {
  int32_t nType = 0;
  int32_t nSwitch = 0;
  if (!ReadRecord(pRecord, pLibrary, &nType, &nSwitch)) return 0;
  // Counted for every Type: the shadow kinds ignore the Switch but the room is kept.
  int32_t nCounted = 0;
  if (const uint8_t* pSwitch = pLibrary->FindAnnotation(pRecord, "Switch")) {
    S_SHADER_ANNOTATION sw{};
    std::memcpy(&sw, pSwitch, sizeof(sw));
    nCounted = static_cast<int32_t>(sw.dwValue);
  }
  return CBillboardAccessoryBase::CountParams(nCounted);
}

uint32_t CBillboardAccessoryCreator::GetObjectSize(const uint8_t* pRecord, const CShaderFile* pLibrary) const {
  int32_t nType = 0;
  int32_t nSwitch = 0;
  // A record that cannot be built still takes room, so the shader is made decorated and
  // its construction fails instead of quietly yielding a shader without the card.
  if (!ReadRecord(pRecord, pLibrary, &nType, &nSwitch)) return sizeof(CBillboardAccessoryBase);
  // Must name the same class for each type as the switch in Construct, which builds into memory of
  // this size. ReadRecord has bounded the type, so default stands for the one remaining kind.
  switch (nType) {
    case CBillboardAccessoryBase::kTypeSprite: return sizeof(CSpriteAccessory);
    case CBillboardAccessoryBase::kTypeBillboard: return sizeof(CBillboardAccessory);
    case CBillboardAccessoryBase::kTypeEyeOrient: return sizeof(CEyeOrientBillboardAccessory);
    case CBillboardAccessoryBase::kTypeSpriteShadow: return sizeof(CSpriteShadowAccessory);
    case CBillboardAccessoryBase::kTypeBillboardShadow:
    case CBillboardAccessoryBase::kTypeBillboardShadow2: return sizeof(CBillboardShadowAccessory);
    case CBillboardAccessoryBase::kTypeSpriteShadowTypeC: return sizeof(CSpriteShadowTypeCAccessory);
    case CBillboardAccessoryBase::kTypeBillboardShadowTypeC: return sizeof(CBillboardShadowTypeCAccessory);
    default: return sizeof(CEyeOrientBillboardShadowTypeCAccessory);
  }
}

// Builds in place, so the memory stays the caller's and must have at least GetObjectSize bytes
// with suitable alignment. Null means that no memory was given or the record was refused; nothing
// has been constructed then.
CShaderAccessory* CBillboardAccessoryCreator::Construct(void* pMemory, const uint8_t* pRecord,
                                                        const CShaderFile* pLibrary) const {
  int32_t nType = 0;
  int32_t nSwitch = 0;
  if (pMemory == nullptr || !ReadRecord(pRecord, pLibrary, &nType, &nSwitch)) return nullptr;
  switch (nType) {
    case CBillboardAccessoryBase::kTypeSprite: return new (pMemory) CSpriteAccessory(nSwitch);
    case CBillboardAccessoryBase::kTypeBillboard: return new (pMemory) CBillboardAccessory(nSwitch);
    case CBillboardAccessoryBase::kTypeEyeOrient: return new (pMemory) CEyeOrientBillboardAccessory(nSwitch);
    case CBillboardAccessoryBase::kTypeSpriteShadow: return new (pMemory) CSpriteShadowAccessory();
    // Two types share this class, so the type is passed on to keep them distinguishable.
    case CBillboardAccessoryBase::kTypeBillboardShadow:
    case CBillboardAccessoryBase::kTypeBillboardShadow2: return new (pMemory) CBillboardShadowAccessory(nType);
    case CBillboardAccessoryBase::kTypeSpriteShadowTypeC: return new (pMemory) CSpriteShadowTypeCAccessory();
    case CBillboardAccessoryBase::kTypeBillboardShadowTypeC: return new (pMemory) CBillboardShadowTypeCAccessory();
    default: return new (pMemory) CEyeOrientBillboardShadowTypeCAccessory();
  }
}

}  // namespace zeb2

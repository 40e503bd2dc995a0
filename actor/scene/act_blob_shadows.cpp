/*
 * Keeps a list of at most a hundred ground shadows and draws each as a scaled, tilted disc. An Add
 * method first looks for the same kind and owner: a listed one only gains the view's bit,
 * otherwise tilt, scale and alpha are worked out and a new entry is appended. Draw then renders
 * the entries whose mask holds its view. Entries stay until ClearShadows, so position and alpha
 * are those of the first view that added the owner. LoadShadowShaders comes first, as it sets the
 * darkness the Add methods use and the device without which Draw returns at once.
 */
#include "actor/scene/act_blob_shadows.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/action_mgr_state.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/unit_motion_data.h"
#include "actor/services/act_ground_query.h"
#include "actor/motion/act_motion_player.h"
#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "app/game_flow.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "stage/world/stage_scene.h"
#include "view/core/view.h"
#include "view/core/view_set.h"
#include "view/terrain/landscape.h"

namespace {

constexpr uint16_t kBlobNoOwner = 0xffff;
// The mounted bit of a motion row: the horse carries the rider's shadow.
constexpr uint32_t kRowBitMounted = 18;
// Darkness per stage; every stage has the same.
constexpr float kStageDarkness[23] = {0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f,
                                      0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f};
constexpr uint32_t kBlobCompareGreater = 4;
constexpr uint32_t kBlobBlendAddAlpha = 0x14510400u;
constexpr uint32_t kPrimitiveFan = 5;
// Vertex element type of three floats, usage position.
constexpr int8_t kDeclFloat3 = 2;

// Nulls the pointer after the release, so ReleaseShadowShaders can run repeatedly, as it does from
// LoadShadowShaders and the destructor, without dropping a resource twice.
template <class T>
void DropBlobResource(T** pp) {
  if (*pp != nullptr) zeb2::CDX9System::ReleaseResource(*pp);
  *pp = nullptr;
}

// Brings an angle into the turn from -pi to pi: 3.5 becomes 6.64, then 0.36 after fmod, then
// -2.78.
float WrapBlobAngle(float f) {
  constexpr float kPi = std::numbers::pi_v<float>;
  f = std::fmod(f + kPi, 2.0f * kPi);
  // fmod keeps the sign of its dividend, so an angle below -pi leaves a negative rest: -4 gives
  // -0.86, raised to 5.42 and returned as 2.28.
  if (f < 0.0f) f += 2.0f * kPi;
  return f - kPi;
}

// The rotation that turns up (0, 1, 0) onto the normal; up itself for a normal that is
// not finite or has no length.
S_QUATERNION TiltOf(const float* pNormal) {
  S_VECTOR4 n{pNormal[0], pNormal[1], pNormal[2], 0.0f};
  const float fLength = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // Testing the length covers all three components, since a NaN or infinity in one of them carries
  // into it. The lower bound keeps the divisions below away from zero.
  if (!std::isfinite(fLength) || fLength < 1e-6f) return S_QUATERNION{0.0f, 0.0f, 0.0f, 1.0f};
  n.x /= fLength;
  n.y /= fLength;
  n.z /= fLength;
  const S_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
  S_QUATERNION q;
  QuatFromTwoVectors(&q, &up, &n);
  return q;
}

S_QUATERNION YawOf(float fYaw) {
  const S_VECTOR4 angles{0.0f, fYaw, 0.0f, 0.0f};
  S_QUATERNION q;
  QuatFromAngles(&q, &angles);
  return q;
}

// The heading (about up) of the local forward axis under a rotation.
float HeadingOf(const S_QUATERNION& q) {
  S_MATRIX44 m;
  QuatToMatrix(&m, &q);
  // Elements 8 and 10 are the x and z of the turned forward axis, so the heading is 0 along +z and
  // pi/2 along +x; its slope is ignored.
  return std::atan2(m.m[8], m.m[10]);
}

S_MATRIX44 DiscMatrix(const S_QUATERNION& q, float fScale, const S_VECTOR4& vAt) {
  // Actors and projectiles pass their intensity as the scale, so their discs shrink as well as
  // fade with height; items pass 1.
  const S_VECTOR4 scale{fScale, 1.0f, fScale, 1.0f};
  S_MATRIX44 m;
  Matrix44FromQuatScalePosition(&m, &scale, &q, &vAt);
  return m;
}

// Intensity by height above the ground: 1 below 100, fading to 0 at the limit; below
// zero means none.
float Intensity(float fHeight, float fLimit, float fSpan) {
  if (!std::isfinite(fHeight)) return -1.0f;
  if (fHeight < 100.0f) return 1.0f;
  // Both callers pass a span equal to the limit minus 100, so the fade starts at exactly 1. With
  // limit 350 and span 250, a height of 225 gives 125 / 250 = 0.5.
  if (fHeight < fLimit) return (fLimit - fHeight) / fSpan;
  return -1.0f;
}

bool Finite3(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

uint8_t SizeOf(float fTens) {
  // The negated comparison sends NaN to 0 along with zero and negative sizes. The upper bound is
  // applied before the cast because converting a float beyond the range of uint8_t is undefined.
  if (!(fTens > 0.0f)) return 0;
  return static_cast<uint8_t>(std::min(fTens, 255.0f));
}

}  // namespace

void BuildBlobShadowDisc(float (&afVertices)[CActBlobShadows::kVertexCount * 3]) {
  afVertices[0] = 0.0f;
  afVertices[1] = 0.0f;
  afVertices[2] = 1.0f;
  for (uint32_t i = 0; i < CActBlobShadows::kRimPoints; ++i) {
    // The modulo gives the ninth rim point the angle 0 itself; the cosine and sine of a rounded 2
    // pi would differ slightly, and the fan would not close on exactly the first point.
    const float a = static_cast<float>(i % 8) * (std::numbers::pi_v<float> / 4.0f);
    afVertices[3 + i * 3] = std::cos(a);
    afVertices[4 + i * 3] = std::sin(a);
    afVertices[5 + i * 3] = 0.0f;
  }
}

CActBlobShadows::CActBlobShadows() {
  for (S_BLOB_SHADOW& e : m_aEntries) ResetShadowEntry(&e);
}

CActBlobShadows::~CActBlobShadows() { ReleaseShadowShaders(); }

void CActBlobShadows::ResetShadowEntry(S_BLOB_SHADOW* pEntry) {
  *pEntry = S_BLOB_SHADOW{};
  // Zeroed fields alone would read as the actor shadow of owner 0, so owner and kind need their
  // own free values.
  pEntry->wOwner = kBlobNoOwner;
  pEntry->wKind = kBlobShadowFree;
  pEntry->byShape = kBlobShapeReset;
  pEntry->bySize = 0;
  pEntry->byViewMask = 0;
}

float CActBlobShadows::DarknessForStage(int32_t nStage) {
  constexpr int32_t kLast = static_cast<int32_t>(std::size(kStageDarkness)) - 1;
  // Stage -1 reads entry 0 and stage 23 reads entry 22.
  return kStageDarkness[std::clamp(nStage, 0, kLast)];
}

void CActBlobShadows::LoadShadowShaders(zeb2::CDX9GraphicsDevice* pDevice) {
  ReleaseShadowShaders();
  const CGameFlow* pFlow = GetGameFlow();
  // Set before the device test, so the Add methods have their darkness even when no device is
  // given. Without a game flow, stage 0 is used.
  m_fDarkness = DarknessForStage(pFlow != nullptr ? pFlow->m_iStage : 0);
  m_pDevice = pDevice;
  if (pDevice == nullptr) return;
  auto load = [](uint32_t dwId, uint32_t* pdwSize) -> uint8_t* {
    *pdwSize = GetLinkDataFileSize(dwId);
    return *pdwSize != 0 ? LoadLinkDataFile(dwId, nullptr, 0, 0) : nullptr;
  };
  uint32_t dwSize = 0;
  // Only the device call stands inside the job bracket; the archive read and the free stay outside
  // it. A file of size 0 is not read, and its program stays null from the release above.
  if (uint8_t* pbyFile = load(kBlobShadowVertexFile, &dwSize); pbyFile != nullptr) {
    BeginJobDeviceAccess();
    m_pVertexProgram = pDevice->CreateVertexShader(pbyFile, dwSize);
    EndJobDeviceAccess();
    GetGameHeap().Free(pbyFile);
  }
  if (uint8_t* pbyFile = load(kBlobShadowPixelFile, &dwSize); pbyFile != nullptr) {
    BeginJobDeviceAccess();
    m_pPixelProgram = pDevice->CreatePixelShader(pbyFile, dwSize);
    EndJobDeviceAccess();
    GetGameHeap().Free(pbyFile);
  }
  if (m_pVertexProgram != nullptr) {
    m_hMatL2C = m_pVertexProgram->GetConstantByName(nullptr, "g_matL2C");
    m_hShadowParams = m_pVertexProgram->GetConstantByName(nullptr, "g_vShadowParams");
  }
  float afDisc[kVertexCount * 3];
  BuildBlobShadowDisc(afDisc);
  const zeb2::S_DX9_VERTEX_ELEMENT position{0, 0, kDeclFloat3, 0, 0, 0};
  BeginJobDeviceAccess();
  m_pDeclaration = pDevice->CreateVertexDeclaration(&position, 1);
  // Ten vertices of three floats make 120 bytes. Draw reads them with kStride 12 and kVertexCount
  // 10, so a change of vertex layout has to change the declaration and both constants too.
  m_pStream = pDevice->CreateVertexStream(sizeof(afDisc), 0, afDisc);
  EndJobDeviceAccess();
}

void CActBlobShadows::ReleaseShadowShaders() {
  DropBlobResource(&m_pStream);
  DropBlobResource(&m_pDeclaration);
  DropBlobResource(&m_pPixelProgram);
  DropBlobResource(&m_pVertexProgram);
  // The handles were looked up in the vertex program and mean nothing once it is gone.
  m_hMatL2C = m_hShadowParams = nullptr;
}

// Matrices and parameters of the cleared entries are left as they are, because Append overwrites
// every field when it takes the place again.
void CActBlobShadows::ClearShadows() {
  for (uint32_t i = 0; i < m_dwCount && i < kCapacity; ++i) {
    m_aEntries[i].wOwner = kBlobNoOwner;
    m_aEntries[i].wKind = kBlobShadowFree;
    m_aEntries[i].byViewMask = 0;
  }
  m_dwCount = 0;
}

bool CActBlobShadows::InUse() {
  const CStageScene* pScene = CStageScene::Get();
  // Without a stage scene there is no shadow map to rule blob shadows out, so the landscape alone
  // decides.
  return g_pLandscape != nullptr && !(pScene != nullptr && pScene->m_byStageShadow != 0);
}

bool CActBlobShadows::HasRoom(uint32_t dwView) const {
  if (m_dwCount >= kCapacity) return false;
  // With 50 entries listed and blob shadows in use, view 0 is refused while view 1 can go on to
  // 100.
  return !(dwView == 0 && m_dwCount >= kView0Room && InUse());
}

S_BLOB_SHADOW* CActBlobShadows::Find(uint16_t wKind, uint16_t wOwner) {
  for (uint32_t i = 0; i < m_dwCount && i < kCapacity; ++i) {
    // Owner numbers come from separate series for each kind, so officer 3 and item 3 must not
    // match each other.
    if (m_aEntries[i].wKind == wKind && m_aEntries[i].wOwner == wOwner) return &m_aEntries[i];
  }
  return nullptr;
}

namespace {
// Views 0 and 1 give 1 and 2. A higher number gives 0, which matches no entry in Draw.
uint8_t ViewBit(uint32_t dwView) { return dwView < 2 ? static_cast<uint8_t>(1u << dwView) : 0; }
}  // namespace

void CActBlobShadows::Append(uint32_t dwView, uint16_t wKind, uint16_t wOwner, uint8_t byShape, uint8_t bySize,
                             const S_MATRIX44& mWorld, const float (&vParams)[4]) {
  // There is no bounds check here; the caller must have had true from HasRoom just before.
  S_BLOB_SHADOW& e = m_aEntries[m_dwCount++];
  e.mWorld = mWorld;
  std::copy(std::begin(vParams), std::end(vParams), e.vParams);
  e.wOwner = wOwner;
  e.wKind = wKind;
  e.byShape = byShape;
  e.bySize = bySize;
  e.byViewMask = ViewBit(dwView);
}

void CActBlobShadows::AddActorShadow(uint32_t dwView, CActData* pActor) {
  if (pActor == nullptr) return;
  // Tested ahead of the lookup, so a mounted rider neither gets an entry nor adds a view bit to
  // one.
  if (const S_MOTION_ROW* pRow = GetActMotionRow(pActor, pActor->m_nMotion);
      pRow != nullptr && TestRowBit(pRow->adwFlags, kRowBitMounted)) {
    return;
  }
  const auto wOwner = static_cast<uint16_t>(pActor->m_nOfficer);
  // The lookup precedes the room test, so an owner listed by one view still gains the other view's
  // bit when the list is full.
  if (S_BLOB_SHADOW* pFound = Find(kBlobShadowActor, wOwner); pFound != nullptr) {
    pFound->byViewMask |= ViewBit(dwView);
    return;
  }
  if (!HasRoom(dwView) || !Finite3(pActor->m_vPos)) return;
  const float fGround = pActor->m_fGroundHeight;
  const float i = Intensity(pActor->m_vPos[1] - fGround, 350.0f, 250.0f);
  if (i < 0.0f) return;
  const S_VECTOR4 vAt{pActor->m_vPos[0], fGround, pActor->m_vPos[2], 1.0f};
  const S_QUATERNION qTilt = TiltOf(pActor->m_vGroundNormal);
  const float fRadius = pActor->GetBodyParamA();
  // With darkness 0.6 a horse gets 0.6 and any other actor 0.54.
  const float fClamped = std::clamp(m_fDarkness * (pActor->m_nActKind == kActKindHorse ? 1.0f : 0.9f), 0.0f, 1.0f);
  S_MATRIX44 mWorld;
  uint8_t byShape = kBlobShapeRound;
  uint8_t bySize = 0;
  if (pActor->m_nActKind == kActKindHorse) {
    byShape = kBlobShapeElongated;
    // A radius of 95 gives 10.45, cut to size 10, which below becomes a length of 100 and a width
    // of 33.
    bySize = SizeOf(std::trunc(fRadius * 1.1f * 0.1f));
    // The yaw that, after the tilt, still points the horse's way on the slope.
    const float fYaw = pActor->m_fYaw;
    S_QUATERNION qProbe;
    const S_QUATERNION qYaw = YawOf(fYaw);
    QuatMultiply(&qProbe, &qTilt, &qYaw);
    // Tilting a yawed disc shifts its heading on the ground, so the error is measured on the probe
    // and added once: yaw 1.00 seen as 0.95 is turned to 1.05. The inner wrap matters near the
    // half turn, where 3.1 against -3.1 would otherwise count as 6.2 instead of -0.08.
    const float fTurned = WrapBlobAngle(fYaw + WrapBlobAngle(fYaw - HeadingOf(qProbe)));
    const S_QUATERNION qTurned = YawOf(fTurned);
    S_QUATERNION q;
    QuatMultiply(&q, &qTilt, &qTurned);
    mWorld = DiscMatrix(q, i, vAt);
  } else {
    bySize = SizeOf(std::trunc(fRadius * 0.1f));
    mWorld = DiscMatrix(qTilt, i, vAt);
  }
  const float fLength = static_cast<float>(bySize) * 10.0f;
  const float fWidth = byShape == kBlobShapeRound ? fLength : fLength * 0.33f;
  // The third value fades with height and the fourth does not: 225 above the ground, an actor on
  // foot gets 0.54 x 0.5 = 0.27 and 0.54.
  const float vParams[4] = {fWidth, fLength, fClamped * i, fClamped};
  Append(dwView, kBlobShadowActor, wOwner, byShape, bySize, mWorld, vParams);
}

void CActBlobShadows::AddItemShadow(uint32_t dwView, const CActItem* pItem) {
  if (pItem == nullptr) return;
  const auto wOwner = static_cast<uint16_t>(pItem->m_dwItemIndex);
  if (S_BLOB_SHADOW* pFound = Find(kBlobShadowItem, wOwner); pFound != nullptr) {
    pFound->byViewMask |= ViewBit(dwView);
    return;
  }
  if (!HasRoom(dwView) || !Finite3(pItem->m_vPos) || !std::isfinite(pItem->m_fBaseHeight)) return;
  // The disc lies at the item's base height, not at its own y, and no height fade applies; only
  // the item's alpha weakens the shadow.
  const S_VECTOR4 vAt{pItem->m_vPos[0], pItem->m_fBaseHeight, pItem->m_vPos[2], 1.0f};
  const float fAlpha = std::clamp(m_fDarkness * pItem->m_fAlpha, 0.0f, 1.0f);
  // clamp passes a NaN through, because its comparisons are all false, so the alpha is tested once
  // more after it.
  const float vParams[4] = {30.0f, 30.0f, std::isfinite(fAlpha) ? fAlpha : 0.0f, std::clamp(m_fDarkness, 0.0f, 1.0f)};
  Append(dwView, kBlobShadowItem, wOwner, kBlobShapeRound, 3, DiscMatrix(TiltOf(pItem->m_vGroundNormal), 1.0f, vAt),
         vParams);
}

void CActBlobShadows::AddProjectileShadow(uint32_t dwView, const CBullet* pProjectile) {
  if (pProjectile == nullptr) return;
  const uint16_t wOwner = pProjectile->m_bIndex;
  if (S_BLOB_SHADOW* pFound = Find(kBlobShadowProjectile, wOwner); pFound != nullptr) {
    pFound->byViewMask |= ViewBit(dwView);
    return;
  }
  if (!HasRoom(dwView) || !Finite3(pProjectile->m_vPos)) return;
  // Zeroed first, so anything the query leaves unwritten reads as height 0 or as a normal without
  // length, which TiltOf treats as up.
  S_GROUND_HIT hit{};
  GetGroundAt(pProjectile->m_vPos, &hit);
  float fOffset = 0.0f;
  switch (pProjectile->m_wType) {
    case 1:
    case 245: fOffset = 50.0f; break;
    case 2:
    case 246: fOffset = 100.0f; break;
    case 247: fOffset = 150.0f; break;
    default: break;
  }
  // The offset is taken off the height and also sets the size. Type 247 at 350 above the ground
  // counts as 200 high, giving (500 - 200) / 400 = 0.75, size 15 and length 150.
  const float i = Intensity(pProjectile->m_vPos[1] - fOffset - hit.fHeight, 500.0f, 400.0f);
  if (i < 0.0f) return;
  const auto bySize = static_cast<uint8_t>(std::trunc(fOffset * 0.1f));
  const float fLength = static_cast<float>(bySize) * 10.0f;
  const float fClamped = std::clamp(m_fDarkness, 0.0f, 1.0f);
  const float vParams[4] = {fLength, fLength, fClamped * i, fClamped};
  const S_VECTOR4 vAt{pProjectile->m_vPos[0], hit.fHeight, pProjectile->m_vPos[2], 1.0f};
  Append(dwView, kBlobShadowProjectile, wOwner, kBlobShapeRound, bySize, DiscMatrix(TiltOf(hit.vNormal), i, vAt),
         vParams);
}

void CActBlobShadows::Draw(uint32_t dwView, const S_MATRIX44& mViewProjection) {
  zeb2::CDX9GraphicsDevice* pDevice = m_pDevice;
  if (pDevice == nullptr) return;
  // Batched primitives must go out before the states change, or they would be drawn with the
  // shadow programs and blending. Nothing is restored at the end, so later draws have to set their
  // own states.
  if (pDevice->HasBatchPrimitives()) pDevice->FlushPrimitives();
  pDevice->SetVertexShader(m_pVertexProgram);
  pDevice->SetPixelShader(m_pPixelProgram);
  pDevice->SetAlphaBlendEnable(true);
  pDevice->SetAlphaTestEnable(true);
  pDevice->SetBlendMode(kBlobBlendAddAlpha);
  pDevice->SetAlphaFunc(kBlobCompareGreater, 0);
  const uint8_t byBit = ViewBit(dwView);
  for (uint32_t i = 0; i < m_dwCount && i < kCapacity; ++i) {
    const S_BLOB_SHADOW& e = m_aEntries[i];
    if ((e.byViewMask & byBit) == 0) continue;
    S_MATRIX44 mL2C;
    // The view-projection is the left operand; the product is not the same with the two swapped.
    Matrix44Multiply(&mL2C, &mViewProjection, &e.mWorld);
    if (m_pVertexProgram != nullptr) {
      if (m_hMatL2C != nullptr) m_pVertexProgram->SetMatrix(m_hMatL2C, mL2C.m);
      if (m_hShadowParams != nullptr) m_pVertexProgram->SetVector(m_hShadowParams, e.vParams);
    }
    pDevice->SetVertexDeclaration(m_pDeclaration);
    pDevice->SetStreamSource(0, m_pStream, kStride, 0);
    if (pDevice->HasBatchPrimitives()) pDevice->FlushPrimitives();
    pDevice->DrawPrimitive(kPrimitiveFan, 0, kVertexCount);
  }
}

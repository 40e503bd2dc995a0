// The stage placement file and the water placement file as the stage load binds them
// (each input is read as both), then every record the lookups give is read whole, the
// debris list walked for every part and the water tail's last byte read. What binds is
// then built as the battle load builds it: the group table, the placed objects (their
// frames, boxes, collision blocks, hash links and grid pieces) and the water surfaces,
// over a scene whose model sets and collision file are the fuzz seeds' (see
// placement_build_scene.h), and everything is given back afterwards. The built pieces'
// stage effect points then register with a stage effect manager as the view registers
// them (kind from the piece's material, a slot as owner), run a few frames over a host
// that gives every kind an effect and a sound, and are stopped and freed again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/core/game_heap.h"
#include "effect/stage/stage_effect_manager.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/scene/scene.h"
#include "stage/collision/coll_hash.h"
#include "stage/world/opl.h"
#include "stage/stage_build.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tests/fuzz/stage/placement_build_scene.h"

namespace {
uint32_t g_dwHeapFree = 0;
volatile uint32_t g_dwSink = 0;
zeb2::CScene* g_pBattleScene = nullptr;
std::vector<uint8_t> g_CollisionFile;

template <typename T>
void Touch(const T* p) {
  if (p == nullptr) return;
  uint8_t abyCopy[sizeof(T)];
  std::memcpy(abyCopy, p, sizeof(T));
  g_dwSink = g_dwSink + abyCopy[0] + abyCopy[sizeof(T) - 1];
}

// A hub stand-in for the stage effect manager: every kind has an effect type and a
// sound, every type one instance, one camera at the origin over flat ground.
class CFuzzEffectHost final : public Effect::IEffectManagerHost {
 public:
  uint32_t GetStageEffectType(uint32_t dwKind) const override { return dwKind < 64 ? 100 + dwKind : 255; }
  uint32_t GetStageEffectSound(uint32_t dwKind) const override { return dwKind < 64 ? dwKind : 255; }
  uint32_t GetFrameCounter() const override { return m_dwFrame; }
  uint32_t FindInstance(uint32_t dwType) override { return dwType & 0xFFFFu; }
  uint32_t TakeInstance(uint32_t dwType) override { return dwType & 0xFFFFu; }
  bool HasInstance(uint32_t dwHandle) override { return dwHandle >> 16 == 0; }
  bool IsInstanceRunning(uint32_t dwHandle) override { return dwHandle >> 16 == 0; }
  bool StartInstance(uint32_t dwHandle, const S_VECTOR4& v, float, uint32_t) override { return Sink(dwHandle, v); }
  bool StartInstanceWithMatrix(uint32_t dwHandle, const S_MATRIX44& m, float, uint32_t) override {
    return Sink(dwHandle, {m.m[12], m.m[13], m.m[14], 1.0f});
  }
  bool StartInstanceAtEmitterMatrix(uint32_t dwHandle, uint32_t, const S_MATRIX44& m, uint32_t) override {
    return Sink(dwHandle, {m.m[12], m.m[13], m.m[14], 1.0f});
  }
  void SetInstanceScale(uint32_t, float) override {}
  void SetInstanceTranslation(uint32_t dwHandle, const S_VECTOR4& v) override { Sink(dwHandle, v); }
  void StopInstance(uint32_t dwHandle, bool) override { Sink(dwHandle, {}); }
  bool PlayEffect(uint32_t dwType, const S_VECTOR4& v, const S_VECTOR4*, uint32_t) override { return Sink(dwType, v); }
  bool PlayEffectMatrix(uint32_t dwType, const S_MATRIX44& m, uint32_t) override {
    return Sink(dwType, {m.m[12], m.m[13], m.m[14], 1.0f});
  }
  int32_t GetStageNumber() const override { return fuzz::kPlacementBuildStage; }
  bool IsTimeStopped() const override { return false; }
  uint32_t GetPlayerCount() const override { return 1; }
  bool GetPlayerCamera(uint32_t, S_VECTOR4* pEye, S_VECTOR4* pTarget) const override {
    *pEye = {0.0f, 0.0f, 0.0f, 1.0f};
    *pTarget = {0.0f, 0.0f, 1.0f, 1.0f};
    return true;
  }
  float GetNearestViewDistance(const S_VECTOR4& v) const override {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  }
  S_VECTOR4 PlaceOnGround(const S_VECTOR4& v, float fOffset) const override { return {v.x, fOffset, v.z, v.w}; }
  uint32_t GetBoatCount() const override { return 0; }
  bool GetBoat(uint32_t, S_MATRIX44*, S_VECTOR4*) const override { return false; }
  uint32_t GetGimmickCount(uint32_t) const override { return 0; }
  bool GetGimmick(uint32_t, uint32_t, S_MATRIX44*, uint32_t*) const override { return false; }

  uint32_t m_dwFrame = 0;

 private:
  static bool Sink(uint32_t dwValue, const S_VECTOR4& v) {
    g_dwSink = g_dwSink + dwValue + (std::isfinite(v.x) ? 1u : 0u);
    return true;
  }
};

// The placed objects' stage effects: each piece's effect points as the view registers
// them (the piece's material as kind, a slot 0 to 79 as owner), and each object's
// action points with their angles as the gimmicks register theirs (the object type's
// kind number as kind, owners from 80 on).
void RunStageEffects(CStageScene* pScene) {
  CFuzzEffectHost host;
  Effect::CStageEffectManager manager(&host);
  manager.SelectStageFeatures();
  uint32_t dwOwner = 0;
  for (uint32_t i = 0; i < pScene->m_dwPlacedObjectCount && dwOwner < 80; ++i) {
    const S_STAGE_PIECE* pPiece = GetStagePieceOfCollPiece(pScene, i);
    if (pPiece == nullptr) continue;
    for (uint32_t k = 0; k < pPiece->placement.wEffectCount && dwOwner < 80; ++k, ++dwOwner)
      manager.Register(pPiece->placement.dwMaterial, pPiece->vCentre, {}, dwOwner);
  }
  dwOwner = 80;
  for (uint32_t i = 0; i < pScene->m_dwPlacedObjectCount; ++i) {
    const S_COLL_PIECE* pObject = &pScene->m_pPlacedObjects[i];
    const int16_t nPoints = GetPlacedObjectActionCount(pObject);
    const auto dwKind = static_cast<uint32_t>(GetStageObjectTypeField(pObject, 13));
    for (int16_t k = 0; k < nPoints && k < 4; ++k) {
      S_VECTOR4 vPoint{}, vAngles{}, vSecond{};
      if (GetPlacedObjectActionPoint(pObject, static_cast<uint32_t>(k), &vPoint, &vAngles, &vSecond))
        manager.Register(dwKind, vPoint, vAngles, dwOwner++);
    }
  }
  for (uint32_t f = 0; f < 31; ++f, ++host.m_dwFrame) {
    manager.UpdatePending();
    manager.Update();
    manager.UpdateStageFeatures();
    manager.UpdateBoatWakes();
  }
  for (uint32_t dw = 0; dw < dwOwner; ++dw) manager.StopByOwner(dw);
  manager.UpdatePending();
  for (uint32_t r = 0; r < Effect::kStageEffectRecordCount; ++r) {
    const Effect::S_STAGE_EFFECT& record = manager.GetRecord(r);
    // Only a kind-25 record off its stages is still waiting to start.
    fuzz::Require(record.dwKind >= Effect::kStageEffectKindCount ||
                      (record.dwKind == 25 && record.dwCounter == Effect::kStageEffectStartPending),
                  "a stopped stage effect record is still in use");
  }
}

// Whether x, y and z are finite and within ±fLimit.
bool Fits(const S_VECTOR4& v, float fLimit) {
  return std::fabs(v.x) <= fLimit && std::fabs(v.y) <= fLimit && std::fabs(v.z) <= fLimit;
}

// Builds what the holders bound, as the battle load does, and takes it down again.
void BuildAndRelease(bool bPlacement, bool bWater) {
  CStageScene* pScene = CStageScene::Get();
  const fuzz::SResourceMark mark = fuzz::MarkResources();
  if (bPlacement && BuildGroupTable(pScene) && BuildPlacedObjects(pScene, false)) {
    for (uint32_t i = 0; i < pScene->m_dwPlacedObjectCount; ++i) {
      if (const S_STAGE_PIECE* pPiece = GetStagePieceOfCollPiece(pScene, i)) Touch(pPiece);
    }
    RunStageEffects(pScene);
  }
  if (bWater) BuildWaterSurfaces(pScene);
  ReleaseStagePlacementBuffers(pScene);
  StageCollClearHash(&g_StageCollHash);
  fuzz::RequireResourcesBack(mark, "placement build");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*pArgv*/) {
  fuzz::UseGameHeap();
  g_pBattleScene = zeb2::CScene::Create(fuzz::UseDevice(), 1u << 20, nullptr);
  fuzz::Require(g_pBattleScene != nullptr, "no scene");
  COpl::Create();
  CFervr::Create();
  COplw::Create();
  CStageScene* pScene = CStageScene::Create();
  fuzz::Require(pScene != nullptr, "no stage scene");
  // The model sets and the collision file stay for every run, as for a whole battle.
  pScene->m_nStage = fuzz::kPlacementBuildStage;
  for (uint32_t dwSet = 0; dwSet < CStageScene::kModelSetCount; ++dwSet) {
    const std::vector<uint8_t> file = fuzz::PlacementBuildModelFile(dwSet);
    fuzz::Require(ReadStageModelFile(g_pBattleScene, file.data(), static_cast<uint32_t>(file.size()),
                                     &pScene->m_apModelSet[dwSet], &pScene->m_adwModelSetCount[dwSet]),
                  "a model set of the placement build did not load");
  }
  g_CollisionFile = fuzz::PlacementBuildCollisionFile();
  pScene->m_pCollisionFile = g_CollisionFile.data();
  pScene->m_dwCollisionFileSize = static_cast<uint32_t>(g_CollisionFile.size());
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  // The archive hands the stage an aligned block of exactly the file's size.
  uint8_t* pImage = static_cast<uint8_t*>(GameHeapAlloc(16, nSize == 0 ? 1 : nSize));
  fuzz::Require(pImage != nullptr, "no heap block for the input");
  if (nSize != 0) std::memcpy(pImage, pData, nSize);

  COpl* pOpl = COpl::Get();
  if (pOpl->BindSections(pImage, nSize)) {
    for (uint32_t i = 0; i < pOpl->m_nInstanceCount; ++i) {
      const S_OPL_INSTANCE* pInstance = pOpl->GetInstance(i);
      Touch(pInstance);
      fuzz::Require(Fits(pInstance->vPosition, kOplPositionLimit) && Fits(pInstance->vRotation, kOplAngleLimit),
                    "a bound instance's frame is beyond its bounds");
    }
    for (uint32_t g = 0; g < pOpl->m_nGroupCount; ++g) {
      const S_OPL_GROUP* pGroup = pOpl->GetGroup(g);
      Touch(pGroup);
      for (uint32_t m = 0; m < pGroup->dwMemberCount; ++m) {
        const S_OPL_MEMBER* pMember = pOpl->GetGroupMember(g, m);
        Touch(pMember);
        fuzz::Require(Fits(pMember->vScale, kOplScaleLimit) && Fits(pMember->vRotation, kOplAngleLimit) &&
                          Fits(pMember->vPosition, kOplPositionLimit),
                      "a bound member's frame is beyond its bounds");
      }
    }
    for (uint32_t p = 0; p < pOpl->m_nPartCount; ++p) {
      Touch(pOpl->GetPart(p));
      if (const uint32_t* pEntry = pOpl->FindDebrisEntry(p)) {
        for (uint32_t k = 0; k < pEntry[1]; ++k) g_dwSink = g_dwSink + pEntry[2 + k];
      }
    }
    for (uint64_t t = 0; t <= pOpl->m_nTypeLimit; ++t) Touch(pOpl->GetType(static_cast<uint32_t>(t)));
    fuzz::Require(pOpl->GetType(pOpl->m_nTypeLimit) != nullptr, "the type limit is not a type");
    if (pOpl->m_nLeadCount != 0) g_dwSink = g_dwSink + pOpl->m_pLeadRecords[48ull * pOpl->m_nLeadCount - 1];
    BuildAndRelease(true, false);
  }
  pOpl->BindSections(nullptr, 0);

  COplw* pOplw = COplw::Get();
  if (pOplw->BindImage(pImage, nSize)) {
    for (uint32_t i = 0; i < pOplw->m_nWaterCount; ++i) Touch(pOplw->GetWater(i));
    const uint8_t* pTail = CFervr::Get()->m_pTail;
    fuzz::Require(pTail != nullptr && pTail <= pImage + nSize, "the water tail lies outside the file");
    if (pTail < pImage + nSize) g_dwSink = g_dwSink + pImage[nSize - 1];
    BuildAndRelease(false, true);
  }
  pOplw->Release();

  GetGameHeap().Free(pImage);
  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "game heap memory leaked");
  return 0;
}

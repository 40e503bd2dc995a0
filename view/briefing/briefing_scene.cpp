/*
 * Loads one stage's briefing model of the battlefield and draws it with its bases, stage objects
 * and markers. Load reads the shader, textures, model sets, light and height map for the current
 * stage, and Unload gives them back in an order that respects who still points at what. For a
 * frame, BuildObjects and AddMarker fill a fixed pool of objects, Submit turns the pool into the
 * coordinator's draw list, and Draw renders that list, so they must run in this order. The object
 * pool and the draw records run in parallel: object i is drawn through record i.
 */
#include "view/briefing/briefing_scene.h"

#include <algorithm>
#include <cstring>

#include "app/core/background_job.h"
#include "app/game_flow.h"
#include "app/core/game_heap.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/shader.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/scene.h"
#include "view/core/archive_textures.h"
#include "view/core/view_set.h"
#include "view/core/view_stage_services.h"

namespace {

// Bytes a model image needs at the least: its file header.
constexpr uint32_t kMinModelBytes = sizeof(zeb2::S_M1G_FILE_HEADER);
constexpr S_VECTOR4 kNoMove{0.0f, 0.0f, 0.0f, 0.0f};

// The moving gimmicks of stage 7: how far and which way each travels at full progress.
struct SGimmickTravel {
  float fScale;
  S_VECTOR4 vDirection;
};
constexpr SGimmickTravel kStage7Gimmicks[5] = {
    {150.0f, {1.0f, 0.0f, 0.0f, 0.0f}},  {110.0f, {-1.0f, 0.0f, 0.0f, 0.0f}}, {50.0f, {1.0f, 0.0f, 0.0f, 0.0f}},
    {100.0f, {0.0f, 0.0f, -1.0f, 0.0f}}, {190.0f, {-1.0f, 0.0f, 0.0f, 0.0f}},
};
// A gimmick in this state is gone.
constexpr int32_t kGimmickGone = 5;

IViewStageServices* Services() { return GetViewStageServices(); }
bool EventHolds(int32_t nEvent) { return Services() != nullptr && Services()->TestStageEvent(nEvent); }
uint32_t StageFlags() { return Services() != nullptr ? Services()->GetBattleStageFlags() : 0u; }
int32_t SavedValue(uint32_t i) { return Services() != nullptr ? Services()->GetSavedStageValue(i) : 0; }

}  // namespace

bool CheckBriefingHeightMap(const uint8_t* pbyFile, uint32_t dwSize) {
  if (pbyFile == nullptr || dwSize < sizeof(S_BRIEFING_HEIGHT_HEAD)) return false;
  S_BRIEFING_HEIGHT_HEAD head;
  std::memcpy(&head, pbyFile, sizeof(head));
  if (head.wWidth == 0 || head.wDepth == 0) return false;
  // One byte per cell, multiplied in 64 bits so that large sides cannot wrap to a small product
  // and pass. Empty sides are refused above because the lookup takes the count minus 1.
  const uint64_t nCells = static_cast<uint64_t>(head.wWidth) * head.wDepth;
  return nCells <= dwSize - sizeof(head);
}

// The map must have passed CheckBriefingHeightMap, as no size is known here. A cell covers 10 x 10
// units and the rows follow z: x = 257, z = 31 reads column 25 of row 3, at 3 * width + 25 after
// the header. The byte is signed, so 0xFF is a height of -1.
float GetBriefingMapHeight(const uint8_t* pbyMap, float x, float z) {
  S_BRIEFING_HEIGHT_HEAD head;
  std::memcpy(&head, pbyMap, sizeof(head));
  // Truncated toward zero, then kept on the map (a point far off it takes the edge).
  auto cell = [](float f, uint32_t dwCount) {
    const float fMax = static_cast<float>(dwCount - 1);
    // Clamped while still a float, since casting a negative, huge or NaN value to an unsigned
    // integer is undefined.
    return f > 0.0f ? (f < fMax ? f : fMax) : 0.0f;  // NaN takes the first cell
  };
  const float fColumn = cell(x * 0.1f, head.wWidth);
  const float fRow = cell(z * 0.1f, head.wDepth);
  const uint32_t c = static_cast<uint32_t>(fColumn);
  const uint32_t r = static_cast<uint32_t>(fRow);
  return static_cast<float>(static_cast<int8_t>(pbyMap[sizeof(head) + static_cast<size_t>(r) * head.wWidth + c]));
}

CBriefingScene::CBriefingScene() { m_dwAlphaRef = 0; }

CBriefingScene::~CBriefingScene() { Unload(); }

const SIndexedRef* CBriefingScene::GetModelEntry(uint32_t dwSet, uint32_t i) const {
  // A valid entry may still have a null pRef, left by a model that could not be read; Submit
  // checks for that.
  if (dwSet >= kSetCount || m_apModelSet[dwSet] == nullptr || i >= m_adwModelCount[dwSet]) return nullptr;
  return &m_apModelSet[dwSet][i];
}

// --- loading ---------------------------------------------------------------------------

bool CBriefingScene::LoadShader() {
  CBattleViewSet* pSet = GetBattleViewSet();
  zeb2::CScene* pScene = pSet != nullptr ? pSet->m_pBriefingScene : nullptr;
  if (pScene == nullptr || pScene->GetDevice() == nullptr || m_dwKeptCount >= 2) return false;
  uint32_t dwSize = 0;
  uint8_t* pbyFile = LoadArchiveFile(kBriefingShader, &dwSize);
  if (pbyFile == nullptr) return false;
  zeb2::CByteArrayInputStream stream;
  if (stream.Open(pbyFile, 0, dwSize)) {
    // Loading runs as a background job, so use of the device is bracketed here and around each
    // model.
    BeginJobDeviceAccess();
    m_pShader = zeb2::LoadStandardShader(pScene->GetDevice(), &stream);
    EndJobDeviceAccess();
  }
  if (m_pShader == nullptr) {
    // The file is not yet among the kept ones, so Unload would not free it.
    GetGameHeap().Free(pbyFile);
    return false;
  }
  // The shader reads its library where it lies: the file stays until the unload.
  m_apbyKept[m_dwKeptCount] = pbyFile;
  m_adwKeptSize[m_dwKeptCount] = dwSize;
  ++m_dwKeptCount;
  pScene->SetLayerList(0, m_pShader);
  pScene->SetLayerName(0, "STD");
  // The coordinator's buffer comes from the engine's allocator: the briefing scene's
  // own block is its scene heap.
  if (!SetupStageCoordinatorBuffers(this, zeb2::CDX9System::GetAllocator(), kRecordCount, kObjectCount)) {
    return false;
  }
  // Tells Submit that it may run and Unload that there are buffers to release.
  m_bBuffersSet = true;
  m_pEntryWords = static_cast<uint32_t*>(GameHeapAlloc(16, kEntryListWords * sizeof(uint32_t)));
  m_pWork = GameHeapAlloc(16, kWorkBytes);
  // If just one of the two blocks was allocated, it stays in its member and Unload frees it.
  if (m_pEntryWords == nullptr || m_pWork == nullptr) return false;
  zeb2::InitEntryBuffer(&m_EntryList, m_pEntryWords, kEntryListWords * sizeof(uint32_t));
  return true;
}

bool CBriefingScene::LoadTextures() {
  // Ground and base textures have one file per stage, in stage order; the marker texture is shared
  // by all stages.
  const uint32_t adwFile[kSetCount] = {kBriefingGroundTexture + m_dwStage, kBriefingBaseTexture + m_dwStage,
                                       kBriefingMarkerTexture};
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  for (uint32_t i = 0; i < kSetCount; ++i) {
    bool bFileRead = false;
    zeb2::CDX9TexContext* pSet = LoadArchiveTextureSet(pDevice, adwFile[i], &bFileRead);
    // Only an unread file fails the load.
    if (!bFileRead) return false;
    // A texture the reader refuses leaves the slot empty: its models draw nothing.
    if (m_apTexture[i] != nullptr) zeb2::CDX9System::ReleaseResource(m_apTexture[i]);
    m_apTexture[i] = pSet;
  }
  return true;
}

bool ReadBriefingModelSet(zeb2::CScene* pScene, const uint8_t* pbyFile, uint32_t dwSize, SIndexedRef** ppEntries,
                          uint32_t* pdwCount) {
  *ppEntries = nullptr;
  *pdwCount = 0;
  if (pScene == nullptr || pbyFile == nullptr || dwSize < sizeof(S_BRIEFING_MODEL_SET_HEAD)) return false;
  S_BRIEFING_MODEL_SET_HEAD head{};
  std::memcpy(&head, pbyFile, sizeof(head));
  // A count the file cannot hold is a damaged file, not a reason to allocate.
  const uint32_t dwBody = dwSize - static_cast<uint32_t>(sizeof(head));
  // Dividing the body size avoids the overflow that multiplying a damaged count could cause.
  if (head.dwCount > dwBody / kMinModelBytes) return false;
  // An empty set is valid: it succeeds with a null list and count 0.
  if (head.dwCount == 0) return true;
  auto* pEntries = static_cast<SIndexedRef*>(GameHeapAlloc(16, head.dwCount * sizeof(SIndexedRef)));
  if (pEntries == nullptr) return false;
  // Cleared before any model is read, so that a release halfway through meets null references and
  // skips them.
  for (uint32_t i = 0; i < head.dwCount; ++i) pEntries[i] = SIndexedRef{};
  zeb2::CByteArrayInputStream stream;
  // The models lie back to back, and each load goes on where the one before it stopped.
  stream.Open(pbyFile, sizeof(head), dwBody);
  for (uint32_t i = 0; i < head.dwCount; ++i) {
    BeginJobDeviceAccess();
    zeb2::CModelData* pModel = pScene->LoadModelData(&stream, true);
    EndJobDeviceAccess();
    if (pModel == nullptr) {
      // A set that ends inside a model is cut short; a model refused with bytes after
      // it leaves the rest of the set empty, since where the next one starts is lost.
      if (stream.GetRemaining() == 0) {
        ReleaseBriefingModelSet(pEntries, head.dwCount);
        return false;
      }
      // The set still succeeds with its full count; the entries from here on keep null references.
      break;
    }
    pEntries[i].pRef = pModel;
    pEntries[i].nValue = static_cast<int32_t>(i);
  }
  *ppEntries = pEntries;
  *pdwCount = head.dwCount;
  return true;
}

void ReleaseBriefingModelSet(SIndexedRef* pEntries, uint32_t dwCount) {
  if (pEntries == nullptr) return;
  for (uint32_t i = 0; i < dwCount; ++i) {
    if (pEntries[i].pRef != nullptr) zeb2::CDX9System::ReleaseResource(pEntries[i].pRef);
  }
  GetGameHeap().Free(pEntries);
}

// Overwrites the slot without releasing what it held, so the caller empties it first, as Load
// does. The file buffer is freed on success and on failure alike.
bool CBriefingScene::LoadModelSet(uint32_t dwSet, uint32_t dwFileId) {
  CBattleViewSet* pViewSet = GetBattleViewSet();
  zeb2::CScene* pScene = pViewSet != nullptr ? pViewSet->m_pBriefingScene : nullptr;
  if (pScene == nullptr) return false;
  uint32_t dwSize = 0;
  uint8_t* pbyFile = LoadArchiveFile(dwFileId, &dwSize);
  if (pbyFile == nullptr) return false;
  const bool bOk = ReadBriefingModelSet(pScene, pbyFile, dwSize, &m_apModelSet[dwSet], &m_adwModelCount[dwSet]);
  GetGameHeap().Free(pbyFile);
  return bOk;
}

void CBriefingScene::ReleaseModelSet(uint32_t dwSet) {
  ReleaseBriefingModelSet(m_apModelSet[dwSet], m_adwModelCount[dwSet]);
  m_apModelSet[dwSet] = nullptr;
  m_adwModelCount[dwSet] = 0;
}

// The stage number is checked before it is used as an offset into file numbers and light records.
// A step that fails returns at once and leaves what is already loaded in the members, for Unload
// to free.
bool CBriefingScene::Load() {
  if (m_byLoaded != 0) return true;
  if (!LoadShader()) return false;
  const CGameFlow* pFlow = GetGameFlow();
  const int32_t nStage = pFlow != nullptr ? pFlow->m_iStage : -1;
  if (nStage < 0 || nStage >= static_cast<int32_t>(kBriefingStageCount)) return false;
  m_dwStage = static_cast<uint32_t>(nStage);
  if (!LoadTextures()) return false;
  const uint32_t adwSetFile[kSetCount] = {kBriefingGroundSet + m_dwStage, kBriefingBaseSet + m_dwStage,
                                          kBriefingMarkerSet};
  for (uint32_t i = 0; i < kSetCount; ++i) {
    if (m_apModelSet[i] != nullptr) ReleaseModelSet(i);
    if (!LoadModelSet(i, adwSetFile[i])) return false;
  }
  uint32_t dwLightSize = 0;
  m_pLightFile = LoadArchiveFile(kBriefingLight, &dwLightSize);
  // The file holds one record for each stage; checking room for all of them keeps the read at
  // m_dwStage below inside it.
  if (m_pLightFile == nullptr || dwLightSize < kBriefingStageCount * sizeof(S_BRIEFING_LIGHT_RECORD)) return false;
  uint32_t dwMapSize = 0;
  m_pHeightMap = LoadArchiveFile(kBriefingHeightMap + m_dwStage, &dwMapSize);
  if (!CheckBriefingHeightMap(m_pHeightMap, dwMapSize)) return false;

  zeb2::CSceneContext::MakeDirectionalLight(m_avLight, 0.0f, 0.0f, 10000.0f, S_VECTOR4{1.0f, 1.0f, 1.0f, 0.0f});
  const S_VECTOR4 vEye{300.0f, 200.0f, 1200.0f, 1.0f};
  const S_VECTOR4 vTarget{300.0f, 100.0f, 300.0f, 1.0f};
  m_Camera.Setup(&vEye, &vTarget, zeb2::GetVec4UnitY(), 0.0f, 0.61086524f, 64.0f, 10000.0f, 1.7777778f, 0.0f);
  m_Camera.m_fZoom = 1.0f;
  m_Camera.Update(true, true);

  S_BRIEFING_LIGHT_RECORD record;
  // Copied out, so the record's place in the file need not be aligned.
  std::memcpy(&record, m_pLightFile + m_dwStage * sizeof(record), sizeof(record));
  CBattleViewSet* pSet = GetBattleViewSet();
  if (pSet != nullptr && pSet->m_pBriefingContext != nullptr) {
    pSet->m_pBriefingContext->SetDirectionalLights(2, record.avLight);
    pSet->m_pBriefingContext->SetAmbientColor(record.vAmbient);
  }
  // Set last, so Draw does nothing until everything is in place.
  m_byLoaded = 1;
  return true;
}

// Works after a full or a partial load, and again from the destructor, because each member is
// reset once its resource is gone.
void CBriefingScene::Unload() {
  m_byLoaded = 0;
  for (CStageModelObject& record : m_aDrawRecord) {
    // The draw records refer to models and textures, so they let go before the sets and textures
    // are released.
    record.ReleaseResources();
    record.pBoundWorld = nullptr;
  }
  m_dwObjectsUsed = 0;
  GetGameHeap().Free(m_pHeightMap);
  GetGameHeap().Free(m_pLightFile);
  m_pHeightMap = nullptr;
  m_pLightFile = nullptr;
  for (uint32_t i = 0; i < kSetCount; ++i) ReleaseModelSet(i);
  for (zeb2::CDX9TexContext*& pTexture : m_apTexture) {
    if (pTexture != nullptr) zeb2::CDX9System::ReleaseResource(pTexture);
    pTexture = nullptr;
  }
  GetGameHeap().Free(m_pWork);
  GetGameHeap().Free(m_pEntryWords);
  m_pWork = nullptr;
  m_pEntryWords = nullptr;
  m_EntryList = zeb2::S_SG_ENTRY_BUFFER{};
  if (m_pShader != nullptr) {
    CBattleViewSet* pSet = GetBattleViewSet();
    zeb2::CScene* pScene = pSet != nullptr ? pSet->m_pBriefingScene : nullptr;
    // The scene is detached from the shader before the release, and only if its layer still holds
    // this one; otherwise it would keep a pointer to a released shader. A shader in use is ended
    // first.
    if (pScene != nullptr && pScene->GetLayerShader(0) == m_pShader) {
      if (pScene->GetCurrentShader() == m_pShader) pScene->EndCurrentShader();
      pScene->SetLayerList(0, nullptr);
    }
    zeb2::CDX9System::ReleaseResource(m_pShader);
    m_pShader = nullptr;
  }
  // The shader read its library from these files; they go after it.
  for (uint32_t i = 0; i < m_dwKeptCount && i < 2; ++i) {
    GetGameHeap().Free(m_apbyKept[i]);
    m_apbyKept[i] = nullptr;
    m_adwKeptSize[i] = 0;
  }
  m_dwKeptCount = 0;
  if (m_bBuffersSet) zeb2::ReleasePrimSetBuffers(&m_Set);
  m_bBuffersSet = false;
}

// --- the frame's objects ------------------------------------------------------------------

CBriefingObject* CBriefingScene::TakeObject() {
  // A full pool yields null, and the callers then drop the object.
  if (m_dwObjectsUsed >= kObjectCount) return nullptr;
  return &m_aObject[m_dwObjectsUsed++];
}

void CBriefingScene::AddGroundEntry(uint32_t k, float fAlpha, const S_VECTOR4& vMove) {
  const SIndexedRef* pEntry = GetModelEntry(kSetGround, k);
  // An entry the set does not have is skipped before a pool slot is taken, so callers can name
  // entries without checking the count.
  if (pEntry == nullptr) return;
  CBriefingObject* pObject = TakeObject();
  if (pObject == nullptr) return;
  Matrix44SetTranslation(&pObject->m_mWorld, &vMove);
  pObject->m_fAlpha = fAlpha;
  pObject->m_dwSet = kSetGround;
  pObject->m_pModel = pEntry;
}

void CBriefingScene::AddSavedStateEntries(float fAlpha) {
  const uint32_t n = m_adwModelCount[kSetGround];
  const uint32_t dwStates = Services() != nullptr ? Services()->GetSavedStageStateCount() : 0u;
  // Model k belongs to saved state k - 1, since entry 0 is the ground itself, which BuildObjects
  // adds. Without services the state count is 0 and the loop ends before Services() is used.
  for (uint32_t k = 1; k < n; ++k) {
    // Only states the section holds are read.
    if (k - 1 >= dwStates) break;
    const int32_t nState = Services()->GetSavedStageState(k - 1);
    // Only states 0 and 4 show their model.
    if (nState == 0 || nState == 4) AddGroundEntry(k, fAlpha, kNoMove);
  }
}

void CBriefingScene::AddMovingGimmicks(float fAlpha, bool bSaved) {
  const uint32_t n = m_adwModelCount[kSetGround];
  IViewStageServices* pServices = Services();
  if (pServices == nullptr) return;
  // The table knows five gimmicks; a ground set with more entries draws no more.
  for (uint32_t k = 0; k + 1 < n && k < 5; ++k) {
    float p = 0.0f;
    int32_t nState = 0;
    const bool bKnown = bSaved ? pServices->GetSavedGimmickProgress(k, &p, &nState)
                               : pServices->GetGimmickProgress(k, &p, &nState);
    if (!bKnown) continue;
    // In a running battle a gimmick that is gone is not drawn. From a save this holds only for the
    // fifth; the first four are drawn in any state.
    const bool bDrawn = bSaved ? (k < 4 || nState != kGimmickGone) : nState != kGimmickGone;
    if (!bDrawn) continue;
    const SGimmickTravel& t = kStage7Gimmicks[k];
    // Progress scales the travel: gimmick 1 at 0.5 moves by 0.5 * 110 * -1 = -55 along x.
    const S_VECTOR4 vMove{p * t.fScale * t.vDirection.x, p * t.fScale * t.vDirection.y,
                          p * t.fScale * t.vDirection.z, 0.0f};
    AddGroundEntry(k + 1, fAlpha, vMove);
  }
}

// Chooses the extra ground models by stage and by where the state can be read: stage events during
// the battle, saved values in a resumed briefing, and stage flags in some of the cases. A stage
// not listed shows only its ground and bases.
void CBriefingScene::AddStageObjects(float fAlpha) {
  const CGameModeState& mode = GetGameModeState();
  const bool bBriefing = mode.TestFlags(kGameModeFlagBriefing);
  const bool bResume = mode.TestFlags(kGameModeFlagResume);
  // 0: the battle is on; 1: its briefing; 2: the briefing of a resumed interim save.
  const int iCase = !bBriefing ? 0 : (bResume ? 2 : 1);
  const uint32_t n = m_adwModelCount[kSetGround];
  auto raised = [](float h) { return S_VECTOR4{0.0f, h, 0.0f, 0.0f}; };
  switch (m_dwStage) {
    case 0:
    case 3:
    case 10:
      if (iCase == 2) {
        // A resumed save decides by its stored states alone, so entry 2 of stage 0, present in the
        // other two cases, is not added here unless its state says so.
        AddSavedStateEntries(fAlpha);
      } else if (m_dwStage == 0) {
        AddGroundEntry(2, fAlpha, kNoMove);
        if (iCase == 0 && EventHolds(1)) AddGroundEntry(1, fAlpha, kNoMove);
      } else if (m_dwStage == 3) {
        if (iCase == 0 && EventHolds(1)) AddGroundEntry(1, fAlpha, kNoMove);
      } else if (iCase == 0) {
        if (EventHolds(1)) AddGroundEntry(1, fAlpha, kNoMove);
        if (EventHolds(3)) AddGroundEntry(2, fAlpha, kNoMove);
      } else {
        // In a new briefing no events are asked; the stage flags stand in, bit 0 for entry 1 and
        // bit 1 for entry 2.
        if ((StageFlags() & 1u) != 0) AddGroundEntry(1, fAlpha, kNoMove);
        if ((StageFlags() & 2u) != 0) AddGroundEntry(2, fAlpha, kNoMove);
      }
      break;
    case 2:
    case 12: {
      const float h = m_dwStage == 2 ? 4.0f : 5.0f;
      const bool bRaised = iCase == 0 ? EventHolds(1) : (iCase == 2 && SavedValue(0) == 2);
      // The model is drawn in every case and only its height changes: 4 units up on stage 2 and 5
      // on stage 12. A new briefing leaves it down.
      AddGroundEntry(1, fAlpha, bRaised ? raised(h) : kNoMove);
      break;
    }
    case 7:
      // A new briefing has no progress to read, so every gimmick stands at its starting point.
      if (iCase == 1) {
        for (uint32_t k = 1; k < n; ++k) AddGroundEntry(k, fAlpha, kNoMove);
      } else {
        AddMovingGimmicks(fAlpha, iCase == 2);
      }
      break;
    case 13:
      if ((StageFlags() & 1u) != 0) AddGroundEntry(1, fAlpha, kNoMove);
      break;
    case 14:
      if ((iCase == 0 && EventHolds(1)) || (iCase == 2 && SavedValue(1) == 1)) AddGroundEntry(1, fAlpha, kNoMove);
      break;
    default:
      break;
  }
}

// The ground goes in first, then the bases, then the stage objects, so if the pool runs full the
// later ones are lost.
void CBriefingScene::BuildObjects(float fAlpha) {
  AddGroundEntry(0, fAlpha, kNoMove);
  const CBattleState* pState = GetBattleState();
  // Base models come in threes, one for each side; an incomplete group at the end is ignored by
  // the division.
  const uint32_t dwBases = m_adwModelCount[kSetBase] / 3;
  for (uint32_t b = 0; b < dwBases; ++b) {
    uint32_t v = 0;
    if (b < kBaseCount && pState != nullptr) {
      const S_BASE& base = pState->m_Base[b];
      // A base without an owner (side 3) keeps the neutral variant rather than
      // showing the next base's model.
      if (base.m_dwKind < 2 && base.m_dwSide < 3) v = base.m_dwSide;
    }
    // With v kept in 0 to 2 the index stays inside the base's own group: base 2 on side 1 takes
    // entry 3 * 2 + 1 = 7.
    const SIndexedRef* pEntry = GetModelEntry(kSetBase, 3 * b + v);
    // The entry is looked up first, so a missing model uses no pool slot.
    CBriefingObject* pObject = pEntry != nullptr ? TakeObject() : nullptr;
    if (pObject == nullptr) continue;
    Matrix44SetTranslation(&pObject->m_mWorld, &kNoMove);
    pObject->m_fAlpha = fAlpha;
    pObject->m_dwSet = kSetBase;
    pObject->m_pModel = pEntry;
  }
  AddStageObjects(fAlpha);
}

// The w of the colour is the marker's alpha.
void CBriefingScene::AddMarker(const S_VECTOR4& vPosition, const S_VECTOR4& vAngles, const S_VECTOR4& vScale,
                               const S_VECTOR4& vColour, uint32_t dwMarker) {
  CBriefingObject* pObject = TakeObject();
  if (pObject == nullptr) return;
  ComposeScaleRotateTranslate(&pObject->m_mWorld, &vScale, &vAngles, &vPosition);
  pObject->m_fAlpha = vColour.w;
  pObject->m_afColour[0] = vColour.x;
  pObject->m_afColour[1] = vColour.y;
  pObject->m_afColour[2] = vColour.z;
  pObject->m_dwSet = kSetMarker;
  // May be null for an unknown marker; Submit then skips the object.
  pObject->m_pModel = GetModelEntry(kSetMarker, dwMarker);
}

void CBriefingScene::Submit() {
  if (m_pEntryWords == nullptr || !m_bBuffersSet) return;
  // Remembers the list's fill level, restored at the end so that the words taken do not add up
  // from frame to frame.
  const zeb2::S_SG_ENTRY_BUFFER mark = m_EntryList;
  if (zeb2::TakeEntryWords(&m_EntryList, kFrameHeaderWords) != nullptr &&
      zeb2::SceneCoordinatorBeginFrame(this, &m_EntryList)) {
    for (uint32_t i = 0; i < m_dwObjectsUsed && i < kObjectCount; ++i) {
      const CBriefingObject& object = m_aObject[i];
      CStageModelObject& record = m_aDrawRecord[i];
      // An empty entry (a model the reader refused) draws nothing.
      zeb2::CResource* pRef = object.m_pModel != nullptr ? object.m_pModel->pRef : nullptr;
      if (pRef == nullptr) {
        // The record may still hold a model from an earlier frame, so it is released rather than
        // just skipped.
        record.ReleaseModels();
        continue;
      }
      auto* pModel = static_cast<zeb2::CModelData*>(pRef);
      zeb2::CDX9TexContext* pTexture = m_apTexture[object.m_dwSet < kSetCount ? object.m_dwSet : 0];
      // Records live on between frames; binding is repeated only when the slot's model or texture
      // has changed.
      if (record.pModelData != pModel || record.pTextureList != pTexture) BindStageModel(&record, pModel, pTexture);
      record.m_dwObjectFlags = 0;
      // Points into the object pool instead of copying, so the object's matrix must not be changed
      // until the list has been drawn.
      record.pBoundWorld = &object.m_mWorld;
      record.m_afColour[0] = object.m_afColour[0];
      record.m_afColour[1] = object.m_afColour[1];
      record.m_afColour[2] = object.m_afColour[2];
      record.m_afColour[3] = object.m_fAlpha;
      zeb2::SceneCoordinatorPushModelAtBucket(this, &record, 0, 0, 0, 0, 0, record.m_afColour);
    }
  }
  zeb2::SceneCoordinatorBuildDrawList(this);
  // Every word this frame took goes back; the draw list stays readable until the next
  // frame takes them again.
  m_EntryList.pCursor = mark.pCursor;
  m_EntryList.dwUsed = mark.dwUsed;
}

void CBriefingScene::Draw() {
  CBattleViewSet* pSet = GetBattleViewSet();
  if (m_byLoaded == 0 || pSet == nullptr || pSet->m_pBriefingScene == nullptr) return;
  zeb2::CScene* pScene = pSet->m_pBriefingScene;
  // If the scene does not begin, End is not called either.
  if (!pScene->Begin(&m_Camera, nullptr, pSet->m_pBriefingContext)) return;
  SceneCoordinatorDrawAlphaTested(this, pScene);
  pScene->End();
}

// Only x and z are used; without a height map the answer is 0.
float CBriefingScene::GetHeightAt(const S_VECTOR4& vPoint) const {
  if (m_pHeightMap == nullptr) return 0.0f;
  return GetBriefingMapHeight(m_pHeightMap, vPoint.x, vPoint.z);
}

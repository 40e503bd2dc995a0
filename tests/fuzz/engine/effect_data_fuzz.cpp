// Two modes, told apart by the input's first four bytes.
//
// Effect definition files ("XF1G") through CEffectData::Load, the reader the effect
// hub hands every definition to. A file that loads is then walked as the effect engine
// walks it in place (every container entry, every effect record's head and payload
// size), and every read must stay inside the copy: the loader's check is what lets the
// engine trust the image. An effect object is then built from it and played as the
// particle effects it holds: 60 frames of each effect's two step halves,
// the object submitted into a display list drawn on the recording device, every effect
// stopped, 120 frames more, the object destroyed; after both runs of frames every
// effect's image must hold as loaded every byte that its classes say nothing writes.
// Every run gives its blocks back to the allocator.
//
// Element records (inputs starting "ELM" and a family byte: 0 shape, 1 frame animation,
// 2 parameter track, 3 value source; then a u32 seed; the record at offset 8, the whole
// input its effect data): the record is checked as its owners check it, against a
// particle-sized target and context, and when accepted it is run: shapes bound, sampled,
// tested and prepared; frame animations started and advanced; tracks initialised,
// bound to a unit, applied for 30 steps (curves evaluated through them; a followed field
// may lead anywhere in the input's copy), queried and finished; value sources bound, valued, updated and released. Every read and write
// must stay inside the input's copy, the particle and the unit. Units (family 4) that
// pass their checks get particle blocks from the heap and a shared pool, spawn,
// update, submit, purge, take value commands, reset and give every block back; the
// pools' poisoning makes a read of a freed particle fail under AddressSanitizer.
//
// Hand-laid images (family 5: three u32 counts of units, spawn links and emitters, at
// most 8 each, their records' offsets from the image start, then the image): records
// that pass their checks, and whose run-time writes stay apart from what the others
// rely on, are run as the particle effect runs them: units get blocks, links and
// emitters are reset, then steps (pre-step, unit update, emission, submit), bursts,
// spawns at given transforms and value commands to both, a reset, and every block back.
#include <cstddef>
#include <cstdint>

#include <cstring>
#include <new>
#include <vector>

#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_element_validator.h"
#include "engine/effect/element/effect_frame_animation.h"
#include "engine/effect/element/effect_shape.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/element/effect_value_source.h"
#include "engine/effect/element/effect_write_gate.h"
#include "engine/effect/emit/effect_emit_validator.h"
#include "engine/effect/emit/effect_emitter.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/effect_data.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/object/effect.h"
#include "engine/effect/object/effect_param.h"
#include "engine/effect/object/effect_spawn_budget.h"
#include "engine/effect/objects/effect_container.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/effect/unit/effect_attribute.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/effect/unit/effect_unit_validator.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/byte_reader.h"
#include "engine/system/memory_allocator.h"
#include "platform/memory.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

constexpr size_t kRegionBytes = 8u << 20;

zeb2::CMemoryAllocator* g_pHeap = nullptr;
zeb2::CEffectSystem* g_pSystem = nullptr;
zeb2::CDX9EffectDisplayList* g_pList = nullptr;
zeb2::S_CAMERA g_Camera{};

// One frame of an object: every particle effect of every container stepped in its two
// halves (the game thread's, then the worker's), then submitted into the display list,
// which is drawn.
void PlayFrame(zeb2::CEffectObject* pObject, float fDt) {
  for (uint32_t i = 0; i < pObject->GetContainerCount(); ++i) {
    zeb2::CEffectContainer* pContainer = pObject->GetContainer(i);
    for (uint32_t j = 0; j < g_pSystem->GetUnitCount(pContainer); ++j) {
      zeb2::CParticleEffect* pEffect = g_pSystem->GetUnitEffect(pContainer, j);
      g_pSystem->AdvanceParticleEffect(pEffect, fDt);
      g_pSystem->UpdateParticleEffect(pEffect, fDt);
    }
  }
  fuzz::Require(g_pSystem->BeginFrameAndKeep(g_pList, &g_Camera, nullptr, nullptr), "a display list refused a frame");
  zeb2::CEffectObject::Submit(g_pList, pObject);
  g_pSystem->EndRegistration(g_pList);
  g_pSystem->ReleaseCurrentList();
  g_pSystem->DrawDisplayList(g_pList, nullptr, 0);
}

// Every particle effect of the object kept the bytes of its image that nothing may write
// at run time (what the check classed neither the engine's own nor a value) as loaded.
void RequireKeptBytes(zeb2::CEffectObject* pObject) {
  for (uint32_t i = 0; i < pObject->GetContainerCount(); ++i) {
    zeb2::CEffectContainer* pContainer = pObject->GetContainer(i);
    for (uint32_t j = 0; j < g_pSystem->GetUnitCount(pContainer); ++j) {
      const zeb2::CParticleEffect* pEffect = g_pSystem->GetUnitEffect(pContainer, j);
      const zeb2::S_EFFECT_WRITE_GATE& gate = pEffect->GetWriteGate();
      fuzz::Require(gate.pClasses != nullptr, "a checked definition's effect without the classes of its image");
      fuzz::Require(zeb2::EffectImageFirstKeptByteChanged(pEffect->GetImage(), pEffect->GetLoadedImage(), gate.pClasses,
                                                          gate.dwSize) == gate.dwSize,
                    "a run-time write changed a byte of the image that nothing may write");
    }
  }
}

// The file as an effect object: 60 frames, every effect stopped, 120 frames more.
void PlayObject(const zeb2::CEffectData* pData) {
  zeb2::S_EFFECT_BUDDY_BLOCK* pShared = zeb2::EffectBuddyCreate(g_pHeap, 1u << 18);
  fuzz::Require(pShared != nullptr, "no shared pool");
  zeb2::CEffectObject* pObject = zeb2::CEffectObject::Create(pData, nullptr, g_pHeap, pShared, 0);
  if (pObject != nullptr) {  // null: a heap too full for a very large definition
    for (int nStep = 0; nStep < 60; ++nStep) PlayFrame(pObject, 1.0f / 30.0f);
    RequireKeptBytes(pObject);
    for (uint32_t i = 0; i < pObject->GetContainerCount(); ++i) {
      zeb2::CEffectContainer* pContainer = pObject->GetContainer(i);
      for (uint32_t j = 0; j < g_pSystem->GetUnitCount(pContainer); ++j)
        pContainer->GetEffect(static_cast<int32_t>(j))->Stop();
    }
    for (int nStep = 0; nStep < 120; ++nStep) PlayFrame(pObject, 1.0f / 30.0f);
    RequireKeptBytes(pObject);
    pObject->Release();
  }
  zeb2::EffectBuddyDestroy(pShared);
}

// What the engine reads of a loaded image, each read checked against its end.
void WalkImage(const zeb2::CEffectData* pData) {
  const uint8_t* pImage = pData->GetData();
  const uint32_t dwSize = pData->GetDataSize();
  auto inside = [&](const uint8_t* p, size_t n) {
    fuzz::Require(p >= pImage && static_cast<size_t>(p - pImage) <= dwSize && n <= dwSize - size_t(p - pImage),
                  "a read of a loaded effect image passes its end");
  };
  inside(pImage, sizeof(zeb2::S_EFFECT_FILE_HEADER));
  const uint32_t dwCount = pData->GetContainerCount();
  inside(pImage + zeb2::EffectContainerOffsetAt(0), size_t{dwCount} * 4);
  for (uint32_t i = 0; i < dwCount; ++i) {
    const uint8_t* pEntry = pData->GetContainerEntry(i);
    inside(pEntry, sizeof(zeb2::S_EFFECT_CONTAINER_ENTRY));
    fuzz::Require(reinterpret_cast<uintptr_t>(pEntry) % 4 == 0, "a container entry off its 4-byte alignment");
    const auto* pHead = reinterpret_cast<const zeb2::S_EFFECT_CONTAINER_ENTRY*>(pEntry);
    const uint8_t* pRecord = pEntry + sizeof(zeb2::S_EFFECT_CONTAINER_ENTRY);
    for (uint32_t j = 0; j < pHead->dwEffectCount; ++j) {
      inside(pRecord, sizeof(zeb2::S_EFFECT_RECORD));
      const auto* pEffect = reinterpret_cast<const zeb2::S_EFFECT_RECORD*>(pRecord);
      fuzz::Require(pEffect->dwKind == zeb2::kEffectKindParticle, "a record of a kind the engine has not");
      const uint8_t* pPayload = pRecord + sizeof(zeb2::S_EFFECT_RECORD);
      inside(pPayload, 4);
      const uint32_t dwPayload = zeb2::ByteReader::LoadU32(pPayload);
      fuzz::Require(dwPayload >= 4 && dwPayload % 4 == 0, "a particle image size the engine cannot step over");
      inside(pPayload, dwPayload);
      pRecord = pPayload + dwPayload;
    }
  }
}

constexpr uint32_t kParticleSize = 256;
constexpr size_t kElementAt = 8;

class CCountingEngine final : public zeb2::IEffectEngine {
 public:
  void AddEffect(void* pItem, float, uint32_t) override {
    fuzz::Require(pItem != nullptr, "a null item registered");
    ++m_nItems;
  }
  int m_nItems = 0;
};

// A unit record that passed its checks, run as its effect runs it.
void RunUnit(uint8_t* pUnit, uint32_t dwSeed) {
  zeb2::EffectUnitClearRunWords(pUnit);
  zeb2::S_EFFECT_BUDDY_BLOCK* pShared = zeb2::EffectBuddyCreate(g_pHeap, 1u << 16);
  fuzz::Require(pShared != nullptr, "no shared pool");
  zeb2::EffectUnitSetSharedPool(pUnit, pShared);
  const uint32_t dwUsed = g_pHeap->GetUsedSize();
  if (zeb2::EffectUnitInitialise(pUnit, g_pHeap)) {
    const S_MATRIX44 m{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1}};
    const S_VECTOR4 p{0.5f, 0.25f, 0.0f, 1.0f};
    const zeb2::S_EFFECT_SPAWN_CONTEXT context{nullptr, nullptr, &m, &p, nullptr};
    zeb2::S_EFFECT_UNIT_CAMERA camera{};
    camera.viewProjection = S_MATRIX44{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f, 1, 0, 0, 0, 1}};
    camera.fScaleX = camera.fScaleY = 1.0f;
    CCountingEngine engine;
    const zeb2::S_EFFECT_UNIT_OPS* pOps = zeb2::EffectUnitOps(zeb2::EffectUnitKind(pUnit));
    fuzz::Require(pOps != nullptr, "a checked unit of a kind without operations");
    zeb2::EffectUnitReset(pUnit);
    for (int nStep = 0; nStep < 30; ++nStep) {
      for (uint32_t i = 0; i < 1 + (dwSeed + nStep) % 7; ++i) (void)zeb2::EffectUnitSpawn(pUnit, context, 0.01f);
      zeb2::EffectUnitUpdate(pUnit, 1.0f / 30.0f, true);
      pOps->pSubmit(pUnit, &engine, camera);
      if (nStep == 10) {
        zeb2::S_EFFECT_PARAM param{};
        param.dwId = dwSeed % 30;
        param.nValue = static_cast<int32_t>(dwSeed >> 8);
        zeb2::EffectUnitSetParameter(pUnit, zeb2::MakeEffectCommand(zeb2::kEffectCommandValue, zeb2::kEffectElementUnits), &param);
      }
      if (nStep == 20) zeb2::EffectUnitPurgeOrphans(pUnit);
    }
    uint32_t dwCount = 0, dwBytes = 0;
    zeb2::EffectUnitCountParticles(pUnit, &dwCount, &dwBytes);
    zeb2::EffectUnitReset(pUnit);
    fuzz::Require(!zeb2::EffectUnitIsAlive(pUnit), "particles live on after a reset");
  }
  zeb2::EffectUnitReleasePools(pUnit);
  fuzz::Require(g_pHeap->GetUsedSize() == dwUsed, "a unit kept a block");
  zeb2::EffectBuddyDestroy(pShared);
}

// Family 5: the image's records checked, kept apart, and run.
void RunEmitImage(const uint8_t* pData, size_t nSize) {
  constexpr uint32_t kMost = 8;
  if (nSize < kElementAt + 12) return;
  uint32_t adwCount[3];
  std::memcpy(adwCount, pData + kElementAt, sizeof adwCount);
  if (adwCount[0] == 0 || adwCount[0] > kMost || adwCount[1] > kMost || adwCount[2] > kMost) return;
  const size_t nRecords = size_t{adwCount[0]} + adwCount[1] + adwCount[2];
  const size_t nImageAt = kElementAt + 12 + 4 * nRecords;
  if (nSize <= nImageAt) return;
  const size_t nImage = (nSize - nImageAt + 3) & ~size_t{3};
  auto* pBlock = static_cast<uint8_t*>(plat::GlobalAlloc(plat::GMEM_FIXED, nImage));
  fuzz::Require(pBlock != nullptr, "no reservation block for an image");
  std::memset(pBlock, 0, nImage);
  std::memcpy(pBlock, pData + nImageAt, nSize - nImageAt);
  const zeb2::S_EFFECT_ELEMENT_DATA data{pBlock, pBlock + nImage};
  std::vector<uint8_t*> lists[3];
  for (uint32_t k = 0, n = 0; k < 3; ++k)
    for (uint32_t i = 0; i < adwCount[k]; ++i, ++n) {
      const uint32_t dwAt = zeb2::ByteReader::LoadU32(pData + kElementAt + 12 + 4 * n);
      if (dwAt < nImage) lists[k].push_back(pBlock + dwAt);
    }
  std::vector<uint8_t*>& units = lists[0];
  std::vector<uint8_t*>& links = lists[1];
  std::vector<uint8_t*>& emitters = lists[2];
  bool bChecked = units.size() == adwCount[0] && links.size() == adwCount[1] && emitters.size() == adwCount[2];
  for (uint8_t* p : units) bChecked = bChecked && zeb2::ValidateEffectUnit(p, data);
  const std::vector<const uint8_t*> unitList(units.begin(), units.end()), linkList(links.begin(), links.end());
  for (uint8_t* p : links) bChecked = bChecked && zeb2::ValidateEffectSpawnLink(p, data, unitList);
  for (uint8_t* p : emitters) bChecked = bChecked && zeb2::ValidateEffectEmitter(p, data, linkList);
  if (bChecked) {
    zeb2::S_EFFECT_RUN_RANGES ranges;
    for (uint8_t* p : units) zeb2::EffectUnitRunRanges(p, data, &ranges);
    for (uint8_t* p : links) zeb2::EffectSpawnLinkRunRanges(p, data, &ranges);
    for (uint8_t* p : emitters) zeb2::EffectEmitterRunRanges(p, data, &ranges);
    bChecked = zeb2::EffectRunRangesApart(ranges);
  }
  if (!bChecked) {
    plat::GlobalFree(pBlock);
    return;
  }
  const uint32_t dwSeed = zeb2::EffectLoadU32(pData, 4);
  // The images' run-time words as the particle effect leaves them: no owner, fade 1.
  for (uint8_t* p : links) {
    uint8_t* pImage = zeb2::EffectSpawnLinkImage(p);
    std::memset(pImage + 40, 0, 24);
    zeb2::EffectStoreFloat(pImage, 52, 1.0f);
  }
  for (uint8_t* p : emitters)
    if (uint8_t* pImage = zeb2::EffectEmitterImage(p)) {
      std::memset(pImage + 40, 0, 24);
      zeb2::EffectStoreFloat(pImage, 52, 1.0f);
    }
  zeb2::S_EFFECT_BUDDY_BLOCK* pShared = zeb2::EffectBuddyCreate(g_pHeap, 1u << 16);
  fuzz::Require(pShared != nullptr, "no shared pool");
  const uint32_t dwUsed = g_pHeap->GetUsedSize();
  bool bReady = true;
  for (uint8_t* p : units) {
    zeb2::EffectUnitClearRunWords(p);
    zeb2::EffectUnitSetSharedPool(p, pShared);
    bReady = bReady && zeb2::EffectUnitInitialise(p, g_pHeap);
  }
  if (bReady) {
    for (uint8_t* p : units) zeb2::EffectUnitReset(p);
    for (uint8_t* p : links) {
      zeb2::EffectSpawnLinkClearRunWords(p);
      zeb2::EffectSpawnLinkReset(p);
    }
    for (uint8_t* p : emitters) {
      zeb2::EffectEmitterClearRunWords(p);
      zeb2::EffectEmitterReset(p);
    }
    zeb2::S_EFFECT_UNIT_CAMERA camera{};
    camera.viewProjection = S_MATRIX44{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f, 1, 0, 0, 0, 1}};
    camera.fScaleX = camera.fScaleY = 1.0f;
    CCountingEngine engine;
    const S_MATRIX44 at{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1}};
    const S_MATRIX44 towards{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1}};
    // Their spawns count against one budget, renewed every step, as an effect's do.
    zeb2::S_EFFECT_SPAWN_BUDGET budget;
    const zeb2::CEffectSpawnBudgetScope scope(&budget);
    for (int nStep = 0; nStep < 12; ++nStep) {
      const float fDt = 1.0f / 30.0f;
      budget.Renew();
      for (uint8_t* p : emitters) zeb2::EffectEmitterPreStep(p, fDt);
      for (uint8_t* p : units) zeb2::EffectUnitUpdate(p, fDt, true);
      for (uint8_t* p : emitters) zeb2::EffectEmitterStep(p, fDt);
      for (uint8_t* p : units) zeb2::EffectUnitOps(zeb2::EffectUnitKind(p))->pSubmit(p, &engine, camera);
      if (nStep == 3 || nStep == 7) {
        zeb2::S_EFFECT_SPAWN_BLOCK block{1 + dwSeed % 3, (dwSeed >> (nStep == 3 ? 2 : 6)) & 0xFu, &at, &towards};
        const uint32_t dwTransform = zeb2::MakeEffectCommand(zeb2::kEffectCommandTransform, zeb2::kEffectElementEmitters);
        for (uint8_t* p : emitters) {
          zeb2::EffectEmitterSetParameter(p, dwTransform, &block);
          zeb2::EffectEmitterSetParameter(p, zeb2::MakeEffectCommand(zeb2::kEffectCommandBurst, zeb2::kEffectElementEmitters),
                                          zeb2::EffectFloatBlock(static_cast<float>(dwSeed % 5)));
        }
        for (uint8_t* p : links) zeb2::EffectSpawnLinkSetParameter(p, dwTransform, &block);
        zeb2::S_EFFECT_PARAM param{};
        param.dwId = 2 + (dwSeed >> 8) % 29;  // ids 0 and 1 carry pointers, not floats
        param.wType = zeb2::kEffectParamFloat;
        param.fValue = 0.5f * static_cast<float>(nStep);
        const uint32_t dwValue = zeb2::MakeEffectCommand(zeb2::kEffectCommandValue, zeb2::kEffectElementEmitters);
        for (uint8_t* p : emitters) zeb2::EffectEmitterSetParameter(p, dwValue, &param);
        param.dwId = 14;
        for (uint8_t* p : links) zeb2::EffectSpawnLinkSetParameter(p, dwValue, &param);
      }
      if (nStep == 9)
        for (uint8_t* p : emitters) zeb2::EffectEmitterReset(p);
    }
    for (uint8_t* p : emitters) (void)zeb2::EffectEmitterIsAlive(p);
    for (uint8_t* p : units) zeb2::EffectUnitReset(p);
  }
  for (uint8_t* p : units) zeb2::EffectUnitReleasePools(p);
  fuzz::Require(g_pHeap->GetUsedSize() == dwUsed, "an image's units kept a block");
  zeb2::EffectBuddyDestroy(pShared);
  plat::GlobalFree(pBlock);
}

// The input's copy, a particle and an owner unit, all inside the reservation.
void RunElement(const uint8_t* pData, size_t nSize) {
  const size_t nImage = (nSize + 3) & ~size_t{3};
  const size_t nBlock = nImage + kParticleSize + zeb2::kEffectUnitHeadSize;
  auto* pBlock = static_cast<uint8_t*>(plat::GlobalAlloc(plat::GMEM_FIXED, nBlock));
  fuzz::Require(pBlock != nullptr, "no reservation block for an element");
  std::memset(pBlock, 0, nBlock);
  std::memcpy(pBlock, pData, nSize);
  uint8_t* pParticle = pBlock + nImage;
  uint8_t* pUnit = pParticle + kParticleSize;
  for (uint32_t i = 0; i < kParticleSize / 4; ++i) zeb2::EffectStoreFloat(pParticle, 4 * i, 0.25f * float(i));
  const uint32_t dwSeed = zeb2::EffectLoadU32(pBlock, 4);
  const zeb2::S_EFFECT_ELEMENT_DATA data{pBlock, pBlock + nImage};
  // Element records alone are no image with classes: the tracks that follow a field may
  // write anywhere in the input's copy, so the apply paths behind the gate run too.
  std::vector<uint8_t> classes(zeb2::EffectImageClassBytes(nImage), 0xFF);
  zeb2::S_EFFECT_WRITE_GATE gate;
  gate.pImage = pBlock;
  gate.pClasses = classes.data();
  gate.dwSize = static_cast<uint32_t>(nImage);
  const zeb2::S_EFFECT_EXPRESSION_CONTEXT context{pParticle, kParticleSize, nullptr, data.pBegin, data.pEnd, &gate};
  uint8_t* pRecord = pBlock + kElementAt;
  static const float kPoints[][4] = {{0, 0, 0, 1}, {0.5f, -0.25f, 1, 1}, {-3, 2, 0.1f, 1}};
  switch (pData[3]) {
    case 0:
      if (!zeb2::ValidateEffectShape(pRecord, data)) break;
      {
        const zeb2::S_EFFECT_SHAPE_OPS& ops = zeb2::EffectShapeOps(pRecord);
        float afOut[16];
        ops.pSample(pRecord, afOut);
        ops.pSampleMany(pRecord, 4, afOut);
        for (const float* p : kPoints) (void)ops.pContains(pRecord, p);
        (void)ops.pMeasure(pRecord);
        ops.pPrepare(pRecord);
        ops.pSample(pRecord, afOut);
      }
      break;
    case 1:
      if (!zeb2::ValidateEffectFrameAnimation(pRecord, data)) break;
      {
        const zeb2::S_EFFECT_FRAME_ANIMATION_OPS& ops = zeb2::EffectFrameAnimationOps(pRecord);
        zeb2::S_FRAME_ANIMATION_STATE state{0, 0, 2.0f, 0.0f};
        ops.pStart(pRecord, &state, dwSeed);
        for (int i = 0; i < 30; ++i) {
          state.fAge += 1.0f / 30.0f;
          ops.pAdvance(pRecord, &state);
          fuzz::Require(ops.pFrameRect(pRecord, state.dwCurrentFrame) != nullptr, "no rectangle");
        }
        (void)ops.pFrameRect(pRecord, ops.pFrameIndex(pRecord, dwSeed));
        (void)ops.pFrameAt(pRecord, dwSeed, dwSeed >> 3, 1.5f, 0.5f);
      }
      break;
    case 2:
      if (!zeb2::ValidateEffectTrack(pRecord, data, kParticleSize, kParticleSize)) break;
      zeb2::TrackInitialiseOnce(pRecord);
      zeb2::BindTrack(pRecord, pUnit);
      for (int i = 0; i < 30; ++i) {
        zeb2::EffectStoreFloat(pParticle, 0, float(i) / 30.0f);  // the age the tracks read
        zeb2::ApplyTrack(pRecord, pParticle, kParticleSize, context, 1.0f / 30.0f);
      }
      (void)zeb2::QueryTrack(pRecord, pParticle, kParticleSize);
      zeb2::TrackFinishOnce(pRecord);
      break;
    case 3:
      if (!zeb2::ValidateEffectValueSource(pRecord, data, kParticleSize)) break;
      {
        const zeb2::S_EFFECT_VALUE_CONTEXT owner{pParticle, kParticleSize};
        zeb2::BindValueSource(pRecord, owner);
        for (const float* p : kPoints) (void)zeb2::EffectValueSourceValue(pRecord, p);
        zeb2::UpdateValueSource(pRecord, owner);
        (void)zeb2::EffectValueSourceValue(pRecord, kPoints[1]);
        zeb2::ReleaseValueSource(pRecord);
      }
      break;
    case 4:
      if (zeb2::ValidateEffectUnit(pRecord, data)) RunUnit(pRecord, dwSeed);
      break;
    default:
      break;
  }
  plat::GlobalFree(pBlock);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Effect memory lies inside the program's reservation, as the game's heaps do.
  void* pRegion = plat::GlobalAlloc(plat::GMEM_FIXED, kRegionBytes);
  fuzz::Require(pRegion != nullptr, "no reservation block for the effect heap");
  g_pHeap = new zeb2::CMemoryAllocator();
  fuzz::Require(g_pHeap->Initialize(pRegion, kRegionBytes, 4, 4, 16), "the effect heap did not start");
  fuzz::UseEngineSystem();
  zeb2::CDX9GraphicsDevice* pDevice = fuzz::UseDevice();
  const zeb2::S_EFFECT_SYSTEM_PARAMETERS params{4096, 0, 0, 0};
  g_pSystem = zeb2::CEffectSystem::Create(pDevice, &params);
  fuzz::Require(g_pSystem != nullptr, "no effect system");
  g_pList = g_pSystem->CreateDisplayList(256, 2, nullptr);
  fuzz::Require(g_pList != nullptr, "no display list");
  g_Camera.m_mView = S_MATRIX44{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1}};
  g_Camera.m_mProjection = g_Camera.m_mViewProjection = g_Camera.m_mView;
  g_Camera.m_fNear = 1.0f;
  g_Camera.m_fFar = 1000.0f;
  g_Camera.m_fFieldOfView = 1.0f;
  g_Camera.m_fAspect = 1.0f;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  static const uint8_t kNothing = 0;
  if (nSize > 0xFFFFFFFFu) return 0;
  if (nSize >= kElementAt && pData[0] == 'E' && pData[1] == 'L' && pData[2] == 'M') {
    if (pData[3] == 5)
      RunEmitImage(pData, nSize);
    else
      RunElement(pData, nSize);
    return 0;
  }
  const uint32_t dwUsed = g_pHeap->GetUsedSize();
  const int32_t nBlocks = g_pHeap->CountBlocks();
  zeb2::CByteArrayInputStream stream;
  stream.Open(nSize ? pData : &kNothing, 0, static_cast<uint32_t>(nSize));
  if (zeb2::CEffectData* pEffectData = zeb2::CEffectData::Load(&stream, g_pHeap)) {
    fuzz::Require(pEffectData->GetDataSize() <= nSize, "an image larger than its file");
    WalkImage(pEffectData);
    PlayObject(pEffectData);
    pEffectData->Release();
  }
  fuzz::Require(g_pHeap->GetUsedSize() == dwUsed && g_pHeap->CountBlocks() == nBlocks,
                "the effect data's block was not given back");
  return 0;
}

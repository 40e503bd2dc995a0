// The effect hub as the game runs it, over the four file pairs of an archive: the
// start-up chain (effect textures, hub heap, effect system, fixed tables, definitions
// with their instances), a battle's set-up (the shader pack into the battle's shader
// table, the display lists, the managers), its play phase, then every type that has
// instances played in the ways the game starts effects (taken and started with each
// view option, attached to a moving node, emitted in bursts at a point and along a
// placement), the stage effect of every kind registered, and frames of the hub's
// update, view 0's submission and its draw; then every instance stopped or detached,
// the stage effects stopped, frames for the fades, the battle ended and the hub
// destroyed. The game heap, the engine's memory and the device's objects must be back
// where they were.
//
// The targets that play through it set up once (UseEffectHubPlay) and play one set of
// files per input (PlayEffectHub).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "app/game_flow.h"
#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "effect/core/effect_files.h"
#include "effect/effect_hub.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/scene/material_shader_table.h"
#include "engine/scene/model_attachment.h"
#include "platform/gfx.h"
#include "platform/memory.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tests/support/device_unbind.h"
#include "tools/effect/effect_pack_writer.h"
#include "tools/link_data_writer.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace fuzz {

// The hub's four pairs as the archive holds them.
struct S_EFFECT_HUB_PAIRS {
  tools::S_EFFECT_PACK_FILES textures;
  tools::S_EFFECT_PACK_FILES tables;
  tools::S_EFFECT_PACK_FILES definitions;
  tools::S_EFFECT_PACK_FILES shaders;  // written for both shader models
};

// Tables of the played hub: a few types with instances, so that a run stays short; two
// of them ground-aligned and stage-tinted, one with three instances; the sample's
// stage effects (kinds 0, 1, 21 and 25) and stage tints.
inline constexpr uint32_t kPlayedTypes[] = {7, 50, 63, 100, 150, 250};
inline tools::S_EFFECT_FIX_TABLES EffectHubPlayTables() {
  tools::S_EFFECT_FIX_TABLES tables = tools::SampleEffectFixTables();
  for (auto& type : tables.aTypes) type = {0, 0};
  for (uint32_t t : kPlayedTypes) tables.aTypes[t] = {1, 0};
  tables.aTypes[7][0] = 3;
  tables.aTypes[63][0] = 2;
  tables.aTypes[50][1] = 4 | 8;
  tables.aTypes[150][1] = 4;
  return tables;
}

// The sample pack's pairs over the played tables.
inline S_EFFECT_HUB_PAIRS SampleEffectHubPairs() {
  return {tools::BuildEffectPack(tools::SampleEffectTextureItems()),
          tools::BuildEffectPack(tools::BuildEffectFixItems(EffectHubPlayTables())),
          tools::BuildEffectPack(tools::SampleEffectDefinitionItems()),
          tools::BuildEffectPack(tools::SampleEffectShaderItems())};
}

namespace effect_hub_play {

inline zeb2::CDX9GraphicsDevice*& Device() {
  static zeb2::CDX9GraphicsDevice* s_pDevice = nullptr;
  return s_pDevice;
}

// A node that turns about the vertical axis and drifts, frame by frame.
class CMovingNode final : public zeb2::IModelAttachment {
 public:
  void Move(uint32_t dwFrame) {
    const float t = static_cast<float>(dwFrame) * 0.05f;
    const float c = std::cos(t);
    const float s = std::sin(t);
    m_m = S_MATRIX44{{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 100.0f + 3.0f * t, 5.0f, 200.0f, 1}};
  }
  void GetNodeMatrix(uint32_t, S_MATRIX44* pOut) const override { *pOut = m_m; }
  void GetNodeInverseMatrix(uint32_t, S_MATRIX44* pOut) const override {
    // Rotation transposed, translation carried back.
    const S_MATRIX44& m = m_m;
    S_MATRIX44 r{{m.m[0], m.m[4], m.m[8], 0, m.m[1], m.m[5], m.m[9], 0, m.m[2], m.m[6], m.m[10], 0, 0, 0, 0, 1}};
    for (int k = 0; k < 3; ++k)
      r.m[12 + k] = -(m.m[12] * r.m[k] + m.m[13] * r.m[4 + k] + m.m[14] * r.m[8 + k]);
    *pOut = r;
  }
  void MultiplyNodeMatrix(uint32_t, S_MATRIX44* pOut, const S_MATRIX44* pIn) const override {
    S_MATRIX44 r{};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) r.m[4 * i + j] += pIn->m[4 * i + k] * m_m.m[4 * k + j];
    *pOut = r;
  }
  void GetBoneMatrix(uint32_t, S_MATRIX44* pOut) const override { *pOut = m_m; }
  const S_MATRIX44* GetNodeMatrixPointer(uint32_t) const override { return &m_m; }

 private:
  S_MATRIX44 m_m{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
};

inline void WriteArchive(const S_EFFECT_HUB_PAIRS& pairs) {
  CLinkDataWriter writer;
  const auto put = [&](uint32_t dwIndexId, uint32_t dwDataId, const tools::S_EFFECT_PACK_FILES& files) {
    writer.SetPlain(dwIndexId, files.abyIndex);
    writer.SetPlain(dwDataId, files.abyData);
  };
  put(Effect::kEffectTextureIndexFileId, Effect::kEffectTextureDataFileId, pairs.textures);
  put(Effect::kEffectFixIndexFileId, Effect::kEffectFixDataFileId, pairs.tables);
  put(Effect::kEffectDefinitionIndexFileId, Effect::kEffectDefinitionDataFileId, pairs.definitions);
  put(Effect::kEffectShader30IndexFileId, Effect::kEffectShader30DataFileId, pairs.shaders);
  put(Effect::kEffectShader20IndexFileId, Effect::kEffectShader20DataFileId, pairs.shaders);
  writer.Write(".");
  Require(GetLinkDataArchive()->Open(), "archive not opened");
}

// The game's start-up chain; the hub, or null (and none left) when a step failed.
inline CEffectHub* StartUp() {
  CEffectHub* pHub = CEffectHub::Create();
  Require(pHub != nullptr, "no room for the hub");
  pHub->SetFlags(pHub->GetFlags() | kEffectHubStartup);
  const bool bOk = pHub->LoadEffectTextures() && pHub->CreateHeap() && pHub->CreateEffectSystem() &&
                   pHub->LoadEffectTables() && pHub->LoadEffectDefinitions();
  pHub->SetFlags(pHub->GetFlags() & ~kEffectHubStartup);
  if (bOk) return pHub;
  CEffectHub::Destroy();
  return nullptr;
}

// The device lets go of what the last draws left bound, which it holds references on.
inline void Unbind() { test_support::UnbindDrawState(Device()); }

inline void Frame(CEffectHub* pHub, CMovingNode* pNode, uint32_t dwFrame) {
  pNode->Move(dwFrame);
  Require(pHub->Update(), "a set-up battle's update failed");
  pHub->SubmitView(0);
  pHub->DrawView(0);
}

// The battle's play: every way of starting each played type, frames, every stop.
inline void PlayBattle(CEffectHub* pHub, uint32_t dwSeed) {
  CMovingNode node;
  std::vector<uint32_t> handles;
  const uint32_t adwOptions[] = {0, Effect::kEffectOptionNoGroundAlign, Effect::kEffectOptionView0Only,
                                 Effect::kEffectOptionView1Only};
  uint32_t n = 0;
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
    for (uint32_t i = 0; i < pHub->GetInstanceCount(t); ++i, ++n) {
      const S_VECTOR4 vAt{100.0f + 40.0f * static_cast<float>(n % 5), 5.0f, 200.0f - 30.0f * static_cast<float>(n % 3),
                          1.0f};
      uint32_t dwHandle = kEffectHandleNone;
      const bool bAttach = (n + dwSeed) % 4 == 3;
      const bool bStarted =
          bAttach ? pHub->AttachEffect(t, &node, 0, &vAt, 1.0f, &dwHandle)
                  : pHub->PlayEffectInstance(t, vAt, 0.5f + 0.25f * static_cast<float>(n % 4), adwOptions[n % 4],
                                             &dwHandle);
      Require(bStarted && pHub->GetNormalEffectObject(dwHandle) != nullptr, "an instance of a loaded type not started");
      handles.push_back(dwHandle);
    }
  }
  // Bursts on the first instances, at a point (with a second point) and along a placement.
  uint32_t k = 0;
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
    if (pHub->GetInstanceCount(t) == 0) continue;
    const S_VECTOR4 vFrom{90.0f, 0.0f, 210.0f, 1.0f};
    const S_VECTOR4 vTo{130.0f, 20.0f, 180.0f, 1.0f};
    if (k++ % 2 == 0) {
      pHub->PlayEffect(t, vFrom, &vTo, 1 + dwSeed % 8);
    } else {
      const S_MATRIX44 m{{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 120.0f, 2.0f, 190.0f, 1}};
      pHub->PlayEffectMatrix(t, m, 1 + dwSeed % 5);
    }
  }
  // The stage effects of every kind, the stage effect table's consumer.
  Effect::CStageEffectManager* pStage = pHub->GetStageEffectManager();
  for (uint32_t dwKind = 0; dwKind < Effect::kStageEffectEntryCount; ++dwKind) {
    const S_VECTOR4 vAt{110.0f + static_cast<float>(dwKind), 0.0f, 190.0f, 1.0f};
    const S_VECTOR4 vAngles{0.0f, 0.1f * static_cast<float>(dwKind), 0.0f, 0.0f};
    (void)pStage->Register(dwKind, vAt, vAngles, 1000 + dwKind);
  }

  uint32_t dwFrame = 0;
  for (; dwFrame < 20; ++dwFrame) Frame(pHub, &node, dwFrame);
  for (size_t i = 0; i < handles.size(); ++i) {
    if (i % 3 == 2)
      pHub->DetachInstance(handles[i], static_cast<uint8_t>(i % 2));
    else
      pHub->StopInstance(handles[i], static_cast<uint8_t>(i % 2));
  }
  for (uint32_t dwKind = 0; dwKind < Effect::kStageEffectEntryCount; ++dwKind) (void)pStage->StopByOwner(1000 + dwKind);
  pHub->StopEffectsOfOwner(&node);
  for (uint32_t dwEnd = dwFrame + 20; dwFrame < dwEnd; ++dwFrame) Frame(pHub, &node, dwFrame);
}

}  // namespace effect_hub_play

// Once per process: the game heap over a block of the memory reservation (effect
// memory holds 32-bit references into it), the device, the working folder the archive
// is written to, and the battle's views.
inline void UseEffectHubPlay(int* pArgc, char*** pArgv) {
  UseEngineSystem();
  constexpr size_t kRegion = size_t{96} << 20;
  void* pRegion = plat::GlobalAlloc(0, kRegion);
  void* pEngine = plat::GlobalAlloc(0, CGameHeap::kEngineHeapBlockSize + 4096);
  Require(pRegion != nullptr && pEngine != nullptr, "no reservation block");
  Require(GetGameHeap().LayRegion(pRegion, kRegion), "game heap not laid");
  Require(GetGameHeap().InitEngineAllocator(pEngine), "engine allocator not made");
  effect_hub_play::Device() = UseDevice();
  EnterWorkFolder(pArgc, pArgv);
  SetLinkDataStartupMode(true);
  S_DEVICE_FACTS facts;
  facts.m_dwPixelShaderMajor = 3;
  GetGpuTier(facts);
  GetGameModeState().m_dwFlags = 0;
  CBattleViewSet* pViews = CreateBattleViewSet();
  Require(pViews != nullptr && pViews->Setup(8u << 20, false), "battle views not set up");
  // View 0 looks down at where the effects play, so that their particles are drawn.
  CView* pView = pViews->GetPlayerView(0);
  pView->Setup(nullptr);
  const S_VECTOR4 vEye{110.0f, 150.0f, -150.0f, 1.0f};
  const S_VECTOR4 vTarget{110.0f, 5.0f, 200.0f, 1.0f};
  pView->SetEye(&vEye);
  pView->SetTarget(&vTarget);
  pView->SetAnglesFromTarget();
  pView->UpdateMatrices();
}

// One run over the pairs: the start-up chain, the battle played on the given stage,
// and everything given back. Once started, the hub must hold the instances of the types
// listed in kept (definitions the input does not touch) whatever the others hold.
inline void PlayEffectHub(const S_EFFECT_HUB_PAIRS& pairs, uint32_t dwStage, uint32_t dwSeed,
                          std::span<const uint32_t> kept = {}) {
  effect_hub_play::WriteArchive(pairs);
  const SResourceMark mark = MarkResources();
  const uint32_t dwHeapFree = GetGameHeap().GetFreeBytes();
  GetGameFlow()->m_iStage = static_cast<int32_t>(dwStage % Effect::kEffectStageCount);
  if (CEffectHub* pHub = effect_hub_play::StartUp()) {
    for (uint32_t t : kept) {
      Require(pHub->GetInstanceCount(t) == pHub->GetTables().GetInstanceCount(t),
              "a type whose definition the input left as it was lost its instances");
    }
    zeb2::CMaterialShaderTable table;
    table.Init(GetBattleViewSet()->m_pBattleScene);
    if (pHub->BeginBattle(&table)) {
      pHub->BeginPlay();
      effect_hub_play::PlayBattle(pHub, dwSeed);
      pHub->ReleaseBillboards();
      Require(pHub->EndBattle(), "the battle's effects did not end");
    }
    table.Release();
    CEffectHub::Destroy();
    effect_hub_play::Unbind();
  }
  GetLinkDataArchive()->Close();
  Require(GetGameHeap().GetFreeBytes() == dwHeapFree, "the game heap was not given back");
  RequireResourcesBack(mark, "effect hub play");
}

}  // namespace fuzz

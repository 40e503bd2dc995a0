// What the worker-channel tests share: the skinned model with a two-joint ponytail and a
// small sheet, two motions, operand tables every command can point at, per-model state
// (node matrices, palette slots, a pose buffer, a cloth set), and random frame plans
// that the threaded and the single-thread runs both write.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/cloth/cloth_set.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/channels/worker_channel.h"
#include "tests/engine/scene/model/model_object_fixture.h"
#include "tests/engine/scene/model/test_model_fixture.h"
#include "tools/engine/a1g_builder.h"

namespace zeb2 {
namespace worker_channel_test {


constexpr uint32_t kNodes = model_object_test::kSkinnedNodes;
constexpr uint32_t kBones = 6;
constexpr uint32_t kPaletteSlots = 4;  // palette outputs in use at once, by frame
constexpr uint32_t kPaletteBytes = 16 * kPaletteMatrixBytes;

// The skinned model with a chain on bones 3 and 4 hanging from bone 0, and a 3 × 3
// sheet with one pinned row shown by group 0.
inline tools::M1gFile ChannelModelFile() {
  tools::M1gFile f = model_object_test::SkinnedModelFile();
  tools::M1gChain chain = tools::MakeM1gChain(0, 3, 2, 1.0f);
  chain.rec.fSettleTime = 0.05f;
  f.chains.push_back(chain);
  f.sheets.push_back(tools::MakeM1gSheetGrid(3, 3, 0.5f, 1, 0));
  f.meshGroups[0].a.push_back(tools::M1gLayerEntry{"STD", kClothPartKindSheet, 0, {}});
  return f;
}

// Tracks for bones 0, 1, 3 and 4 with linear Euler angles and positions.
inline tools::A1gFile ChannelMotionFile(float fScale) {
  tools::A1gEntry entry;
  for (uint32_t dwBone : {0u, 1u, 3u, 4u}) {
    tools::A1gTrack track;
    track.dwKind = kMotionTrackEulerPos;
    track.dwBone = dwBone;
    for (int c = 0; c < 6; ++c) {
      const float fTo = fScale * static_cast<float>((c + 1) * (dwBone + 1)) * 0.1f;
      track.aCurves.push_back(tools::A1gLinearCurve(0.0f, fTo, 2.0f));
    }
    entry.aTracks.push_back(track);
  }
  tools::A1gFile file;
  file.fLength = 2.0f;
  file.aEntries = {entry};
  return file;
}

inline CMotionData* LoadMotion(CScene* pScene, const tools::A1gFile& file) {
  const std::vector<uint8_t> abyFile = tools::BuildA1gFile(file);
  CByteArrayInputStream stream;
  stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
  return pScene->LoadMotionData(&stream);
}

// Read-only operands the commands point at.
struct Operands {
  const CMotionData* pMotionA = nullptr;
  const CMotionData* pMotionB = nullptr;
  uint8_t abyMask[kBones] = {1, 2, 3, 3, 2, 0};
  std::array<S_MATRIX44, 3> worlds{};
  std::array<S_VECTOR4, kNodes> scales{};
  std::array<S_MATRIX44, kNodes> matrices{};
  std::array<S_NODE_OVERRIDE, 2> nodeOverrides{};
  std::array<S_VECTOR4, 2> overrideVectors{};
  std::array<S_POSE_OVERRIDE, 2> poseOverrides{};
  std::array<S_MODEL_REST_POSE, kNodes> poses{};

  Operands() {
    worlds[0] = kIdentity;
    worlds[1] = model_object_test::Translation(1, 2, 3);
    worlds[2] = model_object_test::RotationZ90(0, -1, 0.5f);
    for (uint32_t i = 0; i < kNodes; ++i) {
      scales[i] = {1.0f + 0.1f * static_cast<float>(i), 1.0f, 0.9f, 0.0f};
      matrices[i] = model_object_test::Translation(0.1f * static_cast<float>(i), 0.0f, -0.05f);
      poses[i] = tools::M1gRestPose(i == 0 ? -1 : 0, 0.2f * static_cast<float>(i), 0.1f, 0.0f);
    }
    nodeOverrides[0] = {1, 0, 0, &matrices[1]};
    nodeOverrides[1] = {4, 2, 0, &matrices[2]};
    overrideVectors[0] = {0.5f, 0.0f, 0.0f, 1.0f};
    overrideVectors[1] = {0.0f, 0.0f, 0.38268343f, 0.92387953f};
    poseOverrides[0] = {1, 2, 0, &overrideVectors[0]};
    poseOverrides[1] = {3, 8, 0, &overrideVectors[1]};
  }
};

// One model object's state in one run.
struct ModelState {
  CModelObject object;
  std::array<S_MATRIX44, kNodes> nodes{};
  alignas(16) uint8_t abyPalettes[kPaletteSlots][2][kPaletteBytes] = {};
  std::array<S_MODEL_REST_POSE, kNodes> poseOut{};
  CClothSet* pSet = nullptr;
  uint64_t qwDigest = 1469598103934665603ull;

  void Open(CModelData* pData, bool bThreaded) {
    object.SetModelData(pData);
    object.pNodeMatrices = nodes.data();
    object.ResetToBindPose();
    object.UpdateHierarchy(&kIdentity);
    pSet = CClothSet::Create(&object, &object, CDX9System::GetAllocator(), 0, bThreaded);
  }
  void Close() {
    if (pSet != nullptr) pSet->Destroy();
    pSet = nullptr;
    object.SetModelData(nullptr);
  }
  // Folds a frame's palette slot into the digest and clears it.
  void Digest(uint32_t dwFrame) {
    uint8_t* p = &abyPalettes[dwFrame % kPaletteSlots][0][0];
    for (size_t i = 0; i < 2 * kPaletteBytes; ++i) qwDigest = (qwDigest ^ p[i]) * 1099511628211ull;
    std::memset(p, 0, 2 * kPaletteBytes);
  }
};

// A command of a frame plan: the opcode and the random values it uses.
struct PlannedCommand {
  uint8_t byOpcode;
  float fA;
  float fB;
  float fC;
  uint32_t dwPick;
};

// Opcodes a plan draws from besides the cloth ones.
constexpr uint8_t kPlainOpcodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15, 16, 17, 18, 19};

// Up to six random commands, then maybe a cloth reset, then maybe a cloth step (with
// or without a palette), never more than eight.
inline std::vector<PlannedCommand> PlanRecord(std::mt19937& rng) {
  std::uniform_real_distribution<float> time(0.0f, 2.0f);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<PlannedCommand> plan;
  const uint32_t n = rng() % 7;
  for (uint32_t i = 0; i < n; ++i) {
    plan.push_back({kPlainOpcodes[rng() % std::size(kPlainOpcodes)], time(rng), time(rng), unit(rng), static_cast<uint32_t>(rng())});
  }
  if (rng() % 16 == 0) plan.push_back({kModelCmdClothReset, 0, 0, 0, 0});
  const uint32_t dwCloth = rng() % 10;
  if (dwCloth < 4) plan.push_back({kModelCmdClothStep, 0, 0, 0, 0});
  else if (dwCloth < 8) plan.push_back({kModelCmdClothStepPalette, 0, 0, 0, 0});
  return plan;
}

inline bool PlanSteps(const std::vector<PlannedCommand>& plan) {
  return !plan.empty() && (plan.back().byOpcode == kModelCmdClothStep || plan.back().byOpcode == kModelCmdClothStepPalette);
}

// Writes one planned record for the model into the writer; the main thread's part of a
// cloth step (flip and input) is done first.
inline void WriteRecord(CModelCommandWriter* pWriter, const std::vector<PlannedCommand>& plan, ModelState* pModel,
                        const Operands& ops, uint32_t dwFrame) {
  if (PlanSteps(plan) && pModel->pSet != nullptr) {
    pModel->pSet->FlipFrame(1);
    pModel->pSet->PushInputAll(pModel->object.dwGroup);
  }
  ASSERT_TRUE(pWriter->BeginRecord(pModel->object));
  uint8_t* pSlot = &pModel->abyPalettes[dwFrame % kPaletteSlots][0][0];
  const float fDt = 1.0f / 60.0f;
  for (const PlannedCommand& c : plan) {
    bool bOk = false;
    switch (c.byOpcode) {
      case 1: bOk = pWriter->ApplyMotionBlend(ops.pMotionA, ops.pMotionB, ops.abyMask, c.fA, c.fB, c.fC, 0, 0); break;
      case 2: bOk = pWriter->ApplyMotionWeighted(ops.pMotionA, ops.pMotionB, c.fA, c.fB, c.fC, 0, 0); break;
      case 3: bOk = pWriter->ApplyMotion(ops.pMotionA, c.fA, 0); break;
      case 4: bOk = pWriter->ResetToBindPose(); break;
      case 5: bOk = pWriter->UpdateHierarchy(&ops.worlds[c.dwPick % 3]); break;
      case 6: bOk = pWriter->UpdateHierarchyScaled(&ops.worlds[c.dwPick % 3], ops.scales.data()); break;
      case 7: bOk = pWriter->ApplyNodeMatrices(c.dwPick % 5, ops.matrices.data()); break;
      case 8: bOk = pWriter->ComputeNodeMatrices(pSlot); break;
      case 9: bOk = pWriter->SetPose(); break;
      case 10: bOk = pWriter->PostClothStep(pModel->pSet, fDt); break;
      case 11: bOk = pWriter->PostClothStepWithPalette(pSlot + kPaletteBytes, pModel->pSet, fDt); break;
      case 12: bOk = pWriter->RequestClothReset(pModel->pSet); break;
      case 13: bOk = pWriter->ApplyNodeOverrides(2, ops.nodeOverrides.data()); break;
      case 14:
        bOk = (c.dwPick & 1) != 0 ? pWriter->CopyPose(1, pModel->poseOut.data())
                                  : pWriter->CopyPose(0, const_cast<S_MODEL_REST_POSE*>(ops.poses.data()));
        break;
      case 15: bOk = pWriter->SampleMotionTrackMasked(ops.pMotionB, ops.abyMask, c.fA, c.fC, 0); break;
      case 16: bOk = pWriter->BlendMotionTrack(ops.pMotionB, c.fA, c.fC, 0); break;
      case 17: bOk = pWriter->SampleMotionTrack(ops.pMotionA, c.fA, 0); break;
      case 18: bOk = pWriter->CopyRestPose(); break;
      case 19: bOk = pWriter->ApplyPoseOverrides(2, ops.poseOverrides.data()); break;
      default: break;
    }
    ASSERT_TRUE(bOk) << "opcode " << int{c.byOpcode};
  }
  pWriter->EndRecord();
}

// A half of the test's own, for single-thread runs.
struct OwnHalf {
  std::vector<uint8_t> data;
  S_COMMAND_HALF half;
  explicit OwnHalf(uint32_t dwCapacity) : data(dwCapacity + 16) {
    // 16-byte aligned like a channel's halves.
    const uintptr_t n = reinterpret_cast<uintptr_t>(data.data());
    half.pData = data.data() + ((16 - (n & 15)) & 15);
    half.dwCapacity = dwCapacity;
  }
  void Clear() {
    half.dwWritten = 0;
    half.dwCount.store(0);
  }
};

// A scene with the channel model and both motions loaded, and the operands pointing at
// them.
class ChannelModelTest : public ModelSceneTest {
 protected:
  void SetUp() override {
    ModelSceneTest::SetUp();
    m_pData = model_object_test::LoadModel(m_pScene, ChannelModelFile());
    ASSERT_NE(m_pData, nullptr);
    m_pMotionA = LoadMotion(m_pScene, ChannelMotionFile(1.0f));
    m_pMotionB = LoadMotion(m_pScene, ChannelMotionFile(-0.5f));
    ASSERT_NE(m_pMotionA, nullptr);
    ASSERT_NE(m_pMotionB, nullptr);
    m_Ops.pMotionA = m_pMotionA;
    m_Ops.pMotionB = m_pMotionB;
  }
  void TearDown() override {
    if (m_pMotionA != nullptr) m_pMotionA->Release();
    if (m_pMotionB != nullptr) m_pMotionB->Release();
    if (m_pData != nullptr) m_pData->Release();
    ModelSceneTest::TearDown();
  }

  CModelData* m_pData = nullptr;
  CMotionData* m_pMotionA = nullptr;
  CMotionData* m_pMotionB = nullptr;
  Operands m_Ops;
};

// Parameters that give halves of a useful size: 64 records and 64 of every command.
inline CModelObjectChannel::S_PARAMETERS ChannelParameters(uint32_t dwRecords = 64, uint32_t dwCommands = 64) {
  CModelObjectChannel::S_PARAMETERS p{};
  p.adwCounts[0] = dwRecords;
  for (uint32_t i = 1; i < 19; ++i) p.adwCounts[i] = dwCommands;
  return p;
}


// Channels with their threads over the engine allocator, which must hold as many blocks
// after a test as before it.
class ChannelThreadsTest : public ChannelModelTest {
 protected:
  void SetUp() override {
    ChannelModelTest::SetUp();
    if (HasFatalFailure()) return;
    m_pAllocator = CDX9System::GetAllocator();
    m_nBaseBlocks = m_pAllocator->CountBlocks();
  }
  void TearDown() override {
    if (m_pAllocator != nullptr) {
      EXPECT_EQ(m_pAllocator->CountBlocks(), m_nBaseBlocks) << "blocks left behind";
    }
    ChannelModelTest::TearDown();
  }

  CClothChannel* MakeClothChannel(uint32_t dwCapacity, uint32_t dwWorkers) {
    const CClothChannel::S_PARAMETERS p = {3, dwWorkers, 100, nullptr, 0};
    return CClothChannel::Create(m_pAllocator, dwCapacity, 0, &p);
  }
  CModelObjectChannel* MakeChannel(CClothChannel* pCloth) {
    const CModelObjectChannel::S_PARAMETERS p = ChannelParameters();
    const CModelObjectChannel::S_THREAD_PARAMETERS t = {nullptr, 0, 3, 0};
    return CModelObjectChannel::Create(m_pAllocator, &p, pCloth, &t);
  }

  IMemoryAllocator* m_pAllocator = nullptr;
  int32_t m_nBaseBlocks = 0;
};

}  // namespace worker_channel_test
}  // namespace zeb2

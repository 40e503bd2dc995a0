// What the motion-command tests share: a 60-node model, motions that drive every node
// (rotation and position), and a human actor of a taller unit playing them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/motion/act_motion_commands.h"
#include "actor/core/unit_motion_data.h"
#include "engine/scene/model/model_object.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/channels/worker_channel.h"
#include "tests/engine/scene/model/model_object_fixture.h"
#include "tests/engine/scene/model/test_model_fixture.h"
#include "tools/engine/a1g_builder.h"

namespace motion_commands_test {

using zeb2::CMotionData;

inline constexpr uint32_t kNodes = 60;
inline constexpr float kRate = 1.25f;

inline float TestRate(CActMotion*) { return kRate; }

// The human table with a motion rate of a taller unit.
inline const S_ACT_DATA_OPS* TallHumanOps() {
  static const S_ACT_DATA_OPS ops = [] {
    S_ACT_DATA_OPS t = g_ActHumanOps;
    t.pfnGetMotionRate = &TestRate;
    return t;
  }();
  return &ops;
}

// A rotation of angle a about a unit axis.
inline S_QUATERNION AxisQuat(float x, float y, float z, float a) {
  const float s = std::sin(a / 2);
  return {x * s, y * s, z * s, std::cos(a / 2)};
}

// One decoded command of a record.
struct Command {
  uint8_t byOpcode;
  const uint8_t* pOperands;
  float F32(uint32_t dwOffset) const {
    float f;
    std::memcpy(&f, pOperands + dwOffset, 4);
    return f;
  }
  uint32_t U32(uint32_t dwOffset) const {
    uint32_t v;
    std::memcpy(&v, pOperands + dwOffset, 4);
    return v;
  }
  const zeb2::S_POSE_OVERRIDE* Entries() const {
    const zeb2::S_POSE_OVERRIDE* p;
    std::memcpy(&p, pOperands + 4, sizeof(p));
    return p;
  }
};

// The test's own command half and a writer on it.
struct Half {
  std::vector<uint8_t> data;
  zeb2::S_COMMAND_HALF half;
  zeb2::CModelCommandWriter writer;
  explicit Half(uint32_t dwCapacity = 4096) : data(dwCapacity + 16) {
    const uintptr_t n = reinterpret_cast<uintptr_t>(data.data());
    half.pData = data.data() + ((16 - (n & 15)) & 15);
    half.dwCapacity = dwCapacity;
    writer.SetHalf(&half);
  }
  // The commands of the first record.
  std::vector<Command> Commands() const {
    std::vector<Command> out;
    const auto* pRecord = reinterpret_cast<const zeb2::S_MODEL_COMMAND_RECORD*>(half.pData);
    const uint8_t* p = half.pData + sizeof(zeb2::S_MODEL_COMMAND_RECORD);
    for (uint32_t i = 0; i < zeb2::kModelCmdMaxOpcodes && pRecord->abyOpcodes[i] != 0; ++i) {
      out.push_back({pRecord->abyOpcodes[i], p});
      p += zeb2::kModelCmdOperandBytes[pRecord->abyOpcodes[i]];
    }
    return out;
  }
  std::vector<uint8_t> Opcodes() const {
    std::vector<uint8_t> v;
    for (const Command& c : Commands()) v.push_back(c.byOpcode);
    return v;
  }
};

// Tracks for all 60 bones: rotation quaternion and position running linearly over two
// seconds, different per bone and per motion; nodes 2 and 19 can be given fixed
// rotations at the end.
inline tools::A1gFile MotionFile(float fSeed, const S_QUATERNION* pNode2 = nullptr, const S_QUATERNION* pNode19 = nullptr) {
  tools::A1gEntry entry;
  for (uint32_t b = 0; b < kNodes; ++b) {
    tools::A1gTrack track;
    track.dwKind = zeb2::kMotionTrackQuatPos;
    track.dwBone = b;
    const float k = fSeed + 0.013f * static_cast<float>(b);
    S_QUATERNION qTo = AxisQuat(0.6f, 0.0f, 0.8f, k);
    if (b == 2 && pNode2 != nullptr) qTo = *pNode2;
    if (b == 19 && pNode19 != nullptr) qTo = *pNode19;
    const float afFrom[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float afTo[4] = {qTo.x, qTo.y, qTo.z, qTo.w};
    const bool bFixed = (b == 2 && pNode2 != nullptr) || (b == 19 && pNode19 != nullptr);
    for (int c = 0; c < 4; ++c) {
      track.aCurves.push_back(bFixed ? tools::A1gConstantCurve(afTo[c], 2.0f)
                                     : tools::A1gLinearCurve(afFrom[c], afTo[c], 2.0f));
    }
    track.aCurves.push_back(tools::A1gLinearCurve(0.0f, 10.0f * k, 2.0f));
    track.aCurves.push_back(tools::A1gLinearCurve(50.0f * fSeed, 100.0f + 20.0f * k, 2.0f));
    track.aCurves.push_back(tools::A1gLinearCurve(0.0f, -5.0f * k, 2.0f));
    entry.aTracks.push_back(track);
  }
  tools::A1gFile file;
  file.fLength = 2.0f;
  file.aEntries = {entry};
  return file;
}

class MotionCommandsTest : public zeb2::ModelSceneTest {
 protected:
  void SetUp() override {
    ModelSceneTest::SetUp();
    tools::M1gFile f;
    f.bGeometry = true;
    f.meshGroups.push_back(tools::M1gMeshGroup{});
    tools::M1gSkeleton skeleton;
    for (uint32_t n = 0; n < kNodes; ++n) {
      skeleton.boneMap.push_back(static_cast<int16_t>(n));
      skeleton.restPoses.push_back(tools::M1gRestPose(n == 0 ? -1 : 0, 0.0f, 1.0f, 0.0f));
    }
    f.skeletons.push_back(skeleton);
    m_pModel = zeb2::model_object_test::LoadModel(m_pScene, f);
    ASSERT_NE(m_pModel, nullptr);
    m_pCur = Load(MotionFile(0.5f));
    m_pPrev = Load(MotionFile(-0.7f));
    m_pOlder = Load(MotionFile(1.1f));
    ASSERT_TRUE(m_pCur && m_pPrev && m_pOlder);
    m_pUnit = std::make_unique<CUnitMotionData>();
    m_Actor.SetOps(TallHumanOps());
    m_Actor.Activate();
    m_Actor.m_pUnitData = m_pUnit.get();
    m_Actor.m_pMotionData = m_pCur;
    m_Actor.m_nMotion = 10;
  }
  void TearDown() override {
    for (CMotionData* p : m_apLoaded) p->Release();
    if (m_pModel != nullptr) m_pModel->Release();
    ModelSceneTest::TearDown();
  }

  CMotionData* Load(const tools::A1gFile& file) {
    const std::vector<uint8_t> abyFile = tools::BuildA1gFile(file);
    zeb2::CByteArrayInputStream stream;
    stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
    CMotionData* p = m_pScene->LoadMotionData(&stream);
    if (p != nullptr) m_apLoaded.push_back(p);
    return p;
  }

  // A blend from the previous motion (row 7) into the current one, a quarter through.
  void StartBlend(float fBlendLength = 12.0f, float fFrame = -9.0f) {
    m_Actor.m_fMotionFrame = fFrame;
    m_Actor.m_fBlendLength = fBlendLength;
    m_Actor.m_fRealFrame = 40.0f;
    m_Actor.m_pPrevMotion = m_pPrev;
    m_Actor.m_fPrevFrame = 70.0f;
    m_Actor.m_nPrevMotion = 7;
  }

  // Runs the actor's commands on the landed worker over the rest pose and returns the
  // pose records.
  std::vector<zeb2::S_MODEL_REST_POSE> RunWorker() { return RunWorkerFor(m_Actor); }

  // The same for any actor whose commands drive this fixture's model.
  std::vector<zeb2::S_MODEL_REST_POSE> RunWorkerFor(CActBase& actor) {
    std::vector<S_MATRIX44> nodes(kNodes);
    std::vector<zeb2::S_MODEL_REST_POSE> pose(kNodes);
    zeb2::S_MODEL_OBJECT object;
    object.pModelData = m_pModel;
    object.pNodeMatrices = nodes.data();
    Half h(8192);
    EXPECT_TRUE(h.writer.BeginRecord(object));
    EXPECT_TRUE(h.writer.CopyRestPose());
    actor.WriteMotionCommands(&h.writer, 0);
    EXPECT_TRUE(h.writer.CopyPose(1, pose.data()));
    h.writer.EndRecord();
    zeb2::CModelCommandRunner runner(nullptr);
    EXPECT_TRUE(runner.RunHalf(h.half.pData, h.half.dwWritten, 1, false));
    return pose;
  }

  // Every node of the worker's pose equals the main thread's evaluation.
  void ExpectWorkerMatchesEvaluation() {
    const std::vector<zeb2::S_MODEL_REST_POSE> pose = RunWorker();
    for (uint32_t n = 0; n < kNodes; ++n) {
      S_QUATERNION q;
      S_VECTOR4 v;
      GetNodeTransform(&m_Actor, n, &q, &v);
      const float afQ[4] = {q.x, q.y, q.z, q.w};
      const float afV[3] = {v.x, v.y, v.z};
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(pose[n].afRotation[c], afQ[c], 2e-5f) << "node " << n << " q" << c;
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(pose[n].afPosition[c], afV[c], 2e-4f) << "node " << n << " p" << c;
    }
  }

  zeb2::CModelData* m_pModel = nullptr;
  CMotionData* m_pCur = nullptr;
  CMotionData* m_pPrev = nullptr;
  CMotionData* m_pOlder = nullptr;
  std::vector<CMotionData*> m_apLoaded;
  std::unique_ptr<CUnitMotionData> m_pUnit;
  CActData m_Actor;
};

}  // namespace motion_commands_test

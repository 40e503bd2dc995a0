// A threaded sheet stepped on a worker thread while the main thread pushes input,
// flips frames, requests resets, sets wind and binds, unbinds and regrows collision
// shapes, in the order of the frame protocol: push, flip and post a step; while it runs,
// change bindings and push the next frame's input.
#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/engine/scene/cloth/cloth_sheet_fixture.h"

namespace zeb2 {
namespace cloth_sheet_test {
namespace {

// Runs one step at a time on its own thread.
class StepWorker {
 public:
  explicit StepWorker(CClothObject* pSheet) : m_pSheet(pSheet), m_Thread([this] { Run(); }) {}
  ~StepWorker() {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_bExit = true;
    }
    m_Wake.notify_all();
    m_Thread.join();
  }
  void Post(float fDt) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_fDt = fDt;
    m_bPosted = true;
    m_Wake.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Done.wait(lock, [this] { return !m_bPosted; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
      m_Wake.wait(lock, [this] { return m_bPosted || m_bExit; });
      if (m_bExit) return;
      const float fDt = m_fDt;
      lock.unlock();
      m_pSheet->Step(fDt, m_pSheet->AcquireInput());
      lock.lock();
      m_bPosted = false;
      m_Done.notify_all();
    }
  }

  CClothObject* m_pSheet;
  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  std::condition_variable m_Done;
  float m_fDt = 0.0f;
  bool m_bPosted = false;
  bool m_bExit = false;
  std::thread m_Thread;
};

TEST_F(ClothSheetTest, MainThreadChangesRunBesideWorkerSteps) {
  SheetModel m;
  m.dwColumns = 8;
  m.dwRows = 8;
  m.ownShapes = {Shape(kClothShapeEllipsoid, 1, 15, -20, 2, 6)};
  for (int i = 0; i < 6; ++i) m.otherShapes.push_back(Shape(kClothShapeEllipsoid, 0, 4.0f * i, -25, 4, 2));
  ASSERT_TRUE(LoadSheetModel(m));
  CClothObject* p = MakeSheetObject(true);
  ASSERT_NE(p, nullptr);
  // Other models whose shapes the sheet may avoid.
  std::vector<std::unique_ptr<CModelObject>> others;
  std::vector<std::array<S_MATRIX44, 2>> otherNodes(4, {kIdentity, kIdentity});
  for (int i = 0; i < 4; ++i) {
    others.push_back(std::make_unique<CModelObject>());
    others.back()->SetModelData(m_pData);
    others.back()->pNodeMatrices = otherNodes[i].data();
  }
  const int nCalls = m_Counting->m_nCalls;
  int nMainCalls = 0;
  {
    StepWorker worker(p);
    p->PushInput(m_Object);
    for (int f = 0; f < 400; ++f) {
      p->FlipFrame(1);
      worker.Post(f % 4 == 0 ? 1.0f / 30.0f : 1.0f / 60.0f);
      // While the step runs.
      const int nBefore = m_Counting->m_nCalls;
      switch (f % 5) {
        case 0:
          p->AddCollisionSets(others[f % 4].get(), 2);
          break;
        case 1:
          p->AddCollisionSets(others[(f + 1) % 4].get(), 2);  // the table outgrows its block
          break;
        case 2:
          p->RemoveCollisionSets(2);
          break;
        case 3:
          p->ClearCollisionBindings();  // the grown table is freed
          p->SetCollisionSets(p->GetSheet().rec.dwCollisionSetCount, p->GetSheet().pdwCollisionSets);
          break;
        default:
          p->SetWind({std::sin(0.1f * f) * 100.0f, 0, 50, 0});
          break;
      }
      if (f % 37 == 0) p->RequestReset();
      p->SetLimitCheck(f % 50 < 40);
      nMainCalls += m_Counting->m_nCalls - nBefore;
      p->PushInput(m_Object);  // the other record
      worker.Wait();
      ASSERT_EQ(m_Buffer.pTop, m_Buffer.pBlock);
      // Between steps the main thread may move the model.
      Pose(RotationZ(0.01f * f, 0.5f * f, 0, 0), {0, 2.0f * std::sin(0.2f * f), 0, 0});
    }
  }
  // Every allocator call came from the main thread's binding changes.
  EXPECT_EQ(m_Counting->m_nCalls - nCalls, nMainCalls);
  for (uint32_t i = 0; i < p->GetParticleCount(); ++i) {
    const S_VECTOR4& x = p->GetPositions()[i];
    ASSERT_TRUE(std::isfinite(x.x + x.y + x.z));
  }
  p->ClearCollisionBindings();
  for (auto& o : others) o->SetModelData(nullptr);
}

}  // namespace
}  // namespace cloth_sheet_test
}  // namespace zeb2

/*
 * Opens a small generated stage for a test and leaves it ready for StageInit. Each open runs in
 * three steps: split-screen state and any earlier archive are dealt with first, then the base
 * fixture opens the stage's files, then the environment is installed and the baselines are taken.
 * The two ways of opening differ only in the middle step, which either writes a map of files or
 * copies a finished archive.
 */
#include "tests/stage/mini_stage_fixture.h"

#include "app/archive/link_data_archive.h"
#include "platform/gfx.h"
#include "view/core/view_set.h"
#include "view/stage_draw/stage_shader_set.h"

namespace stage_test {

std::map<uint32_t, std::vector<uint8_t>> MiniStageTest::MiniStageFiles(const S_MINI_STAGE_OPTIONS& o) {
  std::map<uint32_t, std::vector<uint8_t>> files = tools::BuildMiniStageFiles(o);
  // Assigning by id means a shader library replaces any builder file with the same id.
  for (const S_STAGE_SHADER_FILE& f : kStageShaderFiles) files[f.dwId] = SampleLibrary(f.dwId);
  return files;
}

void MiniStageTest::TearDown() {
  // The base teardown runs while the environment still exists, because the stage render was handed
  // a raw pointer to it.
  StageLifecycleTest::TearDown();
  DestroyBattleViewSet();
  m_pEnvironment.reset();
}

void MiniStageTest::UnbindDrawState() {
  for (uint32_t i = 0; i < 4; ++i) m_pDevice->SetStreamSource(i, nullptr, 0, 0);
  m_pDevice->SetIndexStream(nullptr);
  for (uint32_t i = 0; i < 8; ++i) m_pDevice->SetTexture(i, nullptr, false);
  m_pDevice->SetVertexDeclaration(nullptr);
  m_pDevice->SetVertexShader(nullptr);
  m_pDevice->SetPixelShader(nullptr);
  plat::IGfxDevice* pD3D = D3D();
  for (uint32_t i = 0; i < 4; ++i) pD3D->SetStreamSource(i, nullptr, 0, 0);
  pD3D->SetIndices(nullptr);
  pD3D->SetVertexDeclaration(nullptr);
  pD3D->SetVertexShader(nullptr);
  pD3D->SetPixelShader(nullptr);
  for (uint32_t i = 0; i < 8; ++i) pD3D->SetTexture(i, nullptr);
}

void MiniStageTest::OpenMiniStage(const S_MINI_STAGE_OPTIONS& o) { OpenMiniStage(o, MiniStageFiles(o)); }

void MiniStageTest::OpenMiniStage(const S_MINI_STAGE_OPTIONS& o,
                                  const std::map<uint32_t, std::vector<uint8_t>>& files) {
  PrepareMiniStage(o);
  OpenStage(o.nStage, files);
  SetUpMiniStageEnvironment(o);
}

void MiniStageTest::OpenMiniStageCopy(const S_MINI_STAGE_OPTIONS& o, const std::filesystem::path& dirArchive) {
  PrepareMiniStage(o);
  OpenStageCopy(o.nStage, dirArchive);
  SetUpMiniStageEnvironment(o);
}

std::filesystem::path MiniStageTest::WriteSuiteArchive(const std::map<uint32_t, std::vector<uint8_t>>& files) {
  CLinkDataWriter writer;
  for (const auto& [id, bytes] : files) writer.SetPlain(id, bytes);
  // The qualified name is needed because this overload hides the base's function of the same name.
  return StageShaderTest::WriteSuiteArchive(writer);
}

void MiniStageTest::PrepareMiniStage(const S_MINI_STAGE_OPTIONS& o) {
  SetSplit(o.bSplitScreen);
  // The battle screen makes the view set before the stage; the grounds clone for view 1
  // only when it exists.
  if (o.bSplitScreen && GetBattleViewSet() == nullptr) CreateBattleViewSet();
  // A test may open several stages in turn, so a view set left by a split-screen case must go
  // before a one-view case.
  if (!o.bSplitScreen) DestroyBattleViewSet();
  if (m_bArchiveOpen) CloseLinkDataArchive();
}

void MiniStageTest::SetUpMiniStageEnvironment(const S_MINI_STAGE_OPTIONS& o) {
  // The battle's environment, set up for the stage before the stage itself, as the
  // battle load does; the baselines are taken with it in place.
  m_pEnvironment = std::make_unique<CStageEnvironment>();
  m_pEnvironment->Setup(o.nStage);
  // The current render is read, changed and written back so that its other fields keep their
  // values.
  S_STAGE_RENDER render = GetStageRender();
  render.pEnvironment = m_pEnvironment.get();
  SetStageRender(render);
  TakeBaseline();
  m_dwEngineUsed = EngineAllocatorUsed();
}

}  // namespace stage_test

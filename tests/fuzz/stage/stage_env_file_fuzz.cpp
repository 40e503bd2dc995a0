// The stage environment file as the environment reads it: the table is filled from an
// exact-size copy of the input, then each stage's record is blended with the next and
// applied to a light set.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/scene/battle_light_set.h"
#include "stage/world/stage_env.h"
#include "tests/fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*pArgv*/) {
  fuzz::UseGameHeap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize > (1u << 16)) return 0;
  StageEnv::ResetStageEnvTable();
  std::vector<uint8_t> image(pData, pData + nSize);
  const bool bRead = StageEnv::ReadStageEnvFile(image.data(), static_cast<uint32_t>(nSize));
  if (nSize < StageEnv::kFileHeaderSize && bRead) fuzz::Fail("a file without its count word was read");

  zeb2::CBattleLightSet lights;
  S_VECTOR4 vGround{};
  for (int32_t iStage = 0; iStage < 23; ++iStage) {
    const uint32_t dwRecord = GetStageEnvRecord(iStage);
    if (dwRecord >= StageEnv::kRecordCount) fuzz::Fail("a stage maps outside the table");
    StageEnv::CStageEnvLightObject a, b;
    a.m_Record = StageEnv::GetStageEnvTable()[dwRecord];
    b.m_Record = StageEnv::GetStageEnvTable()[(dwRecord + 1) % StageEnv::kRecordCount];
    BlendStageEnv(&a, a, b, 0.5f);
    CStageEnvironment env;
    env.Apply(static_cast<uint32_t>(iStage) & 1u, S_STAGE_ENV_APPLY_TARGETS{&lights, &vGround});
  }
  return 0;
}

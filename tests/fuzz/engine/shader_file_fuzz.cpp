// Shader libraries ("LHSZ", versions "0010" to "0110"): read by the library loader and
// walked through every accessor a shader uses (key lookups, technique entries, pass
// records, programs, accessories and their annotations), then made into a standard
// shader on the device with LoadStandardShader and drawn through each pass. Everything
// made is released, and the engine memory and device objects must be as before.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_file.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

// Each input is read twice, first as a bare library and then as a standard shader, and the
// resources are compared with the same mark after each, so a leak points to the half that made it.
// WalkLibrary looks up the fixed key requests, then goes through the tables themselves, with caps
// on the larger loops. DrawShader gives the same requests to the shader before it begins and steps
// through the passes. Input that is refused must leave nothing behind either.
zeb2::CDX9GraphicsDevice* g_pDevice = nullptr;

// A few requests of each key, the same every run.
constexpr zeb2::S_SHADER_KEY0_REQUEST kKey0{0x0101, 0, {1, 2, 0, 1}, 1, 1, 0, 1, 0, 0};
// Key 1 has no constant among these because its request is a plain number; both users pass 0x55.
constexpr zeb2::S_SHADER_KEY2_REQUEST kKey2{0x20, 2, 16, 0};
constexpr zeb2::S_SHADER_KEY3_REQUEST kKey3{0, 0x1111};
constexpr zeb2::S_SHADER_KEY4_REQUEST kKey4{0x3, 0, 2, {{1, 2}, {3, 4}}};
constexpr zeb2::S_SHADER_KEY5_REQUEST kKey5{{1, -1, 0}};

void WalkLibrary(const zeb2::CShaderFile& file) {
  volatile uint64_t qwSink = file.GetGlobalSwitchMask() + file.GetPassCount();
  uint8_t byExact = 0;
  const int32_t anKey[6] = {file.FindKey0(kKey0, &byExact), file.FindKey1(0x55, &byExact),
                            file.FindKey2(kKey2, &byExact), file.FindKey3(kKey3, &byExact),
                            file.FindKey4(kKey4, &byExact), file.FindKey5(kKey5, &byExact)};
  uint32_t auKey[7] = {};
  for (uint32_t k = 0; k < 6; ++k) {
    // A lookup may answer a negative number only when its table is empty; otherwise it must name
    // an existing record, even if the match is not exact. With 3 records, 0 to 2 pass while -1 and
    // 3 fail.
    fuzz::Require(anKey[k] < 0 ? file.GetKeyCount(k) == 0 : static_cast<uint32_t>(anKey[k]) < file.GetKeyCount(k),
                  "a key lookup answered a record the table does not have");
    // An empty table counts as index 0 in the technique lookup. The seventh index has no lookup
    // and stays 0.
    auKey[k] = anKey[k] < 0 ? 0 : static_cast<uint32_t>(anKey[k]);
  }
  for (uint32_t k = 0; k < zeb2::CShaderFile::kKeyTableCount; ++k) {
    const uint32_t uCount = file.GetKeyCount(k);
    for (uint32_t i = 0; i < uCount && i < 64; ++i) {
      const uint8_t* pRecord = file.GetKeyRecord(k, i);
      fuzz::Require(pRecord != nullptr, "a counted key record is missing");
      // Reads the record's last byte to prove its whole length is there; a size of 0 has no last
      // byte.
      if (file.GetKeyRecordSize(k) != 0) qwSink = qwSink + pRecord[file.GetKeyRecordSize(k) - 1];
    }
  }
  // Only the address is used. The entries' contents are read below through ReadTechniqueEntry,
  // which reports failure.
  qwSink = qwSink + reinterpret_cast<uintptr_t>(file.GetTechnique(auKey[0], auKey[1], auKey[2], auKey[3], auKey[4],
                                                                  auKey[5], auKey[6]));

  const uint64_t qwEntries = file.GetTechniqueEntryCount();
  for (uint64_t e = 0; e < qwEntries && e < 256; ++e) {
    zeb2::S_SHADER_TECHNIQUE_ENTRY entry{};
    fuzz::Require(file.ReadTechniqueEntry(e, &entry), "a counted technique entry is missing");
    size_t cbProgram = 0;
    // A negative number means the entry names no program, so only numbers from 0 up must resolve.
    if (entry.nVertexProgram >= 0) {
      fuzz::Require(file.GetVertexProgram(static_cast<uint32_t>(entry.nVertexProgram), &cbProgram) != nullptr,
                    "a technique names a vertex program that is missing");
    }
    if (entry.nPixelProgram >= 0) {
      fuzz::Require(file.GetPixelProgram(static_cast<uint32_t>(entry.nPixelProgram), &cbProgram) != nullptr,
                    "a technique names a pixel program that is missing");
    }
    zeb2::S_SHADER_PASS_HEAD head{};
    fuzz::Require(file.ReadPassHead(entry.dwPassOffset, &head), "a technique names a pass that is missing");
    for (uint32_t s = 0; s < head.wStageCount && s < 64; ++s) {
      zeb2::S_SHADER_PASS_STAGE stage{};
      fuzz::Require(file.ReadPassStage(entry.dwPassOffset, s, &stage), "a counted pass stage is missing");
    }
  }

  // Runs to the larger of the two counts. With 3 vertex and 5 pixel programs, i goes from 0 to 4,
  // and the vertex lookups for 3 and 4 are past their table; the null answer is skipped.
  for (uint32_t i = 0; i < file.GetVertexProgramCount() || i < file.GetPixelProgramCount(); ++i) {
    for (bool bVertex : {true, false}) {
      size_t cbProgram = 0;
      const void* p = bVertex ? file.GetVertexProgram(i, &cbProgram) : file.GetPixelProgram(i, &cbProgram);
      if (p == nullptr) continue;
      fuzz::Require(cbProgram != 0, "a program of the library has no size");
      qwSink = qwSink + static_cast<const uint8_t*>(p)[cbProgram - 1];
    }
  }

  for (uint32_t i = 0; i < file.GetAccessoryCount(); ++i) {
    const uint8_t* pRecord = file.GetAccessory(i);
    fuzz::Require(pRecord != nullptr, "a counted accessory is missing");
    zeb2::S_SHADER_ACCESSORY_HEAD head{};
    fuzz::Require(file.ReadAccessoryHead(pRecord, &head), "an accessory head is unreadable");
    const char* pszName = file.GetAccessoryName(pRecord);
    qwSink = qwSink + std::strlen(pszName);
    // The accessory's own name is tried as an annotation too, which adds a lookup string taken
    // from the input.
    for (const char* pszAnnotation : {"Count", "Frames", "Size", pszName}) {
      // Byte 7 is read, so a pair that is found must have at least 8 readable bytes.
      if (const uint8_t* pPair = file.FindAnnotation(pRecord, pszAnnotation)) qwSink = qwSink + pPair[7];
    }
  }
}

void DrawShader(zeb2::CStandardShader* pShader) {
  pShader->MatchKey0(kKey0);
  pShader->MatchKey1(0x55);
  pShader->MatchKey2(kKey2);
  pShader->MatchKey3(kKey3);
  pShader->MatchKey4(kKey4);
  pShader->MatchKey5(kKey5);
  // All keys are matched before this call. If it fails, no pass was set, so End and the unbinding
  // below are skipped.
  if (!pShader->Begin()) return;
  const uint32_t uPasses = pShader->GetPassCount();
  for (uint32_t uPass = 0; uPass < uPasses && uPass < 16; ++uPass) {
    // ResetPass pairs only with a SetPass that succeeded; a refused pass is left out and the next
    // one tried.
    if (!pShader->SetPass(uPass)) continue;
    pShader->CommitChanges();
    pShader->ResetPass();
  }
  pShader->End();
  pShader->FindAccessory("Billboard");
  pShader->FindAccessory("TextureAnimation");
  // The next draw binds its own programs; nothing of this shader stays bound.
  g_pDevice->SetVertexShader(nullptr);
  g_pDevice->SetPixelShader(nullptr);
  for (uint32_t uStage = 0; uStage < 16; ++uStage) g_pDevice->SetTexture(uStage, nullptr, false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_pDevice = fuzz::UseDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const fuzz::SResourceMark mark = fuzz::MarkResources();
  const auto uSize = static_cast<uint32_t>(nSize);

  zeb2::CByteArrayInputStream stream;
  stream.Open(pData, 0, uSize);
  if (zeb2::CShaderFile* pFile = zeb2::CShaderFile::Load(&stream, g_pDevice->GetDeviceAllocator())) {
    WalkLibrary(*pFile);
    zeb2::CDX9System::ReleaseResource(pFile);
  }
  fuzz::RequireResourcesBack(mark, "library load");

  zeb2::CByteArrayInputStream shaderStream;
  // The first stream was already read by the library load, so the shader gets a new one over the
  // same bytes.
  shaderStream.Open(pData, 0, uSize);
  if (zeb2::CStandardShader* pShader = zeb2::LoadStandardShader(g_pDevice, &shaderStream)) {
    DrawShader(pShader);
    zeb2::CDX9System::ReleaseResource(pShader);
  }
  fuzz::RequireResourcesBack(mark, "standard shader");
  return 0;
}

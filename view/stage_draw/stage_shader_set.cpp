/*
 * Builds the stage's shaders from a fixed table of steps. The set-up loop settles each step's file
 * and maker from the shadow and stream-water switches, then calls a typed loader; these all funnel
 * into one routine that reads the file, makes the shader, enters it in the table and keeps the
 * file buffer. The table and the kept-file list are shared by all loads and grow together, one
 * entry each per success. Releasing the kept files is a separate call, which leaves the shaders
 * alone.
 */
#include "view/stage_draw/stage_shader_set.h"

#include "app/core/background_job.h"
#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/shader.h"
#include "engine/shader/water_shader.h"
#include "view/terrain/landscape_shader.h"
#include "view/sky/sky_shaders.h"

namespace {

using PFN_MAKE_SHADER = zeb2::CShader* (*)(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream);

// The maker functions give differently shaped factories one signature, so that LoadStageShader can
// take any of them as a plain function pointer.
zeb2::CShader* MakeStandard(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return zeb2::LoadStandardShader(pDevice, pStream);
}
zeb2::CShader* MakeStreamWater(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return zeb2::CreateShader<zeb2::CStreamWaterShader>(pDevice, pStream);
}
zeb2::CShader* MakeLandscape(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return Terrain::CreateLandscapeShader(pDevice, pStream);
}
zeb2::CShader* MakeSkyPlane(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return CreateSkyPlaneShader(pDevice, pStream);
}
zeb2::CShader* MakeCloudBackdrop(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return CreateCloudBackdropShader(pDevice, pStream);
}

// Either the shader is in the table and its file in the kept list, or neither is: every failure
// path gives back what was acquired so far. The buffer belongs to this function until it is stored
// in pFiles.
bool LoadStageShader(const S_STAGE_SHADER_TARGET& target, uint32_t dwFileId, zeb2::CDX9GraphicsDevice* pDevice,
                     uint32_t dwKind, uint32_t* pdwSlot, PFN_MAKE_SHADER pfnMake) {
  zeb2::CMaterialShaderTable* pTable = target.pTable;
  S_STAGE_SHADER_FILES* pFiles = target.pFiles;
  if (pTable == nullptr || pFiles == nullptr || pDevice == nullptr) return false;
  // A file that could not be kept would be lost to the stage's tear-down.
  if (pFiles->dwCount >= S_STAGE_SHADER_FILES::kCapacity) return false;
  // The size is needed apart from the data, to bound the stream and to be recorded with the kept
  // file; 0 counts as a missing file.
  const uint32_t dwSize = GetLinkDataFileSize(dwFileId);
  if (dwSize == 0) return false;
  uint8_t* pbyData = LoadLinkDataFile(dwFileId, nullptr, 0, 0);
  if (pbyData == nullptr) return false;
  zeb2::CShader* pShader = nullptr;
  zeb2::CByteArrayInputStream stream;
  if (stream.Open(pbyData, 0, dwSize)) {
    // Device access is held only while the shader is made; the archive read above happens outside
    // it. Begin and End must stay paired on every path.
    BeginJobDeviceAccess();
    pShader = pfnMake(pDevice, &stream);
    EndJobDeviceAccess();
    stream.Close();
  }
  // Reached both when the stream does not open and when the maker returns null; the table is still
  // untouched, so only the buffer has to go back.
  if (pShader == nullptr) {
    GetGameHeap().Free(pbyData);
    return false;
  }
  const uint32_t dwSlot = pTable->AddShader(dwKind, pShader);
  if (dwSlot >= zeb2::CMaterialShaderTable::kSlotCount) {
    // A full table stores nothing: the shader and its file go back.
    BeginJobDeviceAccess();
    // The release sits inside device access just as the making did.
    zeb2::CDX9System::ReleaseResource(pShader);
    EndJobDeviceAccess();
    GetGameHeap().Free(pbyData);
    return false;
  }
  // The slot is reported only once nothing can fail any more, so a caller's value is unchanged
  // after a failed load. A null pdwSlot is allowed.
  if (pdwSlot != nullptr) *pdwSlot = dwSlot;
  pFiles->apbyData[pFiles->dwCount] = pbyData;
  pFiles->adwSize[pFiles->dwCount] = dwSize;
  ++pFiles->dwCount;
  return true;
}

}  // namespace

// The loop is capped at the array size as well as the count. Entries and count are cleared, so a
// second call frees nothing.
void ReleaseStageShaderFiles(S_STAGE_SHADER_FILES* pFiles) {
  if (pFiles == nullptr) return;
  for (uint32_t i = 0; i < pFiles->dwCount && i < S_STAGE_SHADER_FILES::kCapacity; ++i) {
    GetGameHeap().Free(pFiles->apbyData[i]);
    pFiles->apbyData[i] = nullptr;
    pFiles->adwSize[i] = 0;
  }
  pFiles->dwCount = 0;
}

bool LoadStageStandardShader(const S_STAGE_SHADER_TARGET& target, uint32_t dwFileId, zeb2::CDX9GraphicsDevice* pDevice,
                             uint32_t dwKind, uint32_t* pdwSlot) {
  return LoadStageShader(target, dwFileId, pDevice, dwKind, pdwSlot, &MakeStandard);
}

bool LoadStageStreamWaterShader(const S_STAGE_SHADER_TARGET& target, uint32_t dwFileId,
                                zeb2::CDX9GraphicsDevice* pDevice, uint32_t dwKind, uint32_t* pdwSlot) {
  return LoadStageShader(target, dwFileId, pDevice, dwKind, pdwSlot, &MakeStreamWater);
}

bool LoadStageLandscapeShader(const S_STAGE_SHADER_TARGET& target, uint32_t dwFileId, zeb2::CDX9GraphicsDevice* pDevice,
                              uint32_t dwKind, uint32_t* pdwSlot) {
  return LoadStageShader(target, dwFileId, pDevice, dwKind, pdwSlot, &MakeLandscape);
}

bool LoadStageSkyPlaneShader(const S_STAGE_SHADER_TARGET& target, zeb2::CDX9GraphicsDevice* pDevice,
                             uint32_t* pdwSlot) {
  return LoadStageShader(target, kSkyPlaneShaderFileId, pDevice, kSkyPlaneShaderKind, pdwSlot, &MakeSkyPlane);
}

bool LoadStageCloudBackdropShader(const S_STAGE_SHADER_TARGET& target, zeb2::CDX9GraphicsDevice* pDevice,
                                  uint32_t* pdwSlot) {
  return LoadStageShader(target, kCloudBackdropShaderFileId, pDevice, kCloudBackdropShaderKind, pdwSlot,
                         &MakeCloudBackdrop);
}

namespace {
using Step = S_STAGE_SHADER_STEP;
using Slots = S_STAGE_SHADER_SLOTS;
}  // namespace

// Columns: file, alternative file, maker, file rule, shader kind, whether to bind, slot index.
// Kind 0 occurs twice (299 or 311, and 294), so a kind does not identify a row. A full run adds 19
// files to a list of 20, so a second run without a release in between fails at its second step.
const S_STAGE_SHADER_STEP kStageShaderSteps[19] = {
    // The no-shadow set.
    {311, 0, Step::kStandard, Step::kFixed, 2, true, Slots::kStage0 + 6},               // "STD"
    {312, 311, Step::kStreamWater, Step::kStreamWaterOr, 18, true, Slots::kStage0 + 7},  // "SWATER"
    {314, 0, Step::kStandard, Step::kFixed, 19, true, Slots::kStage0 + 8},              // "STD-B0"
    {315, 0, Step::kStandard, Step::kFixed, 22, true, Slots::kStage0 + 9},              // "STD-B1"
    {316, 0, Step::kStandard, Step::kFixed, 25, true, Slots::kStage0 + 10},             // "STD-B2"
    {317, 0, Step::kStandard, Step::kFixed, 36, false, Slots::kStage0 + 11},            // "STD-T0"
    // The shadow set.
    {299, 311, Step::kStandard, Step::kShadowOr, 0, true, Slots::kStage0 + 0},                   // "STD"
    {300, 0, Step::kStreamWater, Step::kStreamWaterOrShadowStep, 17, true, Slots::kStage0 + 1},  // "SWATER"
    {303, 0, Step::kStandard, Step::kFixed, 21, true, Slots::kStage0 + 2},                       // "STD-B0"
    {304, 0, Step::kStandard, Step::kFixed, 24, true, Slots::kStage0 + 3},                       // "STD-B1"
    {305, 0, Step::kStandard, Step::kFixed, 27, true, Slots::kStage0 + 4},                       // "STD-B2"
    {310, 0, Step::kStandard, Step::kFixed, 34, true, Slots::kStage0 + 5},                       // "STD-T0"
    // Ground, sun and moon, sky.
    {290, 0, Step::kLandscape, Step::kFixed, 9, true, Slots::kNearGround},          // "LND"
    {291, 0, Step::kLandscape, Step::kFixed, 10, true, Slots::kFarGround},          // "LNDF"
    {292, 0, Step::kLandscape, Step::kFixed, 11, true, Slots::kGroundBlendShadow},  // "LNDB"
    {294, 0, Step::kStandard, Step::kFixed, 0, true, Slots::kSunMoon},              // "STD"
    {293, 0, Step::kLandscape, Step::kFixed, 12, true, Slots::kLowGround},          // "LNDL"
    {kSkyPlaneShaderFileId, 0, Step::kSkyPlane, Step::kFixed, kSkyPlaneShaderKind, true, Slots::kSkyPlane},
    {kCloudBackdropShaderFileId, 0, Step::kCloudBackdrop, Step::kFixed, kCloudBackdropShaderKind, true,
     Slots::kCloudBackdrop},
};

// Both conditions are needed: a capable card still gets the standard replacements when the
// reduced-shader setting is non-zero.
bool StageUsesStreamWater() {
  return GetPixelShaderMajorVersion() >= 3 && GetGameData()->m_Settings.m_iReducedShaders == 0;
}

// bShadow changes the file of at most two rows; the other shadow-set rows load either way. pSlots
// is not reset here, so after a failure the earlier steps' entries are filled and the rest keep
// what the caller had.
bool LoadStageShaderSet(const S_STAGE_SHADER_TARGET& target, zeb2::CDX9GraphicsDevice* pDevice, bool bShadow,
                        bool bStreamWater, S_STAGE_SHADER_SLOTS* pSlots) {
  if (target.pTable == nullptr || pSlots == nullptr) return false;
  // The ground libraries may carry a shadow switch.
  Terrain::RegisterShadowSwitchAccessory();
  // The same choice the kShadowOr row makes, worked out beforehand for the water row that may
  // borrow it.
  const uint32_t dwShadowStepFile = bShadow ? 299u : 311u;
  for (const S_STAGE_SHADER_STEP& step : kStageShaderSteps) {
    uint32_t dwFile = step.dwFile;
    Step::EMaker eMaker = step.eMaker;
    switch (step.eRule) {
      case Step::kFixed: break;
      case Step::kStreamWaterOr:
        // The maker changes with the file, since the replacement is a standard library. Without
        // stream water the first such row loads 311 instead of 312, still under kind 18 and in
        // slot index 7.
        if (!bStreamWater) dwFile = step.dwAltFile, eMaker = Step::kStandard;
        break;
      case Step::kShadowOr:
        if (!bShadow) dwFile = step.dwAltFile;
        break;
      case Step::kStreamWaterOrShadowStep:
        // Without stream water this row loads 299 with shadows or 311 without, under kind 17. With
        // both switches off, 311 is therefore loaded four times, each with its own shader and kept
        // buffer.
        if (!bStreamWater) dwFile = dwShadowStepFile, eMaker = Step::kStandard;
        break;
    }
    uint32_t dwSlot = S_STAGE_SHADER_SLOTS::kNone;
    bool bLoaded = false;
    switch (eMaker) {
      case Step::kStandard: bLoaded = LoadStageStandardShader(target, dwFile, pDevice, step.dwKind, &dwSlot); break;
      case Step::kStreamWater:
        bLoaded = LoadStageStreamWaterShader(target, dwFile, pDevice, step.dwKind, &dwSlot);
        break;
      case Step::kLandscape: bLoaded = LoadStageLandscapeShader(target, dwFile, pDevice, step.dwKind, &dwSlot); break;
      // The sky loaders supply their own file and kind, so dwFile and the row's kind are not
      // passed on; the rows hold the same constants, and both places must change together.
      case Step::kSkyPlane: bLoaded = LoadStageSkyPlaneShader(target, pDevice, &dwSlot); break;
      case Step::kCloudBackdrop: bLoaded = LoadStageCloudBackdropShader(target, pDevice, &dwSlot); break;
    }
    if (!bLoaded) return false;
    // Two different slots meet here: step.dwSlot indexes the stage's own list, while dwSlot is the
    // position the shader table handed out. Bind takes the latter.
    pSlots->adwSlot[step.dwSlot] = dwSlot;
    if (step.bBind) target.pTable->Bind(dwSlot);
  }
  return true;
}

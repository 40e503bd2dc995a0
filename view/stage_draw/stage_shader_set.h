// The stage's shader set: the shaders a stage draws with, each read from a shader
// library of the game-data archive, entered in the battle's stage shader table under
// its kind and bound as the scene layer of that kind. The library files stay loaded in
// the stage scene's list of kept files until the stage ends.
//
// Loads run on the background job while a battle loads; each shader is made inside a
// device hand-over with the main thread.
#pragma once

#include <cstdint>

#include "engine/render/dx9_graphics_device.h"
#include "engine/scene/material_shader_table.h"

// The library files of the stage shaders (archive identifier and path).
struct S_STAGE_SHADER_FILE {
  uint32_t dwId;
  const char* pszName;
};
constexpr S_STAGE_SHADER_FILE kStageShaderFiles[] = {
    {289, "stage/shader/CloudBackdrop.g1s"},
    {290, "stage/shader/Landscape.g1s"},
    {291, "stage/shader/LandscapeFar.g1s"},
    {292, "stage/shader/LandscapeBlendShadow.g1s"},
    {293, "stage/shader/LandscapeAllLow.g1s"},
    {294, "stage/shader/SunMoon.g1s"},
    {297, "stage/shader/SkyPlane.g1s"},
    {299, "stage/shader/StageObj.g1s"},
    {300, "stage/shader/Water_3_0.g1s"},
    {303, "stage/shader/StageObjB0.g1s"},
    {304, "stage/shader/StageObjB1.g1s"},
    {305, "stage/shader/StageObjB2.g1s"},
    {310, "stage/shader/StageTexAnimation.g1s"},
    {311, "stage/shader/StageObjNS.g1s"},
    {312, "stage/shader/WaterNS_3_0.g1s"},
    {314, "stage/shader/StageObjB0NS.g1s"},
    {315, "stage/shader/StageObjB1NS.g1s"},
    {316, "stage/shader/StageObjB2NS.g1s"},
    {317, "stage/shader/StageTexAnimationNS.g1s"},
};
constexpr uint32_t kSkyPlaneShaderFileId = 297;
constexpr uint32_t kCloudBackdropShaderFileId = 289;
// Shader kinds of the sky.
constexpr uint32_t kSkyPlaneShaderKind = 13;
constexpr uint32_t kCloudBackdropShaderKind = 14;

// The stage scene's list of kept library files (buffers of the game heap).
struct S_STAGE_SHADER_FILES {
  static constexpr uint32_t kCapacity = 20;
  uint8_t* apbyData[kCapacity] = {};
  uint32_t adwSize[kCapacity] = {};
  uint32_t dwCount = 0;
};
// Frees every kept file to the game heap and empties the list.
void ReleaseStageShaderFiles(S_STAGE_SHADER_FILES* pFiles);

// The stage scene's table slots of the set's shaders.
struct S_STAGE_SHADER_SLOTS {
  enum : uint32_t {
    kStage0 = 0,  // stage shader slots 0 to 11: shadow set 0-5, no-shadow set 6-11
    kNearGround = 12,
    kFarGround = 13,
    kGroundBlendShadow = 14,
    kSunMoon = 15,
    kLowGround = 16,
    kSkyPlane = 17,
    kCloudBackdrop = 18,
    kCount = 19,
  };
  // Not loaded.
  static constexpr uint32_t kNone = zeb2::CMaterialShaderTable::kSlotCount;
  uint32_t adwSlot[kCount] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                              kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
};

// Where the loads go: the battle's stage shader table and the stage's kept files.
struct S_STAGE_SHADER_TARGET {
  zeb2::CMaterialShaderTable* pTable;
  S_STAGE_SHADER_FILES* pFiles;
};

// Loads one archive library, makes its shader and enters it in the table under the
// kind; *pdwSlot receives its slot and the file joins the kept list. False, with
// nothing stored and nothing kept, for a missing file, a library the maker refuses, a
// full table or a full kept list.
bool LoadStageStandardShader(const S_STAGE_SHADER_TARGET& target, uint32_t dwFileId, zeb2::CDX9GraphicsDevice* pDevice,
                             uint32_t dwKind, uint32_t* pdwSlot);
bool LoadStageStreamWaterShader(const S_STAGE_SHADER_TARGET& target, uint32_t dwFileId,
                                zeb2::CDX9GraphicsDevice* pDevice, uint32_t dwKind, uint32_t* pdwSlot);
bool LoadStageLandscapeShader(const S_STAGE_SHADER_TARGET& target, uint32_t dwFileId, zeb2::CDX9GraphicsDevice* pDevice,
                              uint32_t dwKind, uint32_t* pdwSlot);
// "stage/shader/SkyPlane.g1s" as kind 13, "stage/shader/CloudBackdrop.g1s" as kind 14.
bool LoadStageSkyPlaneShader(const S_STAGE_SHADER_TARGET& target, zeb2::CDX9GraphicsDevice* pDevice,
                             uint32_t* pdwSlot);
bool LoadStageCloudBackdropShader(const S_STAGE_SHADER_TARGET& target, zeb2::CDX9GraphicsDevice* pDevice,
                                  uint32_t* pdwSlot);

// One step of the stage's shader set-up.
struct S_STAGE_SHADER_STEP {
  enum EMaker : uint8_t { kStandard, kStreamWater, kLandscape, kSkyPlane, kCloudBackdrop };
  // Which file: always dwFile; dwFile with stream water, else dwAltFile with the
  // standard maker; dwFile with stage shadows, else dwAltFile; dwFile with stream
  // water, else the shadow step's file with the standard maker.
  enum EFileRule : uint8_t { kFixed, kStreamWaterOr, kShadowOr, kStreamWaterOrShadowStep };
  uint32_t dwFile;
  uint32_t dwAltFile;
  EMaker eMaker;
  EFileRule eRule;
  uint32_t dwKind;
  bool bBind;      // bound as its kind's scene layer once loaded
  uint32_t dwSlot;  // S_STAGE_SHADER_SLOTS index
};
extern const S_STAGE_SHADER_STEP kStageShaderSteps[19];

// Stream-water shaders are used with pixel-shader version 3 and settings word 65
// (reduced shaders) at 0.
bool StageUsesStreamWater();

// Makes the 19 shaders in order, binding each but the sixth, and fills the slots. The
// first failing load ends the set-up with false (what was loaded stays in the table
// and the kept list for the stage's tear-down).
bool LoadStageShaderSet(const S_STAGE_SHADER_TARGET& target, zeb2::CDX9GraphicsDevice* pDevice, bool bShadow,
                        bool bStreamWater, S_STAGE_SHADER_SLOTS* pSlots);

// The battle's real-time shadow map: the light-space perspective mapper with its
// 1024 x 1024 colour target and depth surface, the seven shadow shaders read from the
// archive (entered in the stage shader table), the files they were made from, and a
// scratch stack of 32-bit words from which each frame's focus and caster lists are
// taken. Per frame and view it derives a shadow camera from the view's camera, submits
// the boxes that receive and cast shadow, and opens the pass in which the casters are
// drawn into the map.
//
// Created on the background job while a battle loads (device work inside the job's
// device hand-over); used on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/render/camera_record.h"
#include "engine/system/math_helpers.h"
#include "engine/shader/shadow_mapper.h"
#include "view/stage_draw/stage_piece.h"

namespace zeb2 {
class CBattleLightSet;
class CDX9GraphicsDevice;
class CDX9Surface;
class CDX9Texture;
class CLSPShadowMapper;
class CMaterialShaderTable;
class CScene;
class CSceneContext;
class CShader;
class IMemoryAllocator;
}  // namespace zeb2

// The shadow libraries: archive file, the table kind it is entered under.
struct S_SHADOW_SHADER_FILE {
  uint32_t dwId;
  const char* pszName;
  uint32_t dwKind;
};
constexpr S_SHADOW_SHADER_FILE kShadowShaderFiles[] = {
    {298, "stage/shader/ShadowMap.g1s", 15},
    {306, "stage/shader/StageObjB0S.g1s", 28},
    {307, "stage/shader/StageObjB0SC.g1s", 31},
    {308, "stage/shader/StageObjB1SC.g1s", 32},
    {309, "stage/shader/StageObjB2SC.g1s", 33},
    {928, "action/shader/ActionSHADOW_3_0.g1s", 0},
    {929, "action/shader/ActionSHADOW_2_0.g1s", 0},
    {930, "action/shader/ActionCSHADOW_3_0.g1s", 4},
    {931, "action/shader/ActionCSHADOW_2_0.g1s", 4},
};

// The stage pieces one view lists as shadow casters this frame; flag 1: the piece lies
// outside the view and only casts.
struct S_STAGE_CASTER_LIST {
  static constexpr uint32_t kCapacity = 256;
  S_STAGE_PIECE* apPiece[kCapacity];
  uint8_t abyFlag[kCapacity];
  uint32_t dwCount;
};

// What the shadow map works with; none of it is owned.
struct S_BATTLE_SHADOW_CONTEXT {
  zeb2::CDX9GraphicsDevice* pDevice;
  zeb2::CScene* pScene;               // the view set's battle scene
  zeb2::IMemoryAllocator* pAllocator; // the game heap's engine allocator
  zeb2::CMaterialShaderTable* pTable; // the stage shader table
  const zeb2::CBattleLightSet* pLights;
  uint32_t dwPixelShaderMajor;        // 3 or more: the "_3_0" actor libraries
};

class CBattleShadowMap final : public zeb2::IShadowFrameStack {
 public:
  // Table position of a shader not made.
  static constexpr uint32_t kNoSlot = 37;
  enum : uint32_t { kSlotShadow, kSlotB0, kSlotB0c, kSlotB1c, kSlotB2c, kSlotActionStd, kSlotActionCloth, kSlotCount };
  static constexpr uint32_t kImageCount = kSlotCount;
  // Scratch words: the receiver list, a focus box and the caster points of 256
  // receivers and casters, the frame words and alignment room.
  static constexpr uint32_t kScratchReceivers = 256;
  static constexpr uint32_t kScratchCasters = 256;
  static const uint32_t kScratchWords;
  static constexpr uint32_t kMapSize = 1024;

  CBattleShadowMap();
  ~CBattleShadowMap() { Release(); }
  CBattleShadowMap(const CBattleShadowMap&) = delete;
  CBattleShadowMap& operator=(const CBattleShadowMap&) = delete;

  // Builds the mapper, the shaders, the targets and the scratch stack. A file the
  // archive does not give ends it at that file (the per-frame steps then do nothing).
  void Create(const S_BATTLE_SHADOW_CONTEXT& context);
  // Steps of Create, open for tests and benchmarks: the mapper with its bias, and the
  // scratch block, from the context's allocator.
  void SetContext(const S_BATTLE_SHADOW_CONTEXT& context) { m_Context = context; }
  void CreateMapper();
  void CreateScratch();
  // Gives back the scratch block, targets, file images and mapper (the shaders stay in
  // the table, which releases them).
  void Release();

  // The shadow camera of a view camera handed to the mapper with the main light, and
  // the focus box around eye and target. False when the scratch stack is full.
  bool SetupShadowCamera(const zeb2::S_CAMERA& camera);
  // The view's casters that lie outside it (an entry the mapper refuses is cleared),
  // the player's box and nine boxes along the view; then the fit. False when the
  // scratch stack is full. pPlayer: player 1's position, or null.
  bool SubmitCasters(S_STAGE_CASTER_LIST* pCasters, const S_VECTOR4* pPlayer, const zeb2::S_CAMERA& camera);
  // The shadow pass's render states, then the scene begun with the mapper as its
  // target. True when the caller must draw the casters and end the scene.
  bool BeginShadowPass(const zeb2::S_CAMERA& camera, const uint32_t* pPassConstants, zeb2::CSceneContext* pContext);

  // The scratch stack as the mapper's frame stack.
  void* Take(size_t cbSize, size_t cbAlignment) override;
  // A three-word frame; false when it does not fit.
  bool PushFrame(uint32_t** ppFrame);
  void PopFrame(uint32_t* pFrame);

  // The nine camera-box centres of a view from eye E with look direction (in the
  // horizontal plane) f: E, E + L, E + R, then the same 3,000 and 6,000 units on. A zero
  // horizontal direction gives only the eye's centre. Returns the number of centres.
  static uint32_t CameraBoxCentres(const S_VECTOR4& vEye, const S_VECTOR4& vTarget, S_VECTOR4 aCentre[9]);
  // The focus box of eye and target: their extent widened by the margin.
  zeb2::S_BOUND_BOX FocusBox(const S_VECTOR4& vEye, const S_VECTOR4& vTarget) const;

  zeb2::CLSPShadowMapper* GetMapper() const { return m_pMapper; }
  zeb2::CDX9Texture* GetColorTarget() const { return m_pColorTarget; }
  zeb2::CDX9Surface* GetDepthSurface() const { return m_pDepthSurface; }
  uint32_t GetSlot(uint32_t i) const { return i < kSlotCount ? m_adwSlot[i] : kNoSlot; }
  const uint8_t* GetImage(uint32_t i) const { return i < kImageCount ? m_apbyImage[i] : nullptr; }
  uint32_t GetImageSize(uint32_t i) const { return i < kImageCount ? m_adwImageSize[i] : 0; }
  uint32_t GetScratchUsed() const { return m_dwUsed; }
  uint32_t GetScratchCapacity() const { return m_dwCapacity; }

  float m_fShadowNear = 0.0f;
  float m_fShadowFar = 0.0f;
  float m_fFocusMargin = 0.0f;
  float m_fPlayerHalfWidth = 0.0f;
  float m_fPlayerHalfHeight = 0.0f;

 private:
  // The archive gave no file (Create ends), the file is kept without a shader, or the
  // shader was made (entered in the table when it had room).
  enum ELoad { kNoFile, kNoShader, kMade };
  ELoad LoadShader(uint32_t dwFile, uint32_t dwKind, uint32_t dwSlot, bool bBind);
  void MakeTargets();

  S_BATTLE_SHADOW_CONTEXT m_Context{};
  uint32_t* m_pdwBase = nullptr;  // the scratch block
  uint32_t* m_pdwTop = nullptr;
  uint32_t m_dwUsed = 0;
  uint32_t m_dwCapacity = 0;
  zeb2::CLSPShadowMapper* m_pMapper = nullptr;
  zeb2::CDX9Texture* m_pColorTarget = nullptr;
  zeb2::CDX9Surface* m_pDepthSurface = nullptr;
  uint32_t m_adwSlot[kSlotCount];
  uint8_t* m_apbyImage[kImageCount] = {};
  uint32_t m_adwImageSize[kImageCount] = {};
};

// Makes a shadow-map shader from a library image with the mapper attached; null for a
// library whose magic is not "LHSZ" or that the engine cannot make.
zeb2::CShader* CreateStageShadowShader(zeb2::CDX9GraphicsDevice* pDevice, const uint8_t* pbyData, uint32_t dwSize,
                                       zeb2::CShadowMapper* pMapper);

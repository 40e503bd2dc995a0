// The stage's drawing per view and frame: which of the visibility grid's pieces are
// shown, at which level of detail, whether they fade in, fade out or are drawn opaque,
// and which of them cast shadow; the coordinators those answers fill, and the draw of
// a view in its fixed pass order with the water reflection. The stage scene owns one.
//
// Main thread only (the reflection target is also made on the job, inside the device
// hand-over).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/scene/camera.h"
#include "view/stage_draw/battle_shadow_map.h"
#include "view/core/frustum_planes.h"
#include "view/stage_draw/hgrid_for_render.h"
#include "view/stage_draw/scene_coordinator_stage.h"
#include "view/stage_draw/stage_model_object.h"
#include "view/stage_draw/stage_piece.h"
#include "view/stage_draw/stage_shader_set.h"

namespace zeb2 {
class CModelData;
class CDX9TexContext;
class CDX9Texture;
class CMaterialShaderTable;
class CSceneContext;
class IMemoryAllocator;
}  // namespace zeb2

// Distances and capacities of the stage's drawing, for one or two players.
struct S_STAGE_DRAW_PARAMS {
  float fLevelDistance1;
  float fLevelDistance2;
  float fShadowDistance;
  float fWaterDistance;
  float fAnimatedDistance;
  float fInverseAnimatedDistance;
  float afSizeClass[7];
  float fFarLimit;
  float fSortScale;
  float fExtentScale;
  uint32_t dwStaticCapacity;       // pass kind 0
  uint32_t dwTranslucentCapacity;  // pass kind 1
  uint32_t dwWaterCapacity;        // pass kind 2
  uint32_t dwCasterCapacity;       // before halving
  uint32_t dwAnimatedCapacity;     // coordinator A
  uint32_t dwFadingCapacity;       // coordinator B
  uint32_t dwPool1Capacity;

  // The parameters of a one- or two-player battle on a stage of the given size class.
  static S_STAGE_DRAW_PARAMS Make(bool bTwoPlayer, uint32_t dwStageSizeClass);
};

// The game-mode facts the drawing reads.
struct S_STAGE_DRAW_MODE {
  uint32_t dwGameModeFlags;   // bit 3, bit 21
  uint32_t dwTimeLimitNext;   // the game-mode field that follows the time limit
  uint32_t dwLodSetting;      // settings word 61: 0, 1, 2
  uint32_t dwDrawDistance;    // settings word 60
  bool bTwoPlayer;

  static constexpr uint32_t kBit3 = 1u << 3;
  static constexpr uint32_t kBit21 = 1u << 21;
};

// Where a static piece goes this frame and with which alpha.
struct S_STATIC_PIECE_DRAW {
  // Static pieces: opaque (pass kind 0) or translucent (1); animated pieces: opaque
  // (coordinator A, pass kind 5) or fading (coordinator B, pass kind 6).
  enum EPass : uint8_t { kNone, kOpaque, kTranslucent, kAnimated, kFading };
  EPass ePass;
  float fAlpha;
  float fSort;  // animated pieces: the depth value they are inserted by
};

// One piece a view draws this frame, as the prepare step chose it.
struct S_STAGE_DRAW_ENTRY {
  S_STAGE_PIECE* pPiece;
  int32_t nKind;
  S_STATIC_PIECE_DRAW draw;
};

// A linear buffer of per-mesh draw records for one (parity, view) frame.
struct S_STAGE_DRAW_SCRATCH {
  static constexpr uint32_t kRecordSize = 48;
  uint8_t* pbyBase;
  uint64_t qwUsed;
  uint64_t qwSize;
};

// What the stage's drawing draws with; none of it is owned.
struct S_STAGE_DRAW_CONTEXT {
  zeb2::CDX9GraphicsDevice* pDevice;
  zeb2::CScene* pScene;                 // the view set's battle scene
  zeb2::IMemoryAllocator* pAllocator;   // coordinator buffers
  zeb2::CMaterialShaderTable* pTable;   // the stage shader table
  const S_STAGE_SHADER_SLOTS* pSlots;   // its slots 0 to 11 are the stage shader slots
  zeb2::CDX9TexContext* apMaterials[2]; // the stage's material sets: pieces, water
};

// What the water reflection draws with the mirror camera (each draw may be null).
struct S_STAGE_REFLECTION_DRAW {
  const zeb2::S_CAMERA* pViewCamera;  // the view's camera (eye, target, lens)
  zeb2::CSceneContext* pContext;      // the view set's scene context
  void (*pfnSkyPlane)(void* pArgument, const zeb2::S_CAMERA& mirror);
  void (*pfnSunMoonClouds)(void* pArgument, const zeb2::S_CAMERA& mirror);
  void (*pfnGround)(void* pArgument, const zeb2::S_CAMERA& mirror);  // one player, reflect-ground flag
  void* pArgument;
};

// One view's camera and light for the stage draw, and the neighbours' draws it runs
// between its scenes (each may be null).
struct S_STAGE_VIEW_DRAW {
  const zeb2::S_CAMERA* pCamera;
  const uint32_t* pPassConstants;
  zeb2::CSceneContext* pContext;
  void (*pfnSky)(void* pArgument, int nView);         // between the two scenes
  void (*pfnLensFlare)(void* pArgument, int nView);   // inside the second scene
  void* pArgument;
  const S_STAGE_REFLECTION_DRAW* pReflection;  // the water reflection's draws; null: none
};

class CStageModelObject;
// Reserves 48 bytes per mesh for the object's draw records (null and false when the
// buffer has no room; sizes are reckoned in 64 bits, so no count wraps).
bool AllocStageDrawRecords(S_STAGE_DRAW_SCRATCH* pScratch, CStageModelObject* pObject, uint32_t dwMeshCount);

// A water region is in view when its centre lies no farther than its larger horizontal
// extent outside each of the six planes (planes null: always).
bool IsWaterRegionInView(const S_VECTOR4& vMin, const S_VECTOR4& vMax, const S_PLANE4* pPlanes);

// The model of a level: level 1 the second entry, 2 the third, any other level the
// fourth; null when absent.
zeb2::CModelData* SelectStageModelLod(const S_STAGE_PIECE* pPiece, int32_t nLevel);

using CStageCoordinator = CAlphaRefSceneCoordinatorStage<CStageModelPrimSet>;
using CStageModelCoordinator = CAlphaRefSceneCoordinatorStage<CPlainModelPrimSet>;

// Hands the object to a stage coordinator as one entry at the bucket of the
// coordinator's entry count (the last bucket once that many are taken), with its
// colour; false when the coordinator has no frame open or no room.
bool SubmitToStageCoordinator(CStageCoordinator* pCoordinator, CStageModelObject* pObject, uint8_t byGroup,
                              uint16_t wFlags, int16_t nKeyOffset, const float* pColour);

class CStageDrawPasses {
 public:
  static constexpr int kViews = 2;

  CStageDrawPasses();
  ~CStageDrawPasses();
  CStageDrawPasses(const CStageDrawPasses&) = delete;
  CStageDrawPasses& operator=(const CStageDrawPasses&) = delete;

  void Setup(const S_STAGE_DRAW_PARAMS& params, const S_STAGE_DRAW_MODE& mode, bool bShadow, bool bShadowNear);
  void SetMode(const S_STAGE_DRAW_MODE& mode) { m_Mode = mode; }

  // Starts view v's frame: its counts cleared and its frame counter advanced.
  void BeginViewFrame(int nView);

  // Whether piece P at distance d is shown in view v this frame; runs its fades and
  // lists it as a shadow caster when it casts.
  bool TestPieceVisibility(S_STAGE_PIECE* pPiece, float fDistance, int nView);
  // Level of detail 0, 1 or 2 of a piece at distance d with bias b.
  int32_t SelectStageLodLevel(const S_STAGE_PIECE* pPiece, float fDistance, float fBias) const;
  // The level kind drawn for level L: the model of L, else the nearest present one;
  // -1 when the piece has no model to draw.
  static int32_t ChooseLevelKind(const S_STAGE_PIECE* pPiece, int32_t nLevel);
  // The fade and pass of a static piece drawn at level kind k (counts and the piece's
  // fade state move on as the pass would take it).
  S_STATIC_PIECE_DRAW AddStaticPiece(S_STAGE_PIECE* pPiece, int32_t nKind, float fDistance, int nView);
  // The fade and coordinator of an animated piece (pool 2, coordinators A and B); an
  // answer of true with kNone: the piece ended its fade without drawing.
  bool AddAnimatedPiece(S_STAGE_PIECE* pPiece, int32_t nKind, float fDistance, int nView, S_STATIC_PIECE_DRAW* pDraw);
  // The prepare step's choices for view v over its visible list: visibility, level of
  // detail, level kind, and the static or animated pass, until pool 1 is full. Pieces
  // with a base flag are shown as the base-flag test says. Returns the entries chosen,
  // written to pEntries when it is not null (room for pool 1 and pool 2).
  uint32_t PrepareViewModels(int nView, S_STAGE_PIECE* pVisible, S_STAGE_DRAW_ENTRY* pEntries);
  static constexpr uint32_t kPool2PerParity = 512;
  // The caster list of view v takes P with its flag unless it is full.
  bool AddShadowCaster(S_STAGE_PIECE* pPiece, uint8_t byFlag, int nView);
  // The water regions of view v's water list that are drawn this frame, into ppOut (room
  // for the water capacity); keeps the nearest one's surface height. Returns how many.
  uint32_t BuildWaterPass(int nView, S_WATER_REGION* pList, S_WATER_REGION** ppOut);
  bool HasNoWater(int nView) const { return m_abNoWater[nView]; }
  float GetNearestWaterHeight(int nView) const { return m_afNearestWater[nView]; }
  void SetNearestWaterHeight(int nView, float fHeight) { m_afNearestWater[nView] = fHeight; }
  // Four-plane test of a centre with half width and half height.
  bool IsPieceInView(const S_VECTOR4& vCentre, int nView, float fHalfWidth, float fHalfHeight) const;

  // --- drawing ---------------------------------------------------------------------------
  static constexpr uint32_t kPool1Objects = 1216;
  static constexpr uint32_t kPool2Objects = 2 * kPool2PerParity;
  static constexpr uint32_t kScratchBytes = 64u << 10;
  static constexpr uint32_t kBaseFlagSlots = 5;
  static constexpr uint32_t kStageEffectSlots = 80;
  static constexpr uint32_t kRegisteredSlots = 16;
  static constexpr uint32_t kReflectionSize = 256;

  // Gives the coordinators, their stacks and the draw-record buffers their memory for
  // one or two views; false (nothing kept) when any of it cannot be had.
  bool CreateDrawBuffers(const S_STAGE_DRAW_CONTEXT& context, int nViews, bool bWater, bool bReflectGround);
  void ReleaseDrawBuffers();
  bool HasDrawBuffers() const { return m_bBuffers; }
  // The stage update's part: both pools emptied, the parity flipped; with the stage's
  // effect flag the stage effects not seen in the previous frame end.
  void BeginStageFrame(bool bStageEffects = false);
  // The prepare step of view v with its coordinators: passes 0, 1, 3, 5 and 6, the
  // registered pieces and the base-flag effects. False when a stack could not take its
  // frame (nothing is drawn for the view).
  bool BuildViewPasses(int nView, S_STAGE_PIECE* pVisible);
  // Pass 1's registered pieces of view v through the stage services; false when the
  // walk ended early.
  bool AddRegisteredPieces(int nView);
  // Pass 4 from view v's caster list; false when its stack is full.
  bool BuildShadowCasterPass(int nView);
  // Pass 2 from view v's water list (BuildWaterPass with the coordinator).
  uint32_t BuildWaterDrawPass(int nView, S_WATER_REGION* pList);
  // Draws one pass kind of view v in the scene that the caller began.
  void DrawStageScenePass(int nView, int nKind);
  // The stage draw of view v: the reflection, scene 1 (passes 0, 5), the sky, scene 2
  // (passes 2, 6, 1, the lens flare).
  void DrawStageView(int nView, const S_STAGE_VIEW_DRAW& draw);
  // The stage draw's render state (depth, alpha test and blending, culling, blend
  // mode); false for a view without buffers or without a device or scene.
  bool SetStageDrawState(int nView);
  // The two scenes of DrawStageView on their own, for a caller that draws between
  // them: the reflection and scene 1, and scene 2 with the lens flare. With bSetState
  // each sets the render state first.
  void DrawStageViewScene(int nView, const S_STAGE_VIEW_DRAW& draw, bool bSetState = true);
  void DrawStageViewOverlay(int nView, const S_STAGE_VIEW_DRAW& draw, bool bSetState = true);
  // The 256 x 256 reflection of the sky in the nearest water of view v.
  void DrawWaterReflection(int nView, const S_STAGE_REFLECTION_DRAW& draw);
  // Makes the reflection target (on the job, inside the device hand-over); false
  // without water or when it cannot be made.
  bool CreateReflectionTarget();
  // Gives the reflection target back (the stage's tear-down).
  void ReleaseReflectionTarget();
  zeb2::CDX9Texture* GetReflectionTarget() const { return m_pReflection; }
  // Base-flag effects of view v (the chosen level decides whether one starts).
  bool TestBaseFlagPiece(S_STAGE_PIECE* pPiece, int32_t nLevel, int nView);
  bool StartBaseFlagEffect(S_STAGE_PIECE* pPiece, int nView);
  void EndBaseFlagEffects(int nView);
  // Stage effects bound to pieces.
  bool AttachPieceEffects(S_STAGE_PIECE* pPiece);
  void EndStageEffects();
  // Ends every piece's stage effects and frees their slots (the first pass ends those
  // not seen last frame and clears the seen marks, the second the rest): before the
  // pieces go, and at a restart, after which the pieces in view attach them anew.
  void EndAllStageEffects() {
    EndStageEffects();
    EndStageEffects();
  }
  // The stage's base-owner states (0..19) the base flags read; null: none.
  void SetBaseStates(const int32_t* pnOwnerState) { m_pnBaseOwnerState = pnOwnerState; }
  // Each piece's effect points (world positions), read by AttachPieceEffects.
  void SetEffectPoints(const S_VECTOR4* (*pfnPoints)(const S_STAGE_PIECE*, void*), void* pArgument) {
    m_pfnEffectPoints = pfnPoints;
    m_pEffectPointArgument = pArgument;
  }

  // The visibility grid whose per-view visible and water lists the passes walk.
  CHGridForRender& GetGrid() { return m_Grid; }
  // The prepare step of view v over the grid's visible list (BuildViewPasses), and the
  // water pass over its water list when the stage has water.
  bool PrepareGridView(int nView) { return BuildViewPasses(nView, m_Grid.GetVisibleHead(nView)); }
  uint32_t BuildGridWaterPass(int nView) {
    return m_bWater ? BuildWaterDrawPass(nView, m_Grid.GetWaterHead(nView)) : 0;
  }

  CStageCoordinator* GetStageCoordinator(int nView, int nKind) { return &m_aStage[nView * 5 + nKind]; }
  CStageModelCoordinator* GetModelCoordinator(int nView, int nWhich) { return &m_aModel[nView * 2 + nWhich]; }
  CStageModelObject* GetPool1Object(uint32_t i) { return i < kPool1Objects ? &m_aPool1[i] : nullptr; }
  uint32_t GetWaterCount(int nView) const { return m_adwWater[nView]; }
  uint32_t GetRegisteredCount(int nView) const { return m_adwRegistered[nView]; }
  uint32_t GetParity() const { return m_dwParity; }
  const S_STAGE_PIECE* GetBaseFlagPiece(int nView, uint32_t i) const { return m_aBaseFlag[nView][i].pPiece; }
  const S_STAGE_PIECE* GetStageEffectPiece(uint32_t i) const { return m_aEffect[i].pPiece; }

  // The view planes the battle's prepare step rebuilds each frame.
  void SetViewPlanes(int nView, const S_PLANE4* pPlanes) { m_apPlanes[nView] = pPlanes; }

  S_STAGE_CASTER_LIST& GetCasters(int nView) { return m_aCasters[nView]; }
  uint32_t GetFrameCounter(int nView) const { return m_adwFrame[nView]; }
  uint32_t GetStaticCount(int nView) const { return m_adwStatic[nView]; }
  uint32_t GetTranslucentCount(int nView) const { return m_adwTranslucent[nView]; }
  uint32_t GetAnimatedCount(int nView) const { return m_adwAnimated[nView]; }
  uint32_t GetFadingCount(int nView) const { return m_adwFading[nView]; }
  uint32_t GetPool1Count() const { return m_dwPool1; }
  const S_STAGE_DRAW_PARAMS& GetParams() const { return m_Params; }
  float GetBias() const;

 private:
  bool IsSpecialMode() const;
  float ExtraDistance() const;
  uint32_t CasterCapacity() const;
  bool DrawnLastFrame(const S_STAGE_PIECE* pPiece, int nView) const;
  // Starts a fade-out when drawn last frame; true while one runs.
  bool FadeOutOrHide(S_STAGE_PIECE* pPiece, int nView);
  static void Hide(S_STAGE_PIECE* pPiece, int nView);
  static void EndFadeOut(S_STAGE_PIECE* pPiece, int nView);
  int16_t StaticKeyOffset(float fDistance) const;
  // Takes the object, binds the model and materials, reserves and fills its draw
  // records; null when the model cannot be drawn this frame.
  // With a pose, the object draws a copy of the node matrices (from the same buffer)
  // whose animated nodes the pose replaces, so the piece's own matrices stay as they are.
  CStageModelObject* SetUpObject(CStageModelObject* pObject, zeb2::CModelData* pModel, zeb2::CDX9TexContext* pMaterials,
                                 S_MATRIX44* pNodeMatrices, const S_MATRIX44* pWorld, int nView,
                                 const S_MATRIX44* pPose = nullptr);
  void SubmitStatic(S_STAGE_PIECE* pPiece, int32_t nKind, const S_STATIC_PIECE_DRAW& draw, float fDistance, int nView);
  void SubmitAnimated(S_STAGE_PIECE* pPiece, int32_t nKind, const S_STATIC_PIECE_DRAW& draw, int nView);
  void BindSlots(std::initializer_list<uint32_t> slots);
  void BindAnimatedSlots();
  struct S_FRAME_MARK {
    uint32_t* pCursor;
    uint32_t dwUsed;
  };
  bool PushFrame(zeb2::S_SG_ENTRY_BUFFER* pStack, S_FRAME_MARK* pMark);
  static void RestoreFrame(zeb2::S_SG_ENTRY_BUFFER* pStack, const S_FRAME_MARK& mark);

  S_STAGE_DRAW_PARAMS m_Params{};
  S_STAGE_DRAW_MODE m_Mode{};
  bool m_bShadow = false;
  bool m_bShadowNear = false;
  const S_PLANE4* m_apPlanes[kViews] = {};
  uint32_t m_adwFrame[kViews] = {};
  uint32_t m_adwStatic[kViews] = {};
  uint32_t m_adwTranslucent[kViews] = {};
  uint32_t m_dwPool1 = 0;
  uint32_t m_dwPool2 = 0;
  uint32_t m_adwAnimated[kViews] = {};
  uint32_t m_adwFading[kViews] = {};
  bool m_abNoWater[kViews] = {true, true};
  float m_afNearestWater[kViews] = {};
  S_STAGE_CASTER_LIST m_aCasters[kViews];

  // Drawing members.
  CHGridForRender m_Grid;
  S_STAGE_DRAW_CONTEXT m_Context{};
  bool m_bBuffers = false;
  bool m_bWater = false;
  bool m_bReflectGround = false;
  int m_nViews = 1;
  uint32_t m_dwParity = 0;
  CStageCoordinator m_aStage[kViews * 5];
  CStageModelCoordinator m_aModel[kViews * 2];
  zeb2::S_SG_ENTRY_BUFFER m_aStageStack[kViews * 5];
  zeb2::S_SG_ENTRY_BUFFER m_aModelStack[kViews * 2];
  void* m_apStackMemory[kViews * 7] = {};
  CStageModelObject m_aPool1[kPool1Objects];
  CStageModelObject m_aPool2[kPool2Objects];
  S_STAGE_DRAW_SCRATCH m_aScratch[2][kViews] = {};
  uint32_t m_adwWater[kViews] = {};
  uint32_t m_adwRegistered[kViews] = {};
  zeb2::CDX9Texture* m_pReflection = nullptr;
  struct S_BASE_FLAG_SLOT {
    S_STAGE_PIECE* pPiece;
    uint8_t byUsed;
    uint8_t bySeen;
  };
  S_BASE_FLAG_SLOT m_aBaseFlag[kViews][kBaseFlagSlots] = {};
  struct S_EFFECT_SLOT {
    uint8_t byUsed;
    uint8_t bySeen;
    S_STAGE_PIECE* pPiece;
  };
  S_EFFECT_SLOT m_aEffect[kStageEffectSlots] = {};
  const int32_t* m_pnBaseOwnerState = nullptr;
  const S_VECTOR4* (*m_pfnEffectPoints)(const S_STAGE_PIECE*, void*) = nullptr;
  void* m_pEffectPointArgument = nullptr;
};

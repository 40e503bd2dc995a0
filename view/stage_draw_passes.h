// The stage's drawing decisions per view and frame: which of the visibility grid's
// pieces are shown, at which level of detail, whether they fade in, fade out or are
// drawn opaque, and which of them cast shadow. The stage scene owns one; its passes
// fill the coordinators from these answers.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "view/battle_shadow_map.h"
#include "view/frustum_planes.h"
#include "view/stage_piece.h"

namespace zeb2 {
class CModelData;
}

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

class CStageDrawPasses {
 public:
  static constexpr int kViews = 2;

  CStageDrawPasses();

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
  // with a base flag are left to the base-flag test (not made here: skipped). Returns
  // the entries written to pEntries (room for pool 1 and pool 2).
  uint32_t PrepareViewModels(int nView, S_STAGE_PIECE* pVisible, S_STAGE_DRAW_ENTRY* pEntries);
  static constexpr uint32_t kPool2PerParity = 512;
  // The caster list of view v takes P with its flag unless it is full.
  bool AddShadowCaster(S_STAGE_PIECE* pPiece, uint8_t byFlag, int nView);
  // The water regions of view v's water list that are drawn this frame, into ppOut (room
  // for the water capacity); keeps the nearest one's surface height. Returns how many.
  uint32_t BuildWaterPass(int nView, S_WATER_REGION* pList, S_WATER_REGION** ppOut);
  bool HasNoWater(int nView) const { return m_abNoWater[nView]; }
  float GetNearestWaterHeight(int nView) const { return m_afNearestWater[nView]; }
  // Four-plane test of a centre with half width and half height.
  bool IsPieceInView(const S_VECTOR4& vCentre, int nView, float fHalfWidth, float fHalfHeight) const;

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
};

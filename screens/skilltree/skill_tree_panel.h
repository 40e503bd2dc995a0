// The skill-tree panel: the window that shows one character's skill tree (49 skill
// icons on a grid, their links, a cursor, an information window for the skill under the
// cursor) and, when learning, a points box and the learning animation. The pause menu's
// skill page and the camp embed one to view a tree; the battle result screen embeds one
// to learn in it.
//
// Calling order in an owner: Init when the owner starts; Open when a tree is to be
// shown; each frame Update, then the owner's input, then Layout; Draw in the owner's
// draw. Owners act on input only in states 2 (shown) and 10 (free scroll), so ScrollTo,
// SetZoom and BeginLearn never meet a running animation. The panel plays no sound.
//
// Every picture is a primitive member sized for the worst case (three links and two
// rings per node, three ringed skills, 172 glyphs): nothing is allocated after
// construction, and Layout fills only what Draw then queues.
//
// "No node" is 255 (kSkillNodeNone) in every node field of the panel, as in the tree
// data's results. A tree file that did not load shows an empty tree.
//
// Main thread only; the sparkle timers draw the game's random generator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"
#include "ui/resources/skill_tree_format.h"

// A node as the panel holds it, copied from the tree at Open.
struct S_SKILL_PANEL_NODE {
  uint32_t adwPrereq[kSkillTreeLinks];    // 255 none
  uint32_t adwFollower[kSkillTreeLinks];  // 255 none
  float fX, fY;                           // column x 100, row x 100
  uint32_t dwSkill;                       // skill id from the character's skill row
  uint8_t byRoot, byLearned, byLearnable, bySpare;
};

class alignas(16) CSkillTreePanel {
 public:
  enum EMode : uint32_t { kModeLearn = 0, kModeView = 1, kModeNone = 2 };
  enum EState : uint32_t {
    kStateOpening = 0,     // 28 frames
    kStateClosing = 1,     // 28 frames
    kStateShown = 2,
    kStateLearning = 6,
    kStateScrolling = 7,
    kStateZooming = 9,     // 12 frames
    kStateFreeScroll = 10, // owner-driven
    kStateHidden = 11,
  };
  static constexpr uint32_t kOpenFrames = 28;
  static constexpr uint32_t kCloseFrames = 28;
  static constexpr uint32_t kZoomFrames = 12;
  static constexpr uint32_t kGrowFrames = 12;
  static constexpr uint32_t kBurstFrames = 43;
  static constexpr uint32_t kGlyphCount = 172;
  static constexpr uint32_t kLinkCount = kSkillTreeNodes * kSkillTreeLinks;
  static constexpr uint32_t kRingCount = kSkillTreeNodes * 2;
  static constexpr uint32_t kSpecialCount = 3;
  static constexpr float kZoomLevels[2] = {1.0f, 0.5f};

  CSkillTreePanel() = default;
  ~CSkillTreePanel() = default;
  CSkillTreePanel(const CSkillTreePanel&) = delete;
  CSkillTreePanel& operator=(const CSkillTreePanel&) = delete;

  // Hidden (state 11), no mode, no character; draws 49 new sparkle timers.
  void Init();
  // Loads the character's tree (mode 0 learn, 1 view) with the learned mask and starts
  // the opening animation; draws 49 new sparkle timers.
  void Open(uint32_t dwMode, uint32_t dwCharacter, uint64_t qwMask);
  // Open without the opening animation, keeping the zoom (the camp's switch of
  // character): state 2 at once.
  void Reopen(uint32_t dwMode, uint32_t dwCharacter, uint64_t qwMask);
  void Update();
  void Layout();
  void Draw();
  // Learned flags from the mask, learnable flags recomputed; state and animation kept.
  void RefreshLearned(uint64_t qwMask);
  // Moves the cursor point and scrolls the view there (states 2 and 10 only).
  void ScrollTo(float fX, float fY);
  void ScrollToGrid(uint32_t dwColumn, uint32_t dwRow);
  // Starts learning a learnable node (learn mode only); the points box shows
  // dwPointsAfter when the animation ends.
  void BeginLearn(uint32_t dwNode, uint32_t dwPointsAfter);
  // Starts the 12-frame zoom to level 0 (1.0) or 1 (0.5).
  void SetZoom(uint32_t dwLevel);
  // The owners' state changes: closing, free scroll with the stick, back to shown.
  void Close() { EnterState(kStateClosing); }
  void BeginFreeScroll() { EnterState(kStateFreeScroll); }
  void EndFreeScroll() { EnterState(kStateShown); }

  uint32_t GetNodeCount() const { return m_dwNodeCount; }

  // --- primitives, in queueing runs ---
  CPrimVSTrans2D m_aPanelTrans[2];  // [0] the opening and closing squeeze, [1] ends it
  CPrimSprt m_aBurst[24];           // 3 rings of 8: sprite r + 3k is sprite k of ring r
  CPrimSprt m_BurstIcon;
  CPrimQuad m_aPointsFrame[9];
  CPrimSprt m_PointsLabel;
  CPrimSprt m_aPointsDigit[2];
  CPrimVSTrans2D m_InfoTrans;  // the information window's squeeze while it fades
  CPrimSprt m_aInfoFrame[18];  // frame and its highlight
  CPrimSprt m_InfoName;
  CPrimSprt m_aInfoText[kGlyphCount];
  CPrimVSTrans2D m_InfoTransEnd;
  CPrimSprt m_aWindowFrame[8];
  CPrimSprt m_Background;
  CPrimSprt m_aArrow[4];  // up, down, left, right
  CPrimScissor m_aClip[2];
  CPrimSprt m_aIcon[kSkillTreeNodes];
  CPrimSprt m_aIconShade[kSkillTreeNodes];  // drawn under a node's icon while it is not learned
  CPrimQuad m_aLitLink[kLinkCount];
  CPrimSprt m_aSpecialRing[kSpecialCount];
  CPrimQuad m_aLink[kLinkCount];
  CPrimQuad m_aSparkle[kSkillTreeNodes];
  CPrimSprt m_aLearnRing[kRingCount];
  CPrimSprt m_Cursor;

  // --- state ---
  uint32_t m_dwMode = kModeNone;
  uint32_t m_dwState = kStateHidden;
  uint32_t m_dwLearnPhase = 3;
  uint32_t m_dwStateTimer = 0;    // Update calls since the state began
  uint32_t m_dwFrameCounter = 0;  // Update calls since Open or Init
  uint32_t m_dwShownCounter = 0;  // Update calls in states 2, 6, 7, 9, 10 since Open
  uint32_t m_dwScrollDuration = 0;
  uint32_t m_dwInfoHold = 0;  // 8 on a node, counting down after the cursor leaves
  uint32_t m_dwInfoNode = kSkillNodeNone;
  S_SKILL_PANEL_NODE m_aNode[kSkillTreeNodes] = {};
  uint32_t m_dwCharacter = kSkillTreeCharacters;  // 41: none
  uint32_t m_dwShownPoints = 0;
  uint32_t m_dwPendingPoints = 0;
  float m_afScrollFrom[2] = {};  // view centre where the running scroll began
  float m_afScrollTo[2] = {};
  float m_afCursor[2] = {};      // the point last passed to ScrollTo
  float m_fZoom = 0.5f;          // screen units per tree unit
  float m_fZoomTarget = 0.5f;
  uint32_t m_dwLearningNode = 0;
  uint32_t m_dwLitLinkCount = 0, m_dwSparkleCount = 0, m_dwLinkCount = 0, m_dwRingCount = 0;
  uint16_t m_awSparkleTimer[kSkillTreeNodes] = {};
  uint8_t m_byInfoSide = 0;  // 0 information window on the right, 1 on the left
  uint8_t m_bySpecialCount = 0;
  uint32_t m_dwNodeCount = 0;  // 49 with a tree, 0 when the tree file is missing

 private:
  void EnterState(uint32_t dwState) {
    m_dwState = dwState;
    m_dwStateTimer = 0;
  }
  void DrawSparkleTimers();
  void StepLearning();
};

// The runs queued as one range each.
static_assert(offsetof(CSkillTreePanel, m_aPointsDigit) + sizeof(CSkillTreePanel::m_aPointsDigit) -
                  offsetof(CSkillTreePanel, m_aPointsFrame) ==
              PrimRunBytes<CPrimSprt, CPrimSprt, CPrimSprt>() + 9 * sizeof(CPrimQuad));
static_assert(offsetof(CSkillTreePanel, m_BurstIcon) + sizeof(CPrimSprt) - offsetof(CSkillTreePanel, m_aBurst) ==
              25 * sizeof(CPrimSprt));
static_assert(offsetof(CSkillTreePanel, m_InfoTransEnd) + sizeof(CPrimVSTrans2D) -
                  offsetof(CSkillTreePanel, m_InfoTrans) ==
              PrimRunBytes<CPrimVSTrans2D, CPrimSprt, CPrimVSTrans2D>() +
                  (18 + CSkillTreePanel::kGlyphCount) * sizeof(CPrimSprt));

// Rules on the panel's own flags (node 255 and nodes past the tree answer false).
bool IsPanelNodeLearnable(const CSkillTreePanel& panel, uint32_t dwNode);
bool HasLearnedNeighbour(const CSkillTreePanel& panel, uint32_t dwNode, bool bFollowers);
// Marks a learnable node learned (learn mode only) and re-evaluates its followers.
void CommitLearn(CSkillTreePanel* pPanel, uint32_t dwNode);

// Clamps a view centre to the band of a zoom: about 1.0 gives x 425..1475, y 125..575;
// about 0.5 pins it to (950, 350); any other zoom x 0..2000, y 0..800.
void ClampSkillViewPoint(float* pPoint2, float fZoom);
// Clamps a free-scroll point to the grid: x 0..1900, y 0..700.
void ClampSkillTreeScroll(float* pPoint2);
// One frame's scroll step in tree units for a stick (0..255, centre 127): none within
// 64 of the centre, up to 15 at full tilt.
void GetSkillTreeStickScroll(uint32_t dwStickX, uint32_t dwStickY, float* pStep2);

// --- layout and drawing (skill_tree_layout.cpp) ---
void SetupSkillTreePrims(CSkillTreePanel* pPanel);
void SetupSkillBurstPrims(CSkillTreePanel* pPanel);
void BuildSkillTreeFrame(CPrimSprt* pSprites8, float fX, float fY, float fW, float fH);
void ShowSkillInfo(CSkillTreePanel* pPanel, uint32_t dwSkill, float fX, float fY, float fFade);
void ShowSkillPoints(CSkillTreePanel* pPanel, uint32_t dwPoints, float fX, float fY);
void BuildSkillLinkQuad(CPrimQuad* pQuad, float fZoom, float fLength, float fAngle, float fDX, float fDY);
void BuildSparkleQuad(CPrimQuad* pQuad, float fSize, float fAngle, float fCX, float fCY);
void GetPartialLink(const CSkillTreePanel& panel, uint32_t dwFrom, uint32_t dwTo, float fT, float* pMid2,
                    float* pfLength, float* pfAngle);
bool CanScrollFurther(const CSkillTreePanel& panel, uint32_t dwDirection, const float* pView2);
void BuildSkillBurst(CSkillTreePanel* pPanel, uint32_t dwNode, float fZoom, uint32_t dwTimer, float fX, float fY);
void HideSkillBurst(CSkillTreePanel* pPanel);

// Icon index of a skill (0..65), -1 for others; the skill's description (CP1251), null
// for skills of 66 or more.
int32_t GetSkillIconIndex(uint32_t dwSkill);
const char* GetSkillDescription(uint32_t dwSkill);

/*
 * Runs the skill-tree panel as a state machine, keeps the rules for which nodes can be learned,
 * and queues the finished primitives for drawing. Open copies the tree and the learned mask into
 * m_aNode, and from then on the rules read only those copies. Update counts frames and ends each
 * timed state, while ScrollTo, SetZoom and BeginLearn start one. Draw queues whatever the counts
 * and the state allow, back to front. The free functions at the end hold the learning rules and
 * the view and stick arithmetic.
 */
#include "screens/skilltree/skill_tree_panel.h"

#include <algorithm>
#include <cmath>

#include "app/core/game_random.h"
#include "battle/tables/param_tables.h"
#include "screens/skilltree/skill_tree_data.h"
#include "ui/draw/prim_queue.h"

namespace {

// The "no node" value 255 fails this test like any index past the tree, and with no tree loaded
// the count is 0, so every index fails.
bool IsNode(const CSkillTreePanel& panel, uint32_t dwNode) { return dwNode < panel.m_dwNodeCount; }

// The range test must come first, since link fields may hold 255 and would index past m_aNode.
bool IsLearned(const CSkillTreePanel& panel, uint32_t dwNode) {
  return IsNode(panel, dwNode) && panel.m_aNode[dwNode].byLearned != 0;
}

// Passes the first nCount elements as one block of bytes, so the elements in use must be packed at
// the front of the array.
template <class T>
void QueueRun(CPrimQueue* pQueue, T* pFirst, size_t nCount) {
  pQueue->AddRange(PrimHeader(pFirst), nCount * sizeof(T));
}

}  // namespace

void CSkillTreePanel::DrawSparkleTimers() {
  // For a non-negative draw the timer lands in 40..639; a draw of 1234 gives 34 + 40 = 74.
  for (uint16_t& wTimer : m_awSparkleTimer) wTimer = static_cast<uint16_t>(DrawRandom() % 600 + 40);
}

void CSkillTreePanel::Init() {
  m_dwMode = kModeNone;
  m_dwState = kStateHidden;
  // Phase 3 means no learning is running; StepLearning does nothing in it.
  m_dwLearnPhase = 3;
  m_dwStateTimer = m_dwFrameCounter = m_dwShownCounter = m_dwScrollDuration = m_dwInfoHold = 0;
  m_dwInfoNode = kSkillNodeNone;
  m_dwCharacter = kSkillTreeCharacters;
  m_dwShownPoints = m_dwPendingPoints = 0;
  m_afCursor[0] = m_afCursor[1] = m_afScrollFrom[0] = m_afScrollFrom[1] = m_afScrollTo[0] = m_afScrollTo[1] = 0.0f;
  m_fZoom = m_fZoomTarget = kZoomLevels[1];
  m_dwLearningNode = 0;
  m_dwLitLinkCount = m_dwSparkleCount = m_dwLinkCount = m_dwRingCount = 0;
  m_bySpecialCount = 0;
  m_byInfoSide = 0;
  DrawSparkleTimers();
}

void CSkillTreePanel::Open(uint32_t dwMode, uint32_t dwCharacter, uint64_t qwMask) {
  m_dwMode = dwMode;
  m_dwCharacter = dwCharacter;
  m_dwStateTimer = m_dwFrameCounter = m_dwShownCounter = 0;
  m_dwState = kStateOpening;
  m_dwShownPoints = m_dwPendingPoints = 0;
  m_fZoom = m_fZoomTarget = kZoomLevels[1];
  m_dwLearningNode = 0;
  // Draw takes its run lengths from these counts, so zeroing them keeps the previous tree's links,
  // rings and sparkles off the screen.
  m_dwLitLinkCount = m_dwSparkleCount = m_dwLinkCount = m_dwRingCount = 0;
  m_bySpecialCount = 0;
  m_byInfoSide = 0;
  DrawSparkleTimers();

  // A character past the table reads character 0, as every reader of the tree does.
  const uint32_t dwRow = dwCharacter < kSkillTreeCharacters ? dwCharacter : 0;
  const S_SKILL_DATA* pSkills = GetSkillData(dwRow);
  const CSkillTreeData* pData = GetSkillTreeData();
  // Must be set before the learnable pass below, because IsNode tests against it.
  m_dwNodeCount = pData != nullptr && pData->IsLoaded() ? kSkillTreeNodes : 0;
  for (uint32_t n = 0; n < kSkillTreeNodes; ++n) {
    S_SKILL_PANEL_NODE& node = m_aNode[n];
    S_SKILL_TREE_NODE record{};
    // The record starts zeroed, so nodes without tree data end up at position (0, 0).
    if (n < m_dwNodeCount) pData->GetNode(dwCharacter, n, &record);
    for (uint32_t k = 0; k < kSkillTreeLinks; ++k) {
      node.adwPrereq[k] = n < m_dwNodeCount ? record.abyPrereq[k] : kSkillNodeNone;
      node.adwFollower[k] = n < m_dwNodeCount ? record.abyFollower[k] : kSkillNodeNone;
    }
    node.byRoot = node.adwPrereq[0] == kSkillNodeNone && node.adwPrereq[1] == kSkillNodeNone &&
                  node.adwPrereq[2] == kSkillNodeNone;
    node.dwSkill = pSkills != nullptr ? pSkills->m_dwEffect[n] : 0;
    node.fX = static_cast<float>(static_cast<double>(record.byColumn) * 100.0);
    node.fY = static_cast<float>(static_cast<double>(record.byRow) * 100.0);
    // Bit n of the mask belongs to node n: a mask of 5 marks nodes 0 and 2.
    node.byLearned = static_cast<uint8_t>(qwMask >> n & 1u);
    node.byLearnable = 0;
    node.bySpare = 0;
  }
  // A second pass, because a node's answer depends on the learned flags of other nodes, which the
  // first loop is still filling.
  for (uint32_t n = 0; n < m_dwNodeCount; ++n) {
    m_aNode[n].byLearnable = m_aNode[n].byLearned == 0 && IsPanelNodeLearnable(*this, n);
  }
  const uint32_t dwStart =
      dwMode == kModeLearn ? FindSkillStartNode(pData, dwCharacter, qwMask) : FindFirstSkillNode(pData, dwCharacter);
  // A search that yields no valid node falls back to node 0, which keeps the index inside the
  // array.
  const S_SKILL_PANEL_NODE& start = m_aNode[dwStart < kSkillTreeNodes ? dwStart : 0];
  m_afCursor[0] = m_afScrollFrom[0] = m_afScrollTo[0] = start.fX;
  m_afCursor[1] = m_afScrollFrom[1] = m_afScrollTo[1] = start.fY;
  SetupSkillTreePrims(this);
  SetupSkillBurstPrims(this);
}

void CSkillTreePanel::Reopen(uint32_t dwMode, uint32_t dwCharacter, uint64_t qwMask) {
  // Open resets both zoom values, so they are saved here and put back afterwards.
  const float fZoom = m_fZoom, fZoomTarget = m_fZoomTarget;
  Open(dwMode, dwCharacter, qwMask);
  EnterState(kStateShown);
  m_fZoom = fZoom;
  m_fZoomTarget = fZoomTarget;
}

// Steps one learning run: phase 0 (12 frames) if a prerequisite is learned, phase 1 (43), then
// phase 2 (12) if a follower is learned. The full run takes 12 + 43 + 12 = 67 updates, the
// shortest 43. The node is committed only at the end, so its flags stay unchanged while the
// animation plays.
void CSkillTreePanel::StepLearning() {
  switch (m_dwLearnPhase) {
    case 0:
      if (m_dwStateTimer >= kGrowFrames) {
        m_dwStateTimer = 0;
        m_dwLearnPhase = 1;
      }
      break;
    case 1:
      if (m_dwStateTimer >= kBurstFrames) {
        m_dwStateTimer = 0;
        if (HasLearnedNeighbour(*this, m_dwLearningNode, true)) {
          m_dwLearnPhase = 2;
        } else {
          m_dwLearnPhase = 3;
          m_dwState = kStateShown;
          m_dwShownPoints = m_dwPendingPoints;
          CommitLearn(this, m_dwLearningNode);
        }
      }
      break;
    case 2:
      if (m_dwStateTimer >= kGrowFrames) {
        EnterState(kStateShown);
        m_dwShownPoints = m_dwPendingPoints;
        m_dwLearnPhase = 3;
        CommitLearn(this, m_dwLearningNode);
      }
      break;
    default:
      break;
  }
}

void CSkillTreePanel::Update() {
  // Counted before the switch, so a state entered with the timer at 0 ends on exactly its Nth
  // Update, such as the 28th for opening.
  ++m_dwStateTimer;
  ++m_dwFrameCounter;
  switch (m_dwState) {
    case kStateOpening:
      if (m_dwStateTimer >= kOpenFrames) m_dwState = kStateShown;
      break;
    case kStateClosing:
      if (m_dwStateTimer >= kCloseFrames) m_dwState = kStateHidden;
      break;
    case kStateShown:
    case kStateFreeScroll:
      ++m_dwShownCounter;
      break;
    case kStateLearning:
      ++m_dwShownCounter;
      StepLearning();
      break;
    case kStateScrolling:
      ++m_dwShownCounter;
      if (m_dwStateTimer >= m_dwScrollDuration) {
        m_dwState = kStateShown;
        // The end point becomes the start of the next scroll, which ScrollTo reads from
        // m_afScrollFrom.
        m_afScrollFrom[0] = m_afScrollTo[0];
        m_afScrollFrom[1] = m_afScrollTo[1];
      }
      break;
    case kStateZooming:
      ++m_dwShownCounter;
      if (m_dwStateTimer >= kZoomFrames) {
        m_dwState = kStateShown;
        m_fZoom = m_fZoomTarget;
      }
      break;
    default:
      break;
  }
}

void CSkillTreePanel::RefreshLearned(uint64_t qwMask) {
  for (uint32_t n = 0; n < m_dwNodeCount; ++n) {
    m_aNode[n].byLearned = static_cast<uint8_t>(qwMask >> n & 1u);
    m_aNode[n].byLearnable = 0;
  }
  // Runs after all learned flags are set, since each answer reads the flags of the node's
  // prerequisites.
  for (uint32_t n = 0; n < m_dwNodeCount; ++n) {
    if (m_aNode[n].byLearned == 0) m_aNode[n].byLearnable = IsPanelNodeLearnable(*this, n);
  }
}

void CSkillTreePanel::ScrollTo(float fX, float fY) {
  if (m_dwState != kStateShown && m_dwState != kStateFreeScroll) return;
  m_afCursor[0] = fX;
  m_afCursor[1] = fY;
  // In free scroll the view jumps straight to the point, with both ends kept equal and no timed
  // scroll started.
  if (m_dwState == kStateFreeScroll) {
    m_afScrollFrom[0] = m_afScrollTo[0] = fX;
    m_afScrollFrom[1] = m_afScrollTo[1] = fY;
    return;
  }
  m_afScrollTo[0] = fX;
  m_afScrollTo[1] = fY;
  // Compares the clamped centres, not the raw points, because only they move the view. At zoom
  // 1.0, going from (100, 100) to (300, 100) clamps both to (425, 125), so no scroll runs.
  float afA[2] = {m_afScrollFrom[0], m_afScrollFrom[1]};
  float afB[2] = {fX, fY};
  ClampSkillViewPoint(afA, m_fZoom);
  ClampSkillViewPoint(afB, m_fZoom);
  if (afA[0] == afB[0] && afA[1] == afB[1]) {
    m_dwState = kStateShown;
    m_afScrollFrom[0] = fX;
    m_afScrollFrom[1] = fY;
    return;
  }
  const float fDX = afB[0] - afA[0], fDY = afB[1] - afA[1];
  // Four frames per 100 units of visible travel: 300 units take 12 frames.
  const float fFrames = std::sqrt(fDX * fDX + fDY * fDY) / 100.0f * 4.0f;
  // The fraction is dropped, so a 10-unit move would give 0 frames without the minimum of 1.
  m_dwScrollDuration = std::max<uint32_t>(1, static_cast<uint32_t>(fFrames));
  EnterState(kStateScrolling);
}

void CSkillTreePanel::ScrollToGrid(uint32_t dwColumn, uint32_t dwRow) {
  ScrollTo(static_cast<float>(dwColumn) * kSkillTreeCellUnits, static_cast<float>(dwRow) * kSkillTreeCellUnits);
}

void CSkillTreePanel::BeginLearn(uint32_t dwNode, uint32_t dwPointsAfter) {
  if (m_dwMode != kModeLearn || !IsNode(*this, dwNode) || m_aNode[dwNode].byLearnable == 0) return;
  m_dwLearningNode = dwNode;
  EnterState(kStateLearning);
  m_dwPendingPoints = dwPointsAfter;
  // A learnable node without a learned prerequisite is a root, and it starts directly at phase 1.
  m_dwLearnPhase = HasLearnedNeighbour(*this, dwNode, false) ? 0 : 1;
}

// The state is not checked here, so call it only at rest: during learning it would replace that
// state and the node would never be committed.
void CSkillTreePanel::SetZoom(uint32_t dwLevel) {
  m_fZoomTarget = kZoomLevels[dwLevel != 0 ? 1 : 0];
  EnterState(kStateZooming);
}

void CSkillTreePanel::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr || m_dwState == kStateHidden) return;
  const bool bAnimating = m_dwState == kStateOpening || m_dwState == kStateClosing;
  QueueRun(pQueue, &m_aPanelTrans[0], 1);
  QueueRun(pQueue, m_aWindowFrame, 8);
  // The runs from here to m_aClip[1] sit between the two scissor primitives; their order decides
  // what covers what, such as icons over their shades.
  QueueRun(pQueue, &m_aClip[0], 1);
  QueueRun(pQueue, &m_Background, 1);
  QueueRun(pQueue, m_aLink, m_dwLinkCount);
  QueueRun(pQueue, m_aLearnRing, m_dwRingCount);
  QueueRun(pQueue, m_aSpecialRing, m_bySpecialCount);
  QueueRun(pQueue, m_aLitLink, m_dwLitLinkCount);
  QueueRun(pQueue, m_aIconShade, m_dwNodeCount);
  QueueRun(pQueue, m_aIcon, m_dwNodeCount);
  QueueRun(pQueue, m_aSparkle, m_dwSparkleCount);
  if (!bAnimating) QueueRun(pQueue, &m_Cursor, 1);
  QueueRun(pQueue, &m_aClip[1], 1);
  if (m_dwMode == kModeLearn) {
    // One range from the first frame quad to one past the second digit, label included. It depends
    // on the members' declaration order, which the header's static_assert checks.
    pQueue->AddRange(PrimHeader(&m_aPointsFrame[0]),
                     reinterpret_cast<const uint8_t*>(&m_aPointsDigit[2]) -
                         reinterpret_cast<const uint8_t*>(&m_aPointsFrame[0]));
  }
  QueueRun(pQueue, &m_aPanelTrans[1], 1);
  // The count of 25 is the 24 burst sprites plus m_BurstIcon, which must stay declared right
  // behind them.
  if (m_dwState == kStateLearning && m_dwLearningNode < kSkillTreeNodes) QueueRun(pQueue, m_aBurst, 25);
  if (!bAnimating) {
    QueueRun(pQueue, m_aArrow, 4);
    if (m_dwInfoNode < m_dwNodeCount) {
      // The + 1 takes in the closing transform itself, so the squeeze is ended within the same
      // range.
      pQueue->AddRange(PrimHeader(&m_InfoTrans), reinterpret_cast<const uint8_t*>(&m_InfoTransEnd + 1) -
                                                      reinterpret_cast<const uint8_t*>(&m_InfoTrans));
    }
  }
}

// One learned prerequisite is enough; the others may still be unlearned.
bool IsPanelNodeLearnable(const CSkillTreePanel& panel, uint32_t dwNode) {
  if (!IsNode(panel, dwNode)) return false;
  const S_SKILL_PANEL_NODE& node = panel.m_aNode[dwNode];
  if (node.byLearned != 0) return false;
  if (node.byRoot != 0) return true;
  return HasLearnedNeighbour(panel, dwNode, false);
}

bool HasLearnedNeighbour(const CSkillTreePanel& panel, uint32_t dwNode, bool bFollowers) {
  if (!IsNode(panel, dwNode)) return false;
  const uint32_t* pdwLinks = bFollowers ? panel.m_aNode[dwNode].adwFollower : panel.m_aNode[dwNode].adwPrereq;
  for (uint32_t k = 0; k < kSkillTreeLinks; ++k) {
    if (IsLearned(panel, pdwLinks[k])) return true;
  }
  return false;
}

void CommitLearn(CSkillTreePanel* pPanel, uint32_t dwNode) {
  if (pPanel->m_dwMode != CSkillTreePanel::kModeLearn || !IsNode(*pPanel, dwNode)) return;
  S_SKILL_PANEL_NODE& node = pPanel->m_aNode[dwNode];
  if (node.byLearnable == 0) return;
  // Set before the loop, because the followers' check reads this flag. Followers that are already
  // learned come out as not learnable.
  node.byLearned = 1;
  node.byLearnable = 0;
  for (uint32_t dwFollower : node.adwFollower) {
    if (IsNode(*pPanel, dwFollower)) pPanel->m_aNode[dwFollower].byLearnable = IsPanelNodeLearnable(*pPanel, dwFollower);
  }
}

void ClampSkillViewPoint(float* pPoint2, float fZoom) {
  float fX0 = 0.0f, fX1 = 2000.0f, fY0 = 0.0f, fY1 = 800.0f;
  // The tolerance absorbs rounding; a zoom between the levels, such as 0.75, keeps the wide
  // limits.
  if (fZoom > 0.98f && fZoom < 1.02f) {
    fX0 = 425.0f, fX1 = 1475.0f, fY0 = 125.0f, fY1 = 575.0f;
  } else if (fZoom > 0.48f && fZoom < 0.52f) {
    fX0 = fX1 = 950.0f, fY0 = fY1 = 350.0f;
  }
  pPoint2[0] = std::clamp(pPoint2[0], fX0, fX1);
  pPoint2[1] = std::clamp(pPoint2[1], fY0, fY1);
}

// With nodes placed at 100 units per cell, the limits are column 19 and row 7.
void ClampSkillTreeScroll(float* pPoint2) {
  pPoint2[0] = std::clamp(pPoint2[0], 0.0f, 1900.0f);
  pPoint2[1] = std::clamp(pPoint2[1], 0.0f, 700.0f);
}

void GetSkillTreeStickScroll(uint32_t dwStickX, uint32_t dwStickY, float* pStep2) {
  const float fDX = static_cast<float>(dwStickX) - 127.0f;
  const float fDY = static_cast<float>(dwStickY) - 127.0f;
  const float fAngle = std::atan2(fDY, fDX);
  // Distance beyond the dead zone, capped at 64 so that diagonals are no faster. A centred stick
  // gives 0, which makes its angle irrelevant.
  const float fM = std::clamp(std::sqrt(fDX * fDX + fDY * fDY) - 64.0f, 0.0f, 64.0f);
  const float fT = fM / 64.0f;
  // Squaring makes small tilts finer: a stick at (223, 127) is 96 from centre, so fT is 0.5 and
  // the step is 3.75, not 7.5.
  pStep2[0] = std::cos(fAngle) * 15.0f * fT * fT;
  pStep2[1] = std::sin(fAngle) * 15.0f * fT * fT;
}

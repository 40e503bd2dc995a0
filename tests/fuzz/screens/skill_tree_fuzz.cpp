// Skill trees: the input is archive file 18 read by the tree data's Load; every query
// runs over all characters (and one past them), every node (and one past them) and a
// few learned masks; then the panel opens each mode on a character and a mask taken
// from the input, runs its animations, scrolls, zooms, learns, is laid out and drawn,
// and the queue is flushed. The data is destroyed and the heap must be back where it
// was.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "battle/tables/param_tables.h"
#include "screens/skilltree/skill_tree_data.h"
#include "screens/skilltree/skill_tree_panel.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tools/battle/param_table_writer.h"
#include "tools/link_data_writer.h"
#include "tools/sample/sample_skill_tree.h"
#include "ui/draw/prim_queue.h"

namespace {

// Free bytes of the game heap once setup is done; a run must end on exactly this figure.
uint32_t g_dwHeapFree = 0;
CSkillTreePanel* g_pPanel = nullptr;
// Points at the static vector in LLVMFuzzerInitialize and must be set before the first
// WriteArchive, which dereferences it.
const std::vector<uint8_t>* g_pSkills = nullptr;

// Leaves the archive open, so each caller closes it before the next write.
void WriteArchive(std::span<const uint8_t> abyTrees) {
  CLinkDataWriter writer;
  writer.SetPlain(kSkillTreeFileId, abyTrees);
  writer.SetPlain(kSkillFileId, *g_pSkills);
  writer.Write(".");
  fuzz::Require(GetLinkDataArchive()->Open(), "archive not opened");
}

void Query(const CSkillTreeData* pData) {
  // Nothing learned, everything learned, every other bit, and the low 49 bits alone.
  const uint64_t aqwMask[] = {0, ~uint64_t{0}, 0x5555555555555555u, 0x0001FFFFFFFFFFFFu};
  // Both loops use <= on purpose: the last character and the last node are one past the end, and
  // the queries must cope with them.
  for (uint32_t c = 0; c <= kSkillTreeCharacters; ++c) {
    for (uint32_t n = 0; n <= kSkillTreeNodes; ++n) {
      (void)IsSkillRootNode(pData, c, n);
      for (uint64_t qwMask : aqwMask) (void)IsSkillNodeLearnable(pData, c, n, qwMask);
      // Zeroed so that the lookups below get a defined cell even if the call stores nothing for
      // the node past the end.
      uint32_t dwColumn = 0, dwRow = 0;
      GetSkillNodeGrid(pData, c, n, &dwColumn, &dwRow);
      const uint32_t dwAt = FindSkillNodeAtGrid(pData, c, dwColumn, dwRow);
      fuzz::Require(dwAt < kSkillTreeNodes || dwAt == kSkillNodeNone, "a node past the tree at a cell");
      float afPoint[2];
      SkillGridToPosition(dwColumn, dwRow, afPoint);
      // The point is moved off the node's own position, so finding none is a valid answer here,
      // while FindNearestSkillNode must always name a node.
      const uint32_t dwNear = FindSkillNodeNear(pData, c, afPoint[0] + 3.0f, afPoint[1] - 7.0f);
      fuzz::Require(dwNear < kSkillTreeNodes || dwNear == kSkillNodeNone, "a node past the tree near a point");
      fuzz::Require(FindNearestSkillNode(pData, c, afPoint[0], afPoint[1]) < kSkillTreeNodes, "no nearest node");
    }
    fuzz::Require(FindFirstSkillNode(pData, c) < kSkillTreeNodes, "no first node");
    for (uint64_t qwMask : aqwMask) fuzz::Require(FindSkillStartNode(pData, c, qwMask) < kSkillTreeNodes, "no start node");
  }
}

// Runs whole frames; flushing in each one keeps primitives from piling up, and the counts are
// checked after every frame, so a brief overrun is caught too.
void Frames(uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    g_pPanel->Update();
    g_pPanel->Layout();
    g_pPanel->Draw();
    GetPrimQueue()->Flush();
    fuzz::Require(g_pPanel->m_dwLinkCount <= CSkillTreePanel::kLinkCount &&
                      g_pPanel->m_dwLitLinkCount <= CSkillTreePanel::kLinkCount &&
                      g_pPanel->m_dwRingCount <= CSkillTreePanel::kRingCount &&
                      g_pPanel->m_bySpecialCount <= CSkillTreePanel::kSpecialCount,
                  "a count past its primitives");
  }
}

// Init starts each mode afresh, so nothing from the learn pass carries over into the view pass.
void RunPanel(uint32_t dwCharacter, uint64_t qwMask) {
  for (uint32_t dwMode : {CSkillTreePanel::kModeLearn, CSkillTreePanel::kModeView}) {
    g_pPanel->Init();
    g_pPanel->Open(dwMode, dwCharacter, qwMask);
    Frames(CSkillTreePanel::kOpenFrames);
    g_pPanel->m_dwShownPoints = 3;
    g_pPanel->SetZoom(0);
    Frames(CSkillTreePanel::kZoomFrames);
    for (uint32_t n = 0; n < kSkillTreeNodes; n += 6) {
      const S_SKILL_PANEL_NODE& node = g_pPanel->m_aNode[n];
      g_pPanel->ScrollTo(node.fX, node.fY);
      Frames(3);
      // Five frames pass per node, so an earlier learn may still hold the panel in another state;
      // the node is then only scrolled to.
      if (g_pPanel->m_dwState == CSkillTreePanel::kStateShown) g_pPanel->BeginLearn(n, 2);
      Frames(2);
    }
    // No frames run between these calls, so the loop ends at the first one that takes the panel
    // out of the shown state.
    for (uint32_t n = 0; n < kSkillTreeNodes; ++n) {
      if (g_pPanel->m_dwState != CSkillTreePanel::kStateShown) break;
      g_pPanel->BeginLearn(n, 1);
    }
    // Gives a learn begun above time to play before the mask is reset and the panel closed.
    Frames(70);
    g_pPanel->RefreshLearned(qwMask);
    g_pPanel->Close();
    Frames(CSkillTreePanel::kCloseFrames);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::UseGameHeap();
  fuzz::UseDevice();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  SetLinkDataStartupMode(true);
  // Static because g_pSkills keeps its address for all later runs.
  static const std::vector<uint8_t> skills = BuildSkillFile(tools::SampleSkillRows());
  g_pSkills = &skills;
  // The tree file can be empty here: this archive only serves to load the skill table.
  WriteArchive({});
  fuzz::Require(LoadSkillTable(), "skill table not loaded");
  GetLinkDataArchive()->Close();
  fuzz::Require(CPrimQueue::Create() != nullptr, "no primitive queue");
  static CSkillTreePanel panel;
  g_pPanel = &panel;
  // Taken last, so memory that the setup keeps is not counted against a run.
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  WriteArchive(std::span<const uint8_t>(pData, nSize));
  CSkillTreeData* pTree = CSkillTreeData::Create();
  fuzz::Require(pTree != nullptr, "no holder");
  // The result is not looked at: the queries and the panel must hold on a rejected file as well.
  pTree->Load();
  Query(pTree);
  // The character and the mask come from the tree's last bytes.
  const uint32_t dwCharacter = nSize > 0 ? pData[nSize - 1] % 44 : 0;
  // The shift binds before the xor: the word at offset 0 fills bits 20 to 51, the word at offset 8
  // bits 0 to 31, and they mix in bits 20 to 31. Words 1 and 1 give 0x100001.
  const uint64_t qwMask = uint64_t{fuzz::PeekU32(pData, nSize, 0)} << 20 ^ fuzz::PeekU32(pData, nSize, 8);
  RunPanel(dwCharacter, qwMask);
  // Must come before the heap check, which would otherwise count the tree data as lost.
  CSkillTreeData::Destroy();
  GetLinkDataArchive()->Close();
  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "the heap did not come back");
  return 0;
}

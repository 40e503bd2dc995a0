// The dictionary's list plate. The screen holds two: the item list (the name lists of
// the persons, picture entries and terms) and the link list (the entries the shown
// record refers to, opened with the records input; the player picks one and the page
// opens it in the detail popup). The plate's phase tells what a row shows.
//
// The link list's mode runs 11 hidden -> 0 open requested (the plate opening, 12
// frames) -> 2 open <-> 6 popup shown -> 1 close requested (the plate closing, 8
// frames) -> 11; the dimmer opens and closes with the plate.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/draw/prim.h"
#include "ui/resources/dictionary_format.h"
#include "ui/widgets/list_plate.h"

class CDictionaryRoutine;
struct CDicDimmer;

// Whether a link leads to a panel of the detail popup: a person, a picture entry or a
// term whose record lies inside its section. A page link (kind 0), an empty slot and a
// record past its section lead nowhere, and confirming them does nothing.
bool IsDicLinkOpenable(const S_DIC_LINK& link);

class CDicList : public CListPlate {
 public:
  static constexpr uint32_t kLinkSlots = 64;
  static constexpr uint32_t kRowGlyphs = 64;
  static constexpr uint32_t kLinkVisibleRows = 8;
  // Plate kinds (the list plate's phase).
  static constexpr uint32_t kKindPersons = 0, kKindPictures = 1, kKindTerms = 2, kKindLinks = 3;
  static constexpr uint32_t kKindNone = ~0u;
  // Link-list modes.
  static constexpr uint32_t kModeOpenRequested = 0, kModeCloseRequested = 1, kModeOpen = 2, kModePopup = 6,
                            kModeHidden = 11;
  static constexpr uint32_t kNoCursor = 20;

  // Link list only: the routine and its dimmer, hidden, every link empty, the plate
  // hidden with no kind, and the list its own title source.
  void Init(CDictionaryRoutine* pRoutine, CDicDimmer* pDimmer);
  // The item list's set-up: no kind, hidden.
  void InitItemList(CDictionaryRoutine* pRoutine);

  void OnSetup() override;
  void LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool bCursor) override;
  void DrawPlate(uint32_t dwPhase) override;
  void DrawRow(uint32_t dwPhase, int32_t nSlot) override;

  void ClearLinks();
  // The 20 links of record n of the pages (kind 0), persons (1), picture entries (2) or
  // terms (3); a person of 325 or more reads as person 0, any other record past its
  // section has no links.
  void SetLinks(uint32_t dwRecord, uint32_t dwKind);
  // Copies the links of the given kind (0: every kind) into the rows.
  void FilterLinks(uint32_t dwKind);
  void OpenLinks();
  void CloseLinks();
  // Up (0, wrapping from the first row to the last) or down (1); sound 1 and the plate's
  // cursor. False without rows or unless the plate is shown.
  bool MoveCursor(uint32_t dwDirection);
  S_DIC_LINK GetSelectedLink();
  // The row's title: the person's, picture entry's or term's name; "" for a page link
  // or a row that does not exist.
  const char* GetLinkTitle(uint32_t dwRow) const;
  void SetupPlate(uint32_t dwKind, uint32_t dwItems, uint32_t dwVisibleRows);
  // The screen's per-frame step: an open request becomes open once the plate has opened
  // (with the plate's cursor back on the list's), a close request hidden once it has
  // closed.
  void StepLinkMode();

  // Primitives.
  CPrimQuad m_aFrame[9];
  CPrimSprt m_aGlyph[kRowBlocks * kRowGlyphs];
  CPrimSprt m_Header;

  uint32_t m_dwFaction = 0;  // kind 0 rows: faction (4 every one) and tab
  uint32_t m_dwTab = 0;
  const CDicList* m_pTitleSource = nullptr;
  CDictionaryRoutine* m_pRoutine = nullptr;
  CDicDimmer* m_pDimmer = nullptr;
  uint32_t m_dwMode = kModeHidden;
  uint32_t m_dwCounter = 0;
  S_DIC_LINK m_aLink[kLinkSlots] = {};
  S_DIC_LINK m_aRowLink[kLinkSlots] = {};
  uint32_t m_dwLinkCount = 0;
  uint32_t m_dwRowCount = 0;
  uint32_t m_dwCursor = kNoCursor;
  uint32_t m_dwSpare = 0;
};

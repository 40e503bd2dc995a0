// The framed information panels of a horse and of a weapon, shown beside a list when
// one is chosen: name, level or power, portrait or picture, grade badges, stat bars,
// skill labels and, for horses, a one-line description. Each builder lays one record
// out into a fixed block of primitives the owner keeps and queues (usually behind a
// transform that animates the whole panel); nothing is queued or allocated here.
//
// Main thread only (the texts use the font set's shared text state).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"
#include "ui/draw/ui_atlas.h"

namespace zeb2 {
class CDX9TexContext;
}
class CUiCommonResources;
struct S_HORSE_RECORD;
struct S_WEAPON_SLOT;

// A horse's stat row: icon, stat bar, number.
struct alignas(kPrimAlign) S_PANEL_STAT_ROW {
  CPrimSprt m_Icon;
  CPrimSprt m_aBar[3];
  CPrimSprt m_aGlyph[3];
};

// The horse panel's primitives, back to back: 263 sprites and 3 quads.
struct alignas(kPrimAlign) S_HORSE_PANEL_BLOCK {
  CPrimSprt m_aFrame[18];
  CPrimQuad m_aBand[3];
  CPrimSprt m_aName[33];
  CPrimSprt m_aLevel[5];
  CPrimSprt m_Portrait;
  CPrimSprt m_Badge;
  CPrimSprt m_BreedIcon;
  CPrimSprt m_aBreed[32];
  CPrimSprt m_ExperienceIcon;
  CPrimSprt m_aExperience[9];
  S_PANEL_STAT_ROW m_aStat[4];
  CPrimSprt m_SkillIcon;
  CPrimSprt m_aSkill[4];
  CPrimSprt m_aDescription[128];
  CPrimSprt m_Marker;
};
static_assert(sizeof(S_HORSE_PANEL_BLOCK) == PrimRunBytes<CPrimSprt>() * 263 + PrimRunBytes<CPrimQuad>() * 3);
static_assert(offsetof(S_HORSE_PANEL_BLOCK, m_Marker) + sizeof(CPrimSprt) == sizeof(S_HORSE_PANEL_BLOCK));

// The weapon panel's primitives, back to back: 72 sprites and 3 quads.
struct alignas(kPrimAlign) S_WEAPON_PANEL_BLOCK {
  CPrimSprt m_aFrame[18];
  CPrimQuad m_aBand[3];
  CPrimSprt m_aName[40];
  CPrimSprt m_GradeBadge;
  CPrimSprt m_Picture;
  CPrimSprt m_Badge;
  CPrimSprt m_PowerIcon;
  CPrimSprt m_aPower[3];
  CPrimSprt m_SkillIcon;
  CPrimSprt m_aSkill[5];
  CPrimSprt m_Tag;
};
static_assert(sizeof(S_WEAPON_PANEL_BLOCK) == PrimRunBytes<CPrimSprt>() * 72 + PrimRunBytes<CPrimQuad>() * 3);
static_assert(offsetof(S_WEAPON_PANEL_BLOCK, m_Tag) + sizeof(CPrimSprt) == sizeof(S_WEAPON_PANEL_BLOCK));

// A horse's level as the panels show it: level index 0 to 4 (shown as 1 to 5) and the
// experience of the next level. Up to 5,000 the index is GetHorseGrowthStage's; above
// (only a damaged save holds more) the panel shows level 1 of 1,000 where the growth
// rules take stage 4.
struct S_HORSE_PANEL_LEVEL {
  int32_t nLevel;
  int32_t nNext;
};
S_HORSE_PANEL_LEVEL GetHorsePanelLevel(int32_t iExperience);

// Description index (eye count - 1) + 4 x build grade, the eye count being the set bits
// among bits 0 to 3 (1 when none); 16 or more has no description.
int32_t GetHorseDescriptionIndex(int32_t iAptitude, int32_t iGrowthType);
// Portrait cell (5 x 3 grid) of a horse's model and coat; 0 for a model outside 60 to
// 64 or a coat that leaves the grid.
int32_t GetHorsePortraitCell(int32_t iModel, int32_t iCoat);
// Base power plus bonus, at most 100; 0 for an empty slot.
uint32_t GetWeaponPower(uint32_t dwWeaponId, uint32_t dwPowerBonus);
// The weapon picture of grade 0 to 2 in a character picture pack.
extern const S_UI_ATLAS_ENTRY g_aWeaponPicture[3];
constexpr uint32_t kWeaponGradeCount = 3;

// Player 0 or 1 shows that player's marker; 2 or more none.
void BuildHorseInfoPanel(const CUiCommonResources* pHolder, S_HORSE_PANEL_BLOCK* pBlock, const S_HORSE_RECORD& horse,
                         float fX, float fY, int32_t nPlayer);
// The picture is the given entry of the given pack (none: drawn without a texture).
void BuildWeaponInfoPanel(const CUiCommonResources* pHolder, S_WEAPON_PANEL_BLOCK* pBlock, const S_WEAPON_SLOT& slot,
                          const S_UI_ATLAS_ENTRY& picture, float fX, float fY, bool bTag,
                          const zeb2::CDX9TexContext* pPack);
// The picture of the weapon's grade from player 0's or 1's character picture pack.
void BuildWeaponInfoPanelOfPlayer(const CUiCommonResources* pHolder, S_WEAPON_PANEL_BLOCK* pBlock,
                                  const S_WEAPON_SLOT& slot, int32_t nPlayer, float fX, float fY, bool bTag);

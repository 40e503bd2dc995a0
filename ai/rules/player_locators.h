// Where a player stands, for the battle HUD's panels: inside the rectangle of a side's
// siege plan or a base's gate zone, or inside an enemy-held gimmick zone of the stage
// (a gate or guardian whose life the HUD shows while the player is near it).
#pragma once

#include <cstdint>

inline constexpr uint32_t kLocateNoPlan = 3;
inline constexpr uint32_t kLocateNoBase = 20;
inline constexpr uint32_t kLocateNoGate = 4;
inline constexpr uint32_t kLocateNoZone = 2;
inline constexpr uint32_t kLocateNoSide = 3;
inline constexpr uint32_t kStageZoneStageCount = 23;
inline constexpr uint32_t kStageZonesPerStage = 2;
inline constexpr int16_t kStageZoneNoKind = 78;
inline constexpr int16_t kStageZoneNoEvent = -1;

// One zone of a stage: the gimmick object (kind, index) whose life it shows, its
// rectangle in hundreds of units (both ends inclusive), and the stage event that must
// have taken effect first (-1 none).
struct S_STAGE_GIMMICK_ZONE {
  int16_t m_nKind;  // 78 = no zone
  int16_t m_nIndex;
  int16_t m_nX0;
  int16_t m_nZ0;
  int16_t m_nX1;
  int16_t m_nZ1;
  int16_t m_nEvent;
};

// Zone z (0 or 1) of stage s; null for a stage of 23 or more or a zone of 2 or more.
const S_STAGE_GIMMICK_ZONE* GetStageGimmickZone(uint32_t dwStage, uint32_t dwZone);

// What the zone search asks of the stage: the event test of the stage's scenario and
// the side, life and maximum life of a gimmick object. False when it has no answer.
class IGimmickZoneQueries {
 public:
  virtual ~IGimmickZoneQueries() = default;
  virtual bool TestEvent(uint32_t dwEvent) const = 0;
  virtual bool GetSide(uint32_t dwKind, uint32_t dwIndex, int32_t* pnSide) const = 0;
  virtual bool GetLife(uint32_t dwKind, uint32_t dwIndex, float* pfLife) const = 0;
  virtual bool GetMaxLife(uint32_t dwKind, uint32_t dwIndex, float* pfMax) const = 0;
};

// The first side plan with an attacker that is not finished and whose rectangle holds
// the player's actor (its previous position) gives *pdwPlan; else the base gate zone
// there fills *pdwBase and *pdwGate. Outputs start at 3, 20 and 4.
bool LocatePlayerSiegeOrGate(uint32_t dwPlayer, uint32_t* pdwPlan, uint32_t* pdwBase, uint32_t* pdwGate);
// The first zone of the current stage whose gimmick is held by a side hostile to
// player 0, still standing (life above 0) and around the player's actor: its zone,
// owner side, life (rounded) and maximum (rounded, at least 1). Outputs start at 2, 3,
// 0 and 1. The first form asks the stage's managers.
bool LocatePlayerGimmickZone(uint32_t dwPlayer, uint32_t* pdwZone, uint32_t* pdwSide, uint32_t* pdwValue,
                             uint32_t* pdwMax);
bool LocatePlayerGimmickZone(const IGimmickZoneQueries& queries, uint32_t dwPlayer, uint32_t* pdwZone,
                             uint32_t* pdwSide, uint32_t* pdwValue, uint32_t* pdwMax);

// What a battle restart puts back as the battle's files left it before the event
// script's start pass: the area nodes' ownership, links and attrition bytes and the
// bases' claims. The battle changes them, the restart's own set-up steps do not make
// them again, and they feed the area attrition and the route search. Also the troops
// the set-up marked and each side's marked count, which the restart does not draw
// again: without them the retried battle's officers could never use their special
// attack.
#pragma once

#include <cstdint>

#include "battle/records/area_records.h"
#include "battle/records/battle_limits.h"

struct S_BATTLE_RESTART_COPY {
  struct S_NODE {
    uint8_t m_abyLinkFlag[S_AREA_NODE::kLinkCount];
    uint8_t m_abyLinkKind[S_AREA_NODE::kLinkCount];
    uint8_t m_byOwner;
    uint8_t m_byHold;
    uint8_t m_byBase;
    uint8_t m_byLinkedNode;
    uint8_t m_abySideByte[kSideCount];
  };
  // A base's claim: the claiming side (3: none), its attrition level and the claim's
  // gauge value.
  struct S_CLAIM {
    uint32_t m_dwSide = kSideCount;
    uint32_t m_dwLevel = 0;
    uint32_t m_dwGauge = 0;
  };

  // Set once the set-up has taken the copy; a restart without it puts nothing back.
  uint8_t m_bTaken = 0;
  S_NODE m_Node[kAreaNodeCount] = {};
  S_CLAIM m_Claim[kBaseCount] = {};
  // Set once the set-up's marks are copied (after its troops were marked).
  uint8_t m_bMarksTaken = 0;
  uint8_t m_abyTroopMark[kTroopCount] = {};
  uint32_t m_adwMarkedCount[kSideCount] = {};
};

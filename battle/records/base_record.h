// A base (fort) of the battlefield. The meanings of the words named only by their
// place are kept by the stage base manager and the battle AI.
#pragma once

#include <cstdint>

#include "battle/records/battle_records.h"

struct S_BASE {
  static constexpr uint32_t kPostCount = 4;
  static constexpr uint32_t kPointCount = 9;
  static constexpr uint32_t kPositionCount = 6;
  static constexpr uint32_t kNameSize = 49;  // 48 characters and the terminating zero
  static constexpr int32_t kValueLimit = 9999;

  // A gate post of the base; its state is saved.
  struct S_POST {
    float m_vPos[4];
    int32_t m_nWord[4];
    float m_fHeading;
    uint32_t m_dwState;
    uint32_t m_dwAreaNode;
    uint32_t m_dwWord;
  };
  // A point of the base where troops appear or gather.
  struct S_POINT {
    float m_vPos[4];
    uint32_t m_dwWord;
    uint32_t m_dwState;
  };

  S_BASE();

  S_POST m_Post[kPostCount];
  uint32_t m_dwIndex;  // also the index of the base's object in the stage managers
  // From the area file: base kind (0 to 6), area node, base slot.
  uint32_t m_dwPlaceKind;
  uint32_t m_dwPlaceNode;
  uint32_t m_dwPlaceSlot;
  char m_szName[kNameSize];
  S_POINT m_Point[kPointCount];
  float m_vUnnamed[4];
  S_BOUNDED_VALUE m_Gauge;
  uint32_t m_dwSide;  // owner; 3 = none
  int32_t m_nValue;   // -9999 to 9999
  uint32_t m_dwKind;  // bases of kind 0 or 1 take part in the battle
  uint32_t m_dwTroop;
  uint32_t m_dwSide2;
  uint32_t m_dwWord;
  S_BOUNDED_VALUE m_Gauge2;
  S_BOUNDED_VALUE m_Gauge3;
  uint32_t m_dwWord2;
  uint32_t m_dwStatus6;  // 6 for the bases chosen at set-up
  uint8_t m_byFlag;
  float m_vPosition[kPositionCount][4];
  uint32_t m_dwPositionWord[kPositionCount];
  uint32_t m_dwWord3;
  uint32_t m_dwWordPair[2];
};

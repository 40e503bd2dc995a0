#include "battle/records/area_records.h"

#include <cstring>

S_AREA_NODE::S_AREA_NODE() : m_vPos{0.0f, 0.0f, 0.0f, 1.0f} {
  for (S_AREA_LINK& link : m_Link) link = {static_cast<uint8_t>(kAreaNodeCount), 0, 0};
  m_byOwner = static_cast<uint8_t>(kSideCount);
  m_byHold = 0;
  m_byBase = static_cast<uint8_t>(kBaseCount);
  m_byLinkedNode = static_cast<uint8_t>(kAreaNodeCount);
  m_nStatus = kStatusUnused;
  // The first two rows start unreached; the others are written by the route search
  // before they are read.
  std::memset(m_wRoute[0], 0xff, sizeof(m_wRoute[0]));
  std::memset(m_wRoute[1], 0xff, sizeof(m_wRoute[1]));
  std::memset(m_wRoute[2], 0, sizeof(m_wRoute[2]));
  std::memset(m_wRoute[3], 0, sizeof(m_wRoute[3]));
  m_bySide = 0xff;
  m_byBaseIndex = static_cast<uint8_t>(kBaseCount);
  m_byBaseSlot = static_cast<uint8_t>(kBaseSlotCount);
  m_byFileByte[0] = 0xff;
  m_byFileByte[1] = 0;
  m_byFileByte[2] = 0;
  for (uint8_t& bySide : m_bySideByte) bySide = static_cast<uint8_t>(kSideCount);
}

/*
 * Puts the attack parties and the stand-off header into their empty start state. The table
 * constructor resets the header first, then passes each party through InitAttackParty with its
 * array index as the kind, so a party's slot and kind agree from the start.
 */
#include "ai/officer/attack_party_table.h"

#include "battle/records/battle_limits.h"

namespace {

constexpr uint32_t kStandoffNoArea = 128;
constexpr uint32_t kStandoffNoSide = 3;

}  // namespace

S_ATTACK_PARTY* InitAttackParty(S_ATTACK_PARTY* pParty, uint32_t dwKind) {
  S_ATTACK_PARTY& p = *pParty;
  ResetPosition(p.m_vPos);
  p.m_nKind = dwKind;
  p.m_fAngle = 0.0f;
  // Officer id 0 is a real officer, so an empty slot must hold 150, not zero.
  for (uint32_t& nMember : p.m_nMember) nMember = kAttackPartyNoOfficer;
  p.m_nMemberCount = 0;
  p.m_nTarget = kAttackPartyNoOfficer;
  p.m_dwTimer = 0;
  for (uint8_t& byReady : p.m_byReady) byReady = 0;
  p.m_byClosed = 0;
  p.m_bySide = kAttackPartyNoSide;
  return pParty;
}

CAttackPartyTable::CAttackPartyTable() : m_pCurrent(nullptr), m_bSpecialActive(0) {
  S_STANDOFF_HEADER& h = m_Header;
  ResetPosition(h.m_vPos);
  h.m_fFacing = 0.0f;
  h.m_nAreaId = kStandoffNoArea;
  h.m_nState = kStandoffIdle;
  h.m_nSide = kStandoffNoSide;
  h.m_nFocusOfficer = kAttackPartyNoOfficer;
  h.m_dwStartFrame = 0;
  h.m_byCooldown = 0;
  h.m_byFinished = 0;
  h.m_byAwayCount = 0;
  for (uint32_t dwKind = 0; dwKind < kAttackPartyCount; ++dwKind) InitAttackParty(&m_Party[dwKind], dwKind);
}

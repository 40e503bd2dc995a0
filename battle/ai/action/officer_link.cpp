#include "battle/ai/action/officer_link.h"

#include "battle/ai/officer/officer_ai_record.h"

void UpdateLink(S_OFFICER_AI&) {}
void UpdatePlayerUnitLink(S_OFFICER_AI&) {}
S_OFFICER_AI* FindLinkCandidate(S_OFFICER_AI&) { return nullptr; }
void LinkOfficerAi(S_OFFICER_AI& officer, S_OFFICER_AI& target) {
  officer.m_dwFlags |= kOfficerAiLinked;
  officer.m_pLinked = &target;
}

#include "actor/core/act_ai_block.h"

#include <cmath>

#include "actor/core/act_base.h"

void SetActorAiCommand(CActData& actor, const uint32_t (&adwButtons)[2], float fWantFacing) {
  S_ACT_AI_BLOCK& block = actor.m_AiBlock;
  block.m_adwButtons[0] = adwButtons[0];
  block.m_adwButtons[1] = adwButtons[1];
  block.m_fWantFacing = fWantFacing;
  int16_t nX = 0;
  int16_t nZ = 0;
  // Only a heading within one turn names a direction; 2 pi and stray values name none.
  if (std::isfinite(fWantFacing) && std::fabs(fWantFacing) < kActTwoPi) {
    nX = static_cast<int16_t>(std::trunc(std::sin(fWantFacing) * 127.0f));
    nZ = static_cast<int16_t>(std::trunc(std::cos(fWantFacing) * 127.0f));
  }
  for (int16_t(&anWish)[2] : block.m_anWish) {
    anWish[0] = nX;
    anWish[1] = nZ;
  }
}

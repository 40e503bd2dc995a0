/*
 * Fills an actor's command fields from two button words and one facing wish, writing the same wish
 * vector to both counter pairs.
 */
#include "actor/core/act_ai_block.h"

#include <cmath>

#include "actor/core/act_base.h"

void SetActorAiCommand(CActData& actor, const uint32_t (&adwButtons)[2], float fWantFacing) {
  const float fWish = std::isfinite(fWantFacing) ? fWantFacing : kActTwoPi;
  int16_t nX = 0;
  int16_t nZ = 0;
  if (fWish != kActTwoPi) {
    // A wish of pi/4 gives (89, 89), since 89.8 is cut, not rounded.
    nX = static_cast<int16_t>(std::trunc(std::sin(fWish) * 127.0f));
    nZ = static_cast<int16_t>(std::trunc(std::cos(fWish) * 127.0f));
  }
  actor.m_adwStateFlags[0] = adwButtons[0];
  actor.m_adwStateFlags[1] = adwButtons[1];
  actor.m_fPresetYaw = fWish;
  actor.m_anCounter[0] = nX;
  actor.m_anCounter[1] = nZ;
  actor.m_anCounter[3] = nX;
  actor.m_anCounter[4] = nZ;
}

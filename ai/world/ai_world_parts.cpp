/*
 * Holds a private copy of the bound record and a flag beside it; readers get a pointer to that
 * copy, or null once the world is unbound.
 */
#include "ai/world/ai_world_parts.h"

namespace {

S_AI_WORLD_PARTS g_AiWorldParts;
bool g_bAiWorldPartsBound = false;

}  // namespace

void BindAiWorldParts(const S_AI_WORLD_PARTS* pParts) {
  g_bAiWorldPartsBound = pParts != nullptr;
  // Unbinding also resets the copy, so no pointer into a departed world stays behind.
  g_AiWorldParts = pParts != nullptr ? *pParts : S_AI_WORLD_PARTS{};
}

const S_AI_WORLD_PARTS* GetAiWorldParts() { return g_bAiWorldPartsBound ? &g_AiWorldParts : nullptr; }

uint32_t GetAiWorldFrame() {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  return pParts != nullptr && pParts->m_pdwFrameCounter != nullptr ? *pParts->m_pdwFrameCounter : 0u;
}

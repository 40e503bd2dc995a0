/*
 * Lets battle sound code query the running battle through one IBattleSoundWorld object, which
 * GetBattleSoundWorld hands out. The object has no fields: each query reads the battle's own state
 * at the moment of the call, so nothing here has to be refreshed or reset between battles. Where a
 * source can be null, the query falls back to false, 0 or -1 instead of failing. UpdateListener is
 * the exception, as it acts on the sound manager rather than reporting anything.
 */
#include "sound/battle/battle_sound_world.h"
#include "sound/sound_manager.h"

#include <algorithm>
#include <span>

#include "actor/action/act_frame.h"
#include "actor/action/act_lookups.h"
#include "actor/action_mgr.h"
#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "ai/battle_world.h"
#include "battle/battle_setup.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "stage/collision/cell_maps.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace {

// Compared with the stage's water mode in UsesSecondStageVariant.
constexpr int32_t kHighWaterMode = 2;

// The character (sound set) of an officer actor's unit type; -1 when it has none.
int32_t OfficerCharacter(const CActData* pActor) {
  // The officer number is checked before it indexes the entries and the unit type before its table
  // lookup; a negative number also ends here as -1.
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || pActor->m_nOfficer < 0 || pActor->m_nOfficer >= static_cast<int16_t>(kOfficerEntryCount)) {
    return -1;
  }
  const uint32_t dwType = pState->m_OfficerEntry[pActor->m_nOfficer].m_dwUnitType;
  if (dwType >= kUnitTypeCount) return -1;
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwType);
  return pType != nullptr ? pType->m_nWord[S_UNIT_TYPE::kWordSoundSet] : -1;
}

// Player index from the actor's flag bits: 0 or 1, and -1 when neither bit is set. Player 1 wins
// if both are.
int32_t PlayerOf(const CActData* pActor) {
  if (pActor->m_dwActFlags & kActFlagPlayer1) return 0;
  if (pActor->m_dwActFlags & kActFlagPlayer2) return 1;
  return -1;
}

class CBattleSoundWorld final : public IBattleSoundWorld {
 public:
  uint32_t GetModeFlags() override { return GetGameModeState().GetFlags(); }
  uint32_t GetBattleFrame() override { return GetGameModeState().m_dwFrame; }
  bool IsBattleLoaded() override { return GetBattleState() != nullptr; }
  uint32_t GetStage() override { return static_cast<uint32_t>(GetGameModeState().m_nStage); }
  uint32_t CollectCharacters(uint32_t* pdwOut, uint32_t nMax) override {
    return CollectSoundSetIds(std::span<uint32_t>(pdwOut, nMax));
  }
  // On false vPosition is left as it was, so the caller must test the result before using it.
  bool GetPlayerPosition(uint32_t dwPlayer, float (&vPosition)[4]) override {
    CActPlayer* pPlayer = GetPlayerActor(dwPlayer);
    if (pPlayer == nullptr) return false;
    const CActData* pActor = pPlayer;
    std::copy(std::begin(pActor->m_vPos), std::end(pActor->m_vPos), vPosition);
    return true;
  }
  float GetViewYaw(uint32_t dwView) override {
    const CView* pView = GetPlayerView(dwView);
    return pView != nullptr ? pView->GetYaw() : 0.0f;
  }
  bool GetAreaAt(const float (&vPosition)[4], S_BATTLE_SOUND_AREA* pArea) override {
    CBattleState* pState = GetBattleState();
    if (pState == nullptr) return false;
    const S_AREA_CELL& cell = GetAreaCell(GetAreaCellOfPosition(vPosition));
    // The cell only narrows the search; the exact position then picks the area inside it. An id of
    // kAreaNodeCount or more means no usable area, and the check keeps it from indexing
    // m_AreaNode.
    const uint32_t dwNode = GetAreaIdAtPosition(cell, vPosition);
    if (dwNode >= kAreaNodeCount) return false;
    const S_AREA_NODE& node = pState->m_AreaNode[dwNode];
    pArea->byAmbience = node.m_byFileByte[0];
    for (uint32_t s = 0; s < 3; ++s) pArea->abySideLevel[s] = node.m_bySideByte[s];
    pArea->byBaseIndex = node.m_byBaseIndex;
    return true;
  }
  bool IsInActiveAreaMarker(const float (&vPosition)[4]) override {
    CActionMgr* pMgr = GetActiveActionMgr();
    if (pMgr == nullptr) return false;
    // TestAreaMarkers needs somewhere to write its push vector; only its yes or no is used here.
    float vPush[4];
    return TestAreaMarkers(pMgr->m_aAreaMarkers, kAreaMarkerCount, vPosition, vPush);
  }
  uint32_t CountOfficers(uint32_t dwCellX, uint32_t dwCellZ, uint32_t dwRadius, uint32_t dwSide) override {
    CBattleWorld* pWorld = GetBattleWorld();
    return pWorld != nullptr ? pWorld->m_NavMap.GetHash().QueryWindow(dwCellX, dwCellZ, dwRadius, dwSide) : 0;
  }
  bool GetActor(int32_t nActor, S_BATTLE_SOUND_ACTOR* pOut) override {
    CActData* pActor = GetActorByNumber(nActor);
    if (pActor == nullptr) return false;
    std::copy(std::begin(pActor->m_vPos), std::end(pActor->m_vPos), pOut->vPosition);
    pOut->dwKind = static_cast<uint32_t>(pActor->m_nActKind);
    pOut->nPlayer = PlayerOf(pActor);
    pOut->nRiderPlayer = -1;
    // The kind is tested before the downcast, since m_pRider exists only on a CActHorse. For other
    // kinds, and for a horse without a rider, nRiderPlayer stays -1.
    if (pOut->dwKind == static_cast<uint32_t>(kActKindHorse)) {
      const CActData* pRider = static_cast<const CActHorse*>(pActor)->m_pRider;
      if (pRider != nullptr) pOut->nRiderPlayer = PlayerOf(pRider);
    }
    pOut->nCharacter = OfficerCharacter(pActor);
    return true;
  }
  void UpdateListener() override {
    if (CSoundManager* pSound = GetSoundManager()) pSound->UpdateListener(0);
  }
  // The leading :: reaches the free function; without it the method would call itself without end.
  bool IsPlayerSide(uint32_t dwSide) override { return ::IsPlayerSide(dwSide); }
  // Both conditions must hold: the water level is switched on and its mode is the high one.
  bool UsesSecondStageVariant() override {
    return g_StageWaterLevel.m_bWaterLevel != 0 && g_StageWaterLevel.m_nWaterMode == kHighWaterMode;
  }
};

CBattleSoundWorld g_World;

}  // namespace

IBattleSoundWorld* GetBattleSoundWorld() { return &g_World; }

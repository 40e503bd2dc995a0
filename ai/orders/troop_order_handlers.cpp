/*
 * Gathers the movement, tactical and campaign handlers into one constant table and hands it out by
 * reference. The place of an entry is its only link to a state or kind, so the order here must
 * match the numbers stored in the troop records.
 */
#include "ai/orders/troop_order_handlers.h"

#include "ai/orders/troop_campaign.h"
#include "ai/orders/troop_movement.h"
#include "ai/orders/troop_tactical.h"

namespace {

// Tactical kinds start at entry 13 and campaign kinds at 27: tactical kind 8 is entry 21,
// TroopTacticFallBack, and campaign kind 4 is entry 31, TroopCampaignHold. An entry inserted in
// the middle shifts all that follow.
constexpr TroopAiHandlerTable kTroopOrderHandlerTable = {
    // Movement states 0-12; 6 and 7 pursue alike.
    &TroopMoveDecide,
    &TroopMoveHoldTarget,
    &TroopMoveRestAtHome,
    &TroopMoveWaitBySpot,
    &TroopMoveMarch,
    &TroopMoveGoToTarget,
    &TroopMovePursue,
    &TroopMovePursue,
    &TroopMoveEscort,
    &TroopMoveHoldBase,
    &TroopMoveHoldBaseOwnFacing,
    &TroopMoveSidePlanPoint,
    &TroopMoveRallyPoint,
    // Tactical kinds 0-13.
    &DecideTroopOrders,
    &TroopTacticTakeSpot,
    &TroopTacticMoveToPoint,
    &TroopTacticPursue,
    &TroopTacticOccupySpot,
    &TroopTacticHoldPoint,
    &TroopTacticHoldSpot,
    &TroopTacticEscort,
    &TroopTacticFallBack,
    &TroopTacticMarch,
    &TroopTacticGarrison,
    &TroopTacticGoToBase,
    &TroopTacticSidePlanPoint,
    &TroopTacticRally,
    // Campaign kinds 0-8.
    &TroopCampaignHunt,
    &TroopCampaignAdvance,
    &TroopCampaignSupport,
    &TroopCampaignEscort,
    &TroopCampaignHold,
    &TroopCampaignGarrison,
    &TroopCampaignSidePlanPoint,
    &TroopCampaignRally,
    &TroopCampaignStand,
};

}  // namespace

const TroopAiHandlerTable& GetTroopOrderHandlers() { return kTroopOrderHandlerTable; }

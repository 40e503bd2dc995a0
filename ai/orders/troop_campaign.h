// The campaign layer of a troop's AI: the handlers of campaign kinds 0-8, which turn
// the troop's lasting purpose into a tactical order when it has none, and the way the
// troops of a side bid for and take the side's messages.
#pragma once

#include <cstdint>

#include "ai/troop/troop_think.h"

struct S_BATTLE_MESSAGE;

// The troop's bid for the general records of the message queue: its own message (it
// is the claimant or the addressee) is taken at once; else the first record of its side
// it scores above 0 ends the bid: a decided one is taken, an undecided one claimed when
// its claim score is beaten. The taken record is left in the context: true then.
// Override test 3 of every think (SetTroopSideMessageBid).
bool BidForSideMessage(S_TROOP_THINK_CONTEXT& context);
// The troop's score for a message by its side-event kind: 0 passes it over, 10001
// asks for the distance score.
uint32_t ScoreEventMessage(const S_BATTLE_MESSAGE& message, const S_TROOP_THINK_CONTEXT& context);
// 10000 less a tenth of the open-links route cost to the message's target node (the
// target troop's node, else the target spot's, else its own); 0 without a target node.
uint32_t ScoreMessageByDistance(const S_BATTLE_MESSAGE& message, const S_TROOP_THINK_CONTEXT& context);
// The context's message made the troop's orders: a campaign order (with the tactical
// order and movement state cleared), else a tactical order (movement state cleared, the
// side-event check run for an event kind up to 6). Nothing without a message.
void TakeMessageOrders(S_TROOP_THINK_CONTEXT& context);

// ---- Handlers (table entries 27-35) ---------------------------------------------------------

void TroopCampaignHunt(S_TROOP_THINK_CONTEXT& context);            // 0
void TroopCampaignAdvance(S_TROOP_THINK_CONTEXT& context);         // 1
void TroopCampaignSupport(S_TROOP_THINK_CONTEXT& context);         // 2
void TroopCampaignEscort(S_TROOP_THINK_CONTEXT& context);          // 3
void TroopCampaignHold(S_TROOP_THINK_CONTEXT& context);            // 4
void TroopCampaignGarrison(S_TROOP_THINK_CONTEXT& context);        // 5
void TroopCampaignSidePlanPoint(S_TROOP_THINK_CONTEXT& context);   // 6
void TroopCampaignRally(S_TROOP_THINK_CONTEXT& context);           // 7
void TroopCampaignStand(S_TROOP_THINK_CONTEXT& context);           // 8

// Walks along the route step from one area node toward another, asking whether the
// way meets something that stops a troop: a closed-off passage (a link of flag 1), a
// base of another or a hostile side, or the gate of a side plan's siege front. Each
// walks without building rows (a row not rebuilt yet ends the walk as "no route"), at
// most 128 steps, and answers false when a or b is node 0 or a equals b.
#pragma once

#include <cstdint>
#include <span>

struct S_SIDE_AI;

// Over open links: true at a step through a flag-1 link or onto a base whose side is
// not the given side; false when the route ends, is missing or runs 128 steps.
bool RouteMeetsBlockOrForeignBase(uint32_t dwFrom, uint32_t dwTo, uint32_t dwSide);
// Over all links: true at a step through a flag-1 link.
bool RouteMeetsBlock(uint32_t dwFrom, uint32_t dwTo);
// Over the chosen table: true when the route is missing, at a base of a side the given
// side fights (a base of any other side is passed), and, at a node without a base, at
// a step through a flag-1 link or across the gate pair of an active side plan (the
// nodes behind and ahead of its siege object, either order) among the side AI records.
bool RouteMeetsHostileBaseOrBlock(std::span<const S_SIDE_AI> sideAi, uint32_t dwSide, uint32_t dwFrom,
                                  uint32_t dwTo, bool bAllLinks);

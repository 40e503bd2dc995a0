// What the records of a checked particle image cost at most, in terms (the unit of the
// work budget, object/effect_work_budget.h): one particle's step of each unit, one spawn
// try and one spawn batch of each spawn link, and one step of the image's own records.
// The walk follows what the run time runs for each (the same tables, the same entries
// naming one record again, the same trees), so each cost bounds what one run of it can
// do whatever the file holds. engine/effect/README.md lists the loops and their costs.
//
// The load runs it on an image that passed ValidateEffectParticleImage, and refuses the
// definition when one of the costs alone passes what an update allows
// (kEffectWorkPerUpdate): such a particle, try, batch or step could never run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/effect/object/effect_work_budget.h"

namespace zeb2 {

// The weights of the walk: what reaching a record, applying a table entry, or the fixed
// part of a particle's step costs; an event walked; an octave of noise. An evaluation of
// an expression stream costs what ValidateEffectExpression says (a term for each word,
// more for the dearer operators).
constexpr uint32_t kEffectWorkVisit = 4;
constexpr uint32_t kEffectWorkEvent = 1;
constexpr uint32_t kEffectWorkOctave = 8;

// The costs of the image at pImage (nSize bytes, checked) into pOut, each entry's dwAt
// the record's offset from pImage plus dwImageAt; its order is the walk's. False, with
// the refusal noted (data/effect_load_refusal.h) and the record named, when a cost
// passes kEffectWorkPerUpdate.
bool EffectMeasureImageWork(const uint8_t* pImage, size_t nSize, uint32_t dwImageAt,
                            std::vector<S_EFFECT_RECORD_WORK>* pOut);

}  // namespace zeb2

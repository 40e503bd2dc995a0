// The checks a unit record passes when its effect data are loaded; after them the unit
// operations trust its kind, template, capacity, attribute offsets, operation list,
// frame animation and tracks.
#pragma once

#include <cstdint>

#include "engine/effect/element/effect_element_validator.h"

namespace zeb2 {

// The largest particle block a unit may ask for.
constexpr uint64_t kEffectUnitMaxBlockBytes = 16u << 20;

// The byte size of attribute id (4, 16 for a vector, 64 for a matrix).
uint32_t EffectAttributeSize(uint32_t dwId);

// A unit of kind 0 to 6: the record head (and the strip or group fields) inside the data; a
// template inside the data whose size word (a multiple of 4) holds the kind's fixed
// particle layout, and whose item a billboard is drawn as is a quad the particle holds
// (kinds 0 to 3 of the primitives; a strip's is a callback); a x b particles of a block
// within 65,535 and 16 MiB; each present attribute past the kind's fields and inside
// the particle, also where the template is read (less the template gap); the operation
// list of at most kEffectAttributeOpsMost operations, their kinds and arguments in range
// and fitting the attributes' sizes; a frame
// animation (strips: two; a line strip, kind 5, reads neither and may name none at
// either place); at most kEffectTrackTableMost tracks against the particle, none writing a field the engine keeps in
// it at run time (the pool node's head, the display item's kind, a strip's item length,
// draw-routine record and ring indexes, a group particle's embedded frame and record
// count, the source link). The integrator and the volume trigger pass their checks
// (effect_motion_validator.h), and the particle carries every attribute they read.
bool ValidateEffectUnit(const uint8_t* pUnit, const S_EFFECT_ELEMENT_DATA& data);
// The same for a unit inside dwGroups groups. A group (kind 3) also passes
// ValidateEffectGroupTail (effect_group.h): its record tail, its children, spawn links,
// sub-emitters and vector sources; its attributes may also fill its particles' source
// matrix (16 to 79); it has no frame animation, and no initialiser of kind 0. With a
// memo in the data, a unit that passed at the same depth passes again without a walk.
bool ValidateEffectUnitNested(const uint8_t* pUnit, const S_EFFECT_ELEMENT_DATA& data, uint32_t dwGroups);

}  // namespace zeb2

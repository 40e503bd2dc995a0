// Group units: the load check of the record tail.
#include <vector>

#include "engine/effect/data/effect_load_refusal.h"
#include "engine/effect/element/effect_check_memo.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_shape.h"
#include "engine/effect/emit/effect_emit_validator.h"
#include "engine/effect/emit/effect_emitter.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/unit/effect_group.h"
#include "engine/effect/unit/effect_unit_validator.h"
#include "engine/effect/vector/effect_vector_source.h"
#include "engine/system/debug_print.h"

namespace zeb2 {
namespace effect_group_validator_detail {

// Checks the group-specific part of a unit record at load, before its tables are followed
// elsewhere. Each table of self-relative words is resolved into a list of element pointers, and
// each element is then checked against what was resolved before it. The order matters: the
// children form the set that spawn links must target, and the links form the set that sub-emitters
// may name. The first failure ends the check through one helper that prints the reason, records it
// as a load refusal and returns false.
bool RefuseGroup(const char* pWhy) {
  DebugPrintf("ValidateEffectGroupTail: %s\n", pWhy);
  EffectNoteLoadRefusal("ValidateEffectGroupTail", pWhy);
  return false;
}

// The target of a self-relative field, or null when it is 0 or leaves the data.
const uint8_t* GroupFollow(const uint8_t* pField, const S_EFFECT_ELEMENT_DATA& data) {
  // The offset counts from the field itself, not from the start of the data. A field at byte 100
  // holding -40 leads to byte 60.
  const int32_t n = EffectLoadS32(pField, 0);
  if (n == 0) return nullptr;
  // The sum is formed as a 64-bit byte position and tested before any pointer is made from it. A
  // position equal to the data size still passes, so a caller that reads the target must check its
  // extent with EffectDataInside.
  const int64_t nTo = (pField - data.pBegin) + int64_t{n};
  if (nTo < 0 || nTo > data.pEnd - data.pBegin) return nullptr;
  return data.pBegin + nTo;
}

// The elements of one table (each at least nBytes inside the data); false when the
// table holds more than dwMost entries or it or an element leaves the data.
constexpr uint32_t kAsTheBytesHold = 0xFFFFFFFFu;
// Entries are appended to pOut as they pass, so after a false return it may hold part of the
// table. An empty table succeeds without its table word being looked at.
bool Elements(const uint8_t* pGroup, size_t nCountAt, size_t nTableAt, size_t nBytes, uint32_t dwMost,
              const S_EFFECT_ELEMENT_DATA& data, std::vector<const uint8_t*>* pOut) {
  const uint32_t dwCount = EffectLoadU32(pGroup, nCountAt);
  if (dwCount == 0) return true;
  // Every entry takes 4 bytes, so 400 bytes of data can hold at most 100 entries. Larger counts
  // are refused before the loop starts.
  if (dwCount > dwMost || dwCount > static_cast<uint64_t>(data.pEnd - data.pBegin) / 4) return false;
  const uint8_t* pTable = GroupFollow(pGroup + nTableAt, data);
  if (!pTable || !EffectDataInside(pTable, uint64_t{dwCount} * 4, data)) return false;
  for (uint32_t i = 0; i < dwCount; ++i) {
    // Each entry is relative to its own slot, so equal words in two slots name different elements.
    const uint8_t* p = GroupFollow(pTable + 4 * size_t{i}, data);
    // Elements must lie on a 4-byte address and fit whole, nBytes long, inside the data.
    if (!p || (reinterpret_cast<uintptr_t>(p) & 3u) != 0 || !EffectDataInside(p, nBytes, data)) return false;
    pOut->push_back(p);
  }
  return true;
}

}  // namespace effect_group_validator_detail

using namespace effect_group_validator_detail;

bool ValidateEffectGroupTail(const uint8_t* pGroup, const S_EFFECT_ELEMENT_DATA& data, uint32_t dwSize, uint32_t dwDepth) {
  (void)dwSize;
  if (dwDepth > kEffectGroupMaxNesting) return RefuseGroup("groups nested more than four deep");
  const uint8_t* pImage =
      EffectLoadS32(pGroup, kEffectUnitImageAt) != 0 ? GroupFollow(pGroup + kEffectUnitImageAt, data) : nullptr;
  std::vector<const uint8_t*> children, links, emitters, sources;
  if (!Elements(pGroup, kEffectGroupChildCountAt, kEffectGroupChildTableAt, kEffectUnitParticleHeadSize,
                kAsTheBytesHold, data, &children))
    return RefuseGroup("the child-unit table leaves the data");
  for (const uint8_t* pChild : children) {
    const uint8_t* pChildImage =
        EffectLoadS32(pChild, kEffectUnitImageAt) != 0 ? GroupFollow(pChild + kEffectUnitImageAt, data) : nullptr;
    // A child may leave its image word 0, but one it does name must be the group's own. If the
    // group has no image, a child that resolves one is refused.
    if (pChildImage && pChildImage != pImage) return RefuseGroup("a child naming another image");
    if (!ValidateEffectUnitNested(pChild, data, dwDepth)) return RefuseGroup("a bad child unit");
  }
  if (!Elements(pGroup, kEffectGroupLinkCountAt, kEffectGroupLinkTableAt, kEffectSpawnLinkSize, kAsTheBytesHold,
                data, &links))
    return RefuseGroup("the spawn-link table leaves the data");
  // Built only after every child has passed, so a link accepted against this set targets a checked
  // unit.
  const CEffectRecordSet childSet(children);
  for (const uint8_t* pLink : links)
    if (!ValidateEffectSpawnLink(pLink, data, childSet)) return RefuseGroup("a spawn link not into a child");
  if (!Elements(pGroup, kEffectGroupSourceCountAt, kEffectGroupSourceTableAt, 32, kEffectGroupTableMost, data,
                &sources))
    return RefuseGroup("the vector-source table leaves the data or holds more sources than a group may step");
  for (const uint8_t* pSource : sources)
    if (!ValidateEffectVectorSource(pSource, data, pImage)) return RefuseGroup("a bad vector source");
  if (!Elements(pGroup, kEffectGroupEmitterCountAt, kEffectGroupEmitterTableAt, kEffectSubEmitterRecordSize,
                kEffectGroupTableMost, data, &emitters))
    return RefuseGroup("the sub-emitter table leaves the data or holds more sub-emitters than a group may run");
  const CEffectRecordSet linkSet(links);
  const uint32_t dwEmitters = EffectLoadU32(pGroup, kEffectGroupEmitterCountAt);
  for (const uint8_t* s : emitters) {
    // Indices run from 0 to the count less one: with three sub-emitters, 3 is refused.
    if (EffectLoadU32(s, kEffectSubEmitterIndexAt) >= dwEmitters) return RefuseGroup("a sub-emitter record index past the count");
    // The back link must resolve to exactly this group record.
    if (GroupFollow(s + kEffectSubEmitterGroupAt, data) != pGroup) return RefuseGroup("a sub-emitter of another group");
    if (EffectLoadU32(s, kEffectSubEmitterParentAt) != 0) return RefuseGroup("a run-time parent left in the data");
    const uint8_t* pShape = GroupFollow(s + kEffectSubEmitterShapeAt, data);
    if (!pShape || !ValidateEffectShape(pShape, data)) return RefuseGroup("a sub-emitter without a valid shape");
    const uint32_t dwLinks = EffectLoadU32(s, kEffectSubEmitterLinkCountAt);
    if (dwLinks == 0) continue;
    const uint8_t* pTable = GroupFollow(s + kEffectSubEmitterLinkTableAt, data);
    // The product is widened first: 0x40000000 links times 4 would wrap to 0 in 32 bits and pass
    // as an empty table. This test also bounds the loop below by the size of the data.
    if (!pTable || !EffectDataInside(pTable, uint64_t{dwLinks} * 4, data))
      return RefuseGroup("a sub-emitter's spawn-link table leaves the data");
    for (uint32_t i = 0; i < dwLinks; ++i) {
      const uint8_t* pLink = GroupFollow(pTable + 4 * size_t{i}, data);
      // Membership is enough here, because every link in the set has already been through
      // ValidateEffectSpawnLink.
      if (!pLink || !linkSet.Contains(pLink))
        return RefuseGroup("a sub-emitter's link that is not one of the group's");
    }
  }
  return true;
}

}  // namespace zeb2

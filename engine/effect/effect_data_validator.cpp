#include "engine/effect/effect_data_validator.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/data/effect_load_refusal.h"
#include "engine/effect/element/effect_write_gate.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/system/byte_reader.h"

namespace zeb2 {

namespace {

bool Refuse(const char* pWhy, const uint8_t* pRecord = nullptr) {
  EffectNoteLoadRefusal("ValidateEffectData", pWhy, pRecord);
  return false;
}
// The same where the walk returns a position (0: refused).
size_t Refused(const char* pWhy, const uint8_t* pRecord = nullptr) {
  Refuse(pWhy, pRecord);
  return 0;
}

// The payload of one effect record at nAt (right after its head); the position after
// it, or 0 when it is refused. Its bytes' classes go to pClasses when given.
size_t CheckPayload(ByteReader& reader, uint32_t dwKind, size_t nAt, uint8_t* pClasses,
                    std::vector<S_EFFECT_RECORD_WORK>* pWork) {
  const uint8_t* pPayload = reader.GetData() + nAt;
  if (dwKind != kEffectKindParticle) return Refused("an effect record of a kind the engine does not have", pPayload);
  if (nAt % 4 != 0) return Refused("an effect record off its 4-byte alignment", pPayload);
  const uint32_t dwSize = reader.ReadU32At(nAt);
  if (reader.HasFailed() || dwSize < kEffectParticlePayloadMinSize || dwSize % 4 != 0 || !reader.Holds(nAt, dwSize)) {
    return Refused("a particle image whose size the file cannot hold", pPayload);
  }
  if (!ValidateEffectParticleImage(pPayload, dwSize, pClasses ? pClasses + nAt / 4 : nullptr, pWork,
                                   static_cast<uint32_t>(nAt)))
    return 0;
  return nAt + dwSize;
}

// The end of the container entry at dwOffset with its records, or 0 when it is refused.
size_t CheckContainer(ByteReader& reader, uint32_t dwOffset, uint8_t* pClasses,
                      std::vector<S_EFFECT_RECORD_WORK>* pWork) {
  if (dwOffset % 4 != 0 || !reader.Holds(dwOffset, sizeof(S_EFFECT_CONTAINER_ENTRY)))
    return Refused("a container entry outside the file or off its alignment");
  const uint32_t dwCount = reader.ReadU32At(dwOffset + offsetof(S_EFFECT_CONTAINER_ENTRY, dwEffectCount));
  size_t nAt = size_t{dwOffset} + sizeof(S_EFFECT_CONTAINER_ENTRY);
  // Every record takes at least its kind word and head, so a count the image cannot
  // hold ends the walk at its end.
  for (uint32_t i = 0; i < dwCount; ++i) {
    if (!reader.Holds(nAt, sizeof(S_EFFECT_RECORD))) return Refused("more effect records than the file holds");
    const uint32_t dwKind = reader.ReadU32At(nAt);
    nAt = CheckPayload(reader, dwKind, nAt + sizeof(S_EFFECT_RECORD), pClasses, pWork);
    if (nAt == 0) return 0;
  }
  return reader.HasFailed() ? 0 : nAt;
}

}  // namespace

bool ValidateEffectData(const uint8_t* pImage, size_t nSize, uint8_t* pClasses,
                        std::vector<S_EFFECT_RECORD_WORK>* pWork) {
  EffectClearLoadRefusal();
  if (!pImage || nSize < sizeof(S_EFFECT_FILE_HEADER)) return Refuse("a file shorter than its header");
  if (pClasses) std::memset(pClasses, 0, EffectImageClassBytes(nSize));
  ByteReader reader(pImage, nSize);
  const uint32_t dwMagic = reader.ReadU32();
  const uint32_t dwVersion = reader.ReadU32();
  const uint32_t dwTotal = reader.ReadU32();
  const uint32_t dwCount = reader.ReadU32();
  if (reader.HasFailed() || dwMagic != kEffectFileMagic || dwVersion < kEffectFileVersionFirst ||
      dwVersion > kEffectFileVersionLast || dwTotal < sizeof(S_EFFECT_FILE_HEADER) || dwTotal != nSize) {
    return Refuse("a header of another magic, version or size");
  }
  if (uint64_t{dwCount} * 4 > nSize - sizeof(S_EFFECT_FILE_HEADER)) return Refuse("a container table the file cannot hold");
  // Containers do not share bytes: each is walked once, so the check stays linear in
  // the image however the offsets point.
  std::vector<std::pair<size_t, size_t>> extents;
  extents.reserve(dwCount);
  for (uint32_t i = 0; i < dwCount; ++i) {
    const uint32_t dwOffset = reader.ReadU32At(EffectContainerOffsetAt(i));
    extents.emplace_back(dwOffset, dwOffset);
  }
  std::sort(extents.begin(), extents.end());
  size_t nPreviousEnd = 0;
  for (auto& [nStart, nEnd] : extents) {
    if (nStart < nPreviousEnd) return Refuse("two containers overlap");
    nEnd = CheckContainer(reader, static_cast<uint32_t>(nStart), pClasses, pWork);
    if (nEnd == 0) return false;
    nPreviousEnd = nEnd;
  }
  if (reader.HasFailed()) return Refuse("a read past the file");
  if (pWork) {
    std::sort(pWork->begin(), pWork->end(),
              [](const S_EFFECT_RECORD_WORK& a, const S_EFFECT_RECORD_WORK& b) { return a.dwAt < b.dwAt; });
  }
  return true;
}

}  // namespace zeb2
